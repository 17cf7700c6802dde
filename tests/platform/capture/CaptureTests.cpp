// Screen capture: the bar band and single item windows drawn from the
// window server's state, gated by the Screen Recording grant.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <set>

#include <unistd.h>

#include "platform/capture/Capture.hpp"
#include "platform/capture/Glyphs.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/host/Host.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "platform/ui/Feedback.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
using namespace simtest;
using capture::Filter;

namespace {

class Capture : public SimMacTest {
protected:
    // The bar band of the built-in display at scale 2.
    capture::ImageResult band() {
        capture::Configuration c;
        c.sourceRect = Rect{0, 0, 1512, 37};
        return capture::captureImageNow(Filter::display(1), c);
    }
    static std::array<uint8_t, 4> px(const PixelData& p, double xPt, double yPt) {
        return p.at(int(xPt * 2), int(yPt * 2));
    }
};

TEST_F(Capture, TheBandShowsTheBackdropTheNotchAndEachItemsArt) {
    auto r = band();
    ASSERT_TRUE(r.value) << r.error;
    EXPECT_EQ(r.value->pixelWidth(), 3024);
    EXPECT_EQ(r.value->pixelHeight(), 74);
    auto p = r.value->pixels();
    // The gap between Wi-Fi (1244) and Dropbox (1232) is the backdrop.
    EXPECT_EQ(px(p, 1238, 18), (std::array<uint8_t, 4>{236, 236, 236, 255}));
    // The dead zone is black.
    EXPECT_EQ(px(p, 750, 18), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    // Dropbox's art is its own blue, centred in its frame (1196..1232).
    bool blue = false;
    for (double x = 1200; x < 1228; x += 0.5)
        for (double y = 10; y < 28; y += 0.5) {
            auto c = px(p, x, y);
            blue |= c[2] > 200 && c[0] < 60;
        }
    EXPECT_TRUE(blue);
    // Template art is drawn in the label colour: dark pixels on NordVPN (1150..1184).
    int dark = 0;
    for (double x = 1150; x < 1184; x += 0.5)
        for (double y = 6; y < 30; y += 0.5) dark += px(p, x, y)[0] < 100;
    EXPECT_GT(dark, 20);
}

TEST_F(Capture, AnItemWindowOnItsOwnIsItsGlyphOnATransparentBackground) {
    auto dropbox = item("com.getdropbox.dropbox");
    auto r = capture::captureImageNow(Filter::window(dropbox->windowId), {});
    ASSERT_TRUE(r.value) << r.error;
    EXPECT_EQ(r.value->pointSize(), (Size{48, 37})); // 36 + 12 wide, the bar tall
    // The same art drawn directly is the same picture.
    auto ref = Bitmap::make({48, 37}, 2);
    {
        Context ctx(*ref);
        capture::drawArt(ctx, dropbox->art, 24, {6, 6.5, 36, 24}, Color::srgb(0, 0, 0, 0.85), 1);
    }
    EXPECT_EQ(r.value->pixels(), ref->pixels());
    auto p = r.value->pixels();
    EXPECT_EQ(p.alphaAt(0, 0), 0);
    int opaque = 0;
    for (size_t i = 3; i < p.rgba.size(); i += 4) opaque += p.rgba[i] > 0;
    EXPECT_GT(opaque, 50);
    // A different app's glyph is a different picture.
    auto nord = item("com.nordvpn.macos");
    auto other = capture::captureImageNow(Filter::window(nord->windowId), {});
    ASSERT_TRUE(other.value);
    EXPECT_NE(other.value->pixels(), p);
}

// A text wider than its item (the clock's date and time) is drawn smaller to
// fit, never spilling past the item's window: a photograph of the item is whole.
TEST_F(Capture, TextArtStaysInsideItsItem) {
    ASSERT_TRUE(simstate::setTimeZone("UTC"));
    Clock::jumpWall(1'797'241'260.0 /* Mon 14 Dec  9:41 */ - Clock::wall());
    auto clock = item("com.apple.controlcenter", "Clock");
    ASSERT_TRUE(clock);
    ASSERT_EQ(clock->art.kind, ws::Art::Kind::Text);
    auto r = capture::captureImageNow(Filter::window(clock->windowId), {});
    ASSERT_TRUE(r.value) << r.error;
    const auto p = r.value->pixels();
    int first = p.width, last = -1;
    for (int x = 0; x < p.width; ++x)
        for (int y = 0; y < p.height; ++y)
            if (p.alphaAt(x, y) > 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    ASSERT_LE(first, last) << "the clock draws its text";
    // The item's window, its padding included, bounds the text.
    const double inkWidth = double(last - first + 1) / 2;
    EXPECT_LE(inkWidth, double(p.width) / 2 - 2);
    EXPECT_GT(inkWidth, clock->content * 0.8) << "fitted, not shrunk to nothing";
}

// Control Center's clock keeps its width while its reading changes: its
// widest readings still draw whole inside its window.
TEST_F(Capture, TheClocksWidestReadingDrawsInsideItsWindow) {
    ASSERT_TRUE(simstate::setTimeZone("UTC"));
    for (const double at : {1'779'307'200.0 /* Wed 20 May  20:00 */, 1'797'241'260.0 /* Mon 14 Dec  9:41 */}) {
        Clock::jumpWall(at - Clock::wall());
        auto clock = item("com.apple.controlcenter", "Clock");
        ASSERT_TRUE(clock);
        auto r = capture::captureImageNow(Filter::window(clock->windowId), {});
        ASSERT_TRUE(r.value) << r.error;
        const auto p = r.value->pixels();
        int ink = 0, edgeInk = 0;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) ink += p.alphaAt(x, y) > 0;
            edgeInk += (p.alphaAt(0, y) > 0) + (p.alphaAt(p.width - 1, y) > 0);
        }
        EXPECT_GT(ink, 200) << *clock->title;
        EXPECT_EQ(edgeInk, 0) << *clock->title << " runs past its window";
    }
}

TEST_F(Capture, WindowsOffScreenStillDrawAndUndrawnArtIsTransparent) {
    ASSERT_TRUE(server().applyPreset("crowded"));
    auto crowd = item("com.example.crowd12");
    ASSERT_EQ(crowd->state, ws::ItemState::OffScreen);
    auto r = capture::captureImageNow(Filter::window(crowd->windowId), {});
    ASSERT_TRUE(r.value);
    auto p = r.value->pixels();
    int opaque = 0;
    for (size_t i = 3; i < p.rgba.size(); i += 4) opaque += p.rgba[i] > 0;
    EXPECT_GT(opaque, 0);
    // An alpha-0 item takes its room but draws nothing.
    auto varnick = item("com.zentrova.varnick");
    ASSERT_TRUE(server().updateItem(varnick->serial, {.alpha = 0.0}));
    auto w = capture::captureImageNow(Filter::window(varnick->windowId), {});
    auto wp = w.value->pixels();
    for (size_t i = 3; i < wp.rgba.size(); i += 4) {
        ASSERT_EQ(wp.rgba[i], 0);
    }
}

// Only windows in the window list draw: a hidden item has no window, and
// the window server's own windows and an app's are still found by number.
TEST_F(Capture, AWindowDrawsOnlyWhileTheWindowListHoldsIt) {
    auto dropbox = item("com.getdropbox.dropbox");
    ASSERT_TRUE(dropbox);
    ASSERT_TRUE(server().setItemVisible(dropbox->serial, false));
    auto hidden = capture::captureImageNow(Filter::window(dropbox->windowId), {});
    EXPECT_FALSE(hidden.value);
    EXPECT_NE(hidden.error.find("no window"), std::string::npos) << hidden.error;
    EXPECT_FALSE(capture::captureImageNow(Filter::window(99999), {}).value);
    ASSERT_TRUE(server().setItemVisible(dropbox->serial, true));
    EXPECT_TRUE(capture::captureImageNow(Filter::window(dropbox->windowId), {}).value);
    int others = 0;
    for (const auto& w : server().windows(ws::kWindowListOnScreenOnly)) {
        if (w.layer == ws::kStatusWindowLayer || w.layer < 0) continue;
        auto r = capture::captureImageNow(Filter::window(w.number), {});
        EXPECT_TRUE(r.value) << w.title << ": " << r.error;
        ++others;
    }
    EXPECT_GT(others, 0) << "the bar's own window at least";
}

TEST_F(Capture, TheGrantGatesCapturesAndAFreshGrantIsUnseenUntilRelaunch) {
    privacy::setIdentityForTests("com.example.app");
    EXPECT_FALSE(capture::preflight());
    auto r = band();
    EXPECT_FALSE(r.value);
    EXPECT_NE(r.error.find("not permitted"), std::string::npos);
    EXPECT_FALSE(capture::shareableContentNow(false, true).value);
    // Window names of other apps stay hidden too.
    for (auto& w : server().windowList())
        if (auto* d = w.asDictionary()) {
            EXPECT_FALSE(d->count("kCGWindowName"));
        }
    privacy::grant(privacy::Service::ScreenCapture, "com.example.app");
    EXPECT_FALSE(capture::preflight());
    EXPECT_FALSE(band().value);
    privacy::setStartTimeForTests(Clock::wall() + 1); // a fresh copy of the app
    EXPECT_TRUE(capture::preflight());
    EXPECT_TRUE(band().value);
    privacy::setStartTimeForTests(std::nullopt);
    // The request logs a prompt and grants nothing.
    privacy::setIdentityForTests("com.example.other");
    EXPECT_FALSE(capture::request());
    EXPECT_EQ(privacy::prompts().back().service, privacy::Service::ScreenCapture);
}

TEST_F(Capture, KnobsScriptFailuresBlankPicturesAndCapturesThatNeverReturn) {
    ASSERT_EQ(server().setKnob("captureFails", "The stream failed to start"), "");
    EXPECT_EQ(band().error, "The stream failed to start");
    ASSERT_EQ(server().setKnob("captureFails", ""), "");

    ASSERT_EQ(server().setKnob("captureBlank", "on"), "");
    auto blank = band().value->pixels();
    std::set<std::array<uint8_t, 4>> colours;
    for (int y = 0; y < blank.height; y += 3)
        for (int x = 0; x < blank.width; x += 7) colours.insert(blank.at(x, y));
    EXPECT_EQ(colours.size(), 1u);
    ASSERT_EQ(server().setKnob("captureBlank", "off"), "");

    ASSERT_EQ(server().setKnob("displaysAsleep", "on"), "");
    EXPECT_EQ(band().value->pixels().at(2400, 30), (std::array<uint8_t, 4>{0, 0, 0, 255}));
    ASSERT_EQ(server().setKnob("displaysAsleep", "off"), "");

    ASSERT_EQ(server().setKnob("captureNeverReturns", "on"), "");
    std::atomic<bool> called{false};
    capture::captureImage(Filter::display(1), {}, [&](std::optional<Bitmap>, const std::string&) { called = true; });
    capture::shareableContent(false, true, [&](std::optional<capture::Content>, const std::string&) { called = true; });
    EXPECT_FALSE(band().value);
    ASSERT_EQ(server().setKnob("captureNeverReturns", "off"), "");
    // An ordinary capture completes on a background thread.
    std::promise<bool> done;
    capture::captureImage(Filter::display(1), {}, [&](std::optional<Bitmap> img, const std::string&) {
        done.set_value(img.has_value());
    });
    auto f = done.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(f.get());
    EXPECT_FALSE(called);
}

TEST_F(Capture, ShareableContentListsDisplaysAndItemWindowsOffScreenToo) {
    ASSERT_TRUE(server().applyPreset("crowded"));
    auto all = capture::shareableContentNow(false, false);
    ASSERT_TRUE(all.value);
    ASSERT_EQ(all.value->displays.size(), 1u);
    EXPECT_EQ(all.value->displays[0].frame, Rect(0, 0, 1512, 982));
    size_t statusAll = 0, statusOn = 0;
    for (auto& w : all.value->windows) statusAll += w.layer == 25;
    auto on = capture::shareableContentNow(false, true);
    for (auto& w : on.value->windows) statusOn += w.layer == 25;
    EXPECT_EQ(statusAll, server().bar().items.size());
    EXPECT_LT(statusOn, statusAll);
}

TEST_F(Capture, TheSystemMenuDrawsBesideAClosedDivider) {
    // The divider must reach the menus as laid out, not give way to them.
    ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");

    // The system menu's mark sits at x 14 to 26; a closed divider reaches
    // past the display's left edge and the menus still draw over it.
    auto markDrawn = [&] {
        auto r = band();
        EXPECT_TRUE(r.value) << r.error;
        if (!r.value) return false;
        auto p = r.value->pixels();
        int dark = 0;
        for (double x = 14; x < 26; x += 0.5)
            for (double y = 10; y < 28; y += 0.5) dark += px(p, x, y)[0] < 100;
        return dark > 20;
    };
    EXPECT_TRUE(markDrawn()) << "the open bar";
    ws::WindowServer::ProcessInfo info;
    info.pid = getpid();
    info.bundleId = "com.zentrova.orvelline";
    info.name = "Orvelline";
    info.executablePath = "/Applications/Orvelline.app/Contents/MacOS/orvelline";
    ASSERT_TRUE(server().registerProcess(info));
    setPref("com.zentrova.orvelline", "NSStatusItem Preferred Position orvelline.hide.separator", Value(908.0));
    ws::ItemRequest req;
    req.autosave = "orvelline.hide.separator";
    req.length = 10000;
    ASSERT_TRUE(server().createItem(getpid(), req));
    const auto divider = item("com.zentrova.orvelline", "orvelline.hide.separator");
    ASSERT_TRUE(divider);
    ASSERT_EQ(divider->state, ws::ItemState::PartlyOnScreen);
    EXPECT_TRUE(markDrawn()) << "the closed curtain";
}

// The icon a bundle names (CFBundleIconFile) is what the Dock's tile and a
// privacy row in System Settings draw for the app; a bundle that names
// none keeps the letter tile of its colour.
TEST_F(Capture, TheDockAndAPrivacyRowDrawTheIconTheBundleNames) {
    const std::string bundle = fs::join(fs::home(), "Applications/Painted.app");
    ASSERT_TRUE(fs::makeDirs(bundle + "/Contents/Resources", 0755));
    const auto red = Image::withHandler({16, 16}, false, [](Context& ctx, const Rect& r) {
        ctx.setFillColor(Color::srgb(1, 0, 0));
        ctx.fillRect(r);
        return true;
    });
    ASSERT_TRUE(red && red->rasterize(1)->writePNG(bundle + "/Contents/Resources/Paint.png"));
    ws::WindowServer::ProcessInfo info;
    info.pid = host::pid();
    info.bundleId = "com.example.painted";
    info.name = "Painted";
    info.bundlePath = bundle;
    info.executablePath = host::executablePath();
    info.policy = ws::Policy::Regular;
    ASSERT_TRUE(server().registerProcess(info));
    ASSERT_TRUE(privacy::grant(privacy::Service::Accessibility, "com.example.painted"));
    ASSERT_TRUE(ui::feedback::openURL("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
    uint32_t settings = 0;
    for (const auto& w : server().windows())
        if (w.ownerName == "System Settings" && w.layer == 0) settings = w.number;
    const auto pane = server().settingsPane(settings);
    ASSERT_TRUE(pane);
    const auto row = std::find_if(pane->rows.begin(), pane->rows.end(),
                                  [](const ws::SettingsRow& r) { return r.client == "com.example.painted"; });
    ASSERT_NE(row, pane->rows.end());

    // Where the capture draws the app's Dock tile and its row's icon, in
    // global points: the left margin of each, inside its rounded square.
    const auto tiles = server().dockTiles();
    const auto tile = std::find_if(tiles.begin(), tiles.end(),
                                   [](const ws::WindowServer::DockTile& t) { return t.bundleId == "com.example.painted"; });
    ASSERT_NE(tile, tiles.end());
    std::optional<ws::Rect> dockBand;
    for (const auto& w : server().windows())
        if (w.ownerName == "Dock") dockBand = w.bounds;
    ASSERT_TRUE(dockBand);
    const double n = double(tiles.size()), width = n * 44 + (n - 1) * 6 + 16;
    const ws::Point dockAt{dockBand->midX() - width / 2 + 8 + double(tile - tiles.begin()) * 50 + 6,
                           dockBand->minY() + 2 + 4 - 2 + 22};
    const ws::Point rowAt{pane->bounds.minX() + 32 + 4, row->switchFrame.midY()};
    const auto colourAt = [](ws::Point at) {
        auto r = capture::renderDisplay(1, Rect{at.x - 1, at.y - 1, 2, 2}, 2);
        EXPECT_TRUE(r.value) << r.error;
        return r.value ? r.value->pixels().at(2, 2) : std::array<uint8_t, 4>{};
    };
    const auto isRed = [](std::array<uint8_t, 4> c) { return c[0] > 200 && c[1] < 40 && c[2] < 40; };
    struct Case {
        const char* name;
        std::string plist;
        bool painted;
    } cases[] = {
        {"the bundle names its icon", "<key>CFBundleIconFile</key><string>Paint</string>", true},
        {"it names none", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(bool(fs::writeAtomic(bundle + "/Contents/Info.plist",
                                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                         "<key>CFBundleIdentifier</key><string>com.example.painted</string>" +
                                             c.plist + "</dict></plist>\n",
                                         0644)));
        EXPECT_EQ(isRed(colourAt(dockAt)), c.painted) << "the Dock tile";
        EXPECT_EQ(isRed(colourAt(rowAt)), c.painted) << "the privacy row";
    }
    privacy::reset(privacy::Service::Accessibility, std::string("com.example.painted"));
    ASSERT_TRUE(server().unregisterProcess(host::pid()));
}

} // namespace
