// The system's permission prompts: one window for the oldest open request,
// owned by the system, over the apps' windows; its buttons answer into the
// privacy lists; a repeat request shows no second one; an answer given
// elsewhere takes the window away.
#include <algorithm>

#include "platform/bluetooth/Bluetooth.hpp"
#include "platform/events/Events.hpp"
#include "platform/host/Host.hpp"
#include "platform/location/Location.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/platform/windowserver/SimMac.hpp"

namespace permission_prompt_tests {

using namespace platform;
using privacy::Service;
using simtest::server;

const std::string kMe = "com.zentrova.orvelline";

// The prompt windows on screen, front first.
std::vector<ws::WindowInfo> promptWindows() {
    std::vector<ws::WindowInfo> out;
    for (const auto& w : server().windows(ws::kWindowListOnScreenOnly))
        if (w.ownerName == ws::kPromptOwner) out.push_back(w);
    return out;
}

void click(ws::Point at) {
    for (auto type : {events::EventType::LeftMouseDown, events::EventType::LeftMouseUp})
        events::personEvent(events::Event::mouse(nullptr, type, at));
}

// A person's click on the button titled `title` of the prompt on screen.
bool pressButton(const std::string& title) {
    const auto shown = promptWindows();
    if (shown.size() != 1) return false;
    const auto prompt = server().permissionPrompt(shown.front().number);
    if (!prompt) return false;
    for (const auto& b : prompt->buttons)
        if (b.title == title) {
            click({b.frame.midX(), b.frame.midY()});
            return true;
        }
    return false;
}

class PermissionPrompts : public simtest::SimMacTest {
protected:
    void SetUp() override {
        SimMacTest::SetUp();
        location::forgetCache();
        privacy::setPromptRule("none");
        // This process stands for the app, so the prompt names it.
        ws::WindowServer::ProcessInfo info;
        info.pid = host::pid();
        info.bundleId = kMe;
        info.name = "Orvelline";
        info.executablePath = host::executablePath();
        ASSERT_TRUE(server().registerProcess(info));
    }
    void TearDown() override {
        (void)server().unregisterProcess(host::pid());
        privacy::setPromptRule("none");
        SimMacTest::TearDown();
    }
    static void settle() { Clock::advance(0); }
};

TEST_F(PermissionPrompts, ARequestShowsOnePromptARepeatNoneAndTheButtonsAnswerInTurn) {
    location::Manager manager;
    manager.setDelegate({[] {}, nullptr, nullptr});
    settle();
    ASSERT_TRUE(promptWindows().empty()) << "nothing asked yet";

    manager.requestWhenInUseAuthorization();
    settle();
    auto shown = promptWindows();
    ASSERT_EQ(shown.size(), 1u);
    const uint32_t first = shown.front().number;
    EXPECT_EQ(shown.front().ownerPid, ws::kWindowServerPid) << "the system owns it, not the app";
    const auto prompt = server().permissionPrompt(first);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->title, "\u201COrvelline\u201D would like to use your current location.");
    EXPECT_EQ(prompt->service, "Location");
    EXPECT_EQ(prompt->client, kMe);
    std::vector<std::string> titles;
    for (const auto& b : prompt->buttons) titles.push_back(b.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Don't Allow", "Allow"}));
    for (const auto& b : prompt->buttons) EXPECT_TRUE(prompt->bounds.contains({b.frame.midX(), b.frame.midY()}));

    // Asked again, by this manager or another, and by another service: the
    // one prompt stays; Bluetooth's waits its turn.
    manager.requestWhenInUseAuthorization();
    location::Manager second;
    second.requestAlwaysAuthorization();
    bluetooth::CentralManager central([](int) {});
    settle();
    shown = promptWindows();
    ASSERT_EQ(shown.size(), 1u) << "a repeat request shows no second prompt";
    EXPECT_EQ(shown.front().number, first);
    EXPECT_EQ(server().permissionPrompt(first)->service, "Location");

    // A click on the prompt away from its buttons answers nothing.
    click({prompt->bounds.minX() + 4, prompt->bounds.minY() + 4});
    EXPECT_FALSE(privacy::record(Service::Location, kMe)) << "no answer yet";
    ASSERT_EQ(promptWindows().size(), 1u);

    ASSERT_TRUE(pressButton("Allow"));
    const auto location = privacy::record(Service::Location, kMe);
    ASSERT_TRUE(location);
    EXPECT_TRUE(location->allowed);
    EXPECT_EQ(manager.authorizationStatus(), location::AuthorizationStatus::authorized);
    shown = promptWindows();
    ASSERT_EQ(shown.size(), 1u) << "the waiting prompt comes next";
    EXPECT_NE(shown.front().number, first);
    const auto next = server().permissionPrompt(shown.front().number);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->title, "\u201COrvelline\u201D would like to use Bluetooth.");

    ASSERT_TRUE(pressButton("Don't Allow"));
    const auto bt = privacy::record(Service::Bluetooth, kMe);
    ASSERT_TRUE(bt);
    EXPECT_FALSE(bt->allowed);
    EXPECT_EQ(bluetooth::authorization(), 2) << "denied";
    EXPECT_TRUE(promptWindows().empty());
    EXPECT_TRUE(privacy::openPrompts().empty());
}

// A grant, a revocation or a rule answers the prompt as a person's click
// would, and its window goes.
TEST_F(PermissionPrompts, AnAnswerGivenElsewhereTakesThePromptAway) {
    struct Case {
        const char* name;
        void (*answer)();
        bool allowed;
    };
    const Case cases[] = {
        {"grant", [] { ASSERT_TRUE(privacy::grant(Service::Location, kMe)); }, true},
        {"revoke", [] { ASSERT_TRUE(privacy::revoke(Service::Location, kMe)); }, false},
        {"rule allow", [] { ASSERT_TRUE(privacy::setPromptRule("allow")); }, true},
        {"rule deny", [] { ASSERT_TRUE(privacy::setPromptRule("deny")); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        privacy::reset(Service::Location, kMe);
        ASSERT_TRUE(privacy::setPromptRule("none"));
        server().showPermissionPrompts();
        ASSERT_TRUE(promptWindows().empty());
        location::Manager manager;
        manager.requestWhenInUseAuthorization();
        settle();
        ASSERT_EQ(promptWindows().size(), 1u);
        c.answer();
        server().showPermissionPrompts();
        EXPECT_TRUE(promptWindows().empty());
        const auto r = privacy::record(Service::Location, kMe);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->allowed, c.allowed);
        EXPECT_FALSE(privacy::answerPrompt(Service::Location, kMe, !c.allowed)) << "nothing left to answer";
        EXPECT_EQ(privacy::record(Service::Location, kMe)->allowed, c.allowed);
    }
}

// While a prompt is up, a press over it reaches no app's window below it.
TEST_F(PermissionPrompts, ThePromptLiesOverTheAppsWindows) {
    location::Manager manager;
    manager.requestWhenInUseAuthorization();
    settle();
    const auto shown = promptWindows();
    ASSERT_EQ(shown.size(), 1u);
    const ws::Rect b = shown.front().bounds;
    ws::WindowPublication own;
    own.pid = host::pid();
    own.clientNumber = 3;
    own.bounds = b.insetBy(-40, -40);
    own.layer = ws::kPopUpMenuWindowLayer;
    own.title = "Dropdown";
    ASSERT_TRUE(server().publishWindow(own));
    const ws::Point middle{b.midX(), b.midY()};
    EXPECT_FALSE(server().appWindowAt(middle)) << "the prompt takes the pointer";
    const auto front = server().frontWindowAt(middle);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->ownerName, ws::kPromptOwner);
    EXPECT_TRUE(server().appWindowAt({own.bounds.minX() + 5, own.bounds.minY() + 5})) << "beside it, the app's window";
}

} // namespace permission_prompt_tests
