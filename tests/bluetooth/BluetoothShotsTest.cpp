// The Bluetooth renderers without the system's private glyphs: the two
// checks that measure them say so instead of failing, and nothing else
// changes.
#include <gtest/gtest.h>

#include "Orvelline/bluetooth/BluetoothShots.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Symbols.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;

namespace {

struct ShotsWithoutGlyphs : ::testing::Test {
    void SetUp() override { platform::symbols::setPrivateGlyphsPresent(false); }
    void TearDown() override { platform::symbols::setPrivateGlyphsPresent(true); }
    static std::string printed(const std::function<int()>& run, int& code) {
        ::testing::internal::CaptureStdout();
        code = run();
        return ::testing::internal::GetCapturedStdout();
    }
};

} // namespace

TEST_F(ShotsWithoutGlyphs, TheGlyphChecksAreNotMeasured) {
    const std::string dir = std::string(std::getenv("HOME")) + "/shots-without-glyphs";
    const struct {
        std::function<int()> run;
        const char* line;
    } cases[] = {
        {[&] { return BluetoothBarVariants::run(dir + "/bars"); }, "NOT MEASURED: the rune is sized to its ink"},
        {[&] { return BluetoothPanelShot::run(dir + "/panel"); }, "NOT MEASURED: Apple's own Bluetooth glyph loads"},
    };
    for (const auto& c : cases) {
        int code = -1;
        const std::string out = printed(c.run, code);
        EXPECT_EQ(code, 0) << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_NE(out.find("ALL CHECKS PASSED"), std::string::npos) << out;
    }
}
