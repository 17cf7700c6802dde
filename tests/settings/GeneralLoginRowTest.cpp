// The General pane's open-at-login row against a scripted login service: the
// sentence and the note follow the state a flip leads to at once, and each
// cause of a dangling registration gets its own note.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/SettingsServices.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TextField.hpp"
#include "tests/settings/SettingsTestSupport.hpp"
#include "tests/support/TestEnv.hpp"

using orv::SettingsWindowController;
namespace S = orv::SettingsServices;
using Login = S::LoginState;

namespace {

const std::string kOn = "Orvelline opens when you log in, so your menu bar is arranged before you reach the desktop";
const std::string kOff = "Orvelline does not open when you log in; your menu bar is unmanaged until you start it";
const std::string kWaiting = "waiting for you in System Settings > General > Login Items";

class GeneralLoginRow : public orvtest::SettingsKitTest {
protected:
    void SetUp() override {
        SettingsKitTest::SetUp();
        controller().resetForTests();
        S::presencePickerView = nullptr;
        S::loginState = [this] { return reading; };
        S::setLoginEnabled = [this](bool on) {
            reading = on ? (approvalRequired ? std::make_pair(Login::needsApproval, kWaiting)
                                             : std::make_pair(Login::on, kOn))
                         : std::make_pair(Login::off, kOff);
            return std::string("done");
        };
    }
    void TearDown() override {
        controller().resetForTests();
        S::presencePickerView = picker_;
        S::loginState = state_;
        S::setLoginEnabled = set_;
        SettingsKitTest::TearDown();
    }

    static SettingsWindowController& controller() { return SettingsWindowController::shared(); }
    static std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (auto* t : orvtest::allViewsOf<platform::ui::TextField>(*controller().container))
            out.push_back(t->text());
        return out;
    }
    static bool shows(const std::string& fragment) {
        for (const auto& t : texts())
            if (t.find(fragment) != std::string::npos) return true;
        return false;
    }
    static orv::ActionSwitch* loginSwitch() {
        for (auto* s : orvtest::allViewsOf<orv::ActionSwitch>(*controller().container))
            if (s->accessibilityLabel() == "Open Orvelline at login") return s;
        return nullptr;
    }

    std::pair<Login, std::string> reading{Login::off, kOff};
    bool approvalRequired = false;

private:
    decltype(S::presencePickerView) picker_ = S::presencePickerView;
    decltype(S::loginState) state_ = S::loginState;
    decltype(S::setLoginEnabled) set_ = S::setLoginEnabled;
};

TEST_F(GeneralLoginRow, AFlipShowsTheNewStatesSentenceAndNoteAtOnce) {
    struct Case {
        std::string label;
        std::pair<Login, std::string> before;
        bool approval;
        bool switchAfter;
        std::string sentence;     // shown after the flip
        std::string note;         // a fragment of the note after the flip; "" for none
        std::string notShown;     // never shown after the flip
    };
    const std::vector<Case> cases = {
        // The row ends the service's sentence with a full stop, as its other sentences end.
        {"off, turned on", {Login::off, kOff}, false, true, kOn + ".", "", kOff},
        {"on, turned off", {Login::on, kOn}, false, false, kOff + ".", "", kOn},
        // The row starts the service's sentence with a capital.
        {"off, turned on where macOS wants approval", {Login::off, kOff}, true, false,
         "Waiting for you in System Settings > General > Login Items.",
         "macOS keeps its own list, and Orvelline is switched off there.", kOff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        reading = c.before;
        approvalRequired = c.approval;
        controller().show(SettingsWindowController::Pane::general);
        ASSERT_TRUE(shows(c.before.second));
        orv::ActionSwitch* flip = loginSwitch();
        ASSERT_TRUE(flip);
        flip->performClick();
        orv::ActionSwitch* now = loginSwitch();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->isOn(), c.switchAfter);
        EXPECT_TRUE(shows(c.sentence));
        EXPECT_FALSE(shows(c.notShown));
        if (!c.note.empty()) {
            EXPECT_TRUE(shows(c.note));
        }
        EXPECT_FALSE(shows("no longer exists"));
    }
}

// The flip builds the pane again: it stays scrolled where the person left
// it, the row in view, and the switch keeps the keyboard.
TEST_F(GeneralLoginRow, AFlipKeepsTheRowInViewAndTheSwitchKeyed) {
    controller().show(SettingsWindowController::Pane::general);
    auto& scroll = controller().paneScroll;
    ASSERT_TRUE(scroll && controller().window);
    const auto inView = [&](platform::ui::View& v) {
        const auto row = v.convertRectToWindow(v.bounds());
        const auto clip = scroll->convertRectToWindow(scroll->clipRect());
        return row.intersection(clip).height() >= row.height() - 0.5;
    };
    // Scrolled down as far as the row is still in view.
    double offset = 0;
    for (double y = 10; y <= 4000; y += 10) {
        scroll->scrollTo(y);
        scroll->layout();
        if (scroll->scrollOffset() < y - 0.5) break; // the bottom
        if (inView(*loginSwitch())) offset = y;
    }
    scroll->scrollTo(offset);
    scroll->layout();
    ASSERT_GT(offset, 0) << "the pane scrolls with the row in view";
    ASSERT_TRUE(inView(*loginSwitch()));
    ASSERT_TRUE(controller().window->makeFirstResponder(loginSwitch()));
    const uint64_t renders = controller().renderCount;
    loginSwitch()->performClick();
    ASSERT_GT(controller().renderCount, renders) << "the flip built the pane again";
    EXPECT_DOUBLE_EQ(scroll->scrollOffset(), offset);
    orv::ActionSwitch* now = loginSwitch();
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->isOn());
    EXPECT_TRUE(inView(*now));
    EXPECT_EQ(controller().window->firstResponder(), now);

    // Another pane opens at its top.
    controller().show(SettingsWindowController::Pane::clock);
    EXPECT_EQ(scroll->scrollOffset(), 0);
}

// The person approves or removes the login item in System Settings and comes
// back: the row reads the service again once the app is active.
TEST_F(GeneralLoginRow, ComingBackToTheAppReadsTheStateAgain) {
    orvtest::VirtualTime time;
    const std::string trying = "macOS is trying to launch /Applications/Gone.app at login, and it is not there";
    struct Case {
        std::string label;
        std::pair<Login, std::string> before, after;
        bool switchAfter;
        std::string shownAfter;
    };
    const std::vector<Case> cases = {
        {"approved there", {Login::needsApproval, kWaiting}, {Login::on, kOn}, true, kOn},
        {"switched off there", {Login::on, kOn}, {Login::off, kOff}, false, kOff},
        // A sentence that starts with the system's name keeps its small m.
        {"a copy that is gone", {Login::off, kOff}, {Login::dangling, trying}, false, trying},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        reading = c.before;
        controller().show(SettingsWindowController::Pane::general);
        platform::Clock::advance(0);
        ASSERT_TRUE(shows(c.before.second.substr(1)));
        reading = c.after;
        const uint64_t renders = controller().renderCount;
        platform::NotificationCenter::defaultCenter().post(platform::ui::note::appDidBecomeActive);
        platform::Clock::advance(0);
        EXPECT_TRUE(shows(c.shownAfter));
        EXPECT_FALSE(shows(c.before.second.substr(1)));
        ASSERT_TRUE(loginSwitch());
        EXPECT_EQ(loginSwitch()->isOn(), c.switchAfter);
        // Nothing changed since: the pane is left as it is.
        const uint64_t after = controller().renderCount;
        EXPECT_GT(after, renders);
        platform::NotificationCenter::defaultCenter().post(platform::ui::note::appDidBecomeActive);
        platform::Clock::advance(0);
        EXPECT_EQ(controller().renderCount, after);
    }
}

TEST_F(GeneralLoginRow, EachCauseOfADanglingRegistrationHasItsOwnNote) {
    struct Case {
        Login state;
        std::string note;
        std::vector<std::string> others;
    };
    const std::string gone = "against a copy of itself that no longer exists";
    const std::string build = "against a build copy that holds none of your permissions";
    const std::string former = "A row from the app's old name is still listed";
    const std::vector<Case> cases = {
        {Login::dangling, gone, {build, former}},
        {Login::danglingBuild, build, {gone, former}},
        {Login::danglingFormer, former, {gone, build}},
    };
    for (const auto& c : cases) {
        reading = {c.state, "the service's sentence"};
        controller().show(SettingsWindowController::Pane::general);
        EXPECT_TRUE(shows(c.note)) << c.note;
        for (const auto& other : c.others) EXPECT_FALSE(shows(other)) << c.note << " / " << other;
        ASSERT_TRUE(loginSwitch());
        EXPECT_FALSE(loginSwitch()->isOn());
    }
}

} // namespace
