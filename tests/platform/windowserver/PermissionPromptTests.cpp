// The system's permission prompts: one window for the oldest open request,
// owned by the system, over the apps' windows; its buttons answer into the
// privacy lists, as do Return and Escape; a repeat request shows no second
// one; an answer given elsewhere takes the window away, and the requests of
// an app that ends go unanswered.
#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/bluetooth/Bluetooth.hpp"
#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/location/Location.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/simstate/StateFile.hpp"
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

void key(int code, bool autorepeat = false) {
    auto down = events::Event::keyboard(nullptr, code, true);
    down.autorepeat = autorepeat;
    events::personEvent(down);
    events::personEvent(events::Event::keyboard(nullptr, code, false));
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
        registerMe();
    }
    // This process stands for the app, so the prompt names it.
    static void registerMe() {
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
    // Another process, registered under `bundle`, that lives until killed.
    static pid_t registeredSleeper(const std::string& bundle, const std::string& name) {
        const pid_t child = fork();
        if (child == 0) {
            execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (child < 0) return child;
        ws::WindowServer::ProcessInfo info;
        info.pid = child;
        info.bundleId = bundle;
        info.name = name;
        info.executablePath = "/bin/sleep";
        EXPECT_TRUE(server().registerProcess(info));
        return child;
    }
    struct Asker {
        pid_t pid;
        std::string client, appName;
    };
    // Location requests of `askers`', open as if they had asked, oldest
    // first; the first on screen.
    static void openRequestsOf(const std::vector<Asker>& askers) {
        std::string list;
        for (const auto& a : askers)
            list += std::string(list.empty() ? "" : ",") + R"({"service":"Location","client":")" + a.client +
                    R"(","appName":")" + a.appName + R"(","pid":)" + std::to_string(a.pid) + "}";
        const std::string open = R"({"records":[],"promptRule":"none","openPrompts":[)" + list + "]}";
        ASSERT_TRUE(fs::writeAtomic(fs::join(fs::simmacRoot(), "privacy.json"), open));
        simstate::bumpGeneration(fs::simmacRoot(), "privacy.json");
        privacy::forgetCache();
        server().showPermissionPrompts();
        ASSERT_EQ(promptWindows().size(), 1u);
    }
    static void openRequestOf(pid_t asker, const std::string& client, const std::string& appName) {
        openRequestsOf({{asker, client, appName}});
    }
    static void end(pid_t child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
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

// The prompt is an alert of the system: Return presses its default button
// (the rightmost, "Allow"), Escape "Don't Allow"; other keys and a held
// key's repeats answer nothing.
TEST_F(PermissionPrompts, ReturnAndEscapeAnswerThePrompt) {
    struct Case {
        const char* name;
        int keyCode;
        std::optional<bool> allowed; // none: the prompt stays
        bool autorepeat = false;
    };
    const Case cases[] = {
        {"Return", 36, true},
        {"Enter", 76, true},
        {"Escape", 53, false},
        {"Space", 49, std::nullopt},
        {"a", 0, std::nullopt},
        {"Return held, its repeat", 36, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        privacy::reset(Service::Location, kMe);
        server().showPermissionPrompts();
        location::Manager manager;
        manager.requestWhenInUseAuthorization();
        settle();
        const auto shown = promptWindows();
        ASSERT_EQ(shown.size(), 1u);
        const auto prompt = server().permissionPrompt(shown.front().number);
        ASSERT_TRUE(prompt);
        ASSERT_EQ(prompt->buttons.back().title, "Allow");
        EXPECT_TRUE(prompt->buttons.back().isDefault);
        key(c.keyCode, c.autorepeat);
        settle();
        const auto r = privacy::record(Service::Location, kMe);
        if (!c.allowed) {
            EXPECT_FALSE(r) << "no answer";
            EXPECT_EQ(promptWindows().size(), 1u) << "the prompt stays";
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->allowed, *c.allowed);
        EXPECT_TRUE(promptWindows().empty());
        EXPECT_EQ(manager.authorizationStatus(), *c.allowed ? location::AuthorizationStatus::authorized
                                                            : location::AuthorizationStatus::denied);
    }
}

// Keys typed while the prompt is up go to it, not to the app in front:
// none reaches the app until the prompt is answered.
TEST_F(PermissionPrompts, NoKeyReachesTheFrontAppWhileThePromptIsUp) {
    ws::WindowPublication own;
    own.pid = host::pid();
    own.clientNumber = 3;
    own.bounds = {100, 100, 400, 300};
    own.title = "Notes";
    ASSERT_TRUE(server().publishWindow(own));
    ASSERT_TRUE(server().activate(host::pid()));
    std::vector<int> reached;
    server().setWindowEventHandler([&reached](const ws::WindowEventRecord& r) {
        if (r.type == 10) reached.push_back(r.keyCode);
    });
    key(0);
    settle();
    ASSERT_EQ(reached, std::vector<int>{0}) << "with no prompt up, the app takes keys";
    location::Manager manager;
    manager.requestWhenInUseAuthorization();
    settle();
    ASSERT_EQ(promptWindows().size(), 1u);
    for (int code : {0, 49, 48, 126}) key(code); // a, Space, Tab, an arrow
    settle();
    EXPECT_EQ(reached, std::vector<int>{0});
    EXPECT_EQ(promptWindows().size(), 1u) << "they answer nothing";
    key(53);
    settle();
    EXPECT_TRUE(promptWindows().empty());
    key(1);
    settle();
    EXPECT_EQ(reached, (std::vector<int>{0, 1})) << "answered, the app takes keys again";
    server().setWindowEventHandler(nullptr);
}

// An app that quits, or is found dead, takes its open requests with it:
// the prompt goes, no answer is written, and the next launch asks again.
TEST_F(PermissionPrompts, ThePromptGoesWithTheAppThatAsked) {
    // Another app's request, left open as the app dies.
    const auto killed = [](pid_t child) {
        openRequestOf(child, "com.example.asker", "Asker");
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    };
    struct Case {
        const char* name;
        bool ownRequest; // this process asks and quits; else a child asks and is killed
    };
    for (const Case c : {Case{"quits", true}, Case{"killed", false}}) {
        SCOPED_TRACE(c.name);
        const std::string client = c.ownRequest ? kMe : "com.example.asker";
        pid_t asker = host::pid();
        if (!c.ownRequest) {
            asker = registeredSleeper(client, "Asker");
            ASSERT_GT(asker, 0);
        }
        location::Manager manager;
        if (c.ownRequest) {
            manager.requestWhenInUseAuthorization();
            settle();
            ASSERT_EQ(promptWindows().size(), 1u);
            ASSERT_TRUE(server().unregisterProcess(host::pid()));
        } else {
            killed(asker);
            if (HasFatalFailure()) return;
            (void)server().state(); // a reader finds it dead
        }
        EXPECT_TRUE(promptWindows().empty()) << "the prompt went with its app";
        EXPECT_TRUE(privacy::openPrompts().empty());
        EXPECT_FALSE(privacy::record(Service::Location, client)) << "no answer was written";
        if (!c.ownRequest) continue;
        // Launched again, it asks again.
        registerMe();
        location::forgetCache();
        location::Manager again;
        again.requestWhenInUseAuthorization();
        settle();
        EXPECT_EQ(promptWindows().size(), 1u) << "the next launch asks again";
    }
}

// A copy of the app that asks what an earlier copy still waits on (the copy
// an update relaunched) keeps the request when the earlier one ends; it goes
// with the last of them.
TEST_F(PermissionPrompts, ARequestTwoCopiesMadeStaysWhileEitherLives) {
    const pid_t earlier = registeredSleeper(kMe, "Orvelline");
    ASSERT_GT(earlier, 0);
    openRequestOf(earlier, kMe, "Orvelline");
    if (HasFatalFailure()) {
        ::kill(earlier, SIGKILL);
        ::waitpid(earlier, nullptr, 0);
        return;
    }
    location::Manager manager;
    manager.requestWhenInUseAuthorization();
    settle();
    EXPECT_EQ(promptWindows().size(), 1u) << "one prompt for both";
    ::kill(earlier, SIGKILL);
    ::waitpid(earlier, nullptr, 0);
    (void)server().state(); // a reader finds it dead
    ASSERT_EQ(privacy::openPrompts().size(), 1u) << "this copy still waits";
    EXPECT_EQ(privacy::openPrompts().front().pid, host::pid());
    EXPECT_EQ(promptWindows().size(), 1u);
    ASSERT_TRUE(pressButton("Allow"));
    settle();
    const auto r = privacy::record(Service::Location, kMe);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->allowed);
    EXPECT_EQ(manager.authorizationStatus(), location::AuthorizationStatus::authorized);
}

// Only a person answers a consent: a click on "Allow" or a Return an app
// posts at the HID tap (where a person's input enters) reaches the prompt,
// which takes it from no app's window, and answers nothing; the person's
// own click then does.
TEST_F(PermissionPrompts, OnlyAPersonsInputAnswersThePrompt) {
    location::Manager manager;
    manager.requestWhenInUseAuthorization();
    settle();
    const auto shown = promptWindows();
    ASSERT_EQ(shown.size(), 1u);
    const auto prompt = server().permissionPrompt(shown.front().number);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->pid, host::pid()) << "the window is this process's request";
    const ws::Rect allow = prompt->buttons.back().frame;
    ASSERT_EQ(prompt->buttons.back().title, "Allow");
    const ws::Point onAllow{allow.midX(), allow.midY()};

    const auto postKey = [](int code) {
        events::post(events::TapLocation::HID, events::Event::keyboard(nullptr, code, true));
        events::post(events::TapLocation::HID, events::Event::keyboard(nullptr, code, false));
    };
    struct Case {
        const char* name;
        std::function<void()> post;
    };
    const Case cases[] = {
        {"a click on Allow",
         [&] {
             for (auto type : {events::EventType::LeftMouseDown, events::EventType::LeftMouseUp})
                 events::post(events::TapLocation::HID, events::Event::mouse(nullptr, type, onAllow));
         }},
        {"Return", [&] { postKey(36); }},
        {"Escape", [&] { postKey(53); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events::clearPostLog();
        c.post();
        settle();
        const auto log = events::postLog();
        ASSERT_EQ(log.size(), 2u);
        for (const auto& rec : log) EXPECT_TRUE(rec.permitted && rec.reached) << "posted where a person's input enters";
        EXPECT_FALSE(privacy::record(Service::Location, kMe)) << "no answer";
        const auto still = promptWindows();
        ASSERT_EQ(still.size(), 1u) << "the prompt stays";
        EXPECT_EQ(still.front().number, shown.front().number);
    }
    EXPECT_EQ(manager.authorizationStatus(), location::AuthorizationStatus::notDetermined);

    click(onAllow);
    settle();
    const auto r = privacy::record(Service::Location, kMe);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->allowed);
    EXPECT_TRUE(promptWindows().empty());
    EXPECT_EQ(manager.authorizationStatus(), location::AuthorizationStatus::authorized);
}

// The window stands for the request of one client and process, not for
// its headline: when the app that asked ends, another app of the same name
// waiting its turn gets a window of its own, and the first window answers
// nothing any more.
TEST_F(PermissionPrompts, ThePromptIsTiedToItsAskerNotItsHeadline) {
    const pid_t first = registeredSleeper("com.example.twin", "Twin");
    ASSERT_GT(first, 0);
    const pid_t second = registeredSleeper("com.example.other-twin", "Twin");
    if (second <= 0) end(first);
    ASSERT_GT(second, 0);
    openRequestsOf({{first, "com.example.twin", "Twin"}, {second, "com.example.other-twin", "Twin"}});
    if (HasFatalFailure()) {
        end(first);
        end(second);
        return;
    }
    const uint32_t shownFirst = promptWindows().front().number;
    const auto before = server().permissionPrompt(shownFirst);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->client, "com.example.twin");
    EXPECT_EQ(before->pid, first);

    end(first);
    (void)server().state(); // a reader finds it dead
    const auto shown = promptWindows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown.front().number, shownFirst) << "the other app's request has a window of its own";
    EXPECT_FALSE(server().permissionPrompt(shownFirst));
    const auto after = server().permissionPrompt(shown.front().number);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->title, before->title) << "the same headline";
    EXPECT_EQ(after->client, "com.example.other-twin");
    EXPECT_EQ(after->pid, second);
    ASSERT_TRUE(pressButton("Don't Allow"));
    const auto r = privacy::record(Service::Location, "com.example.other-twin");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->allowed);
    EXPECT_FALSE(privacy::record(Service::Location, "com.example.twin"));
    end(second);
}

} // namespace permission_prompt_tests
