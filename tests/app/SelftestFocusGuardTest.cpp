// The focus guard: arming rules, every grab path trips, and disarming puts
// the platform's own activation back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "Orvelline/app/SelftestFocusGuard.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"

using namespace orv;
using platform::ui::Application;
namespace style = platform::ui::style;

namespace {

// The guard's switch in the environment, put back as it was.
struct GuardVariable {
    std::optional<std::string> was;
    GuardVariable() {
        if (const char* v = std::getenv("QV_SELFTEST_FOCUS_GUARD")) was = v;
    }
    ~GuardVariable() {
        if (was) ::setenv("QV_SELFTEST_FOCUS_GUARD", was->c_str(), 1);
        else ::unsetenv("QV_SELFTEST_FOCUS_GUARD");
    }
};

// Records trips instead of ending the process; a fresh application, left
// fresh for the next test with the guard's own trip back.
struct GuardRig {
    GuardVariable variable;
    std::function<void(const std::string&)> savedTrip = SelftestFocusGuard::onTrip;
    std::vector<std::string> trips;
    GuardRig() {
        ::setenv("QV_SELFTEST_FOCUS_GUARD", "1", 1);
        Application::shared().resetForTests();
        SelftestFocusGuard::onTrip = [this](const std::string& m) { trips.push_back(m); };
    }
    ~GuardRig() {
        SelftestFocusGuard::disarm();
        Application::shared().resetForTests();
        SelftestFocusGuard::onTrip = savedTrip;
    }
    std::vector<std::string> take() { return std::exchange(trips, {}); }
};

} // namespace

TEST(SelftestFocusGuard, OnlyTheSingleCharacterOneRequestsIt) {
    struct Case {
        const char* value; // nullptr: unset
        bool requested;
    } cases[] = {{"1", true}, {"true", false}, {"0", false}, {"", false}, {"1 ", false}, {nullptr, false}};
    GuardRig rig;
    for (const auto& c : cases) {
        if (c.value) ::setenv("QV_SELFTEST_FOCUS_GUARD", c.value, 1);
        else ::unsetenv("QV_SELFTEST_FOCUS_GUARD");
        EXPECT_EQ(SelftestFocusGuard::requested(), c.requested) << (c.value ? c.value : "(unset)");
        SelftestFocusGuard::armIfRequested({"/x/orvelline", "--census-dump"});
        EXPECT_EQ(SelftestFocusGuard::armed(), c.requested);
        SelftestFocusGuard::disarm();
    }
}

TEST(SelftestFocusGuard, ArmsOnlyRunsWithAFlagAndArmsOnce) {
    GuardRig rig;
    auto& center = platform::NotificationCenter::defaultCenter();
    const size_t before = center.observerCount();
    SelftestFocusGuard::armIfRequested({"--looks-like-a-flag"}); // the program path itself is never read
    SelftestFocusGuard::armIfRequested({"/x/orvelline", "plain", "-psn_0_1"});
    EXPECT_FALSE(SelftestFocusGuard::armed());
    SelftestFocusGuard::armIfRequested({"/x/orvelline", "--selftest", "extra"});
    SelftestFocusGuard::armIfRequested({"/x/orvelline", "--selftest", "extra"});
    EXPECT_TRUE(SelftestFocusGuard::armed());
    EXPECT_EQ(SelftestFocusGuard::detail(), "--selftest extra");
    EXPECT_EQ(center.observerCount(), before + 3);
    SelftestFocusGuard::disarm();
    EXPECT_EQ(center.observerCount(), before);
    EXPECT_FALSE(SelftestFocusGuard::intercepting());
}

TEST(SelftestFocusGuard, EveryActivationCallTripsAndNeverActivates) {
    GuardRig rig;
    auto& app = Application::shared();
    SelftestFocusGuard::arm("--battery-shot out.png");
    const std::string product = SelftestFocusGuard::product();

    app.activate(true);
    app.activate();
    EXPECT_FALSE(app.activateRunningApplication(platform::host::pid()));
    EXPECT_FALSE(app.isActive());
    EXPECT_EQ(rig.take(), (std::vector<std::string>{
                              "--battery-shot out.png called NSApp.activate(ignoringOtherApps:)",
                              "--battery-shot out.png called NSApp.activate()",
                              "--battery-shot out.png asked " + product + " to activate",
                          }));
    EXPECT_FALSE(app.activateRunningApplication(999999));
    EXPECT_EQ(rig.take(), (std::vector<std::string>{"--battery-shot out.png asked an app to activate"}));

    // Disarmed, the platform's own activation is back.
    SelftestFocusGuard::disarm();
    app.activate(true);
    EXPECT_TRUE(app.isActive());
    EXPECT_TRUE(rig.take().empty());
}

TEST(SelftestFocusGuard, ArmingAnActiveAppTripsAtOnce) {
    GuardRig rig;
    Application::shared().activate(true);
    ASSERT_TRUE(Application::shared().isActive());
    SelftestFocusGuard::arm("--selftest");
    EXPECT_EQ(rig.take(), (std::vector<std::string>{"--selftest was already the active app when the guard armed"}));
}

TEST(SelftestFocusGuard, AKeyNonActivatingPanelAndAModalSessionTrip) {
    GuardRig rig;
    SelftestFocusGuard::arm("--wifi-shot x.png");

    auto window = platform::ui::Window::make({0, 0, 100, 80}, style::titled);
    window->makeKeyAndOrderFront();
    EXPECT_TRUE(rig.take().empty()); // an ordinary window becoming key is not a grab

    auto panel = platform::ui::Panel::make({0, 0, 100, 80}, style::nonactivatingPanel | style::titled);
    panel->makeKeyAndOrderFront();
    EXPECT_EQ(rig.take(), (std::vector<std::string>{"--wifi-shot x.png made a non-activating panel the key window "
                                                     "(it takes typing without activating)"}));

    auto dialog = platform::ui::Window::make({0, 0, 200, 100}, style::titled);
    EXPECT_EQ(Application::shared().runModal(dialog), platform::ui::modal::abort);
    EXPECT_FALSE(dialog->isKey());
    EXPECT_EQ(rig.take(),
              (std::vector<std::string>{"--wifi-shot x.png ran a modal session (its window takes typing)"}));
}

TEST(SelftestFocusGuard, ActivationNoticesTripWithTheProductName) {
    GuardRig rig;
    SelftestFocusGuard::arm("--selftest");
    platform::NotificationCenter::defaultCenter().post(platform::ui::note::appWillBecomeActive,
                                                       platform::NotificationObject(Application::noteObject()));
    EXPECT_EQ(rig.take(),
              (std::vector<std::string>{"--selftest made " + SelftestFocusGuard::product() + " the active app"}));
}

TEST(SelftestFocusGuard, OwnChecksPassAndLeaveTheGuardAsFound) {
    GuardRig rig;
    testing::internal::CaptureStdout();
    EXPECT_EQ(SelftestFocusGuard::selftest(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("  ok    decoy: NSApp.activate() is intercepted\n"), std::string::npos) << out;
    EXPECT_NE(out.find("focus guard: a selftest that takes focus fails the build\n"), std::string::npos);
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
    EXPECT_FALSE(SelftestFocusGuard::armed());
    EXPECT_FALSE(SelftestFocusGuard::intercepting());
    EXPECT_TRUE(rig.trips.empty()); // the checks used their own recorder
    SelftestFocusGuard::trip("after");
    EXPECT_EQ(rig.take(), (std::vector<std::string>{"after"})); // and put the rig's back
}
