// The picture checks on drawn fixtures, the window-list tests on recorded
// lists, and the captures against the simulated Mac: grant, settle wait,
// crops off the display, a hung capture.
#include <algorithm>
#include <cmath>
#include <limits>
#include <atomic>
#include <set>
#include <unistd.h>

#include "Orvelline/glyphs/GlyphCapture.hpp"
#include "platform/capture/Capture.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/glyphs/GlyphTestSupport.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/support/WriteBehindGate.hpp"

using namespace orv;
using platform::Color;
using platform::Rect;

namespace {

// A picture whose 48 x 12 samples hold exactly `distinct` colours: one pixel
// per cell, opaque greys.
platform::Bitmap withDistinct(int distinct, int alphaZeroCells = 0) {
    platform::PixelData px;
    px.width = 48;
    px.height = 12;
    px.rgba.assign(48 * 12 * 4, 0);
    for (int i = 0; i < 48 * 12; ++i) {
        const uint8_t grey = uint8_t(40 * (i % distinct));
        const bool clear = i < alphaZeroCells;
        px.rgba[size_t(i) * 4 + 0] = px.rgba[size_t(i) * 4 + 1] = px.rgba[size_t(i) * 4 + 2] = clear ? 0 : grey;
        px.rgba[size_t(i) * 4 + 3] = clear ? 0 : 255;
    }
    return *platform::Bitmap::fromPixels(px);
}

platform::Bitmap art(double x, double w) {
    return orvtest::drawn(60, 24, [&](platform::Context& ctx) {
        ctx.setFillColor(Color::white(0.6));
        ctx.fillRect({0, 0, 60, 24});
        ctx.setFillColor(Color::white(0.1));
        ctx.fillRect({x, 6, w, 12});
    });
}

} // namespace

namespace {

// Work on a thread of its own still under way as the process ends: the end
// waits for it, so nothing of it runs under static destruction.
ORV_TEST_HELPER(ownCaptureThreadEndsWithTheProcess) {
    platform::MainLoop::adoptCurrentThread();
    std::atomic<bool> began{false}, ended{false};
    GlyphCapture::runOnOwnThread([&] {
        began = true;
        ::usleep(300'000);
        ended = true;
    });
    while (!began) ::usleep(1000);
    platform::ending::stopBackgroundWork();
    std::printf("ended=%d\n", int(ended.load()));
    std::fflush(stdout);
    return 0;
}

} // namespace

TEST(GlyphOwnThreads, WorkUnderWayAsTheProcessEndsIsWaitedFor) {
    const auto run = orvtest::runHelper("ownCaptureThreadEndsWithTheProcess");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("ended=1\n"), std::string::npos) << run.out;
}

TEST(GlyphPictureChecks, JudgeDrawnCaptures) {
    EXPECT_FALSE(GlyphCapture::looksReal(withDistinct(3))) << "exactly 3 distinct samples is a blank";
    EXPECT_TRUE(GlyphCapture::looksReal(withDistinct(4)));
    EXPECT_TRUE(GlyphCapture::sliceLooksReal(withDistinct(2)));
    EXPECT_FALSE(GlyphCapture::sliceLooksReal(orvtest::filled(40, 20, Color::whiteColor())));

    // Window pictures need art and transparency, both bounds strict.
    const int cells = 48 * 16;
    struct Case {
        int clearCells;
        bool real;
    } cases[] = {{0, false}, {cells, false}, {int(std::lround(0.02 * cells)) - 1, false}, {cells / 2, true}};
    for (const auto& c : cases) {
        platform::PixelData px;
        px.width = 48;
        px.height = 16;
        px.rgba.assign(size_t(cells) * 4, 0);
        for (int i = c.clearCells; i < cells; ++i) {
            px.rgba[size_t(i) * 4 + 0] = uint8_t(i % 2 ? 200 : 20);
            px.rgba[size_t(i) * 4 + 3] = 255;
        }
        EXPECT_EQ(GlyphCapture::windowCaptureLooksReal(*platform::Bitmap::fromPixels(px)), c.real) << c.clearCells;
    }

    // Grey art is template art; one coloured bar keeps its colour.
    EXPECT_TRUE(GlyphCapture::isTemplateArt(orvtest::bars({Color::white(0.4), Color::white(0.8)})));
    EXPECT_FALSE(GlyphCapture::isTemplateArt(orvtest::bars({Color::white(0.4), Color::srgb(1, 0.2, 0.2)})));

    // Torn crops: off both edges is clipped; centred or touching one edge is not.
    EXPECT_TRUE(GlyphCapture::clippedAtBothEdges(art(0, 60)));
    EXPECT_FALSE(GlyphCapture::clippedAtBothEdges(art(14, 32)));
    EXPECT_FALSE(GlyphCapture::clippedAtBothEdges(art(0, 40)));
    EXPECT_FALSE(GlyphCapture::clippedAtBothEdges(art(20, 40)));
}

TEST(GlyphPictureChecks, EmptyPicturesReadAsNothing) {
    platform::PixelData none;
    EXPECT_TRUE(GlyphCapture::samples(none).empty());
    const auto p = GlyphCapture::alphaProfile(none);
    EXPECT_EQ(p.transparentFraction, 1);
    EXPECT_EQ(p.distinct, 0);
    EXPECT_FALSE(p.monochrome);
}

TEST(GlyphPictureChecks, IconsRenderAndFirstFullyInside) {
    EXPECT_TRUE(GlyphCapture::iconsRender(7, 8));
    EXPECT_FALSE(GlyphCapture::iconsRender(4, 8));
    EXPECT_FALSE(GlyphCapture::iconsRender(0, 8));
    EXPECT_FALSE(GlyphCapture::iconsRender(0, 0));

    const Rect box(0, 0, 2304, 44);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(GlyphCapture::firstFullyInside({Rect(2290, 3, 40, 22), Rect(100, 3, 22, 22)}, box), 1u);
    EXPECT_FALSE(GlyphCapture::firstFullyInside({Rect(inf, inf, 0, 0), Rect(10, 3, 0, 22)}, box));
    EXPECT_FALSE(GlyphCapture::firstFullyInside({Rect(-50, 0, 20, 20)}, box));
}

namespace {

platform::Value entry(int layer, double alpha, std::optional<Rect> b, std::optional<std::string> owner = {}) {
    platform::ValueDict d{{"kCGWindowLayer", platform::Value(layer)}, {"kCGWindowAlpha", platform::Value(alpha)},
                          {"kCGWindowIsOnscreen", platform::Value(true)}};
    if (b)
        d["kCGWindowBounds"] = platform::Value(platform::ValueDict{{"X", platform::Value(b->minX())},
                                                                   {"Y", platform::Value(b->minY())},
                                                                   {"Width", platform::Value(b->width())},
                                                                   {"Height", platform::Value(b->height())}});
    if (owner) d["kCGWindowOwnerName"] = platform::Value(*owner);
    return platform::Value(d);
}

} // namespace

TEST(GlyphWindowList, StatusItemsAndTheBarWindow) {
    const Rect strip(0, 0, 1710, 32);
    EXPECT_EQ(GlyphCapture::statusItemWindowCount({entry(25, 1, Rect(900, 0, 26, 32))}, strip), 1);
    EXPECT_EQ(GlyphCapture::statusItemWindowCount({entry(25, 0, Rect(900, 0, 26, 32))}, strip), 0);
    EXPECT_EQ(GlyphCapture::statusItemWindowCount({entry(24, 1, Rect(0, 0, 1710, 32))}, strip), 0);
    EXPECT_EQ(GlyphCapture::statusItemWindowCount({entry(25, 1, Rect(3000, 0, 26, 32))}, strip), 0);
    EXPECT_EQ(GlyphCapture::statusItemWindowCount({entry(25, 1, Rect(3000, 0, 26, 32))}, std::nullopt), 1);
    EXPECT_EQ(GlyphCapture::statusItemWindowCount({entry(25, 1, Rect(900, 0, 36, 220))}, std::nullopt), 0);
    EXPECT_EQ(GlyphCapture::statusItemWindowCount({entry(25, 1, Rect(900, 0, 36, 45))}, strip), 1);
    EXPECT_EQ(GlyphCapture::statusItemWindowCount({entry(25, 1, std::nullopt)}, strip), 0);

    const auto bar = entry(24, 1, Rect(0, 0, 1920, 30));
    EXPECT_TRUE(GlyphCapture::menuBarWindowShowsStrip({bar}, strip));
    EXPECT_FALSE(GlyphCapture::menuBarWindowShowsStrip({bar, entry(0, 1, Rect(0, 0, 1920, 1080))}, strip));
    EXPECT_TRUE(GlyphCapture::menuBarWindowShowsStrip({bar, entry(0, 0, Rect(0, 0, 1920, 1080))}, strip));
    EXPECT_FALSE(GlyphCapture::menuBarWindowShowsStrip({entry(24, 1, std::nullopt)}, strip));
    EXPECT_FALSE(GlyphCapture::menuBarWindowShowsStrip({bar}, std::nullopt));

    const auto lines = GlyphCapture::statusWindowsDescribed({entry(25, 1, std::nullopt), entry(25, 1, Rect(1787, 1560, 36, 220), "Brevanto")});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "unknown owner no bounds");
    EXPECT_EQ(lines[1], "Brevanto 36x220 at 1787,1560 (not an item: taller than a bar, hidden or transparent)");
}

TEST(GlyphWindowList, BrokenEntriesAreHandledNotTrusted) {
    platform::ValueDict d{{"kCGWindowLayer", platform::Value("25")}, {"kCGWindowBounds", platform::Value(7)}};
    EXPECT_FALSE(GlyphCapture::isStatusItemWindow(platform::Value(d)));
    d["kCGWindowLayer"] = platform::Value(25);
    EXPECT_TRUE(GlyphCapture::isStatusItemWindow(platform::Value(d))) << "unreadable bounds do not fail a window";
}

class GlyphCaptureLive : public orvtest::BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        GlyphCapture::resetForTests();
    }
    void TearDown() override {
        GlyphCapture::resetForTests();
        BarTest::TearDown();
    }
};

TEST_F(GlyphCaptureLive, BandOfTheBarIsRealAndValidates) {
    ASSERT_TRUE(GlyphCapture::checkbox());
    ASSERT_TRUE(GlyphCapture::screenCaptureSettled());
    const auto bar = server().bar();
    platform::defaults::DomainFile file(platform::Defaults::standard().filePath()); // another process's view
    {
        // The mark reads back at once; the disk has it after the preferences' writer.
        orvtest::WriteBehindGate gate;
        auto band = GlyphCapture::captureBand(Rect(0, 0, bar.display.width(), bar.height));
        ASSERT_TRUE(band);
        EXPECT_EQ(band->scale, 2);
        EXPECT_EQ(band->image.pixelWidth(), int(bar.display.width() * 2));
        EXPECT_EQ(GlyphCapture::lastCaptureOK(), true);
        EXPECT_TRUE(GlyphCapture::everValidated());
        EXPECT_EQ(file.value(GlyphCapture::validatedKey), std::nullopt) << "the capture did not wait for the disk";
        gate.releaseAndDrain();
    }
    EXPECT_EQ(file.value(GlyphCapture::validatedKey), platform::Value(true));
    EXPECT_FALSE(GlyphCapture::itemWindows().empty());
}

TEST_F(GlyphCaptureLive, CommandLineRunsNeverPersistValidation) {
    GlyphCapture::persistValidation = false;
    ASSERT_TRUE(GlyphCapture::captureBand(Rect(0, 0, 1500, 37)));
    EXPECT_EQ(GlyphCapture::lastCaptureOK(), true);
    EXPECT_FALSE(platform::Defaults::standard().getBool(GlyphCapture::validatedKey).has_value());
}

TEST_F(GlyphCaptureLive, NothingRunsOffTheDisplayOrBeforeTheSettleWait) {
    EXPECT_FALSE(GlyphCapture::captureBand(Rect(-500, 0, 200, 24)));
    EXPECT_FALSE(GlyphCapture::captureBand(Rect(0, 0, 100, 5)));
    EXPECT_FALSE(GlyphCapture::lastCaptureOK().has_value());

    EXPECT_FALSE(GlyphCapture::screenCaptureSettled(179, 5000));
    EXPECT_FALSE(GlyphCapture::screenCaptureSettled(5000, 179));
    EXPECT_TRUE(GlyphCapture::screenCaptureSettled(180, std::nullopt));
}

TEST_F(GlyphCaptureLive, WithoutTheGrantNothingIsCapturedAndWorkingFollowsTheGrant) {
    platform::Defaults::standard().set(GlyphCapture::validatedKey, platform::Value(true));
    EXPECT_TRUE(GlyphCapture::working());
    platform::privacy::revoke(platform::privacy::Service::ScreenCapture, orvtest::kProductId);
    EXPECT_FALSE(GlyphCapture::working()) << "a validated Mac whose grant is gone";
    EXPECT_FALSE(GlyphCapture::captureBand(Rect(0, 0, 1500, 37)));
    EXPECT_TRUE(GlyphCapture::itemWindows().empty());
    EXPECT_FALSE(GlyphCapture::lastCaptureOK().has_value());
}

// The product's own divider stretched to the bar's left edge leaves the
// validation band one flat colour (the menus give way to an item on screen);
// with the grant held the capture still sees.
TEST_F(GlyphCaptureLive, ABlankBandWithTheGrantHeldReadsOn) {
    // It lays out more items than fit beside the front app's menus.
    ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");
    ASSERT_TRUE(joinAsProduct());
    const auto divider = makeOwnItem("orvelline.divider", "", 10000);
    ASSERT_TRUE(divider);
    double minX = 0;
    for (const auto& i : server().bar().items)
        if (i.serial == *divider) minX = i.axFrame.minX();
    platform::ws::ItemChanges reach;
    reach.length = 10000 + minX; // its left edge at the display's
    ASSERT_TRUE(server().updateItem(*divider, reach));
    const auto band = platform::capture::renderDisplay(server().mainDisplayId(), Rect(0, 0, 120, 24), 1, {});
    ASSERT_TRUE(band.value);
    {
        const auto words = GlyphCapture::samples(band.value->pixels(), 48, 12);
        ASSERT_EQ(std::set<uint32_t>(words.begin(), words.end()).size(), 1u) << "the band is not blank";
    }
    GlyphCapture::validateIfNeeded();
    ASSERT_TRUE(GlyphCapture::waitForOwnThreads(30));
    EXPECT_EQ(GlyphCapture::lastCaptureOK(), true);
    EXPECT_TRUE(GlyphCapture::working());
    EXPECT_TRUE(GlyphCapture::everValidated());
    // A blank band that follows a proof leaves the proof standing.
    EXPECT_FALSE(GlyphCapture::captureBand(Rect(0, 0, 120, 24)));
    EXPECT_EQ(GlyphCapture::lastCaptureOK(), true);
}

TEST_F(GlyphCaptureLive, BlankBandsAreJudgedFalseAndHungCapturesEnd) {
    ASSERT_EQ(server().setKnob("captureBlank", "true"), "");
    EXPECT_FALSE(GlyphCapture::captureBand(Rect(0, 0, 1500, 37)));
    EXPECT_EQ(GlyphCapture::lastCaptureOK(), false);

    ASSERT_EQ(server().setKnob("captureBlank", "false"), "");
    ASSERT_EQ(server().setKnob("captureNeverReturns", "true"), "");
    GlyphCapture::captureTimeout = 0.2;
    EXPECT_FALSE(GlyphCapture::captureBand(Rect(0, 0, 1500, 37)));
    EXPECT_FALSE(GlyphCapture::captureWindow(100));
    ASSERT_EQ(server().setKnob("captureNeverReturns", "false"), "");
    const auto windows = GlyphCapture::itemWindows();
    ASSERT_GT(windows.size(), GlyphCapture::windowCaptureThreads);
    ASSERT_EQ(server().setKnob("captureNeverReturns", "true"), "");
    const auto pictures = GlyphCapture::captureWindows(windows);
    ASSERT_EQ(pictures.size(), windows.size());
    EXPECT_TRUE(std::none_of(pictures.begin(), pictures.end(), [](const auto& p) { return p.has_value(); }))
        << "a pass over windows that never answer ends too";
}

// A pass hands each window its own picture, in the listing's order.
TEST_F(GlyphCaptureLive, APassPhotographsEveryWindowInOrder) {
    const auto windows = GlyphCapture::itemWindows();
    ASSERT_GT(windows.size(), GlyphCapture::windowCaptureThreads);
    const auto pictures = GlyphCapture::captureWindows(windows);
    ASSERT_EQ(pictures.size(), windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        const auto alone = GlyphCapture::captureWindow(windows[i]);
        ASSERT_TRUE(alone);
        ASSERT_TRUE(pictures[i]) << i;
        EXPECT_EQ(pictures[i]->pixels(), alone->pixels()) << i;
    }
    EXPECT_TRUE(GlyphCapture::captureWindows({}).empty());
}

TEST_F(GlyphCaptureLive, WindowPicturesCarryArtOnClear) {
    const auto windows = GlyphCapture::itemWindows();
    ASSERT_FALSE(windows.empty());
    for (const auto& w : windows) {
        EXPECT_EQ(w.title, "");
        EXPECT_LE(w.frame.height(), GlyphCapture::maxItemHeight);
    }
    auto picture = GlyphCapture::captureWindow(windows.front().id);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(GlyphCapture::windowCaptureLooksReal(*picture));
    EXPECT_FALSE(GlyphCapture::lastCaptureOK().has_value()) << "window captures are judged by their caller";
}
