// The installed-copy gate: the self test's table and its output, identity on
// the simulated Mac's disk, the refusal lines and the trap counts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <string>
#include <vector>

#include "Orvelline/system/LoginItem.hpp"
#include "Orvelline/system/LoginItemGate.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/fs/MacPath.hpp"
#include "platform/host/Account.hpp"

using namespace orv;

namespace {

size_t countOf(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

class LoginGate : public ::testing::Test {
protected:
    void SetUp() override {
        LoginItemGate::forgetNotedForTests();
        ASSERT_TRUE(platform::fs::makeDirs(platform::fs::systemPath("/Applications")));
    }
    void TearDown() override {
        LoginItemGate::trap = false;
        LoginItemGate::trapped = 0;
        LoginItemGate::testPath.reset();
        LoginItemGate::forgetNotedForTests();
    }
};

TEST_F(LoginGate, SelfTestPassesItsTwentyChecksAndCountsAForcedFailure) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoginItemGate::selftestCLI({"orvelline", "--selftest-login-gate"}), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOf(out, "PASS  "), 20u) << out;
    EXPECT_EQ(countOf(out, "FAIL  "), 0u) << out;
    EXPECT_TRUE(out.ends_with("login gate selftest: PASS\n")) << out;
    EXPECT_NE(out.find("PASS  a copy in a SUBFOLDER of /Applications may NOT ask\n"), std::string::npos);
    EXPECT_FALSE(LoginItemGate::trap);
    EXPECT_FALSE(LoginItemGate::testPath);

    testing::internal::CaptureStdout();
    EXPECT_EQ(LoginItemGate::selftestCLI({"orvelline", "--selftest-login-gate", "--force-fail", "--expect-refused"}), 1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("FAIL  force-fail decoy (must FAIL)\n"), std::string::npos);
    EXPECT_NE(out.find("PASS  this copy (" + LoginItemGate::runningPath() + ") is refused by the gate\n"),
              std::string::npos)
        << "the test binary runs from a build folder";
    EXPECT_TRUE(out.ends_with("login gate selftest: 1 FAIL\n")) << out;
}

TEST_F(LoginGate, AppParentsAndRootsFollowTheBundleRules) {
    EXPECT_EQ(LoginItemGate::appParents("/Applications/My App.app/Contents/Library/LoginItems/Helper.app"),
              (std::vector<std::string>{"/Applications", "/Applications/My App.app/Contents/Library/LoginItems"}));
    EXPECT_TRUE(LoginItemGate::appParents("/Applications/.app").empty()) << "four characters are no bundle";
    EXPECT_EQ(LoginItemGate::appParents("/Applications/My App.app/Resources/Inner.app"),
              (std::vector<std::string>{"/Applications/My App.app/Resources"}));
    EXPECT_EQ(LoginItemGate::roots("/Users/x"),
              (std::vector<std::string>{"/Applications", "/Users/x/Applications", "/System/Volumes/Data/Applications",
                                        "/System/Volumes/Data/Users/x/Applications"}));
}

TEST_F(LoginGate, IdentityOnDiskFindsTheSimulatedApplicationsFolderOnly) {
    const std::string home = LoginItemGate::accountHome();
    EXPECT_TRUE(LoginItemGate::installedOnDisk("/Applications/Probe.app", home));
    // The same folder spelled through a link still counts; a staging folder never does.
    const std::string link = platform::fs::home() + "/apps-link";
    ASSERT_EQ(::symlink(platform::fs::systemPath("/Applications").c_str(), link.c_str()), 0);
    EXPECT_TRUE(LoginItemGate::installedOnDisk(link + "/Probe.app", home));
    ASSERT_TRUE(platform::fs::makeDirs(platform::fs::home() + "/Developer/build.noindex"));
    EXPECT_FALSE(LoginItemGate::installedOnDisk(platform::fs::home() + "/Developer/build.noindex/Probe.app", home));
    EXPECT_EQ(platform::fs::macPath(platform::fs::systemPath("/Applications/Orvelline.app")), "/Applications/Orvelline.app");
    EXPECT_EQ(platform::fs::macPath("/Users/x/Applications"), "/Users/x/Applications");
    EXPECT_EQ(platform::fs::macPath(platform::fs::simmacRoot() + "/rootless/x"), platform::fs::simmacRoot() + "/rootless/x");
}

TEST_F(LoginGate, RefusedCopyLogsEachKindOfRequestOnceAndNeverReachesTheService) {
    LoginItemGate::trap = true;
    LoginItemGate::testPath = "/Users/x/Developer/build.noindex/Orvelline.app";
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(LoginItemGate::status());
        EXPECT_FALSE(LoginItemGate::registerItem());
        EXPECT_FALSE(LoginItemGate::unregisterItem(LoginItemGate::Item::agent("x.plist")));
        EXPECT_FALSE(LoginItemGate::readAtLaunch());
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(err, "[login-gate] skipped status mainApp: not an installed copy "
                           "(/Users/x/Developer/build.noindex/Orvelline.app)"),
              1u)
        << err;
    EXPECT_EQ(countOf(err, "[login-gate] skipped register mainApp"), 1u);
    EXPECT_EQ(countOf(err, "[login-gate] skipped unregister agent x.plist"), 1u);
    EXPECT_EQ(countOf(err, "[login-gate]"), 3u);
    EXPECT_EQ(LoginItemGate::trapped, 0);

    LoginItemGate::testPath = "/Applications/Orvelline.app";
    EXPECT_EQ(LoginItemGate::readAtLaunch({LoginItemGate::Item::mainApp(), LoginItemGate::Item::loginItem("x")}),
              "mainApp=no service object loginItem x=no service object");
    EXPECT_EQ(LoginItemGate::trapped, 2);
    EXPECT_EQ(LoginItemGate::label(2), "requiresApproval");
    EXPECT_EQ(LoginItemGate::label(9), "unknown");
}

TEST(LoginRecords, PickPrefersThisAccountsFileAndOnlyDatabaseNames) {
    const std::string mine = "5C7E2A9B-3D41-4F0E-9A6B-1E2D3C4B5A69", other = "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9";
    const std::vector<std::string> names = {"BackgroundItems-v16.btm", "BackgroundItems-v18-" + other + ".btm",
                                            "BackgroundItems-v18-" + mine + ".btm", "BackgroundItems-v18.btm"};
    std::string lower = mine;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(LoginItem::pickDatabase(names, lower), "BackgroundItems-v18-" + mine + ".btm");
    EXPECT_EQ(LoginItem::pickDatabase(names, std::nullopt), "BackgroundItems-v18.btm");
    EXPECT_EQ(LoginItem::pickDatabase({"BackgroundItems-v18-" + mine + ".btm.bak", "BackgroundItems-v16.btm"}, mine),
              "BackgroundItems-v16.btm");
    EXPECT_EQ(LoginItem::pickDatabase({"notes.txt"}, mine), std::nullopt);
}

TEST(LoginRecords, VerdictsAndTheLeftOverRow) {
    using K = LoginItem::RecordVerdict::Kind;
    const std::string home = LoginItem::installedPaths()[1];
    EXPECT_EQ(LoginItem::installedPaths()[0], "/Applications/Orvelline.app");
    EXPECT_TRUE(home.ends_with("/Applications/Orvelline.app")) << "the home's, fixed once per process";
    EXPECT_EQ(LoginItem::recordVerdict("/Applications/Orvelline.app", true).kind, K::healthy);
    EXPECT_EQ(LoginItem::recordVerdict(home, true).kind, K::healthy);
    EXPECT_EQ(LoginItem::recordVerdict("/Users/x/Developer/build.noindex/Orvelline.app", true),
              (LoginItem::RecordVerdict{K::foreign, "/Users/x/Developer/build.noindex/Orvelline.app"}));
    EXPECT_EQ(LoginItem::recordVerdict("/Applications/Orvelline.app", false).kind, K::dangling);
    EXPECT_EQ(LoginItem::recordVerdict("/gone/Orvelline.app", false).kind, K::dangling);
    EXPECT_EQ(LoginItem::recordVerdict("/applications/Orvelline.app", true).kind, K::foreign) << "exact strings";

    const LoginItem::BTMRecord current{LoginItem::canonicalBundleID, "/Applications/Orvelline.app", true};
    const LoginItem::BTMRecord former{"app.zentrova.trovanel2", "/Applications/Orvelline.app", true};
    EXPECT_EQ(LoginItem::legacyDuplicate({current, former}), former);
    EXPECT_EQ(LoginItem::legacyDuplicate({current}), std::nullopt);
    EXPECT_EQ(LoginItem::legacyDuplicate({current, {former.bundleID, former.path, false}}), std::nullopt);
    EXPECT_EQ(LoginItem::legacyDuplicate({current, {former.bundleID, "/elsewhere/Orvelline.app", true}}), std::nullopt);
    EXPECT_FALSE(LoginItem::isRegistrableIdentity()) << "the test binary is no installed copy";
    EXPECT_EQ(LoginItem::installedPath(), "/Applications/Orvelline.app");
}

} // namespace
