// The headless update: its endings and exit codes as one table, in this
// process; and the whole road as a person runs it, from the installed
// copy's own executable to the swapped bundle.
#include <unistd.h>

#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/updater/UpdaterTestSupport.hpp"

namespace {

namespace qv = orv::QVUpdate;
namespace fs = platform::fs;
using updatertest::simmac;

TEST(HeadlessTarget, TheFirstOtherProcess) {
    EXPECT_EQ(qv::headlessTarget({42, 7}, 42), 7);
    EXPECT_EQ(qv::headlessTarget({42}, 42), std::nullopt);
    EXPECT_EQ(qv::headlessTarget({}, 42), std::nullopt);
}

class HeadlessTest : public updatertest::UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        qv::appKey = "orvelline";
        bundle_ = updatertest::smallBundle(fs::home() + "/Applications/Orvelline.app");
        qv::testing::setRunningBundle(bundle_);
    }
    void publish(std::vector<std::string> options) {
        std::vector<std::string> args{"updates", "publish", bundle_, "--version", "9.0", "--build", "900"};
        args.insert(args.end(), options.begin(), options.end());
        const auto r = simmac(args);
        ASSERT_TRUE(r.status.succeeded()) << r.output;
    }
    std::pair<int, std::string> run() {
        ::testing::internal::CaptureStdout();
        const int code = qv::runHeadlessUpdate(false);
        return {code, ::testing::internal::GetCapturedStdout()};
    }
    std::string bundle_;
};

TEST_F(HeadlessTest, EveryStopBeforeTheSwapHasItsLineAndCode) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        int code;
        std::string line;
    };
    const std::string downloads = fs::home() + "/Downloads/Orvelline.app";
    const std::vector<Case> cases = {
        {"no feed key", [] { qv::appKey.clear(); }, 2, "  no update feed configured for this build"},
        {"off by the environment", [] { ::setenv("QV_UPDATE_OFF", "1", 1); }, 2,
         "  QV_UPDATE_OFF=1: updates are off for this process. NOT CHECKED."},
        {"0 does not switch it off", [] { ::setenv("QV_UPDATE_OFF", "0", 1); }, 2,
         "  could not reach the update feed at https://updates.zentrova.com"},
        {"true does not either", [this] { ::setenv("QV_UPDATE_OFF", "true", 1); publish({}); }, 4,
         "  live work is in progress in Orvelline; not installing 9.0 now. Run this again when it ends."},
        {"a copy in Downloads",
         [&] {
             updatertest::smallBundle(downloads);
             qv::testing::setRunningBundle(downloads);
             // Beside a copy updates may not replace, nothing is the updater's to sweep.
             ASSERT_TRUE(fs::writeAtomic(fs::home() + "/Downloads/.Orvelline.app.incoming/.qvupdate-swap", "", 0600));
         },
         2, "  this copy runs from " + downloads + ", which is not an Applications folder, so updates cannot replace it. NOT CHECKED."},
        {"withdrawn", [] { ASSERT_TRUE(simmac({"updates", "withdraw"}).status.succeeded()); }, 2,
         "  NOT CHECKED. This says nothing about whether an update exists."},
        {"macOS too old", [this] { publish({"--min-macos", "99"}); }, 3,
         "  9.0 needs macOS 99; this Mac is older. Nothing installed."},
        {"live work", [this] { publish({}); }, 4,
         "  live work is in progress in Orvelline; not installing 9.0 now. Run this again when it ends."},
        // Refused for good: the same build comes again, so no "try again".
        {"tampered", [this] { publish({"--tamper"}); }, 1,
         "  REFUSED: the update to 9.0 was refused because its code signature is not valid. Nothing changes until a "
         "new release is published."},
        {"another team", [this] { publish({"--team", "OTHERTEAM1"}); }, 1,
         "  REFUSED: the update to 9.0 was refused because it is signed by another developer team. Nothing changes "
         "until a new release is published."},
        // A transfer that went wrong may go right next time.
        {"wrong digest", [this] { publish({"--wrong-sha"}); }, 1,
         "  FAILED: The update could not be installed. Try again in a moment; Orvelline keeps working as it is."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::testing::reset();
        qv::appKey = "orvelline";
        qv::testing::setRunningBundle(bundle_);
        ::unsetenv("QV_UPDATE_OFF");
        if (c.code == 4) qv::setMustNotInstallNow([] { return true; });
        c.arrange();
        const auto [code, out] = run();
        ::unsetenv("QV_UPDATE_OFF");
        EXPECT_EQ(code, c.code) << out;
        EXPECT_NE(out.find("\n" + c.line + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.rfind("Orvelline ", 0), 0u) << out;
        // Nothing downloaded stays behind this process.
        for (const auto& name : fs::listNames(fs::tempDir())) EXPECT_NE(name.rfind("QVUpdate-", 0), 0u) << name;
    }
    // A stop changed nothing installed.
    EXPECT_EQ(fs::listNames(fs::home() + "/Applications"), std::vector<std::string>{"Orvelline.app"});
    EXPECT_TRUE(fs::exists(fs::home() + "/Downloads/.Orvelline.app.incoming/.qvupdate-swap"))
        << "the sweep comes after the location check";
}

TEST_F(HeadlessTest, TheSameBuildIsAlreadyUpToDate) {
    ASSERT_TRUE(simmac({"updates", "publish", bundle_, "--version", "0.1.0", "--build", "10"}).status.succeeded());
    const auto [code, out] = run();
    EXPECT_EQ(code, 0);
    EXPECT_NE(out.find("\n  feed offers 0.1.0 (10)\n  already up to date\n"), std::string::npos) << out;
}

TEST_F(HeadlessTest, AnInstallACutOffSwapLeftEmptyGetsItsPreviousBundleBackFirst) {
    ASSERT_TRUE(simmac({"updates", "publish", bundle_, "--version", "0.1.0", "--build", "10"}).status.succeeded());
    // The command's process read its own version as it started; then a swap
    // killed between its two renames left only the `.old`.
    EXPECT_EQ(qv::currentVersion().build, 10);
    ASSERT_TRUE(fs::rename(bundle_, bundle_ + ".old"));
    const auto [code, out] = run();
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("\n  already up to date\n"), std::string::npos) << out;
    EXPECT_EQ(fs::listNames(fs::dirName(bundle_)), std::vector<std::string>{"Orvelline.app"});
    EXPECT_TRUE(fs::exists(bundle_ + "/Contents/Info.plist"));
}

// The installed copy of the built app updates itself from a shell; the shim
// replaces the bundle after the command ends and the app stays closed.
TEST(HeadlessRoad, APublishedReleaseIsInstalledByOneCommand) {
    const std::string app = fs::home() + "/Applications/Orvelline.app";
    ASSERT_TRUE(fs::makeDirs(fs::dirName(app), 0700));
    ASSERT_TRUE(simmac({"ditto", updatertest::builtBundle(), app}, true).status.succeeded());
    ASSERT_TRUE(simmac({"codesign", "sign", app, "--notarize"}).status.succeeded());
    auto pub = simmac({"updates", "publish", app, "--version", "9.0", "--build", "900"});
    ASSERT_TRUE(pub.status.succeeded()) << pub.output;

    auto update = [&] {
        platform::SpawnOptions o;
        o.executable = app + "/Contents/MacOS/orvelline";
        o.arguments = {"--update-headless"};
        o.err = platform::Stream::Pipe; // the system log's copies of the lines
        return platform::runProcess(o, {120.0, {}, 10.0});
    };
    const auto first = update();
    EXPECT_EQ(first.status, platform::ExitStatus::exited(0)) << first.output;
    const std::string logFile = fs::home() + "/Library/Logs/Orvelline/updater.log";
    EXPECT_NE(first.output.find("Orvelline 0.1.0 (10)\n  feed offers 9.0 (900)\n  downloading and verifying…\n"
                                "  signature and checksum verified\n"
                                "  9.0 (900) is handed to the installer; it swaps when this command exits. Orvelline "
                                "was not running, so it stays closed\n  log: " +
                                logFile + "\n"),
              std::string::npos)
        << first.output;

    // The shim ends with "done"; waited for as a state, with a generous limit.
    auto shimDone = [&] {
        return fs::readFile(logFile).value_or("").find(" shim: done\n") != std::string::npos;
    };
    for (int i = 0; i < 1200 && !shimDone(); ++i) ::usleep(100000);
    ASSERT_TRUE(shimDone()) << fs::readFile(logFile).value_or("");
    const auto version = simmac({"defaults", "read", app + "/Contents/Info", "CFBundleShortVersionString"}, true);
    EXPECT_EQ(version.output, "9.0\n");
    const std::string log = fs::readFile(logFile).value_or("");
    EXPECT_NE(log.find(" shim: installed " + app + " (build 900)\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" shim: verified: a bundle is present at " + app + "\n"), std::string::npos);
    EXPECT_EQ(fs::listNames(fs::dirName(app)), std::vector<std::string>{"Orvelline.app"});
    for (const auto& name : fs::listNames(fs::tempDir())) EXPECT_EQ(name.rfind("QVUpdate-", 0), std::string::npos) << name;

    const auto again = update();
    EXPECT_EQ(again.status, platform::ExitStatus::exited(0)) << again.output;
    EXPECT_NE(again.output.find("  feed offers 9.0 (900)\n  already up to date\n"), std::string::npos) << again.output;
}

} // namespace
