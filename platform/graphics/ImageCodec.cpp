#include "platform/graphics/ImageCodec.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace platform::image {
namespace {

// A progressive picture may hold any number of scans, each a pass over the
// whole picture: a file of thousands costs minutes for nothing.
constexpr int kMaxScans = 200;

unsigned byteAt(const std::string& b, size_t i) { return static_cast<unsigned char>(b[i]); }

unsigned big16(const std::string& b, size_t i) { return byteAt(b, i) << 8 | byteAt(b, i + 1); }

uint32_t big32(const std::string& b, size_t i) { return uint32_t(big16(b, i)) << 16 | big16(b, i + 2); }

bool isJpeg(const std::string& b) {
    return b.size() >= 3 && byteAt(b, 0) == 0xFF && byteAt(b, 1) == 0xD8 && byteAt(b, 2) == 0xFF;
}

bool isPng(const std::string& b) {
    static const char sig[] = "\x89PNG\r\n\x1a\n";
    return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

bool isFrameMarker(unsigned m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Calls `segment(marker, start, length)` for each marker segment before the
// first scan, with the segment's payload (after its length field); stops
// when `segment` returns true or the bytes end.
template <class F>
void forEachSegment(const std::string& b, F&& segment) {
    size_t i = 2;
    while (i + 1 < b.size()) {
        if (byteAt(b, i) != 0xFF) return; // not a marker where one must be
        unsigned marker = byteAt(b, i + 1);
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no payload
        if (marker == 0xD9 || marker == 0xDA || i + 2 > b.size()) return;   // end of image, scan, or bytes
        const size_t length = big16(b, i);
        if (length < 2 || i + length > b.size()) return;
        if (segment(marker, i + 2, length - 2)) return;
        i += length;
    }
}

// The orientation tag of the TIFF structure in an "Exif\0\0" payload.
int orientationInExif(const std::string& b, size_t start, size_t length) {
    if (length < 14 || std::memcmp(b.data() + start, "Exif\0\0", 6) != 0) return 1;
    const size_t tiff = start + 6, end = start + length;
    const bool little = b.compare(tiff, 2, "II") == 0;
    if (!little && b.compare(tiff, 2, "MM") != 0) return 1;
    auto u16 = [&](size_t at) -> unsigned { return little ? byteAt(b, at) | byteAt(b, at + 1) << 8 : big16(b, at); };
    auto u32 = [&](size_t at) -> uint32_t {
        return little ? uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16 : big32(b, at);
    };
    if (u16(tiff + 2) != 42) return 1;
    const uint64_t ifd = uint64_t(tiff) + u32(tiff + 4);
    if (ifd + 2 > end) return 1;
    const unsigned count = u16(size_t(ifd));
    for (unsigned n = 0; n < count; ++n) {
        const uint64_t entry = ifd + 2 + uint64_t(n) * 12;
        if (entry + 12 > end) return 1;
        if (u16(size_t(entry)) != 0x0112) continue;
        if (u16(size_t(entry) + 2) != 3 || u32(size_t(entry) + 4) != 1) return 1; // one SHORT
        const unsigned value = u16(size_t(entry) + 8);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

bool withinLimits(long long w, long long h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// ---- libjpeg: errors leave through a jump back to the call that set it.

struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->jump, 1); }
void quiet(j_common_ptr) {}
void limitScans(j_common_ptr c) {
    if (reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMaxScans) jumpOut(c);
}

void useErrors(JpegErrors& e) {
    jpeg_std_error(&e.mgr);
    e.mgr.error_exit = jumpOut;
    e.mgr.output_message = quiet;
}

// Everything a jump may come back to lives here, behind a pointer that does
// not change after setjmp.
struct Decoding {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    jpeg_progress_mgr progress{};
    PixelData out;
};

std::optional<PixelData> decodeJpeg(const std::string& bytes) {
    const auto job = std::make_unique<Decoding>();
    useErrors(job->errors);
    job->info.err = &job->errors.mgr;
    if (setjmp(job->errors.jump)) {
        jpeg_destroy_decompress(&job->info);
        return std::nullopt;
    }
    jpeg_create_decompress(&job->info);
    job->progress.progress_monitor = limitScans;
    job->info.progress = &job->progress;
    jpeg_mem_src(&job->info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (jpeg_read_header(&job->info, TRUE) != JPEG_HEADER_OK ||
        !withinLimits(job->info.image_width, job->info.image_height)) {
        jpeg_destroy_decompress(&job->info);
        return std::nullopt;
    }
    job->info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&job->info);
    const int w = int(job->info.output_width), h = int(job->info.output_height);
    job->out.width = w;
    job->out.height = h;
    job->out.rgba.assign(size_t(w) * h * 4, 0);
    while (job->info.output_scanline < job->info.output_height) {
        JSAMPROW row = job->out.rgba.data() + size_t(job->info.output_scanline) * w * 4;
        jpeg_read_scanlines(&job->info, &row, 1);
    }
    jpeg_finish_decompress(&job->info);
    jpeg_destroy_decompress(&job->info);
    const int orientation = exifOrientation(bytes);
    if (orientation == 1) return std::move(job->out);
    return oriented(job->out, orientation);
}

struct Encoding {
    jpeg_compress_struct info{};
    JpegErrors errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> row;
};

} // namespace

std::optional<Header> readHeader(const std::string& bytes) {
    if (isPng(bytes)) {
        Header h{kPngType};
        if (bytes.size() >= 24 && bytes.compare(12, 4, "IHDR") == 0) {
            const uint32_t w = big32(bytes, 16), hh = big32(bytes, 20);
            if (w <= uint32_t(INT32_MAX) && hh <= uint32_t(INT32_MAX)) {
                h.pixelWidth = int(w);
                h.pixelHeight = int(hh);
            }
        }
        return h;
    }
    if (!isJpeg(bytes)) return std::nullopt;
    Header h{kJpegType};
    forEachSegment(bytes, [&](unsigned marker, size_t start, size_t length) {
        if (!isFrameMarker(marker) || length < 5) return false;
        h.pixelHeight = int(big16(bytes, start + 1));
        h.pixelWidth = int(big16(bytes, start + 3));
        return true;
    });
    return h;
}

int exifOrientation(const std::string& bytes) {
    if (!isJpeg(bytes)) return 1;
    int orientation = 1;
    forEachSegment(bytes, [&](unsigned marker, size_t start, size_t length) {
        if (marker != 0xE1 || length < 6 || std::memcmp(bytes.data() + start, "Exif\0\0", 6) != 0) return false;
        orientation = orientationInExif(bytes, start, length);
        return true;
    });
    return orientation;
}

std::optional<PixelData> decode(const std::string& bytes) {
    const auto header = readHeader(bytes);
    if (!header) return std::nullopt;
    if (header->type == kJpegType) return decodeJpeg(bytes);
    // The PNG reader allocates what the header claims: check the claim first.
    if (!withinLimits(header->pixelWidth, header->pixelHeight)) return std::nullopt;
    auto bitmap = Bitmap::fromPNGData(bytes);
    if (!bitmap) return std::nullopt;
    auto pixels = bitmap->pixels();
    if (pixels.empty()) return std::nullopt;
    return pixels;
}

PixelData oriented(const PixelData& px, int orientation) {
    if (orientation < 2 || orientation > 8 || px.empty()) return px;
    const int w = px.width, h = px.height;
    const bool swaps = orientation >= 5;
    PixelData out;
    out.width = swaps ? h : w;
    out.height = swaps ? w : h;
    out.rgba.resize(px.rgba.size());
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x; sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y; sy = x; break;
            case 6: sx = y; sy = h - 1 - x; break;
            case 7: sx = w - 1 - y; sy = h - 1 - x; break;
            case 8: sx = w - 1 - y; sy = x; break;
            }
            std::memcpy(&out.rgba[(size_t(y) * out.width + x) * 4], &px.rgba[(size_t(sy) * w + sx) * 4], 4);
        }
    return out;
}

PixelData thumbnail(const PixelData& px, int maxLongEdge) {
    const int longSide = std::max(px.width, px.height);
    if (px.empty() || maxLongEdge <= 0 || longSide <= maxLongEdge) return px;
    const double ratio = double(maxLongEdge) / longSide;
    const int w = std::max(1, int(std::lround(px.width * ratio)));
    const int h = std::max(1, int(std::lround(px.height * ratio)));
    // Each output pixel averages the source pixels it covers, weighted by
    // alpha so that transparent pixels lend no colour.
    std::vector<int> xs(w + 1);
    for (int x = 0; x <= w; ++x) xs[x] = int(int64_t(x) * px.width / w);
    PixelData out;
    out.width = w;
    out.height = h;
    out.rgba.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const int y0 = int(int64_t(y) * px.height / h);
        const int y1 = std::max(y0 + 1, int(int64_t(y + 1) * px.height / h));
        for (int x = 0; x < w; ++x) {
            const int x0 = xs[x], x1 = std::max(x0 + 1, xs[x + 1]);
            uint64_t r = 0, g = 0, b = 0, a = 0;
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* p = &px.rgba[(size_t(sy) * px.width + x0) * 4];
                for (int sx = x0; sx < x1; ++sx, p += 4) {
                    r += uint64_t(p[0]) * p[3];
                    g += uint64_t(p[1]) * p[3];
                    b += uint64_t(p[2]) * p[3];
                    a += p[3];
                }
            }
            const uint64_t n = uint64_t(x1 - x0) * (y1 - y0);
            uint8_t* o = &out.rgba[(size_t(y) * w + x) * 4];
            o[3] = uint8_t((a + n / 2) / n);
            if (a > 0) {
                o[0] = uint8_t((r + a / 2) / a);
                o[1] = uint8_t((g + a / 2) / a);
                o[2] = uint8_t((b + a / 2) / a);
            }
        }
    }
    return out;
}

std::optional<std::string> encodeJPEG(const PixelData& px, double quality) {
    if (px.empty() || px.rgba.size() < size_t(px.width) * px.height * 4) return std::nullopt;
    const auto job = std::make_unique<Encoding>();
    useErrors(job->errors);
    job->info.err = &job->errors.mgr;
    if (setjmp(job->errors.jump)) {
        jpeg_destroy_compress(&job->info);
        std::free(job->buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&job->info);
    jpeg_mem_dest(&job->info, &job->buffer, &job->size);
    job->info.image_width = JDIMENSION(px.width);
    job->info.image_height = JDIMENSION(px.height);
    job->info.input_components = 3;
    job->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&job->info);
    const double q = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 0.8;
    jpeg_set_quality(&job->info, std::max(1, int(std::lround(q * 100))), TRUE);
    jpeg_start_compress(&job->info, TRUE);
    job->row.resize(size_t(px.width) * 3);
    while (job->info.next_scanline < job->info.image_height) {
        const uint8_t* in = &px.rgba[size_t(job->info.next_scanline) * px.width * 4];
        for (int x = 0; x < px.width; ++x, in += 4)
            for (int c = 0; c < 3; ++c) // laid on white
                job->row[size_t(x) * 3 + c] = uint8_t((in[c] * in[3] + 255 * (255 - in[3]) + 127) / 255);
        JSAMPROW row = job->row.data();
        jpeg_write_scanlines(&job->info, &row, 1);
    }
    jpeg_finish_compress(&job->info);
    std::string out(reinterpret_cast<const char*>(job->buffer), job->size);
    jpeg_destroy_compress(&job->info);
    std::free(job->buffer);
    return out;
}

} // namespace platform::image
