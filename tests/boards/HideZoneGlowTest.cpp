// The hide-zone glow: where its boundary lies, the stripe's frame on a
// screen, the panel it shows over the bar, and the glow renderer's picture,
// lines and exit code.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

#include "Orvelline/boards/GlowRender.hpp"
#include "Orvelline/boards/HideZoneGlow.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using platform::Rect;

namespace {

TEST(HideZoneGlowBoundary, TheDividerOnTheBarElseTheEvictionEdge) {
    struct Row {
        const char* what;
        std::optional<double> divider;
        std::vector<double> visible;
        std::optional<double> expected;
    } rows[] = {
        {"the divider on the bar", 900, {700, 1100}, 900},
        {"no divider: the leftmost visible item", std::nullopt, {1225, 1176, 1857}, 1176},
        {"a divider pushed out of sight", -3830, {1176, 1857}, 1176},
        {"items parked at -1 and 2", std::nullopt, {-1, 2, 1176}, 1176},
        {"a divider at exactly 8", 8, {}, std::nullopt},
        {"a divider just past the floor", 8.5, {1176}, 8.5},
        {"nothing at all", std::nullopt, {}, std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(HideZoneGlow::boundary(r.divider, r.visible), r.expected) << r.what;
}

TEST(HideZoneGlowStripe, RunsAtMostTheRunwayLeftOfTheBoundary) {
    const Rect screen(0, 0, 1512, 982), visible(0, 56, 1512, 889); // a 37 pt bar
    struct Row {
        const char* what;
        Rect screen, visible;
        double boundary;
        std::optional<Rect> expected;
    } rows[] = {
        {"near the left edge", screen, visible, 100, Rect(0, 945, 102, 37)},
        {"far in", screen, visible, 1000, Rect(760, 945, 242, 37)},
        {"a second display to the right", Rect(1512, 0, 1920, 1080), Rect(1512, 0, 1920, 1056), 1600,
         Rect(1512, 1056, 90, 24)},
        {"a hidden menu bar", screen, Rect(0, 56, 1512, 926), 1000, std::nullopt},
        {"a bar of exactly 4 points", screen, Rect(0, 56, 1512, 922), 1000, std::nullopt},
    };
    for (const auto& r : rows)
        EXPECT_EQ(HideZoneGlow::stripeFrame(r.screen, r.visible, r.boundary), r.expected) << r.what;
}

class HideZoneGlowPanel : public ::testing::Test {
protected:
    void TearDown() override { HideZoneGlow::shared().hide(); }
};

TEST_F(HideZoneGlowPanel, AClickThroughPanelOverTheBar) {
    const auto screen = platform::ui::Screen(platform::ui::InMemoryScreenProvider::builtInNotched());
    auto& glow = HideZoneGlow::shared();
    glow.show(screen, 1000);
    const auto& panel = glow.panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->frame(), Rect(760, 945, 242, 37));
    EXPECT_EQ(panel->level(), 26);
    EXPECT_TRUE(panel->ignoresMouseEvents());
    EXPECT_TRUE(panel->isNonactivating());
    EXPECT_FALSE(panel->hasShadow());
    EXPECT_FALSE(panel->isOpaque());
    EXPECT_FALSE(panel->hidesOnDeactivate());

    // Shown again elsewhere, the same panel moves.
    glow.show(screen, 100);
    EXPECT_EQ(glow.panel(), panel);
    EXPECT_EQ(panel->frame(), Rect(0, 945, 102, 37));
    glow.hide();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(HideZoneGlowPanel, NothingOnAScreenWithoutABar) {
    auto d = platform::ui::InMemoryScreenProvider::builtInNotched();
    d.visibleFrame = Rect(0, 56, 1512, 926);
    auto& glow = HideZoneGlow::shared();
    glow.hide();
    glow.show(platform::ui::Screen(d), 1000);
    EXPECT_TRUE(!glow.panel() || !glow.panel()->isVisible());
}

TEST(HideZoneGlowDrawing, TheStripeRampsTowardABrightLine) {
    auto view = std::make_shared<HideZoneGlow::GlowStripeView>(Rect(0, 0, 242, 37));
    EXPECT_FALSE(view->drawsGround);
    const auto bare = view->renderBitmap(1.0);
    ASSERT_TRUE(bare);
    const auto px = bare->pixels();
    // Transparent at the far left, a nearly opaque line at the right edge.
    EXPECT_EQ(px.alphaAt(0, 18), 0);
    EXPECT_GT(px.alphaAt(241, 18), 220);
    EXPECT_LT(px.alphaAt(120, 18), px.alphaAt(236, 18));
    EXPECT_FALSE(GlowRender::ramps(*platform::Bitmap::make({242, 37}, 1.0)));
    view->drawsGround = true;
    EXPECT_TRUE(GlowRender::ramps(*view->renderBitmap(1.0)));
}

// Runs the renderer with its output captured.
struct RenderRun {
    int code = -1;
    std::string out;
};
RenderRun render(const std::string& dir) {
    testing::internal::CaptureStdout();
    RenderRun r;
    r.code = GlowRender::run(dir);
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

TEST(GlowRenderRun, CreatesANestedFolderRelativeOrAbsolute) {
    const std::string root = orvtest::scratchRoot();
    const std::string absolute = root + "/a/b/glow";
    auto r = render(absolute);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "PASS the rendered glow ramps (not blank, not solid)\nwrote " + absolute +
                         "/hide-zone-glow.png\n");
    const auto png = platform::Bitmap::readPNG(absolute + "/hide-zone-glow.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->pixelWidth(), 242);
    EXPECT_EQ(png->pixelHeight(), 37);

    char* was = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(root.c_str()), 0);
    r = render("rel/glow");
    EXPECT_EQ(chdir(was), 0);
    free(was);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("wrote rel/glow/hide-zone-glow.png"), std::string::npos);
    EXPECT_TRUE(platform::fs::isRegularFile(root + "/rel/glow/hide-zone-glow.png"));
}

TEST(GlowRenderRun, AFailedWriteIsAFailureAndNeverSaysWrote) {
    const std::string root = orvtest::scratchRoot();
    struct Row {
        const char* what;
        std::function<std::string()> arrange; // the folder given
    } rows[] = {
        {"the folder is a file",
         [&] {
             const std::string f = root + "/plain-file";
             (void)platform::fs::writeAtomic(f, "x");
             return f;
         }},
        {"the picture's place is a link",
         [&] {
             const std::string d = root + "/linked";
             (void)platform::fs::makeDirs(d);
             EXPECT_EQ(symlink((root + "/elsewhere.png").c_str(), (d + "/hide-zone-glow.png").c_str()), 0);
             return d;
         }},
    };
    for (const auto& r : rows) {
        const auto run = render(r.arrange());
        EXPECT_EQ(run.code, 1) << r.what;
        EXPECT_EQ(run.out.find("wrote "), std::string::npos) << r.what << ": " << run.out;
        EXPECT_NE(run.out.find("FAIL the glow is written to "), std::string::npos) << r.what << ": " << run.out;
    }
    EXPECT_FALSE(platform::fs::exists(root + "/elsewhere.png"));
}

} // namespace
