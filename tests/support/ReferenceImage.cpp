#include "tests/support/ReferenceImage.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace orvtest {

void expectLooksLike(const platform::Bitmap& actual, const std::string& referenceDir, const std::string& name,
                     const std::string& outDir,
                     const char* updateSwitch) {
    const std::string reference = referenceDir + "/" + name + ".png";
    std::filesystem::create_directories(outDir);
    ASSERT_TRUE(actual.writePNG(outDir + "/" + name + ".png").ok);
    if (const char* u = std::getenv(updateSwitch); u && std::string(u) == "1") {
        std::filesystem::create_directories(referenceDir);
        ASSERT_TRUE(actual.writePNG(reference).ok);
        return;
    }
    auto ref = platform::Bitmap::readPNG(reference);
    ASSERT_TRUE(ref) << "no reference " << reference;
    const platform::PixelData a = actual.pixels(), b = ref->pixels();
    ASSERT_EQ(a.width, b.width) << name;
    ASSERT_EQ(a.height, b.height) << name;
    double total = 0;
    size_t far = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        int worst = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int d = std::abs(int(a.rgba[i + k]) - int(b.rgba[i + k]));
            total += d;
            worst = std::max(worst, d);
        }
        if (worst > 64) ++far;
    }
    const double pixels = double(a.width) * a.height;
    EXPECT_LT(total / (pixels * 4), 2.0) << name;
    EXPECT_LT(double(far) / pixels, 0.015) << name;
}

} // namespace orvtest
