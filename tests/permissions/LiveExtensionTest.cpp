// The process facts the serving-extension rules read, against real children
// of this test binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "Orvelline/permissions/SurvivalCore.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Processes.hpp"
#include "platform/process/ChildProcess.hpp"
#include "tests/support/TestEnv.hpp"

namespace orv {
namespace {

namespace sc = QVSurvivalCore;

// Started with the single argument "hold", this binary stays up until stopped.
ORV_TEST_HELPER(holdUntilStopped) {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}

TEST(ProcessFacts, OwnProcessIsListedWithItsPathAndCode) {
    const auto pids = sc::livePIDs();
    ASSERT_TRUE(pids);
    EXPECT_NE(std::find(pids->begin(), pids->end(), ::getpid()), pids->end());
    EXPECT_EQ(sc::livePath(::getpid()), platform::host::executablePath());
    const auto hash = sc::kernelCodeHash(::getpid());
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->size(), 20u);
    const auto onDisk = platform::host::fileCodeHash(platform::host::executablePath());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*hash, sc::CodeHash(onDisk->begin(), onDisk->end()));
    EXPECT_EQ(sc::livePath(0), std::nullopt);
    EXPECT_EQ(sc::kernelCodeHash(-1), std::nullopt);
}

TEST(ProcessFacts, ADeletedExecutableHasNoPathButKeepsItsCode) {
    const std::string copy = orvtest::scratchRoot() + "/held-copy";
    std::filesystem::copy_file(platform::host::executablePath(), copy);
    orvtest::ScopedEnv helper("ORV_TEST_HELPER", "holdUntilStopped");
    platform::SpawnOptions spawn;
    spawn.executable = copy;
    spawn.arguments = {"hold"};
    spawn.out = platform::Stream::Null;
    spawn.err = platform::Stream::Null;
    platform::ChildProcess child(spawn);
    ASSERT_TRUE(child.started());
    const auto before = sc::kernelCodeHash(child.pid());
    ASSERT_TRUE(before);
    EXPECT_EQ(sc::livePath(child.pid()), copy);
    ASSERT_TRUE(std::filesystem::remove(copy));
    EXPECT_EQ(sc::livePath(child.pid()), std::nullopt) << "a deleted file reads as absent";
    EXPECT_EQ(sc::kernelCodeHash(child.pid()), before) << "the running code stays readable";
    child.terminate({1.0, 1.0});
}

// The simulated Mac's process list holds its own processes only: this one,
// and those that see the same Mac; never the host's others.
TEST(ProcessFacts, TheMacListsOnlyTheProcessesOfItsOwn) {
    orvtest::ScopedEnv helper("ORV_TEST_HELPER", "holdUntilStopped");
    auto start = [](std::map<std::string, std::string> environment) {
        platform::SpawnOptions spawn;
        spawn.executable = platform::host::executablePath();
        spawn.arguments = {"hold"};
        spawn.environment = std::move(environment);
        spawn.out = platform::Stream::Null;
        spawn.err = platform::Stream::Null;
        return std::make_unique<platform::ChildProcess>(spawn);
    };
    const auto ours = start({});
    const auto elsewhere = start({{"ORV_SIMMAC", orvtest::scratchRoot() + "/another-mac"}});
    ASSERT_TRUE(ours->started());
    ASSERT_TRUE(elsewhere->started());
    const auto times = platform::host::processTimes();
    ASSERT_TRUE(times);
    auto listed = [&](int32_t pid) {
        return std::any_of(times->begin(), times->end(), [pid](const auto& p) { return p.pid == pid; });
    };
    EXPECT_TRUE(listed(::getpid()));
    EXPECT_TRUE(listed(ours->pid())) << "a child that sees this Mac is one of its processes";
    EXPECT_FALSE(listed(elsewhere->pid())) << "a process of another simulated Mac is not";
    EXPECT_FALSE(listed(1)) << "the host's init is not";
    EXPECT_FALSE(listed(2)) << "nor a kernel thread";
    ours->terminate({1.0, 1.0});
    elsewhere->terminate({1.0, 1.0});
}

TEST(LiveExtensionSelfTest, MeasuresAndPassesOnThisMachine) {
    orvtest::ScopedEnv helper("ORV_TEST_HELPER", "holdUntilStopped");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok = sc::liveExtensionSelftest(platform::host::executablePath());
    const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ok) << err;
    EXPECT_EQ(out, "live extension selftest: OK (in place by path, deleted copy by code, another build's code refused)\n");
    EXPECT_EQ(err, "");
    EXPECT_FALSE(std::filesystem::exists(platform::fs::tempDir() + "qv-ext-live-" + std::to_string(::getpid())))
        << "the scratch folder is removed";
}

TEST(LiveExtensionSelfTest, ReportsNotMeasuredWithoutAnExecutable) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sc::liveExtensionSelftest(orvtest::scratchRoot() + "/no-such-executable"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("live extension selftest NOT MEASURED: ", 0), 0u) << err;
}

} // namespace
} // namespace orv
