// What surrounds the wizard's window: System Settings opened at a pane and
// quit when it sits elsewhere, the names of the other installed copies, the
// reset of a former identifier's grants, and the launch look's lines.
#include <algorithm>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "Orvelline/permissions/BundleTwins.hpp"
#include "Orvelline/permissions/LaunchDecision.hpp"
#include "Orvelline/wizard/LegacyIdentityRepair.hpp"
#include "Orvelline/permissions/PermissionState.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/permissions/SystemSettingsRefresh.hpp"
#include "Orvelline/wizard/WizardWindow.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/permissions/WizardTestPermissions.hpp"
#include "tests/support/TestEnv.hpp"

namespace orv::wizard_launch_tests {

namespace W = QVPermissionWizard;
namespace R = QVSystemSettingsRefresh;
using Pane = std::string;

const Pane kAccessibility = wizardtest::kAccessibilityPane;
const Pane kScreen = wizardtest::kScreenPane;

std::optional<int> settingsPid() {
    for (const auto& app : platform::ws::WindowServer::shared().runningApps())
        if (app.bundleId && *app.bundleId == R::settingsBundleID) return app.pid;
    return std::nullopt;
}

class WizardLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        W::resetForTests();
        QVPermissionState::resetForTests();
        W::onDecision = [this](const std::string& line) { lines.push_back(line); };
    }
    void TearDown() override {
        orvtest::settleOffMainWork();
        platform::ToolTable::shared().unmap(QVLegacyIdentityRepair::tccutilPath);
        W::resetForTests();
        QVPermissionState::resetForTests();
    }
    orvtest::VirtualTime time;
    std::vector<std::string> lines;
};

TEST_F(WizardLaunch, QuitAnswersForWhatRanAndWhatWasLeft) {
    EXPECT_EQ(R::quit(R::settingsBundleID, std::nullopt, 0.3), R::QuitResult::notRunning);
    ASSERT_TRUE(platform::ws::WindowServer::shared().openURL(kAccessibility));
    ASSERT_TRUE(settingsPid());
    const double launched = platform::ws::WindowServer::shared().app(*settingsPid())->launchDate.value_or(0);
    EXPECT_EQ(R::quit(R::settingsBundleID, launched, 0.3), R::QuitResult::notRunning)
        << "launched at the cut-off, not before it";
    EXPECT_EQ(R::quit(R::settingsBundleID, launched + 1, 0.3), R::QuitResult::quit);
    EXPECT_FALSE(settingsPid());
}

TEST_F(WizardLaunch, QuitForcesWhatIgnoresThePoliteRequestAndSaysWhenNothingEndsIt) {
    auto& ws = platform::ws::WindowServer::shared();
    const struct {
        const char* politeIgnoredBy;
        const char* forcedIgnoredBy;
        R::QuitResult result;
    } cases[] = {
        {"com.example.other", "", R::QuitResult::quit},
        {R::settingsBundleID, "", R::QuitResult::forced},
        {"", R::settingsBundleID, R::QuitResult::quit},
        {R::settingsBundleID, R::settingsBundleID, R::QuitResult::failed},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(ws.setKnob("ignoresPoliteQuit", "none"), "");
        ASSERT_EQ(ws.setKnob("ignoresForcedQuit", "none"), "");
        if (const auto left = settingsPid()) {
            ASSERT_TRUE(ws.quit(*left));
        }
        ASSERT_TRUE(ws.openURL(kAccessibility));
        ASSERT_EQ(ws.setKnob("ignoresPoliteQuit", c.politeIgnoredBy), "");
        ASSERT_EQ(ws.setKnob("ignoresForcedQuit", c.forcedIgnoredBy), "");
        const double started = platform::Clock::uptime();
        EXPECT_EQ(R::quit(R::settingsBundleID, std::nullopt, 0.3), c.result) << c.politeIgnoredBy << c.forcedIgnoredBy;
        EXPECT_EQ(settingsPid().has_value(), c.result == R::QuitResult::failed);
        const double waited = platform::Clock::uptime() - started;
        const double expected = c.result == R::QuitResult::quit ? 0 : c.result == R::QuitResult::forced ? 0.3 : 0.6;
        EXPECT_NEAR(waited, expected, 0.15) << "a grace time per unanswered request";
    }
}

TEST_F(WizardLaunch, OpenRestartsSystemSettingsOnlyWhenItSitsOnAnotherPane) {
    int ran = 0;
    R::open(kAccessibility, wizardtest::product(), [&] { ++ran; });
    EXPECT_EQ(ran, 1) << "not running: opened at once";
    EXPECT_EQ(R::lastOpened(), kAccessibility);
    const auto first = settingsPid();
    ASSERT_TRUE(first);

    R::open(kAccessibility, wizardtest::product(), [&] { ++ran; });
    EXPECT_EQ(ran, 2) << "the same pane: no restart";
    EXPECT_EQ(settingsPid(), first);
    EXPECT_FALSE(R::Status::shared().restartedAt);

    R::open(kScreen, wizardtest::product(), [&] { ++ran; });
    EXPECT_EQ(ran, 2) << "waits for the quit";
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_TRUE(R::Status::shared().restartedAt);
    EXPECT_EQ(ran, 2) << "reopens 0.4 s after the quit";
    platform::Clock::advance(R::reopenDelay);
    EXPECT_EQ(ran, 3);
    ASSERT_TRUE(settingsPid());
    EXPECT_NE(settingsPid(), first) << "a new System Settings";
    EXPECT_EQ(R::lastOpened(), kScreen);
}

TEST_F(WizardLaunch, TheOtherInstalledCopiesNameTheirRows) {
    const auto bundle = [](const std::string& path, const std::string& id, std::optional<std::string> display) {
        std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>CFBundleIdentifier</key><string>" + id + "</string>"
                            "<key>CFBundleName</key><string>Orvelline</string>";
        if (display) plist += "<key>CFBundleDisplayName</key><string>" + *display + "</string>";
        plist += "</dict></plist>\n";
        ASSERT_TRUE(platform::fs::makeDirs(path + "/Contents", 0755));
        ASSERT_TRUE(bool(platform::fs::writeAtomic(path + "/Contents/Info.plist", plist, 0644)));
    };
    const std::string home = platform::fs::home() + "/Applications";
    bundle(home + "/Orvelline Beta.app", "com.zentrova.orvelline", std::string("Orvelline Beta"));
    bundle(home + "/Old.app", "app.zentrova.trovanel2", std::nullopt);
    bundle(home + "/Other.app", "com.example.other", std::string("Other"));
    bundle(home + "/Running.app", "com.zentrova.orvelline", std::nullopt);

    EXPECT_EQ(QVBundleTwins::listedNames(home + "/Orvelline Beta.app"),
              (std::vector<std::string>{"Orvelline Beta", "Orvelline"}));
    EXPECT_EQ(QVBundleTwins::listedNames(home + "/Old.app"), (std::vector<std::string>{"Orvelline", "Old"}));
    EXPECT_EQ(QVBundleTwins::installedCopies(home + "/Running.app", "com.zentrova.orvelline",
                                             {"app.zentrova.trovanel2"}),
              (std::vector<std::string>{home + "/Old.app", home + "/Orvelline Beta.app"}))
        << "same or former identifier, never the running bundle";
}

TEST_F(WizardLaunch, TheLegacyResetClearsOnlyFormerIdentifiersOfDeclaredServices) {
    const std::string log = orvtest::scratchRoot() + "/tccutil.log";
    const std::string tool = orvtest::scratchRoot() + "/tccutil";
    ASSERT_TRUE(bool(platform::fs::writeAtomic(tool, "#!/bin/sh\necho \"$*\" >> '" + log + "'\n", 0755)));
    ::chmod(tool.c_str(), 0755);
    platform::ToolTable::shared().map(QVLegacyIdentityRepair::tccutilPath, tool);

    QVWizardProduct product = wizardtest::product();
    QVLegacyIdentityRepair::runIfNeeded(product, wizardtest::productShaped());
    EXPECT_FALSE(orvtest::settleOffMainWork() && platform::fs::exists(log)) << "no legacy identifiers: nothing";

    product.legacyBundleIdentifiers = {"com.example.old", platform::host::bundleIdentifier()};
    bool done = false;
    QVLegacyIdentityRepair::runIfNeeded(product, wizardtest::productShaped(), [&] { done = true; });
    ASSERT_TRUE(orvtest::settleOffMainWork());
    ASSERT_TRUE(done);
    EXPECT_EQ(platform::fs::readFile(log).value_or(""),
              "reset Accessibility com.example.old\nreset ScreenCapture com.example.old\n")
        << "Location has no service; the app's own identifier is never reset";
    EXPECT_EQ(QVLegacyIdentityRepair::Status::shared().clearedServices,
              (std::set<std::string>{"Accessibility", "ScreenCapture"}));
    done = false;
    QVLegacyIdentityRepair::runIfNeeded(product, wizardtest::productShaped(), [&] { done = true; });
    orvtest::settleOffMainWork();
    EXPECT_FALSE(done) << "once per process";
}

TEST_F(WizardLaunch, ACopyStartedFromATerminalNeverLooks) {
    W::product = wizardtest::product();
    const size_t pending = platform::MainLoop::pendingCount();
    W::presentIfNeeded(1.5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("wizard: not opened: this copy was not started as an app (parent pid ", 0), 0u);
    EXPECT_NE(lines[0].find("), so macOS answers its permission checks for whatever started it, not Orvelline"),
              std::string::npos);
    EXPECT_EQ(platform::MainLoop::pendingCount(), pending) << "nothing scheduled";
}

TEST_F(WizardLaunch, TheLookClearsASkipOnceGrantedAndKeepsASwitchedOnRowOutstanding) {
    orvtest::ScopedEnv any("QV_WIZARD_ANY_LAUNCH", "1");
    W::product = wizardtest::product();
    bool aOn = true, bSwitch = true;
    W::permissions = {QVPermission("a", "A", "", {}, "", kAccessibility, [&] { return aOn; }),
                      QVPermission("b", "B", "", {}, "", kScreen, [] { return false; }, [&] { return bSwitch; }),
                      QVPermission("c", "C", "", {}, "", wizardtest::kLocationPane, [] { return false; })};
    W::markSkipped("a");
    W::markSkipped("b");
    W::markSkipped("c");
    lines.clear();
    W::presentIfNeeded(0);
    platform::Clock::advance(0);
    orvtest::settleOffMainWork();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "wizard: granted since it was skipped, so the skip is cleared: a");
    EXPECT_EQ(lines[1].rfind("wizard: presenting for b", 0), 0u) << "its switch is on despite the skip";
    EXPECT_EQ(W::skippedIDs(), (std::set<std::string>{"b", "c"}));

    lines.clear();
    bSwitch = false;
    W::presentIfNeeded(0);
    platform::Clock::advance(0);
    EXPECT_EQ(lines, std::vector<std::string>{"wizard: not needed (granted or skipped: a,b,c)"});
}

// An optional permission never held here opens no window at launch, so the
// wizard never comes over a window the person opens meanwhile (Settings from
// the logo menu); a loss or a required one still does.
TEST_F(WizardLaunch, AnOptionalPermissionNeverHeldWaitsBehindAWindowThePersonOpened) {
    orvtest::ScopedEnv any("QV_WIZARD_ANY_LAUNCH", "1");
    W::product = wizardtest::product();
    bool aOn = true;
    W::permissions = {QVPermission("a", "A", "", {}, "", kAccessibility, [&] { return aOn; }),
                      QVPermission("c", "C", "", {}, "", wizardtest::kLocationPane, [] { return false; },
                                   QVPermission::Probe{}, QVPermission::Request{}, true)};
    auto settings = platform::ui::Window::make({100, 100, 400, 300}, platform::ui::style::titled);
    settings->setTitle("Orvelline Settings");
    settings->orderFront();
    const std::string over = "wizard: not opened over \"Orvelline Settings\": c optional and never held here; it "
                             "waits for a person's open";
    const std::string waits = "wizard: not opened: c optional and never held here; it waits for a person's open";
    struct Case {
        const char* name;
        bool windowOpen, aOn;
        std::set<std::string> heldOnce;
        std::optional<std::string> waits;
        bool midSetupRestart = false;
    } cases[] = {
        {"optional, never held, Settings open", true, true, {}, over},
        {"nothing of the person's is open yet", false, true, {}, waits},
        {"held once in this run: a loss, not setup", true, true, {"c"}, std::nullopt},
        {"a required one is outstanding too", true, false, {}, std::nullopt},
        // The wizard restarted itself for a grant and comes back to its step.
        {"the wizard's own restart in the middle of setup", false, true, {}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        if (c.windowOpen) settings->orderFront();
        else settings->orderOut();
        aOn = c.aOn;
        QVPermissionState::heldOnce = c.heldOnce;
        if (c.midSetupRestart) W::qvStore().set(W::midSetupRelaunchKey, platform::Value(platform::Clock::wall()));
        lines.clear();
        W::presentIfNeeded(0);
        platform::Clock::advance(0);
        orvtest::settleOffMainWork();
        platform::Clock::advance(0);
        const bool waited = c.waits && std::find(lines.begin(), lines.end(), *c.waits) != lines.end();
        EXPECT_EQ(waited, bool(c.waits)) << c.name;
        // The decision, whatever the window does with it in this process.
        const bool presenting = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("wizard: presenting for", 0) == 0;
        });
        EXPECT_EQ(presenting, !c.waits) << c.name;
        EXPECT_FALSE(W::qvStore().get(W::midSetupRelaunchKey).has_value()) << c.name << ": the mark is taken";
        W::close();
        W::resetLaunchForTests();
    }
    settings->close();
}

TEST_F(WizardLaunch, TheMidSetupMarkCountsUnderFiveMinutesAndGoesEitherWay) {
    auto& store = W::qvStore();
    const double now = 1'000'000;
    store.set(W::midSetupRelaunchKey, platform::Value(now - 299));
    EXPECT_TRUE(W::takeMidSetupRelaunchMark(now));
    EXPECT_FALSE(store.get(W::midSetupRelaunchKey).has_value());
    store.set(W::midSetupRelaunchKey, platform::Value(now - 300));
    EXPECT_FALSE(W::takeMidSetupRelaunchMark(now));
    EXPECT_FALSE(store.get(W::midSetupRelaunchKey).has_value());
    EXPECT_FALSE(W::takeMidSetupRelaunchMark(now)) << "no mark";
    EXPECT_EQ(W::launchPresentation(false, true), W::LaunchPresentation::now);
    EXPECT_EQ(W::launchPresentation(true, false), W::LaunchPresentation::now);
    EXPECT_EQ(W::launchPresentation(false, false), W::LaunchPresentation::whenBroughtForward);
    EXPECT_EQ(W::presentation(false), W::Presentation::frontWithoutFocus);
}

TEST_F(WizardLaunch, BroughtForwardOnceLooksAgainAfterAMoment) {
    orvtest::ScopedEnv any("QV_WIZARD_ANY_LAUNCH", "1");
    W::product = wizardtest::product();
    W::permissions = {QVPermission("a", "A", "", {}, "", kAccessibility, [] { return true; })};
    auto& center = platform::NotificationCenter::defaultCenter();
    const size_t before = center.observerCount(platform::ui::note::appDidBecomeActive);
    W::presentWhenBroughtForward();
    W::presentWhenBroughtForward();
    EXPECT_EQ(center.observerCount(platform::ui::note::appDidBecomeActive), before + 1) << "one observation";
    center.post(platform::ui::note::appDidBecomeActive);
    platform::Clock::advance(0);
    EXPECT_FALSE(W::waitingToBeBroughtForward());
    EXPECT_TRUE(lines.empty()) << "the look waits 0.3 s";
    platform::Clock::advance(0.3);
    EXPECT_EQ(lines, std::vector<std::string>{"wizard: not needed (granted or skipped: a)"});
}

} // namespace orv::wizard_launch_tests
