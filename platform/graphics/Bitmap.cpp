#include "platform/graphics/Bitmap.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/RecordedBitmap.hpp"
#include "platform/graphics/internal/CairoBridge.hpp"

namespace platform {
namespace {

constexpr int kMaxSide = 16384;
std::atomic<bool> gFailAllocations{false};

bool validScale(double s) { return std::isfinite(s) && s > 0 && s <= 64; }

struct ReadState {
    const std::string* bytes;
    size_t pos = 0;
};

cairo_status_t readChunk(void* closure, unsigned char* data, unsigned int length) {
    auto* st = static_cast<ReadState*>(closure);
    if (st->pos + length > st->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, st->bytes->data() + st->pos, length);
    st->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writeChunk(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// PNGs of any format come back as ARGB32 so every reader sees one layout.
cairo_surface_t* toARGB32(cairo_surface_t* s) {
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) return s;
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

} // namespace

uint8_t PixelData::alphaAt(int x, int y) const { return at(x, y)[3]; }

std::array<uint8_t, 4> PixelData::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    size_t i = (size_t(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

namespace cairo_bridge {

std::optional<Bitmap> adopt(cairo_surface_t* surface, double scale) {
    if (!surface) return std::nullopt;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_width(surface) <= 0 || cairo_image_surface_get_height(surface) <= 0) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    surface = toARGB32(surface);
    auto impl = std::make_shared<Bitmap::Impl>();
    impl->surface = surface;
    impl->scale = scale;
    return Bitmap::Impl::wrap(std::move(impl));
}

cairo_surface_t* sourceFor(cairo_t* cr, cairo_surface_t* image) {
    if (cairo_surface_get_type(cairo_get_group_target(cr)) != CAIRO_SURFACE_TYPE_RECORDING)
        return cairo_surface_reference(image);
    cairo_surface_flush(image);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    cairo_surface_t* copy = cairo_image_surface_create(cairo_image_surface_get_format(image), w, h);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) return copy; // drawing from it draws nothing
    cairo_surface_flush(copy);
    const int from = cairo_image_surface_get_stride(image), to = cairo_image_surface_get_stride(copy);
    const unsigned char* in = cairo_image_surface_get_data(image);
    unsigned char* out = cairo_image_surface_get_data(copy);
    for (int y = 0; y < h; ++y) std::memcpy(out + size_t(y) * size_t(to), in + size_t(y) * size_t(from), size_t(std::min(from, to)));
    cairo_surface_mark_dirty(copy);
    return copy;
}

PixelData readPixels(cairo_surface_t* surface) {
    PixelData px;
    cairo_surface_flush(surface);
    px.width = cairo_image_surface_get_width(surface);
    px.height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    px.rgba.resize(size_t(px.width) * px.height * 4);
    for (int y = 0; y < px.height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        uint8_t* out = px.rgba.data() + size_t(y) * px.width * 4;
        for (int x = 0; x < px.width; ++x) {
            uint32_t v = row[x];
            uint8_t a = v >> 24;
            uint8_t r = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff;
            if (a != 0 && a != 255) {
                r = uint8_t(std::min(255, (r * 255 + a / 2) / a));
                g = uint8_t(std::min(255, (g * 255 + a / 2) / a));
                b = uint8_t(std::min(255, (b * 255 + a / 2) / a));
            }
            out[x * 4] = r, out[x * 4 + 1] = g, out[x * 4 + 2] = b, out[x * 4 + 3] = a;
        }
    }
    return px;
}

} // namespace cairo_bridge

std::optional<Bitmap> Bitmap::makePixels(int w, int h, double scale) {
    if (gFailAllocations || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || !validScale(scale))
        return std::nullopt;
    return cairo_bridge::adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), scale);
}

std::optional<Bitmap> Bitmap::makeUncleared(Size points, double scale) {
    if (gFailAllocations || !validScale(scale) || !std::isfinite(points.width) || !std::isfinite(points.height) ||
        points.width <= 0 || points.height <= 0 || points.width * scale > kMaxSide ||
        points.height * scale > kMaxSide)
        return std::nullopt;
    const int w = std::max(int(std::ceil(points.width * scale - 1e-6)), 1);
    const int h = std::max(int(std::ceil(points.height * scale - 1e-6)), 1);
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    if (stride <= 0) return std::nullopt;
    auto* data = static_cast<unsigned char*>(std::malloc(size_t(stride) * size_t(h)));
    if (!data) return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, w, h, stride);
    static cairo_user_data_key_t owned;
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &owned, data, std::free) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        std::free(data);
        return std::nullopt;
    }
    return cairo_bridge::adopt(surface, scale);
}

std::optional<Bitmap> Bitmap::make(Size points, double scale) {
    if (!validScale(scale) || !std::isfinite(points.width) || !std::isfinite(points.height) ||
        points.width <= 0 || points.height <= 0 || points.width * scale > kMaxSide ||
        points.height * scale > kMaxSide)
        return std::nullopt;
    // A hair of tolerance so 22 pt at 2x is 44 px, not 45.
    int w = int(std::ceil(points.width * scale - 1e-6));
    int h = int(std::ceil(points.height * scale - 1e-6));
    return makePixels(std::max(w, 1), std::max(h, 1), scale);
}

std::optional<Bitmap> Bitmap::fromPixels(const PixelData& px, double scale) {
    if (px.empty() || px.rgba.size() != size_t(px.width) * px.height * 4) return std::nullopt;
    auto bm = makePixels(px.width, px.height, scale);
    if (!bm) return std::nullopt;
    cairo_surface_t* s = bm->impl().surface;
    cairo_surface_flush(s);
    int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < px.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        const uint8_t* in = px.rgba.data() + size_t(y) * px.width * 4;
        for (int x = 0; x < px.width; ++x) {
            uint32_t a = in[x * 4 + 3];
            auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pm(in[x * 4]) << 16) | (pm(in[x * 4 + 1]) << 8) | pm(in[x * 4 + 2]);
        }
    }
    cairo_surface_mark_dirty(s);
    return bm;
}

std::optional<Bitmap> Bitmap::fromPNGData(const std::string& bytes, double scale) {
    if (gFailAllocations || !validScale(scale) || bytes.size() < 8) return std::nullopt;
    ReadState st{&bytes};
    return cairo_bridge::adopt(cairo_image_surface_create_from_png_stream(readChunk, &st), scale);
}

std::optional<Bitmap> Bitmap::readPNG(const std::string& path, double scale) {
    auto bytes = fs::readFile(path);
    if (!bytes) return std::nullopt;
    return fromPNGData(*bytes, scale);
}

int Bitmap::pixelWidth() const {
    return impl_->recorded ? impl_->width : cairo_image_surface_get_width(impl_->surface);
}
int Bitmap::pixelHeight() const {
    return impl_->recorded ? impl_->height : cairo_image_surface_get_height(impl_->surface);
}
double Bitmap::scale() const { return impl_->scale; }
Size Bitmap::pointSize() const { return {pixelWidth() / impl_->scale, pixelHeight() / impl_->scale}; }

PixelData Bitmap::pixels() const {
    if (impl_->recorded) {
        const auto drawn = recorded::rasterized(*this);
        return drawn ? drawn->pixels() : PixelData{};
    }
    return cairo_bridge::readPixels(impl_->surface);
}

std::optional<std::string> Bitmap::pngData() const {
    if (impl_->recorded) return recorded::pngData(*this);
    std::string out;
    cairo_surface_flush(impl_->surface);
    if (cairo_surface_write_to_png_stream(impl_->surface, writeChunk, &out) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    return out;
}

fs::WriteResult Bitmap::writePNG(const std::string& path, bool requireAbsolute) const {
    auto png = pngData();
    if (!png) return {false, "the picture could not be encoded as PNG"};
    return fs::writeSafe(path, *png, requireAbsolute);
}

Bitmap Bitmap::clone() const {
    int w = pixelWidth(), h = pixelHeight();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_surface(cr, impl_->surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto impl = std::make_shared<Impl>();
    impl->surface = s;
    impl->scale = impl_->scale;
    return Bitmap(std::move(impl));
}

void Bitmap::clear() {
    if (impl_->recorded) {
        cairo_rectangle_t extents{0, 0, double(impl_->width), double(impl_->height)};
        cairo_surface_t* fresh = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
        cairo_surface_destroy(impl_->surface);
        impl_->surface = fresh;
        return;
    }
    cairo_t* cr = cairo_create(impl_->surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
}

void Bitmap::injectAllocationFailure(bool on) { gFailAllocations = on; }

namespace recorded {

std::optional<Bitmap> make(Size points, double scale) {
    // Sized, checked and failing as a bitmap of pixels would.
    if (gFailAllocations || !validScale(scale) || !std::isfinite(points.width) || !std::isfinite(points.height) || points.width <= 0 ||
        points.height <= 0 || points.width * scale > kMaxSide || points.height * scale > kMaxSide)
        return std::nullopt;
    auto impl = std::make_shared<Bitmap::Impl>();
    impl->recorded = true;
    impl->scale = scale;
    impl->width = std::max(int(std::ceil(points.width * scale - 1e-6)), 1);
    impl->height = std::max(int(std::ceil(points.height * scale - 1e-6)), 1);
    cairo_rectangle_t extents{0, 0, double(impl->width), double(impl->height)};
    impl->surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    return Bitmap::Impl::wrap(std::move(impl));
}

bool isRecorded(const Bitmap& bitmap) { return bitmap.impl().recorded; }

std::optional<Bitmap> rasterized(const Bitmap& bitmap) {
    const Bitmap::Impl& from = bitmap.impl();
    if (!from.recorded) return bitmap;
    auto out = Bitmap::makePixels(from.width, from.height, from.scale);
    if (!out) return std::nullopt;
    cairo_t* cr = cairo_create(out->impl().surface);
    cairo_set_source_surface(cr, from.surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out->impl().surface);
    return out;
}

} // namespace recorded

} // namespace platform
