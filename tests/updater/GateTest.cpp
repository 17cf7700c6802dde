// The download gate against releases a person publishes on the simulated
// Mac's update service, the real one and each decoy; the signer check that
// reads whole lines; the tool stand-ins on the built bundle.
#include <functional>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/fs/Fs.hpp"
#include "platform/net/UpdateServiceHost.hpp"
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

// The work folders of the product in the temporary folder.
std::vector<std::string> workFolders() {
    std::vector<std::string> found;
    for (const auto& name : platform::fs::listNames(platform::fs::tempDir()))
        if (name.rfind("QVUpdate-orvelline-", 0) == 0) found.push_back(name);
    return found;
}

// The published archive and its feed entry, as the service holds them.
std::string publishedZip() {
    const std::string folder = platform::net::siminternet::updateServiceFolder() + "/orvelline";
    for (const auto& name : platform::fs::listNames(folder))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0) return folder + "/" + name;
    return "";
}
// Puts other bytes in the published archive, with the feed's digest to match.
void republishArchive(const std::string& bytes) {
    const std::string zip = publishedZip();
    ASSERT_FALSE(zip.empty());
    ASSERT_TRUE(platform::fs::writeAtomic(zip, bytes, 0644));
    const std::string feedPath = platform::net::siminternet::updateServiceFolder() + "/orvelline/appcast.json";
    auto feed = nlohmann::json::parse(platform::fs::readFile(feedPath).value_or("{}"));
    feed["sha256"] = platform::signing::sha256Hex(bytes);
    ASSERT_TRUE(platform::fs::writeAtomic(feedPath, feed.dump(), 0644));
}

TEST_F(GateTest, EveryFailingStepTakesItsWorkFolderWithIt) {
    struct Case {
        const char* step;
        std::vector<std::string> options;
        std::function<void()> after; // changes the published release
        std::string want;            // the error text's start
    };
    const std::vector<Case> cases = {
        {"download", {}, [] { platform::fs::removeFile(publishedZip()); }, "download failed"},
        {"digest", {"--wrong-sha"}, nullptr, "sha256 mismatch (got "},
        {"unpack",
         {},
         [] {
             auto whole = platform::fs::readFile(publishedZip()).value_or("");
             republishArchive(whole.substr(0, whole.size() / 2));
         },
         "unzip failed"},
        {"bundle",
         {},
         [] {
             const std::string tree = platform::fs::home() + "/notes";
             ASSERT_TRUE(platform::fs::writeAtomic(tree + "/readme.txt", "no app here", 0644));
             const std::string zip = platform::fs::home() + "/notes.zip";
             std::string error;
             ASSERT_TRUE(platform::signing::zipTree(tree, zip, true, &error)) << error;
             republishArchive(platform::fs::readFile(zip).value_or(""));
         },
         "no .app in the archive"},
        {"signature", {"--tamper"}, nullptr, "code signature invalid"},
        {"signer", {"--team", "OTHERTEAM1"}, nullptr, "wrong signer"},
        {"gatekeeper", {"--unnotarized"}, nullptr, "Gatekeeper rejected the update"},
        {"identity", {"--identifier", "com.example.other"}, nullptr, "different app in the feed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        publish(c.options);
        if (c.after) c.after();
        const std::string text = gate();
        EXPECT_EQ(text.rfind(c.want, 0), 0u) << text;
        EXPECT_EQ(platform::fs::baseName(qv::testing::lastWorkFolder()).rfind("QVUpdate-orvelline-9.0-900-", 0), 0u);
        EXPECT_FALSE(platform::fs::exists(qv::testing::lastWorkFolder()));
        EXPECT_EQ(workFolders(), std::vector<std::string>{});
    }
    // The control: a staged release keeps its folder.
    publish({});
    EXPECT_EQ(gate(), "staged");
    EXPECT_EQ(workFolders().size(), 1u);
}

TEST_F(GateTest, ALaunchSweepsTheWorkFoldersNoLiveProcessHolds) {
    namespace fs = platform::fs;
    const std::string base = fs::tempDir();
    // A process that has ended.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    auto folder = [&](const std::string& name, std::optional<long> owner, bool old) {
        const std::string path = base + name;
        EXPECT_TRUE(fs::writeAtomic(path + "/Orvelline.app/Contents/Info.plist", "x", 0644));
        if (owner) qv::markWorkFolderOwner(path, *owner);
        if (old) {
            const timeval times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            EXPECT_EQ(::utimes(path.c_str(), times), 0);
        }
    };
    folder("QVUpdate-orvelline-9.0-900-live", long(::getpid()), true);
    folder("QVUpdate-orvelline-9.0-900-ended", long(ended), false);
    folder("QVUpdate-orvelline-8.0-800-ownerless", std::nullopt, true);
    folder("QVUpdate-orvelline-9.1-910-justmade", std::nullopt, false);
    folder("QVUpdate-otherapp-9.0-900-ended", long(ended), true);
    ASSERT_EQ(::symlink((base + "QVUpdate-otherapp-9.0-900-ended").c_str(),
                        (base + "QVUpdate-orvelline-7.0-700-link").c_str()),
              0);
    EXPECT_EQ(qv::sweepWorkFolders(), 2);
    auto left = workFolders();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"QVUpdate-orvelline-7.0-700-link", "QVUpdate-orvelline-9.0-900-live",
                                              "QVUpdate-orvelline-9.1-910-justmade"}));
    EXPECT_TRUE(fs::isDirectory(base + "QVUpdate-otherapp-9.0-900-ended"));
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

TEST_F(GateTest, UnpackingRefusesALinkThatLeadsOutThroughAnotherLink) {
    struct Case {
        const char* through; // the link to "."
        const char* out;     // the link through it to ".."
    };
    // Both orders in the archive: the link through may come before its way.
    for (const Case& c : {Case{"d", "esc"}, Case{"z", "esc"}}) {
        SCOPED_TRACE(c.through);
        const std::string tree = platform::fs::home() + "/Links-" + c.through;
        ASSERT_TRUE(platform::fs::makeDirs(tree, 0700));
        ASSERT_EQ(::symlink(".", (tree + "/" + c.through).c_str()), 0);
        ASSERT_EQ(::symlink((std::string(c.through) + "/..").c_str(), (tree + "/" + c.out).c_str()), 0);
        const std::string zip = tree + ".zip";
        std::string error;
        ASSERT_TRUE(platform::signing::zipTree(tree, zip, false, &error)) << error;
        const std::string into = tree + "-out";
        const auto r = simmac({"ditto", "-x", "-k", zip, into}, true);
        EXPECT_EQ(r.status.code, 1);
        EXPECT_NE(r.output.find("refused the entry esc (a link out)"), std::string::npos) << r.output;
    }
}

// A zip of one entry of `size` zeros, written as it streams; with
// `declared` the entry's header names its size.
void writeZeros(const std::string& zip, const std::string& name, uint64_t size, bool declared) {
    std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(a.get());
    ASSERT_EQ(archive_write_open_filename(a.get(), zip.c_str()), ARCHIVE_OK);
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(e.get(), name.c_str());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    archive_entry_set_perm(e.get(), 0644);
    if (declared) archive_entry_set_size(e.get(), la_int64_t(size));
    ASSERT_EQ(archive_write_header(a.get(), e.get()), ARCHIVE_OK);
    const std::string block(1 << 20, '\0');
    for (uint64_t done = 0; done < size; done += block.size())
        ASSERT_GT(archive_write_data(a.get(), block.data(), std::min<uint64_t>(block.size(), size - done)), 0);
    ASSERT_EQ(archive_write_close(a.get()), ARCHIVE_OK);
}

uint64_t bytesUnder(const std::string& folder) {
    uint64_t total = 0;
    for (const auto& name : platform::fs::listNames(folder)) {
        struct stat st {};
        const std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &st) != 0) continue;
        total += S_ISDIR(st.st_mode) ? bytesUnder(path) : uint64_t(st.st_blocks) * 512;
    }
    return total;
}

TEST_F(GateTest, AnArchiveThatUnpacksPastItsBudgetIsRefused) {
    // 256 MiB of zeros pack into a few hundred KB: far past the ratio, and
    // past the 16 MiB floor the ratio never goes under.
    for (bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "size in the header" : "size left out");
        const std::string zip = platform::fs::home() + "/bomb.zip";
        platform::fs::removeFile(zip);
        writeZeros(zip, "Bomb.app/Contents/Resources/zeros", uint64_t(256) << 20, declared);
        const std::string into = platform::fs::home() + "/bomb";
        const auto r = simmac({"ditto", "-x", "-k", zip, into}, true);
        EXPECT_EQ(r.status.code, 1);
        EXPECT_NE(r.output.find("refused the archive: it unpacks to more than"), std::string::npos) << r.output;
        EXPECT_LE(bytesUnder(into), uint64_t(17) << 20);
        platform::fs::removeTree(into);
    }
    // Each bound of a budget, with the control just inside it.
    const std::string zip = platform::fs::home() + "/small.zip";
    const std::string tree = platform::fs::home() + "/Small.app";
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(platform::fs::writeAtomic(tree + "/f" + std::to_string(i), std::string(1000, char('a' + i)), 0644));
    std::string error;
    ASSERT_TRUE(platform::signing::zipTree(tree, zip, true, &error)) << error;
    struct Case {
        const char* name;
        platform::signing::UnzipBudget budget;
        bool ok;
        const char* want;
    };
    const uint64_t zipBytes = platform::fs::readFile(zip).value_or("").size();
    const std::vector<Case> cases = {
        {"entries: five fit", {1 << 20, 5, 40, 1 << 20}, true, ""},
        {"entries: four do not", {1 << 20, 4, 40, 1 << 20}, false, "more than 4 entries"},
        {"bytes: the cap", {3999, 100, 1000, 1 << 20}, false, "more than 3999 bytes"},
        // Five entries of at least a 4 KiB block each.
        {"bytes: the ratio", {1 << 20, 100, 1, 0}, zipBytes >= 5 * 4096, "bytes, the most a"},
        {"bytes: the floor lifts the ratio", {1 << 20, 100, 1, 5 * 4096}, true, ""},
        {"bytes: small files still take a block each", {5 * 4096 - 1, 100, 1000, 1 << 20}, false, "more than 20479"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string into = platform::fs::home() + "/small-out";
        platform::fs::removeTree(into);
        std::string why;
        EXPECT_EQ(platform::signing::unzipInto(zip, into, &why, c.budget), c.ok) << why;
        if (!c.ok) {
            EXPECT_NE(why.find(c.want), std::string::npos) << why;
        }
    }
}

TEST_F(GateTest, FolderEntriesCountTowardTheBudgetAndAreCountedBeforeAnythingIsWritten) {
    // Empty folders pack into a hundred bytes or so each and cost a block
    // each unpacked.
    const std::string tree = platform::fs::home() + "/Folders.app";
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(platform::fs::makeDirs(tree + "/d" + std::to_string(i)));
    const std::string zip = platform::fs::home() + "/folders.zip";
    std::string error;
    ASSERT_TRUE(platform::signing::zipTree(tree, zip, true, &error)) << error;
    struct Case {
        const char* name;
        platform::signing::UnzipBudget budget;
        bool ok;
        const char* want;
    };
    const std::vector<Case> cases = {
        {"control: they fit", {1 << 20, 61, 40, 1 << 20}, true, ""},
        {"one entry too many", {1 << 20, 60, 40, 1 << 20}, false, "more than 60 entries"},
        {"a block each", {61 * 4096 - 1, 100, 1000, 1 << 20}, false, "unpacks to more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string into = platform::fs::home() + "/folders-out";
        platform::fs::removeTree(into);
        std::string why;
        EXPECT_EQ(platform::signing::unzipInto(zip, into, &why, c.budget), c.ok) << why;
        if (!c.ok) {
            EXPECT_NE(why.find(c.want), std::string::npos) << why;
            EXPECT_FALSE(platform::fs::exists(into)) << "refused before a folder is made";
        }
    }
}

} // namespace

namespace {

// A zip of folder entries only, each named as given.
void writeFolderEntries(const std::string& zip, const std::vector<std::string>& names) {
    std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(a.get());
    ASSERT_EQ(archive_write_open_filename(a.get(), zip.c_str()), ARCHIVE_OK);
    for (const auto& name : names) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(e.get(), name.c_str());
        archive_entry_set_filetype(e.get(), AE_IFDIR);
        archive_entry_set_perm(e.get(), 0755);
        ASSERT_EQ(archive_write_header(a.get(), e.get()), ARCHIVE_OK);
    }
    ASSERT_EQ(archive_write_close(a.get()), ARCHIVE_OK);
}

// `count` folder entries "Orvelline.app/tNN/a/a/…/a/", `depth` levels of "a" each.
std::vector<std::string> deepFolders(int count, int depth) {
    std::vector<std::string> names;
    std::string tail;
    for (int i = 0; i < depth; ++i) tail += "a/";
    for (int i = 0; i < count; ++i) names.push_back("Orvelline.app/t" + std::to_string(i) + "/" + tail);
    return names;
}

} // namespace

TEST_F(GateTest, TheFoldersAPathMakesCountTowardTheBudgetAndADeepArchiveIsRefusedBeforeAnythingIsWritten) {
    namespace fs = platform::fs;
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        const char* want;
    };
    const std::vector<Case> cases = {
        // Twenty entries 5,000 levels deep: 100,000 folders from a few hundred KB.
        {"names past a Mac's longest path", deepFolders(20, 5000), "refused the archive: an entry's name is longer than 1024 bytes"},
        // Within the longest name, 80,000 folders nobody listed.
        {"folders the paths imply", deepFolders(200, 400), "refused the archive: it unpacks to more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string zip = fs::home() + "/deep.zip";
        fs::removeFile(zip);
        writeFolderEntries(zip, c.entries);
        const std::string into = fs::home() + "/deep-out";
        const auto r = simmac({"ditto", "-x", "-k", zip, into}, true);
        EXPECT_EQ(r.status.code, 1);
        EXPECT_NE(r.output.find(c.want), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(into)) << "refused before a folder is made";

        // Published as an update: refused, and its work folder goes with it.
        publish({});
        republishArchive(fs::readFile(zip).value_or(""));
        const std::string text = gate();
        EXPECT_EQ(text.rfind("unzip failed: ditto: refused the archive", 0), 0u) << text;
        EXPECT_EQ(workFolders(), std::vector<std::string>{});
    }

    // Each implied folder costs a block and an entry, once: one file four
    // folders deep is five entries.
    const std::string zip = fs::home() + "/implied.zip";
    writeZeros(zip, "Implied.app/a/b/c/file", 10, true);
    struct Budget {
        const char* name;
        platform::signing::UnzipBudget budget;
        bool ok;
        const char* want;
    };
    const std::vector<Budget> budgets = {
        {"control: five fit", {1 << 20, 5, 40, 1 << 20}, true, ""},
        {"four entries do not", {1 << 20, 4, 40, 1 << 20}, false, "more than 4 entries"},
        {"a block each", {5 * 4096 - 1, 100, 1000, 1 << 20}, false, "unpacks to more than"},
    };
    for (const Budget& b : budgets) {
        SCOPED_TRACE(b.name);
        const std::string into = fs::home() + "/implied-out";
        fs::removeTree(into);
        std::string why;
        EXPECT_EQ(platform::signing::unzipInto(zip, into, &why, b.budget), b.ok) << why;
        if (!b.ok) {
            EXPECT_NE(why.find(b.want), std::string::npos) << why;
            EXPECT_FALSE(fs::exists(into));
        } else {
            EXPECT_TRUE(fs::isRegularFile(into + "/Implied.app/a/b/c/file"));
        }
    }
}
