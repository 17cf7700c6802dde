#pragma once
// Picture files: what a JPEG or PNG is and how big, read from its headers
// alone; decoding either (a JPEG turned upright by its EXIF orientation);
// scaling down; and encoding JPEG at a quality. Bytes come from anywhere, so
// every reader checks the header's claims before it allocates and stops at
// the end of the bytes. libjpeg is loaded on the first JPEG.
#include <optional>
#include <string>

#include "platform/graphics/Bitmap.hpp"

namespace platform::image {

inline constexpr const char* kJpegType = "public.jpeg";
inline constexpr const char* kPngType = "public.png";

// Larger pictures count as no readable picture.
inline constexpr long long kMaxPixels = 100'000'000;
inline constexpr int kMaxSide = 20000;

struct Header {
    std::string type; // kJpegType or kPngType
    int pixelWidth = 0;  // 0 when the header does not say
    int pixelHeight = 0;
};

// The type (a JPEG by its FF D8 FF signature, a PNG by its eight-byte one)
// and the stored pixel size, without decoding pixels. None for neither.
std::optional<Header> readHeader(const std::string& bytes);

// The EXIF orientation (1 to 8) in a JPEG's APP1 segment; 1 when there is
// none or it is damaged.
int exifOrientation(const std::string& bytes);

// Straight RGBA pixels of a JPEG or PNG, upright. None for anything else, a
// damaged file, or a picture over kMaxPixels or kMaxSide.
std::optional<PixelData> decode(const std::string& bytes);

// `pixels` as `orientation` (EXIF 1 to 8) says to show them.
PixelData oriented(const PixelData& pixels, int orientation);

// A copy whose longer side is at most `maxLongEdge` pixels (area average),
// never larger than the picture; the picture itself when it already fits.
PixelData thumbnail(const PixelData& pixels, int maxLongEdge);

// Baseline JPEG at `quality` (0...1), translucent pixels laid on white.
// None for an empty picture or a failed encoding.
std::optional<std::string> encodeJPEG(const PixelData& pixels, double quality);

} // namespace platform::image
