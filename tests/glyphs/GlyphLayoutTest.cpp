// Window matching, strip layout, the photograph switch, the relaunch's
// arguments and the glyph report's table.
#include "Orvelline/glyphs/GlyphReport.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "Orvelline/glyphs/StripLayout.hpp"
#include "Orvelline/glyphs/WindowMatch.hpp"
#include "platform/defaults/Defaults.hpp"
#include "tests/census/BarTestSupport.hpp"

using namespace orv;
using platform::Rect;

namespace {
WindowMatch::Item item(std::string k, double x, double w = 30) { return {std::move(k), Rect(x, 0, w, 34)}; }
GlyphCapture::ItemWindow window(uint32_t n, double x, double w = 30) { return {n, Rect(x, 0, w, 34), ""}; }
} // namespace

TEST(WindowMatch, PairsByCentreThenByRankWhenVouchedFor) {
    struct Case {
        const char* name;
        std::vector<WindowMatch::Item> items;
        std::vector<GlyphCapture::ItemWindow> windows;
        std::map<std::string, uint32_t> pairs;
        int refused;
    } cases[] = {
        {"padded window, same centre", {item("a", 100, 16)}, {window(1, 92, 32)}, {{"a", 1}}, 0},
        {"6 points off pairs", {item("a", 100)}, {window(1, 106)}, {{"a", 1}}, 0},
        {"6.5 points off does not", {item("a", 100)}, {window(1, 106.5)}, {}, 1},
        {"the nearer item wins", {item("far", 96), item("near", 102)}, {window(1, 100)}, {{"near", 1}}, 1},
        {"rank gives the third its window",
         {item("a", 100), item("b", 200), item("c", -5000)},
         {window(1, 100), window(2, 200), window(3, -100)},
         {{"a", 1}, {"b", 2}, {"c", 3}},
         0},
        {"rank contradicting a frame pair adds nothing",
         {item("a", 100), item("b", 1000)},
         {window(1, 100), window(2, 40)},
         {{"a", 1}},
         1},
        {"no frame pair: no rank", {item("a", 100), item("b", 200)}, {window(1, 500), window(2, 600)}, {}, 2},
        {"same key counts once", {item("k", 100), item("k", 400)}, {}, {}, 1},
    };
    for (const auto& c : cases) {
        const auto r = WindowMatch::match(c.items, c.windows);
        EXPECT_EQ(r.pairs, c.pairs) << c.name;
        EXPECT_EQ(r.refused, c.refused) << c.name;
    }
}

TEST(StripLayout, WrapsRightAlignedLines) {
    const auto narrow = StripLayout::layout({10, 10, 10}, 30, 44, 20, 14);
    EXPECT_EQ(narrow.lines, 3) << "narrower than twice the pad: every tile after the first wraps";
    const auto exact = StripLayout::layout({100, 272}, 30, 44, 400, 14);
    EXPECT_EQ(exact.lines, 1) << "a tile that exactly fills the line stays";
    EXPECT_EQ(exact.frames[0].minX(), 14);
    EXPECT_EQ(exact.frames[0].minY(), 7);
    const auto two = StripLayout::layout({300, 300}, 30, 44, 400, 14);
    EXPECT_EQ(two.height, 74);
    EXPECT_EQ(two.frames[0].minY(), 37);
    EXPECT_EQ(two.frames[1].minY(), 7);
}

TEST(GlyphSetting, OverrideThenStoredBooleanElseOn) {
    auto& d = platform::Defaults::standard();
    GlyphSetting::override.reset();
    d.remove(GlyphSetting::enabledKey);
    EXPECT_TRUE(GlyphSetting::enabled());
    d.set(GlyphSetting::enabledKey, platform::Value("no"));
    EXPECT_TRUE(GlyphSetting::enabled());
    d.set(GlyphSetting::enabledKey, platform::Value(false));
    EXPECT_FALSE(GlyphSetting::enabled());
    GlyphSetting::override = true;
    EXPECT_TRUE(GlyphSetting::enabled());
    GlyphSetting::override.reset();
}

TEST(ScreenGrant, TheBundlePathTravelsAsItsOwnArgument) {
    const std::string path = "/Applications/Or\"v $(x) `y`.app";
    const auto args = ScreenGrant::relaunchArguments(path);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "-c");
    EXPECT_EQ(args[1], "sleep 0.6; /usr/bin/open \"$1\"");
    EXPECT_EQ(args[1].find(path), std::string::npos);
    EXPECT_EQ(args[3], path);
}

TEST(GlyphReportRows, NamesAreCutAndEmptyBundlesShowTheLabel) {
    EXPECT_EQ(GlyphReport::rowName("\x01" "ChatGPTHelper"), "/ChatGPTHelper");
    EXPECT_EQ(GlyphReport::rowName(std::string(50, 'a')), std::string(42, 'a'));
    EXPECT_EQ(GlyphReport::rowName(std::string(41, 'a') + "\xE6\xBC\xA2\xE6\xBC\xA2"), std::string(41, 'a') + "\xE6\xBC\xA2");
}

class GlyphReportLive : public orvtest::BarTest {};

TEST_F(GlyphReportLive, PrintsTheTableAndRefusesWithoutTheGrant) {
    std::vector<std::string> lines;
    EXPECT_EQ(GlyphReport::run([&](const std::string& l) { lines.push_back(l); }), 0);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "screen recording in this process: GRANTED");
    EXPECT_EQ(lines[5].substr(0, 4), "item");
    EXPECT_EQ(lines[5], "item                                              x       w   transp%   mono    ok");
    EXPECT_FALSE(GlyphCapture::persistValidation);

    platform::privacy::revoke(platform::privacy::Service::ScreenCapture, orvtest::kProductId);
    lines.clear();
    EXPECT_EQ(GlyphReport::run([&](const std::string& l) { lines.push_back(l); }), 0);
    EXPECT_EQ(lines[0], "screen recording in this process: NOT GRANTED");
    EXPECT_EQ(lines[2], "status-item windows: 0");
    for (size_t i = 6; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find("    REFUSED"), std::string::npos) << lines[i];
    }

    revokeAccessibility();
    lines.clear();
    EXPECT_EQ(GlyphReport::run([&](const std::string& l) { lines.push_back(l); }), 1);
    EXPECT_EQ(lines, std::vector<std::string>{"accessibility not granted to THIS process; the census cannot be read."});
    orv::GlyphCapture::resetForTests();
}
