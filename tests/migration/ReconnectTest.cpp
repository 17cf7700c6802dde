// The reconnect wizard: its page order, the Done label's contrast, the
// symbol table and the permission rows, the placeholder check, the device
// fingerprint and record, and the controller on the simulated Mac (the
// move it notices, the wake watch, the poll, teardown and finish).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Orvelline/clock/CalendarStore.hpp"
#include "Orvelline/migration/DeviceMove.hpp"
#include "Orvelline/migration/OrvellineReconnect.hpp"
#include "Orvelline/migration/ReconnectRules.hpp"
#include "Orvelline/migration/ReconnectView.hpp"
#include "Orvelline/migration/ReconnectWizard.hpp"
#include "Orvelline/permissions/Permission.hpp"
#include "Orvelline/wifi/WiFiItem.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/support/WriteBehindGate.hpp"

namespace orv::reconnect_tests {

namespace W = QVReconnectWizard;
namespace K = QVReconnectContrast;
using P = QVReconnectPage;
using T = QVReconnectTrigger;
using A = QVReconnectAction;
using platform::Color;
using platform::ui::Application;

// ---- The page order

TEST(ReconnectPageOrder, FollowsItsTableAndLeavesEverythingElseAlone) {
    struct Case {
        const char* what;
        P page;
        T trigger;
        bool all;
        P to;
        A action;
    };
    const auto launchAsked = [](double age) { return T::launch(true, false, age); };
    const Case cases[] = {
        {"request 1.5 s old", P::none, launchAsked(1.5), false, P::shown, A::show(true)},
        {"request exactly 2 s old", P::checking, launchAsked(2.0), false, P::shown, A::show(false)},
        {"request 3 s old", P::checking, launchAsked(3.0), true, P::shown, A::show(false)},
        {"opened by a person, active", P::checking, T::launch(false, true, std::nullopt), false, P::shown, A::show(true)},
        {"opened quietly", P::checking, T::launch(true, true, std::nullopt), false, P::held, A::hold()},
        {"not active", P::none, T::launch(false, false, std::nullopt), false, P::held, A::hold()},
        {"active while checking", P::checking, T::appBecameActive(), false, P::checking, A::noteAsk()},
        {"menu while checking", P::checking, T::personOpenedMenu(), true, P::checking, A::noteAsk()},
        {"held, all connected", P::held, T::personOpenedMenu(), true, P::closed, A::closeOut()},
        {"held, one missing", P::held, T::appBecameActive(), false, P::shown, A::show(true)},
        {"shown, all connected", P::shown, T::wokeRowsRead(), true, P::closed, A::closeOut()},
        {"shown, one missing", P::shown, T::wokeRowsRead(), false, P::shown, A::nothing()},
        // Unlisted: nothing changes.
        {"launch while held", P::held, T::launch(false, true, 0.5), false, P::held, A::nothing()},
        {"launch while shown", P::shown, T::launch(false, true, std::nullopt), true, P::shown, A::nothing()},
        {"launch while closed", P::closed, T::launch(false, true, std::nullopt), false, P::closed, A::nothing()},
        {"menu while shown", P::shown, T::personOpenedMenu(), false, P::shown, A::nothing()},
        {"menu while none", P::none, T::personOpenedMenu(), false, P::none, A::nothing()},
        {"rows read while held", P::held, T::wokeRowsRead(), true, P::held, A::nothing()},
        {"rows read while checking", P::checking, T::wokeRowsRead(), true, P::checking, A::nothing()},
        {"menu while closed", P::closed, T::personOpenedMenu(), false, P::closed, A::nothing()},
    };
    for (const auto& c : cases) {
        const auto [page, action] = reconnectNext(c.page, c.trigger, c.all);
        EXPECT_EQ(page, c.to) << c.what;
        EXPECT_EQ(action, c.action) << c.what;
    }
    for (P from : {P::none, P::checking, P::held, P::shown, P::closed})
        for (bool all : {false, true})
            EXPECT_EQ(reconnectNext(from, T::closed(), all), std::pair(P::closed, A::nothing())) << name(from);
}

TEST(ReconnectModel, OptionalRowsNeverHoldThePageAndConnectedLabelsAreKept) {
    const auto row = [](std::string id, bool optional) {
        QVReconnectItem item;
        item.id = std::move(id);
        item.isOptional = optional;
        return item;
    };
    QVReconnectModel model({"App", "app"}, {row("a", false), row("b", true), row("a", false)}, std::nullopt,
                           {{"old", "kept"}});
    EXPECT_EQ(model.statuses().size(), 2u) << "a later row with the same id replaces the earlier";
    EXPECT_FALSE(model.allConnected()) << "checking is not connected";
    model.setStatus("a", QVReconnectStatus::connected("Allowed"));
    model.setStatus("b", QVReconnectStatus::needsAction());
    EXPECT_TRUE(model.allConnected());
    EXPECT_EQ(model.lastConnected(), (std::map<std::string, std::string>{{"a", "Allowed"}, {"old", "kept"}}));
    EXPECT_FALSE(model.setStatus("a", QVReconnectStatus::connected("Allowed"))) << "the same reading is no change";
}

// ---- Contrast

TEST(ReconnectContrast, PrefersWhiteThenTheInkThenBlack) {
    const auto same = [](const Color& a, const Color& b) {
        const auto x = a.srgbComponents(), y = b.srgbComponents();
        return x && y && std::abs(x->r - y->r) < 1e-9 && std::abs(x->g - y->g) < 1e-9 && std::abs(x->b - y->b) < 1e-9;
    };
    EXPECT_TRUE(same(K::label(Color::srgb(0.6, 0.6, 0.6), false), K::ink())) << "mid-grey: white under 4.5, ink over";
    EXPECT_TRUE(same(K::label(Color::srgb(0.48, 0.48, 0.48), false), Color::black())) << "neither reaches 4.5";
    EXPECT_TRUE(same(K::label(Color::srgb(0.15, 0.2, 0.4), false), Color::whiteColor()));
    for (const Color& fill : {Color::srgb(0.6, 0.6, 0.6), Color::srgb(0.48, 0.48, 0.48), Color::srgb(0.9, 0.8, 0.1),
                             Color::srgb(0.1, 0.3, 0.2), Color::srgb(0.506, 0.385, 0.206)}) {
        const double chosen = *K::luminance(K::label(fill, false));
        EXPECT_NEAR(K::achieved(fill, false), K::contrast(*K::luminance(fill), chosen), 1e-12);
    }
    EXPECT_TRUE(same(K::label(Color::pattern(), false), Color::whiteColor()));
    EXPECT_EQ(K::achieved(Color::pattern(), true), 0);
    EXPECT_FALSE(K::luminance(Color::pattern()));
    // A dynamic accent takes its value for each appearance.
    const Color accent = Color::dynamic(Color::srgb(0.2, 0.2, 0.6), Color::srgb(0.85, 0.75, 0.55));
    EXPECT_TRUE(same(K::label(accent, false), Color::whiteColor()));
    EXPECT_TRUE(same(K::label(accent, true), K::ink()));
}

TEST(ReconnectContrast, LinearisesAtTheSrgbThreshold) {
    // 0.04045 itself is on the straight part; just above it the curve.
    EXPECT_NEAR(*K::luminance(Color::srgb(0.04045, 0.04045, 0.04045)), 0.04045 / 12.92, 1e-12);
    EXPECT_NEAR(*K::luminance(Color::srgb(0.5, 0.5, 0.5)), std::pow(0.555 / 1.055, 2.4), 1e-12);
}

// ---- Rows

TEST(ReconnectRows, TheAccountRowReadsTheSignInAndSignsInOnTheWizardsWindow) {
    auto& hooks = OrvellineReconnect::accountHooks();
    const auto saved = hooks;
    bool signedIn = false;
    std::string email;
    std::vector<platform::ui::Window*> signIns;
    hooks = {[&] { return signedIn; }, [&] { return email; }, [&](platform::ui::Window* w) { signIns.push_back(w); }};
    const auto row = OrvellineReconnect::account();
    EXPECT_EQ(row.id, "account");
    EXPECT_TRUE(row.isOptional);
    EXPECT_EQ(row.group, "Accounts");
    EXPECT_EQ(row.actionLabel, "Sign In");
    EXPECT_EQ(row.check().kind, QVReconnectStatus::Kind::needsAction);
    EXPECT_EQ(row.check().label, "Sign in to carry your layout between your Macs");
    signedIn = true;
    EXPECT_EQ(row.check().label, "Signed in");
    email = "ada@example.com";
    EXPECT_EQ(row.check().kind, QVReconnectStatus::Kind::connected);
    EXPECT_EQ(row.check().label, "Signed in as ada@example.com");
    EXPECT_EQ(OrvellineReconnect::items().back().id, "account") << "the last row";
    row.action();
    EXPECT_EQ(signIns, std::vector<platform::ui::Window*>{W::state().window.get()});
    hooks = saved;
}

TEST(ReconnectRows, SymbolsFollowTheSettingsAddress) {
    // The addresses as the app opens them (the panes it asks grants in),
    // and as macOS spells the ones it does not open itself.
    namespace Pane = QVPermissionProbes::Pane;
    const std::string privacy = "x-apple.systempreferences:com.apple.preference.security?Privacy_";
    const std::pair<std::string, const char*> table[] = {
        {Pane::accessibility, "accessibility"},
        {Pane::screenRecording, "rectangle.dashed.badge.record"},
        {Pane::fullDisk, "externaldrive"},
        {Pane::inputMonitoring, "keyboard"},
        {Pane::camera, "camera"},
        {Pane::microphone, "mic"},
        {Pane::automation, "gearshape.2"},
        {Pane::location, "location"},
        {privacy + "Contacts", "person.2"},
        {CalendarStore::settingsURL, "calendar"},
        {privacy + "Reminders", "checklist"},
        {privacy + "Photos", "photo"},
        {WiFiItem::localNetworkURL, "network"},
        {Pane::loginItems, "power"},
        {"x-apple.systempreferences:com.apple.Notifications-Settings.extension", "bell.badge"},
    };
    const auto drawn = platform::symbols::allNames();
    for (const auto& [address, symbol] : table) {
        EXPECT_EQ(QVReconnectItem::symbol(address), symbol) << address;
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), symbol), drawn.end()) << symbol << " draws no image";
    }
    EXPECT_EQ(QVReconnectItem::symbol("x-apple.systempreferences:com.apple.Sound"), "lock.shield");
    EXPECT_EQ(QVReconnectItem::symbol("x-apple.systempreferences:privacy_accessibility"), "lock.shield")
        << "the fragments are case-sensitive";
}

TEST(ReconnectRows, APermissionRowProbesLiveAndAsksOrOpensItsPane) {
    auto on = std::make_shared<bool>(false);
    auto asked = std::make_shared<int>(0);
    QVPermission withPrompt("screen", "Screen Recording", "", {}, "",
                            "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture",
                            [on] { return *on; }, {}, [asked] { ++*asked; }, true);
    const auto row = QVReconnectItem::permission(withPrompt);
    EXPECT_EQ(row.id, "permission-screen");
    EXPECT_EQ(row.actionLabel, "Allow");
    EXPECT_TRUE(row.isOptional);
    EXPECT_FALSE(row.group);
    EXPECT_EQ(row.check(), QVReconnectStatus::needsAction());
    *on = true;
    EXPECT_EQ(row.check(), QVReconnectStatus::connected("Allowed"));
    row.action();
    EXPECT_EQ(*asked, 1);

    QVPermission paneOnly("location", "Location", "", {}, "",
                          "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices",
                          [] { return false; });
    QVReconnectItem::permission(paneOnly).action();
    const auto opened = platform::fs::readFile(platform::fs::simmacRoot() + "/log/opened-urls.log").value_or("");
    EXPECT_NE(opened.find("Privacy_LocationServices"), std::string::npos) << opened;
}

// ---- The placeholder check

TEST(ReconnectPlaceholder, CountsOnlyEightBitChunkyPicturesPastBothThresholds) {
    const auto picture = [](int yellow, int red) {
        platform::PixelData px;
        px.width = 100;
        px.height = 20;
        px.rgba.assign(size_t(px.width * px.height * 4), 255);
        for (int i = 0; i < yellow + red; ++i) {
            uint8_t* p = px.rgba.data() + size_t(i) * 4;
            p[0] = 255, p[1] = i < yellow ? 204 : 56, p[2] = i < yellow ? 0 : 60;
        }
        return QVBitmapRep::of(*platform::Bitmap::fromPixels(px));
    };
    EXPECT_EQ(QVReconnectView::placeholderPixels(picture(500, 100)), 600);
    EXPECT_EQ(QVReconnectView::placeholderPixels(picture(499, 1000)), 0);
    EXPECT_EQ(QVReconnectView::placeholderPixels(picture(600, 99)), 0);
    auto wide = picture(500, 100);
    wide.bitsPerSample = 16;
    EXPECT_FALSE(QVReconnectView::placeholderPixels(wide));
    auto planar = picture(500, 100);
    planar.planar = true;
    EXPECT_FALSE(QVReconnectView::placeholderPixels(planar));
    auto grey = picture(500, 100);
    grey.samplesPerPixel = 2;
    EXPECT_FALSE(QVReconnectView::placeholderPixels(grey));
    QVBitmapRep empty;
    EXPECT_EQ(QVReconnectView::placeholderPixels(empty), 0) << "no rows, nothing found";
}

// ---- Fingerprint and record

TEST(ReconnectDeviceRecord, FingerprintIsFixedShortHexAndSlugBound) {
    const std::string id = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
    const std::string fp = QVDeviceMove::fingerprint(id, "orvelline");
    ASSERT_EQ(fp.size(), 24u);
    EXPECT_EQ(fp.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(fp, QVDeviceMove::fingerprint(id, "orvelline"));
    EXPECT_EQ(fp, "b3005c8a761316624f25524a") << "SHA-256 of \"qv-device-v1|orvelline|\" + id, cut to 12 bytes";
    EXPECT_NE(fp, QVDeviceMove::fingerprint(id, "orvelline.layout-sync"));
    EXPECT_NE(fp, QVDeviceMove::fingerprint("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F0", "orvelline"));
    EXPECT_EQ(QVDeviceMove::rawDeviceID(), platform::defaults::platformUUID());
}

TEST(ReconnectDeviceRecord, RoundTripsWithExactlyItsKeysAndRefusesOthers) {
    const QVDeviceMove::Record r{"00112233445566778899aabb", "Test User\u2019s MacBook Pro", 1797465600,
                                 {{"permission-accessibility", "Allowed"}}};
    const std::string text = QVDeviceMove::encode(r);
    EXPECT_EQ(QVDeviceMove::decode(text), r);
    EXPECT_NE(text.find("\"lastSeen\": \"2026-12-17T00:00:00Z\""), std::string::npos) << text;
    QVDeviceMove::Record unnamed = r;
    unnamed.deviceName.reset();
    EXPECT_EQ(QVDeviceMove::decode(QVDeviceMove::encode(unnamed)), unnamed);
    EXPECT_NE(unnamed, r);
    for (const char* bad : {R"({"fingerprint":"x","lastSeen":"2026-12-17T00:00:00Z","lastConnected":{},"more":1})",
                            R"({"fingerprint":"x","lastSeen":"2026-12-17","lastConnected":{}})",
                            R"({"fingerprint":"x","lastSeen":"2026-12-17T00:00:00Z","lastConnected":{"a":1}})",
                            R"({"lastSeen":"2026-12-17T00:00:00Z","lastConnected":{}})", "[]", "not json"})
        EXPECT_FALSE(QVDeviceMove::decode(bad)) << bad;
}

TEST(ReconnectDeviceRecord, BeforeAnyFolderTheRecordGoesToTheAppsOwnFolder) {
    // A copy that runs before the carry-over must not start a second,
    // lower-case folder beside the one the app uses.
    const std::string support = platform::fs::home() + "/Library/Application Support";
    EXPECT_EQ(QVDeviceMove::recordURL("orvelline"), support + "/Orvelline/device.json");
}

TEST(ReconnectDeviceRecord, TheSlugFolderIsFoundIgnoringCase) {
    const std::string support = platform::fs::home() + "/Library/Application Support";
    ASSERT_TRUE(platform::fs::makeDirs(support + "/Orvelline"));
    EXPECT_EQ(QVDeviceMove::recordURL("orvelline"), support + "/Orvelline/device.json");
    EXPECT_EQ(QVDeviceMove::recordURL("other"), support + "/other/device.json");
    const QVDeviceMove::Record r{"fp", std::nullopt, 1797465600, {}};
    {
        // It reads back at once; the disk has it after the write-behind queue.
        orvtest::WriteBehindGate gate;
        ASSERT_TRUE(QVDeviceMove::save(r, "orvelline"));
        EXPECT_EQ(QVDeviceMove::load("orvelline"), r);
        EXPECT_FALSE(platform::fs::exists(support + "/Orvelline/device.json")) << "the caller did not wait for the disk";
        gate.releaseAndDrain();
    }
    EXPECT_TRUE(platform::fs::exists(support + "/Orvelline/device.json"));
    EXPECT_EQ(QVDeviceMove::load("orvelline"), r);
    EXPECT_FALSE(platform::fs::exists(support + "/orvelline")) << "no second folder";
}

// ---- The controller on the simulated Mac

class ReconnectWizardTest : public ::testing::Test {
protected:
    orvtest::VirtualTime time_;
    std::vector<std::string> events;
    std::map<std::string, QVReconnectStatus> readings;
    std::shared_ptr<platform::ui::StatusItem> item;

    void SetUp() override {
        Application::shared().resetForTests();
        platform::ui::StatusBar::system().resetForTests();
        W::resetForTests();
        W::hostName = [] { return std::optional<std::string>("This Mac"); };
        ASSERT_TRUE(platform::fs::makeDirs(supportDir()));
    }
    void TearDown() override {
        W::resetForTests();
        W::hostName = [] { return std::optional<std::string>(); };
        item.reset();
        platform::ui::StatusBar::system().resetForTests();
        Application::shared().resetForTests();
    }
    static std::string supportDir() { return platform::fs::home() + "/Library/Application Support/Orvelline"; }
    std::vector<QVReconnectItem> rows() {
        std::vector<QVReconnectItem> out;
        for (const auto& [id, optional] : {std::pair("permission-screen", false), std::pair("account", true)}) {
            QVReconnectItem r;
            r.id = id;
            r.title = id;
            r.systemImage = "lock.shield";
            r.actionLabel = "Allow";
            r.isOptional = optional;
            r.check = [this, id = std::string(id)] {
                auto it = readings.find(id);
                return it == readings.end() ? QVReconnectStatus::needsAction() : it->second;
            };
            out.push_back(r);
        }
        return out;
    }
    void configure() {
        W::state().onEvent = [this](const std::string& e) { events.push_back(e); };
        W::configure({"Orvelline", "orvelline"}, [](bool) { return Color::srgb(0.5, 0.4, 0.2); }, rows());
    }
    // A device record written on another Mac.
    void movedFrom(const std::string& name) {
        QVDeviceMove::Record r{QVDeviceMove::fingerprint("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "orvelline"), name,
                               1797465600, {{"account", "Signed in as a@example.com"}, {"permission-screen", "Allowed"}}};
        ASSERT_TRUE(QVDeviceMove::save(r, "orvelline"));
    }
    static std::optional<QVDeviceMove::Record> stored() { return QVDeviceMove::load("orvelline"); }
    static void run(double seconds = 0) { platform::MainLoop::runFor(seconds); }
    // The page held back at a quiet launch.
    void holdAPage() {
        movedFrom("Old Mac");
        configure();
        ASSERT_TRUE(W::presentIfMoved(false));
        EXPECT_EQ(W::state().page, P::checking);
        run();
        ASSERT_EQ(W::state().page, P::held);
        ASSERT_TRUE(W::state().window);
        EXPECT_FALSE(W::state().window->isVisible());
        EXPECT_EQ(W::state().poll, 0u) << "no poll while held";
    }
    void makeItem() {
        item = platform::ui::StatusBar::system().statusItem(24, "orvelline.logo");
        item->button()->setTitle("O");
    }
    bool pressItem(int mouseButton, uint64_t modifiers = 0) {
        return platform::ui::StatusBar::system().press(item->handle(), mouseButton, modifiers);
    }
};

TEST_F(ReconnectWizardTest, AFirstRunRecordsAtOnceAndTheSameMacShowsNothing) {
    configure();
    EXPECT_EQ(W::state().pendingMove, QVDeviceMove::Result::firstRun());
    const auto first = stored();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fingerprint, QVDeviceMove::fingerprint(platform::defaults::platformUUID(), "orvelline"));
    EXPECT_EQ(first->deviceName, "This Mac");
    EXPECT_TRUE(first->lastConnected.empty());
    EXPECT_FALSE(W::presentIfMoved(false));

    W::resetForTests();
    configure();
    EXPECT_EQ(W::state().pendingMove, QVDeviceMove::Result::sameDevice());
    EXPECT_FALSE(W::presentIfMoved(true));
    run(1);
    EXPECT_FALSE(W::state().window);
}

TEST_F(ReconnectWizardTest, AnotherMacsRecordIsAMoveAndAPersonsOpenShowsThePage) {
    movedFrom("Test User\u2019s MacBook Pro");
    configure();
    EXPECT_EQ(W::state().pendingMove, QVDeviceMove::Result::moved("Test User\u2019s MacBook Pro"));
    Application::shared().activate(true);
    ASSERT_TRUE(W::presentIfMoved(true));
    run();
    ASSERT_EQ(W::state().page, P::shown);
    ASSERT_TRUE(W::state().window);
    EXPECT_TRUE(W::state().window->isVisible());
    EXPECT_TRUE(W::state().window->isKey());
    EXPECT_EQ(W::state().window->title(), "Reconnect Orvelline");
    // A live window redraws the page without placing it again (each placement
    // asks for layout once more, which would redraw without end).
    const auto page = W::state().window->contentView();
    ASSERT_TRUE(W::state().window->renderBitmap());
    const auto placed = page->subviews();
    ASSERT_TRUE(W::state().window->renderBitmap());
    EXPECT_EQ(page->subviews(), placed);
    EXPECT_EQ(events, std::vector<std::string>{"reconnect_shown"});
    EXPECT_EQ(QVReconnectView::movedLine(*W::state().model),
              "Your settings came from Test User\u2019s MacBook Pro. Reconnect what this Mac needs here.");

    // The required row connects; the optional one never holds the page.
    readings["permission-screen"] = QVReconnectStatus::connected("Allowed here");
    run(W::pollInterval);
    EXPECT_EQ(W::state().page, P::closed);
    EXPECT_EQ(events.back(), "reconnect_done_all_clear");
    const auto now = stored();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->fingerprint, *W::state().currentFingerprint) << "the record now belongs to this Mac";
    EXPECT_EQ(now->lastConnected.at("permission-screen"), "Allowed here");
    EXPECT_EQ(now->lastConnected.at("account"), "Signed in as a@example.com");
    EXPECT_FALSE(W::presentIfMoved(true)) << "the move is settled";
    EXPECT_EQ(platform::MainLoop::pendingCount(), 0u) << "the poll stopped";
}

TEST_F(ReconnectWizardTest, AMacWakingReadsTheRowsAtOnce) {
    movedFrom("Old Mac");
    configure();
    Application::shared().activate(true);
    W::presentIfMoved(true);
    run();
    ASSERT_EQ(W::state().page, P::shown);
    readings["permission-screen"] = QVReconnectStatus::connected("Allowed");
    platform::NotificationCenter::workspace().post(platform::notices::didWake);
    EXPECT_EQ(W::state().page, P::closed);
}

TEST_F(ReconnectWizardTest, DoneWithARowMissingReportsPendingAndTeardownTwiceIsOnce) {
    movedFrom("Old Mac");
    configure();
    Application::shared().activate(true);
    W::presentIfMoved(true);
    run();
    ASSERT_EQ(W::state().page, P::shown);
    W::finish();
    EXPECT_EQ(events.back(), "reconnect_done_pending");
    const auto once = stored();
    W::teardown();
    EXPECT_EQ(stored(), once) << "a second teardown records nothing more";
    EXPECT_EQ(W::state().page, P::closed);
    EXPECT_FALSE(W::state().window);
    EXPECT_FALSE(W::state().model);
    EXPECT_FALSE(W::state().pendingMove);
    EXPECT_FALSE(W::state().clickMonitor);
    EXPECT_EQ(platform::ui::EventMonitor::localCount(), 0u);
}

TEST_F(ReconnectWizardTest, ClosingTheWindowTearsDown) {
    movedFrom("Old Mac");
    configure();
    Application::shared().activate(true);
    W::presentIfMoved(true);
    run();
    auto window = W::state().window;
    ASSERT_TRUE(window);
    window->close();
    EXPECT_EQ(W::state().page, P::closed);
    EXPECT_FALSE(W::state().window);
    EXPECT_EQ(platform::MainLoop::pendingCount(), 0u);
}

TEST_F(ReconnectWizardTest, ARecordKeepsLabelsOfOtherRows) {
    movedFrom("Old Mac");
    configure();
    W::record({{"account", "Signed in as b@example.com"}});
    const auto r = stored();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->lastConnected.at("account"), "Signed in as b@example.com");
    EXPECT_EQ(r->lastConnected.at("permission-screen"), "Allowed");
    EXPECT_EQ(r->deviceName, "This Mac");
}

TEST_F(ReconnectWizardTest, AHeldPageShowsOnAClickOnAnOwnItemAndSwallowsIt) {
    makeItem();
    int clicks = 0;
    item->button()->action = [&](platform::ui::Control&) { ++clicks; };
    holdAPage();
    EXPECT_TRUE(pressItem(0, platform::ui::modifier::command));
    EXPECT_EQ(W::state().page, P::held) << "a Command-click never wakes the page";
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(pressItem(1));
    EXPECT_EQ(W::state().page, P::shown) << "a right click counts";
    EXPECT_TRUE(W::state().window->isVisible());
    EXPECT_EQ(clicks, 1) << "the click that showed the page is swallowed";
    EXPECT_EQ(platform::ui::EventMonitor::localCount(), 0u) << "the watch is gone once shown";
    EXPECT_NE(W::state().poll, 0u);
}

TEST_F(ReconnectWizardTest, AHeldPageWithEverythingConnectedClosesOutUnseen) {
    makeItem();
    holdAPage();
    readings["permission-screen"] = QVReconnectStatus::connected("Allowed");
    W::state().model->readRows();
    EXPECT_TRUE(pressItem(0));
    EXPECT_EQ(W::state().page, P::closed);
    EXPECT_EQ(events, std::vector<std::string>{"reconnect_done_all_clear"});
}

TEST_F(ReconnectWizardTest, TheLogoShowsAHeldPageAndTheAppBecomingActiveDoesToo) {
    holdAPage();
    EXPECT_TRUE(W::showHeldIfAny());
    EXPECT_EQ(W::state().page, P::shown);
    EXPECT_FALSE(W::showHeldIfAny()) << "nothing held any more";

    W::resetForTests();
    Application::shared().deactivate(); // the shown page activated the app
    holdAPage();
    Application::shared().activate(true);
    EXPECT_EQ(W::state().page, P::shown);
}

TEST_F(ReconnectWizardTest, AMenuOpenedWhileCheckingNotesTheAsk) {
    movedFrom("Old Mac");
    configure();
    ASSERT_TRUE(W::presentIfMoved(false));
    auto menu = std::make_shared<platform::ui::Menu>("Logo");
    menu->addItem("One");
    platform::ui::MenuTracking::script(platform::ui::MenuTracking::dismiss());
    menu->popUp(nullptr, {0, 0}, nullptr);
    ASSERT_TRUE(W::state().personAskedAt);
    run();
    EXPECT_EQ(W::state().page, P::shown) << "the ask is younger than 2 s: shown with focus";
    EXPECT_TRUE(W::state().window->isKey());
}

TEST_F(ReconnectWizardTest, AMenuOpenedWhileHeldIsCancelledAndThePageShowsAfterItsLoop) {
    holdAPage();
    auto menu = std::make_shared<platform::ui::Menu>("Logo");
    menu->addItem("One");
    std::vector<std::string> order;
    platform::ui::MenuTracking::setResponder([&](platform::ui::Menu&) {
        order.push_back(std::string("tracking ") + name(W::state().page));
        platform::MainLoop::runFor(0.1); // the menu's loop turns: common-mode blocks run
        order.push_back(std::string("still tracking ") + name(W::state().page));
        return platform::ui::MenuTracking::pick("One");
    });
    const bool chosen = menu->popUp(nullptr, {0, 0}, nullptr);
    platform::ui::MenuTracking::setResponder({});
    EXPECT_FALSE(chosen) << "the menu was cancelled";
    EXPECT_EQ(order, (std::vector<std::string>{"tracking held", "still tracking held"}));
    run();
    EXPECT_EQ(W::state().page, P::shown) << "shown once the menu's loop ended";
    EXPECT_EQ(events, std::vector<std::string>{"reconnect_shown"});
}

TEST_F(ReconnectWizardTest, ThePersonsRowOpensThePageWithoutAMove) {
    configure();
    Application::shared().activate(true);
    W::present(true);
    run();
    ASSERT_EQ(W::state().page, P::shown);
    EXPECT_EQ(QVReconnectView::movedLine(*W::state().model), "");
    EXPECT_TRUE(W::state().window->isKey());
}

} // namespace orv::reconnect_tests

namespace orv::reconnect_tests {

TEST_F(ReconnectWizardTest, TheWindowshotDrawsBothAppearancesAndLeavesTheRecordAlone) {
    W::state().product = {"Orvelline", "orvelline"};
    W::state().accent = [](bool dark) { return dark ? Color::srgb(0.85, 0.74, 0.55) : Color::srgb(0.5, 0.38, 0.2); };
    const std::string out = orvtest::scratchRoot() + "/shots";
    testing::internal::CaptureStdout();
    EXPECT_EQ(W::runWindowshotCLI(out, std::nullopt, "Old Mac"), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    for (const char* name : {"reconnect-light.png", "reconnect-dark.png"}) {
        EXPECT_NE(printed.find(std::string("wrote ") + out + "/" + name), std::string::npos) << printed;
        const auto picture = platform::Bitmap::readPNG(out + "/" + name);
        ASSERT_TRUE(picture) << name;
        EXPECT_EQ(QVReconnectView::placeholderPixels(QVBitmapRep::of(*picture)), 0);
    }
    EXPECT_FALSE(platform::fs::exists(QVDeviceMove::recordURL("orvelline")));
    EXPECT_FALSE(W::state().window);

    testing::internal::CaptureStderr();
    EXPECT_EQ(W::runWindowshotCLI("relative/shots", std::nullopt, std::nullopt), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("absolute"), std::string::npos);
    EXPECT_FALSE(platform::fs::exists("relative"));
}

} // namespace orv::reconnect_tests
