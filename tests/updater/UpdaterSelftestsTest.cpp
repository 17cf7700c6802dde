// The updater's self tests, run where the test suite runs them: the
// download gate on the built bundle (a local build) and on a notarized copy,
// the swap shim's running-copy check, and the install-location table.
#include <cstdio>
#include <sys/stat.h>

#include "platform/fs/Fs.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/updater/UpdaterTestSupport.hpp"

namespace {

namespace qv = orv::QVUpdate;

class UpdaterSelftests : public updatertest::UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        qv::appKey = "orvelline";
    }
    // Each failure fails the case; each note is printed.
    void runGate(const std::string& bundle, const std::string& wantNote) {
        struct stat before {};
        ASSERT_EQ(::stat((bundle + "/Contents/Info.plist").c_str(), &before), 0);
        qv::testing::setRunningBundle(bundle);
        const auto found = qv::gateSelftest();
        for (const auto& f : found.failures) ADD_FAILURE() << f;
        for (const auto& n : found.notes) std::printf("NOTE %s\n", n.c_str());
        EXPECT_EQ(found.notes, std::vector<std::string>{wantNote});
        struct stat after {};
        ASSERT_EQ(::stat((bundle + "/Contents/Info.plist").c_str(), &after), 0);
        EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
        EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
        // Nothing of the test is left in the temporary folder.
        for (const auto& name : platform::fs::listNames(platform::fs::tempDir()))
            EXPECT_EQ(name.rfind("QVUpdate-", 0), std::string::npos) << name;
    }
};

TEST_F(UpdaterSelftests, GateOnTheBuiltBundle) {
    runGate(updatertest::builtBundle(),
            "control NOT MEASURED: this bundle is not notarized (a local build), so Gatekeeper rejects the good case too");
}

TEST_F(UpdaterSelftests, GateOnANotarizedCopy) {
    const std::string copy = platform::fs::home() + "/Applications/Orvelline.app";
    ASSERT_TRUE(platform::fs::makeDirs(platform::fs::dirName(copy), 0700));
    ASSERT_TRUE(updatertest::simmac({"ditto", updatertest::builtBundle(), copy}, true).status.succeeded());
    ASSERT_TRUE(updatertest::simmac({"codesign", "sign", copy, "--notarize"}).status.succeeded());
    runGate(copy, "control: this notarized bundle was accepted and staged");
}

TEST_F(UpdaterSelftests, CopyCheck) {
    const auto found = qv::copyCheckSelftest();
    for (const auto& f : found.failures) ADD_FAILURE() << f;
    for (const auto& n : found.notes) std::printf("NOTE %s\n", n.c_str());
    ASSERT_EQ(found.notes.size(), 1u);
    EXPECT_EQ(found.notes[0].rfind("copy check: PASSED (1 decoy, 6 controls; ", 0), 0u) << found.notes[0];
    for (const auto& name : platform::fs::listNames(platform::fs::tempDir()))
        EXPECT_EQ(name.rfind("QVUpdate-", 0), std::string::npos) << name;
}

TEST_F(UpdaterSelftests, Location) {
    for (const auto& f : qv::locationSelftest()) ADD_FAILURE() << f;
}

} // namespace
