// Change notices in a process, presses on the product's own items, and the
// macOS 27 agent's client.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <unistd.h>

#include "platform/accessibility/Accessibility.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/DisplayOptions.hpp"
#include "platform/windowserver/MenuBarAgent.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

using namespace platform;
using namespace simtest;

namespace {

class Notices : public SimMacTest {
protected:
    void registerSelf() {
        ws::WindowServer::ProcessInfo info{getpid(), "com.zentrova.orvelline", "Orvelline", std::nullopt,
                                          "/Applications/Orvelline.app/Contents/MacOS/orvelline", ws::Policy::Accessory};
        ASSERT_TRUE(server().registerProcess(info));
    }
};

TEST_F(Notices, ADisplayChangeIsABurstOfThreeNoticesATenthApart) {
    server().startNotices();
    std::vector<double> at;
    auto token = NotificationCenter::defaultCenter().addObserver(
        platform::notices::screenParametersDidChange, Delivery::PostingThread, [&](const Notification&) { at.push_back(Clock::uptime()); });
    double t0 = Clock::uptime();
    ASSERT_TRUE(server().applyPreset("desk"));
    Clock::advance(0.5);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_NEAR(at[0] - t0, 0.0, 1e-9);
    EXPECT_NEAR(at[1] - t0, 0.1, 1e-9);
    EXPECT_NEAR(at[2] - t0, 0.2, 1e-9);
    // The name resolution at the end of the handshake posts nothing.
    Clock::advance(3);
    EXPECT_EQ(at.size(), 3u);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(Notices, LaunchNoticesAreForRegularAppsAndTheListNoticeForEvery) {
    server().startNotices();
    int listChanged = 0;
    std::vector<std::string> launched, terminated;
    auto& ws = NotificationCenter::workspace();
    auto t1 = ws.addObserver(platform::notices::runningApplicationsDidChange, Delivery::PostingThread,
                             [&](const Notification&) { ++listChanged; });
    auto t2 = ws.addObserver(platform::notices::didLaunchApplication, Delivery::PostingThread,
                             [&](const Notification& n) { launched.push_back(n.stringValue("bundleId").value_or("")); });
    auto t3 = ws.addObserver(platform::notices::didTerminateApplication, Delivery::PostingThread,
                             [&](const Notification& n) { terminated.push_back(n.stringValue("bundleId").value_or("")); });
    server().launch("com.evernote.Evernote"); // accessory
    server().launch("com.apple.Safari");      // regular
    ASSERT_TRUE(server().quitApp("com.apple.Safari"));
    // Control Center comes back by itself a second later.
    ASSERT_TRUE(server().restartControlCenter());
    Clock::advance(1.1);
    EXPECT_EQ(listChanged, 5);
    EXPECT_EQ(launched, std::vector<std::string>{"com.apple.Safari"});
    EXPECT_EQ(terminated, std::vector<std::string>{"com.apple.Safari"});
    EXPECT_TRUE(pidOf("com.apple.controlcenter"));
    for (auto t : {t1, t2, t3}) ws.removeObserver(t);
}

TEST_F(Notices, APressOnAnOwnItemIsItsButtonAction) {
    registerSelf();
    ws::ItemRequest req;
    req.autosave = "orvelline.logo";
    req.length = ws::kSquareLength;
    req.identifier = "orvelline.logo";
    auto serial = server().createItem(getpid(), req);
    ASSERT_TRUE(serial);
    std::vector<std::string> pressed;
    server().setPressHandler([&](uint64_t, const std::string& autosave) { pressed.push_back(autosave); });
    // By Accessibility (this process may always reach its own items).
    privacy::setIdentityForTests("com.example.untrusted");
    auto app = ax::Element::application(getpid());
    ax::AttrValue bar, kids;
    ASSERT_EQ(ax::copyAttributeValue(app, "AXExtrasMenuBar", bar), ax::Error::Success);
    ASSERT_EQ(ax::copyAttributeValue(std::get<ax::Element>(bar), "AXChildren", kids), ax::Error::Success);
    auto logo = std::get<ax::ElementList>(kids).at(0);
    EXPECT_EQ(ax::stringAttribute(logo, "AXIdentifier"), "orvelline.logo");
    EXPECT_EQ(ax::performAction(logo, "AXPress"), ax::Error::Success);
    Clock::advance(0.01);
    EXPECT_EQ(pressed, std::vector<std::string>{"orvelline.logo"});
    // No menu window of a simulated app opens for it.
    for (auto& w : server().windows()) {
        EXPECT_NE(w.layer, ws::kPopUpMenuWindowLayer);
    }
}

TEST_F(Notices, TheAgentAnswersAfterItsDelayOrNeverOrWithAnError) {
    EXPECT_FALSE(ws::MenuBarAgent::available());
    EXPECT_FALSE(ws::MenuBarAgent::makeAssertion());
    ASSERT_TRUE(server().applyPreset("macos27"));
    registerSelf();
    ASSERT_TRUE(ws::MenuBarAgent::available());
    auto a = ws::MenuBarAgent::makeAssertion();
    std::atomic<int> answers{0};
    std::promise<std::optional<std::string>> first;
    a->activate({{0, 1}, {"com.getdropbox.dropbox"}}, [&](std::optional<std::string> e) {
        ++answers;
        first.set_value(e);
    });
    Clock::advance(0.04);
    EXPECT_EQ(item("com.nordvpn.macos")->state, ws::ItemState::OnBar);
    Clock::advance(0.02);
    // The completion runs on a background thread.
    auto f = first.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(f.get());
    EXPECT_EQ(item("com.nordvpn.macos")->state, ws::ItemState::Concealed);
    EXPECT_EQ(item("com.getdropbox.dropbox")->state, ws::ItemState::OnBar);
    // An agent restart invalidates every assertion.
    ASSERT_TRUE(server().restartAgent());
    EXPECT_FALSE(a->isValid());
    EXPECT_EQ(item("com.nordvpn.macos")->state, ws::ItemState::OnBar);

    ASSERT_EQ(server().setKnob("agentOutcome", "never"), "");
    auto b = ws::MenuBarAgent::makeAssertion();
    b->activate({{}, {}}, [&](std::optional<std::string>) { ++answers; });
    Clock::advance(1);
    EXPECT_EQ(answers, 1);
    ASSERT_EQ(server().setKnob("agentOutcome", "The agent refused the configuration"), "");
    auto c = ws::MenuBarAgent::makeAssertion();
    std::promise<std::optional<std::string>> third;
    c->activate({{}, {}}, [&](std::optional<std::string> e) { third.set_value(e); });
    Clock::advance(0.1);
    auto g = third.get_future();
    ASSERT_EQ(g.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(g.get().value_or(""), "The agent refused the configuration");
    EXPECT_FALSE(c->isValid());
}

// Increase Contrast and Reduce Motion are the machine's: every process reads
// them, and a change is announced so open views draw again.
TEST_F(Notices, TheDisplaySettingsAreTheMachinesAndAChangeIsAnnounced) {
    namespace opts = platform::ui::DisplayOptions;
    opts::resetForTests();
    server().startNotices();
    int redraws = 0, changes = 0;
    auto t1 = NotificationCenter::defaultCenter().addObserver(platform::notices::appearanceDidChange,
                                                              Delivery::PostingThread, [&](const Notification&) { ++redraws; });
    auto t2 = NotificationCenter::workspace().addObserver(platform::notices::displayOptionsDidChange,
                                                          Delivery::PostingThread, [&](const Notification&) { ++changes; });
    EXPECT_FALSE(opts::shouldIncreaseContrast());
    EXPECT_FALSE(opts::shouldReduceMotion());
    ASSERT_EQ(server().setKnob("increaseContrast", "on"), "");
    ASSERT_EQ(server().setKnob("increaseContrast", "on"), ""); // no change, no notice
    ASSERT_EQ(server().setKnob("reduceMotion", "on"), "");
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(changes, 2);
    // Another process reads the same settings.
    server().forgetCache();
    EXPECT_TRUE(opts::shouldIncreaseContrast());
    EXPECT_EQ(opts::contrast(), platform::ui::ColorSchemeContrast::Increased);
    EXPECT_TRUE(opts::shouldReduceMotion());
    // A setting held in this process wins until it is let go.
    opts::setReduceMotion(false);
    EXPECT_FALSE(opts::shouldReduceMotion());
    EXPECT_EQ(changes, 3);
    opts::resetForTests();
    EXPECT_TRUE(opts::shouldReduceMotion());
    // Other knobs announce nothing of the kind.
    ASSERT_EQ(server().setKnob("cameraInUse", "on"), "");
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(server().setKnob("increaseContrast", "maybe"), "increaseContrast: expected on or off");
    NotificationCenter::defaultCenter().removeObserver(t1);
    NotificationCenter::workspace().removeObserver(t2);
}

} // namespace
