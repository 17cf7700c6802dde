// The download gate against releases a person publishes on the simulated
// Mac's update service, the real one and each decoy; the signer check that
// reads whole lines; the tool stand-ins on the built bundle.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/signing/Signature.hpp"
#include "platform/signing/Zip.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/updater/UpdaterTestSupport.hpp"

namespace {

namespace qv = orv::QVUpdate;
using updatertest::simmac;

class GateTest : public updatertest::UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        qv::appKey = "orvelline";
        bundle_ = updatertest::smallBundle(platform::fs::home() + "/Applications/Orvelline.app");
        qv::testing::setRunningBundle(bundle_);
    }
    std::string bundle_;
    // Publishes the built bundle as 9.0 (900) with the given decoy options.
    void publish(std::vector<std::string> options) {
        std::vector<std::string> args{"updates", "publish", bundle_, "--version", "9.0",
                                      "--build", "900"};
        args.insert(args.end(), options.begin(), options.end());
        const auto r = simmac(args);
        ASSERT_TRUE(r.status.succeeded()) << r.output;
    }
    // The gate's answer for the published feed: its error text, or "staged".
    std::string gate() {
        const auto entry = qv::fetchAppcast();
        if (!entry) return "no feed";
        try {
            const std::string staged = qv::downloadAndVerify(*entry);
            EXPECT_EQ(platform::fs::dirName(staged), qv::testing::lastWorkFolder());
            EXPECT_EQ(platform::fs::baseName(staged), "Orvelline.app");
            return "staged";
        } catch (const qv::UpdateError& e) {
            return e.what();
        }
    }
};

TEST_F(GateTest, AReleaseIsStagedAndEveryDecoyRefusedWithItsText) {
    // A fresh Mac has no feed.
    EXPECT_EQ(gate(), "no feed");
    struct stat before {};
    ASSERT_EQ(::stat((bundle_ + "/Contents/Info.plist").c_str(), &before), 0);
    struct Case {
        std::vector<std::string> options;
        std::string want;
    };
    const std::vector<Case> cases = {
        {{"--notes", "Faster bar"}, "staged"},
        {{"--unsigned"}, "code signature invalid"},
        {{"--tamper"}, "code signature invalid"},
        {{"--ad-hoc"}, "wrong signer (TeamIdentifier != R8XKQ3TNV5)"},
        {{"--team", "Q7ZZQ3TNV5"}, "wrong signer (TeamIdentifier != R8XKQ3TNV5)"},
        {{"--unnotarized"}, "Gatekeeper rejected the update (unnotarized or non-Developer-ID build)"},
        {{"--identifier", "com.example.other"},
         "different app in the feed (com.example.other is not com.zentrova.orvelline); keeping this one"},
        {{"--http"}, "no feed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front());
        publish(c.options);
        EXPECT_EQ(gate(), c.want);
    }
    struct stat after {};
    ASSERT_EQ(::stat((bundle_ + "/Contents/Info.plist").c_str(), &after), 0);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec); // the installed copy is never written
    // The feed and the archive came through the simulated internet.
    auto log = platform::fs::readFile(platform::fs::simmacRoot() + "/log/internet.log");
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("GET https://updates.zentrova.com/orvelline/appcast.json 200"), std::string::npos);
    EXPECT_NE(log->find("GET https://updates.zentrova.com/orvelline/Orvelline-9.0-900.zip 200"), std::string::npos);
}

TEST_F(GateTest, ADigestMismatchLeavesTheWorkFolderEmpty) {
    publish({"--wrong-sha"});
    const std::string text = gate();
    EXPECT_EQ(text.rfind("sha256 mismatch (got ", 0), 0u) << text;
    const std::string work = qv::testing::lastWorkFolder();
    ASSERT_TRUE(platform::fs::isDirectory(work));
    EXPECT_EQ(platform::fs::baseName(work).rfind("QVUpdate-orvelline-9.0-900-", 0), 0u);
    EXPECT_TRUE(platform::fs::listNames(work).empty());
    // A second run gets a folder of its own.
    gate();
    EXPECT_NE(qv::testing::lastWorkFolder(), work);
}

TEST_F(GateTest, AWithdrawnFeedAnswers404) {
    publish({});
    ASSERT_TRUE(simmac({"updates", "withdraw"}).status.succeeded());
    EXPECT_FALSE(qv::fetchAppcast());
}

TEST_F(GateTest, TheSignerIsReadFromAWholeLineNotFromTheBundlesName) {
    // An ad-hoc bundle whose folder name carries the team's line.
    const std::string folder = platform::fs::home() + "/TeamIdentifier=R8XKQ3TNV5.app";
    ASSERT_TRUE(simmac({"ditto", bundle_, folder}, true).status.succeeded());
    ASSERT_TRUE(simmac({"codesign", "--force", "--deep", "--sign", "-", folder}, true).status.succeeded());
    EXPECT_EQ(qv::signedByMakersTeam(folder, "R8XKQ3TNV5"), qv::SignerCheck::OtherSigner);
    EXPECT_EQ(qv::signedByMakersTeam(bundle_, "R8XKQ3TNV5"), qv::SignerCheck::Signed);
}

TEST_F(GateTest, TheStandInsJudgeTheBuiltBundleAsALocalBuild) {
    const std::string built = updatertest::builtBundle();
    EXPECT_EQ(simmac({"codesign", "--verify", "--deep", "--strict", built}, true).status.code, 0);
    const auto shown = simmac({"codesign", "-dv", "--verbose=2", built}, true);
    EXPECT_NE(shown.output.find("\nTeamIdentifier=R8XKQ3TNV5\n"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("Identifier=com.zentrova.orvelline\n"), std::string::npos) << shown.output;
    EXPECT_EQ(simmac({"spctl", "-a", built}, true).status.code, 3);

    // A copy notarized by the authority passes Gatekeeper; one added file breaks it.
    const std::string copy = platform::fs::home() + "/Copy.app";
    ASSERT_TRUE(simmac({"ditto", bundle_, copy}, true).status.succeeded());
    ASSERT_TRUE(simmac({"codesign", "sign", copy, "--notarize"}).status.succeeded());
    EXPECT_EQ(simmac({"spctl", "-a", copy}, true).status.code, 0);
    struct stat st {};
    ASSERT_EQ(::stat((platform::fs::simmacRoot() + "/trust").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A link is signed by its target text: another target breaks the seal.
    ASSERT_EQ(::symlink("fonts.conf", (copy + "/Contents/Resources/current").c_str()), 0);
    ASSERT_TRUE(simmac({"codesign", "sign", copy, "--notarize"}).status.succeeded());
    EXPECT_EQ(simmac({"codesign", "--verify", "--deep", "--strict", copy}, true).status.code, 0);
    ASSERT_EQ(::unlink((copy + "/Contents/Resources/current").c_str()), 0);
    ASSERT_EQ(::symlink("../Info.plist", (copy + "/Contents/Resources/current").c_str()), 0);
    const auto moved = simmac({"codesign", "--verify", "--deep", "--strict", copy}, true);
    EXPECT_NE(moved.output.find("file modified: Contents/Resources/current"), std::string::npos) << moved.output;
    ASSERT_EQ(::unlink((copy + "/Contents/Resources/current").c_str()), 0);
    EXPECT_NE(simmac({"codesign", "--verify", "--deep", "--strict", copy}, true)
                  .output.find("file missing: Contents/Resources/current"),
              std::string::npos);
    ASSERT_TRUE(simmac({"codesign", "sign", copy, "--notarize"}).status.succeeded());
    ASSERT_TRUE(platform::fs::writeAtomic(copy + "/Contents/Resources/extra.txt", "x"));
    const auto added = simmac({"codesign", "--verify", "--deep", "--strict", copy}, true);
    EXPECT_EQ(added.status.code, 1);
    EXPECT_NE(added.output.find("file added: Contents/Resources/extra.txt"), std::string::npos) << added.output;
}

TEST_F(GateTest, UnpackingRefusesALinkThatLeadsOutOfTheFolder) {
    const std::string tree = platform::fs::home() + "/Evil.app";
    ASSERT_TRUE(platform::fs::makeDirs(tree + "/Contents", 0700));
    ASSERT_EQ(::symlink("../../../outside", (tree + "/Contents/escape").c_str()), 0);
    const std::string zip = platform::fs::home() + "/evil.zip";
    std::string error;
    ASSERT_TRUE(platform::signing::zipTree(tree, zip, true, &error)) << error;
    const std::string into = platform::fs::home() + "/into";
    const auto r = simmac({"ditto", "-x", "-k", zip, into}, true);
    EXPECT_EQ(r.status.code, 1);
    EXPECT_NE(r.output.find("refused the entry Evil.app/Contents/escape"), std::string::npos) << r.output;
    // The same archive with a link that stays inside unpacks.
    ASSERT_EQ(::unlink((tree + "/Contents/escape").c_str()), 0);
    ASSERT_EQ(::symlink("../Contents", (tree + "/Contents/inside").c_str()), 0);
    platform::fs::removeFile(zip);
    ASSERT_TRUE(platform::signing::zipTree(tree, zip, true, &error)) << error;
    EXPECT_EQ(simmac({"ditto", "-x", "-k", zip, into}, true).status.code, 0);
    EXPECT_EQ(platform::signing::linkTarget(into + "/Evil.app/Contents/inside"), "../Contents");
}

} // namespace
