// Pictures from outside (a report's snapshot, a provider's bytes): the
// header reader, the EXIF orientation reader and the decoder take any bytes,
// stop at their end and never give a picture over the size limits.
#include <algorithm>

#include "platform/graphics/ImageCodec.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace orvfuzz {
namespace {

platform::PixelData stripes(int w, int h) {
    platform::PixelData px{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (size_t i = 0; i < px.rgba.size(); i += 4) {
        const size_t x = (i / 4) % size_t(w);
        px.rgba[i] = uint8_t(x * 40);
        px.rgba[i + 1] = uint8_t(255 - x * 30);
        px.rgba[i + 2] = 90;
        px.rgba[i + 3] = x % 3 ? 255 : 128;
    }
    return px;
}

// An APP1 segment whose TIFF structure holds one orientation tag.
std::string withOrientation(const std::string& jpeg, bool little, int orientation) {
    std::string tiff = little ? std::string("II\x2a\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18)
                              : std::string("MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 18);
    tiff += little ? std::string{char(orientation), 0, 0, 0} : std::string{0, char(orientation), 0, 0};
    tiff += std::string(4, '\0');
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const size_t length = payload.size() + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" + char(length >> 8) + char(length & 0xFF) + payload + jpeg.substr(2);
}

} // namespace

void setUp() {}

std::vector<std::string> seeds() {
    std::vector<std::string> out;
    const auto jpeg = platform::image::encodeJPEG(stripes(7, 5), 0.7).value_or("");
    const auto png = platform::Bitmap::fromPixels(stripes(6, 4))->pngData().value_or("");
    for (const auto& whole : {jpeg, png, withOrientation(jpeg, false, 6), withOrientation(jpeg, true, 8)}) {
        out.push_back(whole);
        out.push_back(whole.substr(0, whole.size() / 2)); // cut short
        out.push_back(whole.substr(0, 30));
    }
    return out;
}

std::vector<std::string> dictionary() {
    return {"\xFF\xD8\xFF", "\xFF\xD9", "\xFF\xDA", std::string("\xFF\xC0\0\x11\x08", 5), "\xFF\xC2", "\xFF\xE1",
            std::string("Exif\0\0", 6), std::string("MM\0\x2a", 4), std::string("II\x2a\0", 4), "\x01\x12",
            "\x89PNG\r\n\x1a\n", "IHDR", "IDAT", "\xFF\xFF\xFF\xFF", std::string("\0\0\x4e\x21", 4)};
}

} // namespace orvfuzz

ORV_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace image = platform::image;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const int orientation = image::exifOrientation(input);
    orvfuzz::require(orientation >= 1 && orientation <= 8, "an orientation outside 1 to 8", input);
    const auto header = image::readHeader(input);
    const auto pixels = image::decode(input);
    if (!pixels) return 0;
    orvfuzz::require(header.has_value(), "a picture decoded from bytes of no known type", input);
    orvfuzz::require(pixels->width > 0 && pixels->height > 0 && pixels->width <= image::kMaxSide &&
                         pixels->height <= image::kMaxSide &&
                         static_cast<long long>(pixels->width) * pixels->height <= image::kMaxPixels,
                     "a picture over the size limits", input);
    orvfuzz::require(pixels->rgba.size() == size_t(pixels->width) * pixels->height * 4,
                     "pixels that do not fill the picture", input);
    const auto small = image::thumbnail(*pixels, 16);
    orvfuzz::require(std::max(small.width, small.height) <= 16, "a thumbnail over its long edge", input);
    orvfuzz::require(image::encodeJPEG(small, 0.5).has_value(), "a decoded picture that does not encode", input);
    return 0;
}
