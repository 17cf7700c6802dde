// macOS 27: the menu-bar agent's assertions as the client sees them.
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/MenuBarAgent.hpp"
#include "tests/platform/windowserver/SimMac.hpp"
#include "tests/support/Patience.hpp"

using namespace platform;
using namespace simtest;
using ws::ItemState;
using ws::MenuBarAgent;

namespace {

class Agent : public SimMacTest {
protected:
    void SetUp() override {
        SimMacTest::SetUp();
        ASSERT_TRUE(server().applyPreset("macos27"));
    }
    static ws::WindowServer::ProcessInfo product(int pid, std::optional<std::string> bundlePath = std::nullopt) {
        ws::WindowServer::ProcessInfo info;
        info.pid = pid;
        info.bundleId = "com.zentrova.orvelline";
        info.name = "Orvelline";
        info.bundlePath = std::move(bundlePath);
        info.executablePath = "/x/orvelline";
        return info;
    }
    static uint64_t hold(int pid, std::vector<std::string> bundles) {
        auto id = server().addAssertion(pid, {0, 1}, std::move(bundles));
        EXPECT_TRUE(server().resolveAssertion(id, true));
        return id;
    }
};

} // namespace

TEST_F(Agent, TheHolderIsSparedTheHomeFolderRuleButNotTheAllowlist) {
    const std::string home = fs::home() + "/Applications/Orvelline.app";
    ASSERT_TRUE(server().registerProcess(product(getpid(), home)));
    ws::ItemRequest req;
    req.autosave = "orvelline.logo";
    req.length = ws::kSquareLength;
    auto logo = server().createItem(getpid(), req);
    ASSERT_TRUE(logo);

    auto forgot = hold(getpid(), {"com.getdropbox.dropbox"});
    EXPECT_EQ(server().item(*logo)->state, ItemState::Concealed) << "its own bundle is not on the list";
    ASSERT_TRUE(server().invalidateAssertion(forgot));
    hold(getpid(), {"com.zentrova.orvelline", "com.zentrova.drovik"});
    EXPECT_EQ(server().item(*logo)->state, ItemState::OnBar) << "allowed, and its home-folder copy is spared";
    EXPECT_EQ(item("com.zentrova.drovik")->state, ItemState::Concealed) << "other home-folder apps are not";
}

TEST_F(Agent, OutcomesAreScriptedPerActivation) {
    ASSERT_TRUE(server().registerProcess(product(getpid())));
    ASSERT_EQ(server().setKnob("agentOutcomes", "the agent is busy,never,success:0.5"), "");
    struct Answer {
        std::atomic<int> calls{0};
        std::optional<std::string> error;
        std::atomic<bool> onMain{false};
    };
    auto activate = [](Answer& a) {
        auto assertion = MenuBarAgent::makeAssertion();
        EXPECT_TRUE(assertion);
        assertion->activate({{0}, {"com.zentrova.orvelline"}}, [&a](std::optional<std::string> e) {
            a.error = e;
            a.onMain = MainLoop::isMainThread();
            ++a.calls;
        });
        return assertion;
    };
    auto settle = [](auto pred) {
        for (orvtest::Patience patience; patience.left() && !pred();) {
            Clock::advance(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    Answer refused, silent, slow;
    auto a1 = activate(refused);
    auto a2 = activate(silent);
    auto a3 = activate(slow);
    Clock::advance(0.1);
    settle([&] { return refused.calls == 1; });
    EXPECT_EQ(refused.error, "the agent is busy");
    EXPECT_FALSE(refused.onMain) << "the completion comes on any thread";
    EXPECT_EQ(slow.calls, 0) << "this one answers after 0.5 s";
    Clock::advance(0.5);
    settle([&] { return slow.calls == 1; });
    EXPECT_FALSE(slow.error);
    EXPECT_TRUE(a3->isValid());
    Clock::advance(10);
    EXPECT_EQ(silent.calls, 0);
    EXPECT_EQ(refused.calls, 1) << "once only";
    EXPECT_TRUE(server().state()->knobs.agentOutcomes.empty());
}

TEST_F(Agent, TheAskingProcessDyingLiftsItsConcealment) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(server().registerProcess(product(child)));
    hold(child, {});
    EXPECT_EQ(item("com.getdropbox.dropbox")->state, ItemState::Concealed);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    server().forgetCache();
    EXPECT_EQ(item("com.getdropbox.dropbox")->state, ItemState::OnBar);
}

TEST_F(Agent, AnAgentRestartEndsEveryAssertion) {
    ASSERT_TRUE(server().registerProcess(product(getpid())));
    auto id = hold(getpid(), {});
    const int before = server().state()->agentPid;
    EXPECT_EQ(item("com.getdropbox.dropbox")->state, ItemState::Concealed);
    ASSERT_TRUE(server().restartAgent());
    EXPECT_NE(server().state()->agentPid, before);
    EXPECT_EQ(item("com.getdropbox.dropbox")->state, ItemState::OnBar);
    (void)id;
}
