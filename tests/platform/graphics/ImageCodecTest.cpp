// Picture files: headers read without decoding, JPEG written and read back,
// EXIF orientation applied, scaling down only, and bytes from outside that
// claim too much or stop short.
#include <gtest/gtest.h>

#include "platform/graphics/ImageCodec.hpp"

using namespace platform;
namespace image = platform::image;

namespace {

// Left half red, right half blue, opaque.
PixelData halves(int w, int h) {
    PixelData px{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px.rgba[(size_t(y) * w + x) * 4];
            p[0] = x < w / 2 ? 230 : 20;
            p[2] = x < w / 2 ? 20 : 230;
            p[3] = 255;
        }
    return px;
}

bool reddish(std::array<uint8_t, 4> p) { return p[0] > 150 && p[2] < 100; }
bool bluish(std::array<uint8_t, 4> p) { return p[2] > 150 && p[0] < 100; }

std::string jpegOf(const PixelData& px, double quality = 0.9) {
    auto bytes = image::encodeJPEG(px, quality);
    EXPECT_TRUE(bytes);
    return bytes.value_or("");
}

// The JPEG with an APP1 segment right after its start holding `tiff`.
std::string withExif(const std::string& jpeg, const std::string& tiff) {
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const size_t length = payload.size() + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" + char(length >> 8) + char(length & 0xFF) + payload + jpeg.substr(2);
}

std::string tiffWithOrientation(bool little, int value, unsigned type = 3) {
    std::string t = little ? std::string("II\x2a\0\x08\0\0\0\x01\0\x12\x01", 12) : std::string("MM\0\x2a\0\0\0\x08\0\x01\x01\x12", 12);
    t += little ? std::string{char(type), 0, 1, 0, 0, 0, char(value), 0, 0, 0}
                : std::string{0, char(type), 0, 0, 0, 1, 0, char(value), 0, 0};
    return t + std::string(4, '\0');
}

// A PNG header claiming `w` x `h`, followed by nothing.
std::string pngClaiming(uint32_t w, uint32_t h) {
    std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 0xFF);
    return s + std::string("\x08\x06\0\0\0", 5);
}

// The JPEG with the frame header's size replaced.
std::string jpegClaiming(std::string jpeg, unsigned w, unsigned h) {
    const size_t sof = jpeg.find("\xFF\xC0");
    EXPECT_NE(sof, std::string::npos);
    jpeg[sof + 5] = char(h >> 8), jpeg[sof + 6] = char(h & 0xFF);
    jpeg[sof + 7] = char(w >> 8), jpeg[sof + 8] = char(w & 0xFF);
    return jpeg;
}

TEST(ImageCodec, HeadersGiveTypeAndSizeWithoutDecoding) {
    const std::string jpeg = jpegOf(halves(40, 24));
    const std::string png = *Bitmap::fromPixels(halves(30, 50))->pngData();
    struct Row {
        std::string bytes;
        std::optional<std::string> type;
        int w, h;
    };
    const Row rows[] = {
        {jpeg, image::kJpegType, 40, 24},
        {withExif(jpeg, tiffWithOrientation(false, 6)), image::kJpegType, 40, 24}, // stored size, not turned
        {jpeg.substr(0, 3), image::kJpegType, 0, 0},                                // signature only
        {png, image::kPngType, 30, 50},
        {png.substr(0, 8), image::kPngType, 0, 0},
        {"GIF89a", std::nullopt, 0, 0},
        {"\xFF\xD8", std::nullopt, 0, 0},
        {"", std::nullopt, 0, 0},
    };
    for (const auto& row : rows) {
        const auto h = image::readHeader(row.bytes);
        ASSERT_EQ(h.has_value(), row.type.has_value()) << row.bytes.size();
        if (!h) continue;
        EXPECT_EQ(h->type, *row.type);
        EXPECT_EQ(h->pixelWidth, row.w);
        EXPECT_EQ(h->pixelHeight, row.h);
    }
}

TEST(ImageCodec, JpegReadsBackAtItsSizeAndColours) {
    const auto px = image::decode(jpegOf(halves(64, 32)));
    ASSERT_TRUE(px);
    EXPECT_EQ(px->width, 64);
    EXPECT_EQ(px->height, 32);
    EXPECT_TRUE(reddish(px->at(10, 16)));
    EXPECT_TRUE(bluish(px->at(54, 16)));
    EXPECT_EQ(px->at(54, 16)[3], 255);
    // A lower quality gives fewer bytes of the same picture.
    EXPECT_LT(jpegOf(halves(256, 256), 0.3).size(), jpegOf(halves(256, 256), 0.95).size());
}

TEST(ImageCodec, TranslucentPixelsAreLaidOnWhite) {
    PixelData clear{8, 8, std::vector<uint8_t>(8 * 8 * 4, 0)};
    const auto px = image::decode(jpegOf(clear));
    ASSERT_TRUE(px);
    EXPECT_GT(px->at(4, 4)[0], 240);
    EXPECT_GT(px->at(4, 4)[2], 240);
}

TEST(ImageCodec, ExifOrientationTurnsThePictureUpright) {
    const std::string jpeg = jpegOf(halves(32, 16));
    // Six: turned a quarter clockwise, the left (red) half comes to the top.
    for (bool little : {false, true}) {
        const std::string turned = withExif(jpeg, tiffWithOrientation(little, 6));
        EXPECT_EQ(image::exifOrientation(turned), 6);
        const auto px = image::decode(turned);
        ASSERT_TRUE(px);
        EXPECT_EQ(px->width, 16);
        EXPECT_EQ(px->height, 32);
        EXPECT_TRUE(reddish(px->at(8, 4)));
        EXPECT_TRUE(bluish(px->at(8, 28)));
    }
    // Eight: a quarter anticlockwise, the right (blue) half at the top.
    const auto eight = image::decode(withExif(jpeg, tiffWithOrientation(false, 8)));
    ASSERT_TRUE(eight);
    EXPECT_TRUE(bluish(eight->at(8, 4)));
    // Three: upside down, the halves swap sides.
    const auto three = image::decode(withExif(jpeg, tiffWithOrientation(true, 3)));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->width, 32);
    EXPECT_TRUE(bluish(three->at(4, 8)));
}

TEST(ImageCodec, DamagedOrientationTagsReadAsUpright) {
    const std::string jpeg = jpegOf(halves(16, 8));
    std::string pastEnd = tiffWithOrientation(false, 6);
    pastEnd[7] = char(0xF0); // the first directory beyond the segment
    std::string manyEntries = tiffWithOrientation(true, 6);
    manyEntries[8] = char(0xFF), manyEntries[9] = char(0xFF); // more entries than bytes,
    manyEntries[10] = char(0x10);                             // none of them the orientation
    const std::string cases[] = {
        withExif(jpeg, tiffWithOrientation(false, 9)),       // no such orientation
        withExif(jpeg, tiffWithOrientation(false, 6, 4)),    // a LONG, not a SHORT
        withExif(jpeg, pastEnd),
        withExif(jpeg, manyEntries),
        withExif(jpeg, "XX\0\x2a"),
        withExif(jpeg, tiffWithOrientation(false, 6)).substr(0, 20), // cut inside the segment
        jpeg,
    };
    for (const auto& bytes : cases) EXPECT_EQ(image::exifOrientation(bytes), 1) << bytes.size();
}

TEST(ImageCodec, ThumbnailsOnlyShrink) {
    const PixelData px = halves(300, 120);
    const auto small = image::thumbnail(px, 100);
    EXPECT_EQ(small.width, 100);
    EXPECT_EQ(small.height, 40);
    EXPECT_TRUE(reddish(small.at(20, 20)));
    EXPECT_TRUE(bluish(small.at(80, 20)));
    EXPECT_EQ(image::thumbnail(px, 300), px);
    EXPECT_EQ(image::thumbnail(px, 5000), px);
    const auto tall = image::thumbnail(halves(10, 400), 100);
    EXPECT_EQ(tall.height, 100);
    EXPECT_EQ(tall.width, 3);
}

TEST(ImageCodec, PicturesClaimingTooMuchOrStoppingShortAreRefused) {
    const std::string jpeg = jpegOf(halves(48, 48));
    EXPECT_FALSE(image::decode(jpegClaiming(jpeg, 20001, 48)));     // a side over the limit
    EXPECT_FALSE(image::decode(jpegClaiming(jpeg, 10001, 10001)));  // over 100 megapixels
    EXPECT_FALSE(image::decode(pngClaiming(40000, 40000)));         // refused before the PNG reader allocates
    EXPECT_FALSE(image::decode(pngClaiming(20, 20)));               // no pixel data
    EXPECT_FALSE(image::decode(jpeg.substr(0, 40)));                // ends inside the headers
    EXPECT_FALSE(image::decode("not a picture"));
    // A JPEG cut inside its picture data still decodes: what is missing is
    // filled, nothing is read past the end.
    PixelData busy = halves(160, 120);
    for (size_t i = 0; i < busy.rgba.size(); i += 4) busy.rgba[i + 1] = uint8_t((i * 2654435761u) >> 24);
    const std::string whole = jpegOf(busy);
    ASSERT_GT(whole.size(), 8000u);
    const auto cut = image::decode(whole.substr(0, whole.size() / 2));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->width, 160);
}

} // namespace
