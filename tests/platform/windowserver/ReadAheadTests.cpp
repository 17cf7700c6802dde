// A running app's main thread answers from the window server's state last
// read while a worker reads another process's change: its own changes at
// once, another process's once read off the main thread, and before any
// notice of it reaches the main thread.
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/fs/Fs.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/simstate/StateFile.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/platform/notify/NotifyTestSupport.hpp"
#include "tests/platform/windowserver/SimMac.hpp"
#include "tests/support/TestEnv.hpp"

using namespace platform;
using notifytest::pumpUntil;
using simtest::server;
using ws::WindowServer;

namespace {

// Another process: a change no notice tells of.
ORV_TEST_HELPER(readAheadCameraOn) { return WindowServer::shared().setKnob("cameraInUse", "on").empty() ? 0 : 1; }

// Another process: a change every process hears of.
ORV_TEST_HELPER(readAheadDark) { return WindowServer::shared().setAppearance("dark") ? 0 : 2; }

size_t statesMovedAside() {
    size_t n = 0;
    for (const auto& name : fs::listNames(fs::simmacRoot()))
        if (name.rfind("windowserver.json.damaged-", 0) == 0) ++n;
    return n;
}

// On the live clock: the worker and the notices are real threads.
class ReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        privacy::setIdentityForTests("com.zentrova.orvelline");
        server().forgetCache();
        ASSERT_EQ(server().appearance(), "light"); // a fresh machine, read before the switch
        server().readChangesOffMain();
    }
    void TearDown() override { server().readChangesOffMain(false); }
};

TEST_F(ReadAhead, OwnChangesOfAnyThreadAreSeenAtOnce) {
    ASSERT_TRUE(server().setAppearance("dark"));
    EXPECT_EQ(server().appearance(), "dark");
    std::thread([] { ASSERT_EQ(server().setKnob("increaseContrast", "on"), ""); }).join();
    EXPECT_TRUE(server().increaseContrast());
}

TEST_F(ReadAhead, AnotherProcesssChangeIsReadOffTheMainThreadThenSeen) {
    ASSERT_EQ(orvtest::runHelper("readAheadCameraOn").exitCode, 0);
    // The main thread answers from the state last read and asks the worker.
    EXPECT_FALSE(server().state()->knobs.cameraInUse);
    EXPECT_TRUE(pumpUntil([] { return server().state()->knobs.cameraInUse; }));
    // Off the main thread every read still reads the file.
    server().readChangesOffMain(false);
    EXPECT_TRUE(server().state()->knobs.cameraInUse);
}

TEST_F(ReadAhead, ANoticeReachesTheMainThreadOnlyOnceItsChangeIsRead) {
    std::string seen;
    auto token = DistributedNotificationCenter::defaultCenter().addObserver(
        notices::changedWire, [&](const Notification&) { seen = server().appearance(); });
    ASSERT_EQ(orvtest::runHelper("readAheadDark").exitCode, 0);
    EXPECT_TRUE(pumpUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, "dark");
    DistributedNotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ReadAhead, ADamagedFileIsMovedAsideByTheWorkerAndTheDefaultsAnswer) {
    ASSERT_TRUE(server().setAppearance("dark"));
    ASSERT_TRUE(fs::writeAtomic(server().stateFilePath(), "{\"displays\": 7"));
    simstate::bumpGeneration(fs::simmacRoot(), fs::baseName(server().stateFilePath()));
    EXPECT_EQ(server().appearance(), "dark") << "the main thread read the damaged file";
    EXPECT_TRUE(pumpUntil([] { return statesMovedAside() == 1 && server().appearance() == "light"; }));
    EXPECT_NE(server().lastProblem().find("moved aside"), std::string::npos) << server().lastProblem();
}

} // namespace
