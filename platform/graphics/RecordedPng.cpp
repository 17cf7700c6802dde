// A recording's PNG, made band by band: a window's picture at scale 2 is
// megabytes of pixels, and holding them all at once only to encode them
// made every picture sent a spike of the process's memory. One band and the
// encoder's state are held instead; the pixels are those of the whole
// picture drawn at once (a band, with a margin, is the same drawing moved by
// whole pixels).
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <vector>

#include "platform/graphics/RecordedBitmap.hpp"
#include "platform/graphics/internal/CairoBridge.hpp"

namespace platform::recorded {
namespace {

constexpr int kBandRows = 128;
// Rows drawn above and below each band and not encoded: replayed onto a
// part of the picture, Cairo leaves out a few anti-aliased pixels of
// commands that end just outside that part (seen 15 rows away).
constexpr int kMargin = 64;

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void flushNothing(png_structp) {}

struct Encoder {
    png_structp png = nullptr;
    png_infop info = nullptr;
    cairo_surface_t* band = nullptr;
    ~Encoder() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        if (band) cairo_surface_destroy(band);
    }
};

// Premultiplied native ARGB32 to straight RGBA8, as the toolkit's own PNG
// writer makes it (a transparent pixel is all zero).
void straighten(const uint32_t* in, int width, png_byte* out) {
    for (int x = 0; x < width; ++x, out += 4) {
        const uint32_t v = in[x];
        const uint32_t a = v >> 24;
        if (a == 0) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        out[0] = png_byte((((v >> 16) & 0xff) * 255 + a / 2) / a);
        out[1] = png_byte((((v >> 8) & 0xff) * 255 + a / 2) / a);
        out[2] = png_byte(((v & 0xff) * 255 + a / 2) / a);
        out[3] = png_byte(a);
    }
}

} // namespace

std::optional<std::string> pngData(const Bitmap& bitmap) {
    const Bitmap::Impl& from = bitmap.impl();
    if (!from.recorded) return bitmap.pngData();
    const int width = from.width, height = from.height;
    const int rows = std::min(height, kBandRows);
    // Everything with a destructor is made before the encoder's error jump
    // point: a jump back to it leaves no object half-way.
    std::string out;
    std::vector<png_byte> line(size_t(width) * 4);
    Encoder e;
    e.band = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, rows + 2 * kMargin);
    if (cairo_surface_status(e.band) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    e.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!e.png) return std::nullopt;
    e.info = png_create_info_struct(e.png);
    if (!e.info) return std::nullopt;
    if (setjmp(png_jmpbuf(e.png))) return std::nullopt;
    png_set_write_fn(e.png, &out, appendBytes, flushNothing);
    png_set_IHDR(e.png, e.info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(e.png, e.info);
    const unsigned char* data = cairo_image_surface_get_data(e.band);
    const int stride = cairo_image_surface_get_stride(e.band);
    for (int top = 0; top < height; top += rows) {
        // The band is the picture's surface moved up to its first row, less
        // the margin: the drawing is replayed as onto the whole picture.
        cairo_surface_set_device_offset(e.band, 0, -(top - kMargin));
        cairo_t* cr = cairo_create(e.band);
        cairo_set_source_surface(cr, from.surface, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        if (!drawn) return std::nullopt;
        cairo_surface_flush(e.band);
        for (int y = 0, n = std::min(rows, height - top); y < n; ++y) {
            straighten(reinterpret_cast<const uint32_t*>(data + size_t(y + kMargin) * size_t(stride)), width, line.data());
            png_write_row(e.png, line.data());
        }
    }
    png_write_end(e.png, nullptr);
    return out;
}

} // namespace platform::recorded
