#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <unistd.h>

#include "Orvelline/carryover/LegacyIdentity.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/defaults/Plist.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/fs/Fs.hpp"

namespace orv {
namespace {

namespace fs = platform::fs;
namespace legacy = LegacyIdentity;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

TEST(LegacyRewrite, ValuesKeysAndDecoys) {
    struct Case {
        std::string in, value, key;
    };
    const std::vector<Case> cases = {
        {"app.zentrova.trovanel2#trovanelclock", "com.zentrova.orvelline#orvellineclock",
         "com.zentrova.orvelline#orvellineclock"},
        {"app.zentrova.trovanel2.stage", "com.zentrova.orvelline.stage", "com.zentrova.orvelline.stage"},
        {"NSStatusItem Preferred Position trovanel.logo", "NSStatusItem Preferred Position orvelline.logo",
         "NSStatusItem Preferred Position orvelline.logo"},
        {"NSWindow Frame trovanel.bucket", "NSWindow Frame orvelline.bucket", "NSWindow Frame orvelline.bucket"},
        // The camel rule is for keys only.
        {"trovanelDraggedKeys", "trovanelDraggedKeys", "orvellineDraggedKeys"},
        // The wizard's per-product flag is a key of its own.
        {"QVPermissionWizard.skipped.trovanel", "QVPermissionWizard.skipped.trovanel",
         "QVPermissionWizard.skipped.orvelline"},
        // Decoys: the older identifier, a later one, a word inside another
        // name, the capitalised folder name, the bare word.
        {"app.zentrova.trovanel", "app.zentrova.trovanel", "app.zentrova.trovanel"},
        {"app.zentrova.trovanel3", "app.zentrova.trovanel3", "app.zentrova.trovanel3"},
        {"app.zentrova.trovanel-trovanel.clock", "app.zentrova.trovanel-trovanel.clock",
         "app.zentrova.trovanel-trovanel.clock"},
        {"x/trovanel.logo", "x/trovanel.logo", "x/trovanel.logo"},
        {"trovanel.Logo", "trovanel.Logo", "trovanel.Logo"},
        {"Application Support/Trovanel/rules.json", "Application Support/Trovanel/rules.json",
         "Application Support/Trovanel/rules.json"},
        {"trovanel", "trovanel", "trovanel"},
        {"NSStatusItem Preferred Position com.apple.menuextra.airplay",
         "NSStatusItem Preferred Position com.apple.menuextra.airplay",
         "NSStatusItem Preferred Position com.apple.menuextra.airplay"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(legacy::modernize(c.in), c.value) << c.in;
        EXPECT_EQ(legacy::modernizeKey(c.in), c.key) << c.in;
    }
}

TEST(LegacyRewrite, StoredValuesInsideAndOut) {
    // Dictionary keys get the value rules only; nested values are rewritten.
    const Value stored = ValueDict{{"trovanelDraggedKeys", ValueArray{"trovanel.clock"}},
                                   {"trovanel.logo", ValueDict{{"id", "app.zentrova.trovanel2#trovanellogo"}}},
                                   {"count", 3},
                                   {"on", true}};
    const Value expected = ValueDict{{"trovanelDraggedKeys", ValueArray{"orvelline.clock"}},
                                     {"orvelline.logo", ValueDict{{"id", "com.zentrova.orvelline#orvellinelogo"}}},
                                     {"count", 3},
                                     {"on", true}};
    EXPECT_EQ(legacy::modernizeAny(stored), expected);

    // Two keys that become one: the later one in order wins.
    EXPECT_EQ(legacy::modernizeAny(ValueDict{{"orvelline.a", 1}, {"trovanel.a", 2}}), Value(ValueDict{{"orvelline.a", 2}}));

    // Data is JSON: rewritten when it parses, the same bytes otherwise.
    const auto json = legacy::modernizeAny(Value::data(R"(["trovanel.clock",1])")).asData();
    ASSERT_TRUE(json);
    EXPECT_EQ(Value::fromJsonText(*json), Value(ValueArray{"orvelline.clock", 1}));
    for (const std::string& bytes : {std::string("not json trovanel.clock"), std::string("[\"trovanel.x\xff\"]"),
                                    std::string(R"(["no former word"])")})
        EXPECT_EQ(legacy::modernizeAny(Value::data(bytes)).asData(), bytes);

    // A file keeps its layout; invalid UTF-8 keeps its bytes.
    const std::string file = "{\n  \"order\" : [ \"app.zentrova.trovanel2#trovanelweather\" ]\n}\n";
    EXPECT_EQ(legacy::modernizeFileBytes(file), "{\n  \"order\" : [ \"com.zentrova.orvelline#orvellineweather\" ]\n}\n");
    const std::string broken = "{\"a\":\"trovanel.clock\xc3\"}";
    EXPECT_EQ(legacy::modernizeFileBytes(broken), broken);
}

TEST(LegacyPlan, FormerValuesWinAndCurrentNamesInTheFormerDomainWin) {
    const ValueDict old = {{"NSStatusItem Preferred Position trovanel.logo", 645},
                           {"NSStatusItem Preferred Position orvelline.logo", 700},
                           {"weatherEnabled", false}};
    const ValueDict current = {{"weatherEnabled", true}, {"onlyHere", 1}};
    const ValueDict expected = {{"NSStatusItem Preferred Position orvelline.logo", 700}, {"weatherEnabled", false}};
    EXPECT_EQ(legacy::plan(old, current), expected);
}

// Two domains of the test's own; the "current" one is the defaults written.
class LegacyPreferences : public ::testing::Test {
protected:
    const std::string from = "app.test.former";
    const std::string to = "com.test.current";
    platform::Defaults& former = *platform::Defaults::suite(from);
    platform::Defaults& current = *platform::Defaults::suite(to);

    void TearDown() override {
        current.setReadBackFault("clockEnabled", false);
        former.removePersistentDomain(from);
        current.removePersistentDomain(to);
    }
};

TEST_F(LegacyPreferences, AKeyThatDoesNotReadBackIsOwedAndOnlyItIsWrittenAgain) {
    former.set("NSStatusItem Preferred Position trovanel.logo", Value(645));
    former.set("clockEnabled", Value(true));
    former.set("weatherEnabled", Value(false));
    current.set("onlyInNew", Value("keep"));

    current.setReadBackFault("clockEnabled", true);
    EXPECT_EQ(legacy::migratePreferences(current, from, to),
              "preferences: 1 of 3 keys did not read back; retrying next launch");
    EXPECT_FALSE(current.getBool(legacy::markerKey));
    EXPECT_EQ(current.getStringArray(legacy::owedKeysKey), std::vector<std::string>{"clockEnabled"});
    EXPECT_EQ(current.getInteger("NSStatusItem Preferred Position orvelline.logo"), 645);

    // The person moves the logo before the next launch: the retry must not
    // put the former seat back.
    current.set("NSStatusItem Preferred Position orvelline.logo", Value(300));
    current.setReadBackFault("clockEnabled", false);
    EXPECT_EQ(legacy::migratePreferences(current, from, to),
              "preferences: copied 1 of 3 keys from app.test.former (1 renamed, 0 pre-launch value(s) replaced)");
    EXPECT_EQ(current.getInteger("NSStatusItem Preferred Position orvelline.logo"), 300);
    EXPECT_EQ(current.getBool("clockEnabled"), true);
    EXPECT_EQ(current.getString("onlyInNew"), "keep");
    EXPECT_EQ(current.getBool(legacy::markerKey), true);
    EXPECT_FALSE(current.get(legacy::owedKeysKey));
    // The former domain is only read.
    EXPECT_EQ(former.getInteger("NSStatusItem Preferred Position trovanel.logo"), 645);
    EXPECT_FALSE(former.get(legacy::markerKey));
}

TEST_F(LegacyPreferences, AnEmptyFormerDomainIsAFreshInstall) {
    EXPECT_EQ(legacy::migratePreferences(current, from, to),
              "preferences: no pre-move domain app.test.former (fresh install)");
    EXPECT_EQ(current.getBool(legacy::markerKey), true);
    EXPECT_EQ(legacy::migratePreferences(current, from, to), "preferences: already migrated");
}

class LegacyFolder : public ::testing::Test {
protected:
    std::string root = fs::home() + "/Library/Application Support";
    std::string previous = root + "/Trovanel";
    std::string current = root + "/Orvelline";
    const std::string layout = R"({"order":["app.zentrova.trovanel2#trovanelweather","com.apple.controlcenter#clock"]})";

    void SetUp() override {
        ASSERT_TRUE(fs::writeAtomic(previous + "/layout.json", layout).ok);
        ASSERT_TRUE(fs::writeAtomic(previous + "/_backup-x/layout.json", layout).ok);
        ASSERT_TRUE(fs::writeAtomic(previous + "/events.log", "trovanel.logo moved\n").ok);
        ASSERT_TRUE(fs::writeAtomic(previous + "/icon-plan.json", R"({"show":["trovanel.clock"]})").ok);
    }
    void TearDown() override { legacy::setCopyFaultForTests(std::nullopt); }

    std::string read(const std::string& path) { return fs::readFile(path).value_or("<missing>"); }
};

TEST_F(LegacyFolder, CopiesOnceTranslatesTopLevelJsonAndNeverOverwrites) {
    ASSERT_TRUE(fs::writeAtomic(current + "/rules.json", R"(["mine"])").ok);
    ASSERT_TRUE(fs::writeAtomic(previous + "/rules.json", R"(["former"])").ok);
    EXPECT_EQ(legacy::supportDir(), previous);

    const auto line = legacy::migrateFolder();
    EXPECT_EQ(line, "folder: copied 4 item(s) from " + previous + " (1 already present), translated 2 file(s)");
    EXPECT_EQ(legacy::supportDir(), current);
    EXPECT_EQ(read(current + "/rules.json"), R"(["mine"])");
    EXPECT_EQ(read(current + "/layout.json"),
              R"({"order":["com.zentrova.orvelline#orvellineweather","com.apple.controlcenter#clock"]})");
    EXPECT_EQ(read(current + "/icon-plan.json"), R"({"show":["orvelline.clock"]})");
    EXPECT_EQ(read(current + "/_backup-x/layout.json"), layout);
    EXPECT_EQ(read(current + "/events.log"), "trovanel.logo moved\n");
    EXPECT_EQ(read(previous + "/layout.json"), layout);
    const std::string marker = read(current + "/" + legacy::folderMarker);
    EXPECT_EQ(marker.substr(20), " " + *line + "\n");
    EXPECT_EQ(marker[19], 'Z') << marker;
    EXPECT_FALSE(fs::exists(current + "/" + legacy::carriedList));

    EXPECT_FALSE(legacy::migrateFolder());
}

TEST_F(LegacyFolder, AnInterruptedCarryOverStaysOnTheFormerFolderAndTheRetryTakesItsNewerState) {
    ASSERT_TRUE(fs::writeAtomic(current + "/notes.json", R"(["here before"])").ok);
    ASSERT_TRUE(fs::writeAtomic(previous + "/notes.json", R"(["former"])").ok);
    legacy::setCopyFaultForTests("layout.json");
    EXPECT_EQ(legacy::migrateFolder(), "folder: 1 item(s) did not copy (3 copied); still reading " + previous +
                                           ", retrying next launch");
    EXPECT_FALSE(fs::exists(current + "/" + legacy::folderMarker));
    EXPECT_EQ(legacy::supportDir(), previous);

    // The app runs on the former folder meanwhile.
    ASSERT_TRUE(fs::writeAtomic(previous + "/events.log", "trovanel.logo moved\nclock hidden\n").ok);
    ASSERT_TRUE(fs::writeAtomic(previous + "/icon-plan.json", R"({"show":[]})").ok);

    legacy::setCopyFaultForTests(std::nullopt);
    EXPECT_EQ(legacy::migrateFolder(),
              "folder: copied 4 item(s) from " + previous + " (1 already present), translated 1 file(s)");
    EXPECT_EQ(read(current + "/events.log"), "trovanel.logo moved\nclock hidden\n");
    EXPECT_EQ(read(current + "/icon-plan.json"), R"({"show":[]})");
    EXPECT_EQ(read(current + "/notes.json"), R"(["here before"])");
    EXPECT_EQ(legacy::supportDir(), current);
}

TEST_F(LegacyFolder, AMarkerThatDoesNotWriteKeepsTheFormerFolder) {
    ASSERT_TRUE(fs::makeDirs(current + "/" + legacy::folderMarker));
    const auto line = legacy::migrateFolder();
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("; the marker did not write, still reading " + previous), std::string::npos) << *line;
    EXPECT_EQ(legacy::supportDir(), previous);
    EXPECT_TRUE(fs::exists(current + "/" + legacy::carriedList));
}

TEST_F(LegacyFolder, LinksAreNeverFollowed) {
    const std::string outside = fs::home() + "/outside";
    ASSERT_TRUE(fs::writeAtomic(outside + "/secret.json", R"(["trovanel.x"])").ok);
    ASSERT_EQ(::symlink((outside + "/secret.json").c_str(), (previous + "/linked.json").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (previous + "/_backup-x/linked-folder").c_str()), 0);

    const auto line = legacy::migrateFolder();
    EXPECT_EQ(line, "folder: copied 4 item(s) from " + previous + " (0 already present, 1 left out), translated 2 "
                    "file(s)");
    EXPECT_FALSE(fs::exists(current + "/linked.json"));
    EXPECT_FALSE(fs::exists(current + "/_backup-x/linked-folder"));
    EXPECT_EQ(read(outside + "/secret.json"), R"(["trovanel.x"])");
}

TEST(LegacySupportFolder, AFreshInstallStartsAtTheCurrentOne) {
    const std::string root = fs::home() + "/Library/Application Support";
    EXPECT_EQ(legacy::supportDir(), root + "/Orvelline");
    EXPECT_EQ(legacy::migrateFolder(), "folder: no pre-move folder; starting at " + root + "/Orvelline");
    EXPECT_NE(fs::readFile(root + "/Orvelline/.migrated-from-trovanel")
                  .value_or("")
                  .find(" no pre-move folder (fresh install)\n"),
              std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat((root + "/Orvelline").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// What a former install may hold that the carry-over must survive: each
// input, the line the step gives, and what must hold afterwards. The former
// product's files are only ever read.
class LegacyInputs : public ::testing::Test {
public: // the cases' steps reach them
    const std::string from = "app.test.former";
    const std::string to = "com.test.current";
    std::string root = fs::home() + "/Library/Application Support";
    std::string previous = root + "/Trovanel";
    std::string current = root + "/Orvelline";
    std::vector<std::string> onlyReadBefore;
    uint64_t boundBefore = 0;

    void SetUp() override {
        onlyReadBefore = platform::Preferences::setOnlyRead({from});
        boundBefore = legacy::setCopyAtLaunchBytesForTests(uint64_t(32) << 20);
    }
    void TearDown() override {
        (void)platform::Preferences::setOnlyRead(onlyReadBefore);
        (void)legacy::setCopyAtLaunchBytesForTests(boundBefore);
        platform::Defaults::suite(to)->removePersistentDomain(to);
    }
    std::string formerFile() const { return platform::defaults::domainPath(from); }
    std::vector<std::string> besideFormerFile() const {
        std::vector<std::string> names;
        for (const auto& n : fs::listNames(fs::dirName(formerFile())))
            if (n.rfind(from, 0) == 0) names.push_back(n);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(LegacyInputs, EachFormerInputIsCarriedOrLeftOutWithALineAndNothingFormerChanges) {
    struct Case {
        std::string label;
        std::function<void(LegacyInputs&)> arrange;
        bool folder; // the folder step, else the preferences step
        std::string line;        // the step's line holds this
        std::string log;         // the system log holds this ("": nothing asked)
        std::function<void(LegacyInputs&)> verify;
    };
    const auto formerBytes = [](LegacyInputs& t, const std::string& bytes) {
        ASSERT_TRUE(fs::writeAtomic(t.formerFile(), bytes).ok);
    };
    const auto formerUnchanged = [](const std::string& bytes) {
        return [bytes](LegacyInputs& t) {
            EXPECT_EQ(fs::readFile(t.formerFile()), bytes);
            EXPECT_EQ(t.besideFormerFile(), std::vector<std::string>{t.from + ".plist"});
        };
    };
    const std::string garbage = "\x01not a property list at all";
    const std::string huge = std::string(fs::kMaxStateFileBytes + 1, 'x');
    const std::string list = platform::plist::encodeBinary(Value(ValueArray{"trovanel.clock"}));
    const std::string bigJson = "[\"trovanel.clock\"," + std::string(fs::kMaxStateFileBytes, ' ') + "]";
    const std::vector<Case> cases = {
        {"damaged preferences", [&](LegacyInputs& t) { formerBytes(t, garbage); }, false,
         "read as no domain and left as it is", "", formerUnchanged(garbage)},
        {"oversized preferences", [&](LegacyInputs& t) { formerBytes(t, huge); }, false,
         "over the limit", "", formerUnchanged(huge)},
        {"preferences that are not a dictionary", [&](LegacyInputs& t) { formerBytes(t, list); }, false,
         "its top level is not a dictionary", "", formerUnchanged(list)},
        {"a linked former folder",
         [](LegacyInputs& t) {
             ASSERT_TRUE(fs::makeDirs(fs::home() + "/elsewhere") && fs::makeDirs(t.root));
             ASSERT_EQ(::symlink((fs::home() + "/elsewhere").c_str(), t.previous.c_str()), 0);
         },
         true, " is a link and is not used; starting at ", "",
         [](LegacyInputs& t) { EXPECT_EQ(legacy::supportDir(), t.current); }},
        {"a FIFO beside a file",
         [](LegacyInputs& t) {
             ASSERT_TRUE(fs::writeAtomic(t.previous + "/rules.json", "[]").ok);
             ASSERT_EQ(::mkfifo((t.previous + "/pipe").c_str(), 0600), 0);
         },
         true, "folder: copied 1 item(s) from " + previous + " (0 already present, 1 left out)",
         "folder: pipe is not a file or folder; left out",
         [](LegacyInputs& t) {
             EXPECT_TRUE(fs::exists(t.current + "/rules.json"));
             EXPECT_FALSE(fs::exists(t.current + "/pipe"));
         }},
        {"a JSON too large to translate",
         [&](LegacyInputs& t) { ASSERT_TRUE(fs::writeAtomic(t.previous + "/big.json", bigJson).ok); }, true,
         "folder: copied 1 item(s) from " + previous + " (0 already present), translated 0 file(s)",
         "folder: big.json was not translated: ",
         [&](LegacyInputs& t) { EXPECT_EQ(fs::readFile(t.current + "/big.json"), bigJson); }},
        {"the former device record",
         [](LegacyInputs& t) {
             ASSERT_TRUE(fs::writeAtomic(t.previous + "/device.json", R"({"fingerprint":"former"})").ok);
             ASSERT_TRUE(fs::writeAtomic(t.previous + "/rules.json", "[]").ok);
         },
         true, "(0 already present, 1 left out)", "folder: device.json is the former product's record",
         [](LegacyInputs& t) {
             EXPECT_FALSE(fs::exists(t.current + "/device.json"));
             EXPECT_TRUE(fs::exists(t.previous + "/device.json"));
         }},
        // A link in ~/Applications to a build copy does not make it the installed app.
        {"a symlinked install",
         [](LegacyInputs&) {
             const std::string build = fs::home() + "/build/Orvelline.app";
             ASSERT_TRUE(fs::makeDirs(build) && fs::makeDirs(fs::home() + "/Applications"));
             (void)fs::removeFile(fs::home() + "/Applications/Orvelline.app");
             ASSERT_EQ(::symlink(build.c_str(), (fs::home() + "/Applications/Orvelline.app").c_str()), 0);
         },
         false, "not the running app", "", [](LegacyInputs&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case on a clean disk.
        (void)fs::removeTree(root);
        (void)fs::removeFile(formerFile());
        platform::Defaults::suite(to)->removePersistentDomain(to);
        c.arrange(*this);
        ::testing::internal::CaptureStderr();
        const bool install = c.label == "a symlinked install";
        const std::string app = fs::home() + "/Applications/Orvelline.app";
        const std::string line =
            install    ? (legacy::isTheRunningApp(legacy::currentBundleID, app, {"orvelline"}) ? "the running app"
                                                                                              : "not the running app")
            : c.folder ? legacy::migrateFolder().value_or("<none>")
                       : legacy::migratePreferences(*platform::Defaults::suite(to), from, to);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(line.find(c.line), std::string::npos) << line;
        if (!c.log.empty()) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
        c.verify(*this);
    }
}

// A former folder nested as deep as the disk allows is copied without a
// frame per level: the levels up to the bound, a log line for the rest.
TEST_F(LegacyInputs, ADeepFormerFolderIsCopiedToTheBoundAndTheRestIsNamed) {
    for (const int levels : {135, 1000}) {
        SCOPED_TRACE(levels);
        (void)fs::removeTree(root);
        std::string deep = previous + "/nest";
        std::string shallow;
        for (int i = 0; i < levels; ++i) {
            deep += "/d";
            if (i == 9) shallow = deep.substr(previous.size());
        }
        ASSERT_TRUE(fs::makeDirs(deep));
        ASSERT_TRUE(fs::writeAtomic(previous + shallow + "/note.txt", "ten down").ok);
        ::testing::internal::CaptureStderr();
        const auto line = legacy::migrateFolder();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(line, "folder: copied 1 item(s) from " + previous + " (0 already present), translated 0 file(s)");
        EXPECT_EQ(fs::readFile(current + shallow + "/note.txt"), "ten down");
        std::string last = current + "/nest";
        for (int i = 0; i < 63; ++i) last += "/d";
        EXPECT_TRUE(fs::isDirectory(last));
        EXPECT_FALSE(fs::exists(last + "/d"));
        EXPECT_NE(log.find("folder: " + last.substr(current.size() + 1) + "/d lies deeper than 64 folders; left out"),
                  std::string::npos)
            << log.substr(0, 400);
        EXPECT_EQ(legacy::supportDir(), current);
    }
}

// Launches that died while copying are not repeated forever: after three the
// app stays on the former folder and says so once.
TEST_F(LegacyInputs, ACarryOverThatKeepsDyingIsGivenUpOnTheFormerFolder) {
    ASSERT_TRUE(fs::writeAtomic(previous + "/rules.json", "[]").ok);
    ASSERT_TRUE(fs::writeAtomic(current + "/.migration-attempts", "3").ok);
    EXPECT_EQ(legacy::migrateFolder(), "folder: the carry-over did not finish in 3 attempts and is not tried again; "
                                       "still reading " + previous);
    EXPECT_FALSE(legacy::migrateFolder());
    EXPECT_FALSE(fs::exists(current + "/rules.json"));
    EXPECT_EQ(legacy::supportDir(), previous);

    // A launch that ends its copy, even with a failure, is not one that died.
    ASSERT_TRUE(fs::writeAtomic(current + "/.migration-attempts", "1").ok);
    legacy::setCopyFaultForTests("rules.json");
    EXPECT_NE(legacy::migrateFolder().value_or("").find("did not copy"), std::string::npos);
    legacy::setCopyFaultForTests(std::nullopt);
    EXPECT_FALSE(fs::exists(current + "/.migration-attempts"));

    // The launch counts until the marker is written: one that dies translating
    // or marking is not repeated forever either.
    ASSERT_TRUE(fs::makeDirs(current + "/" + legacy::folderMarker));
    EXPECT_NE(legacy::migrateFolder().value_or("").find("the marker did not write"), std::string::npos);
    EXPECT_EQ(fs::readFile(current + "/.migration-attempts"), "1");
    ASSERT_TRUE(fs::removeTree(current + "/" + legacy::folderMarker));
    EXPECT_NE(legacy::migrateFolder(), std::nullopt);
    EXPECT_FALSE(fs::exists(current + "/.migration-attempts"));
    EXPECT_EQ(legacy::supportDir(), current);
}

// Large files do not hold up the start: the marker is written without them
// and they follow once the app runs; one cut short is copied again.
TEST_F(LegacyInputs, LargeFilesFollowOnceTheAppRuns) {
    (void)legacy::setCopyAtLaunchBytesForTests(1024);
    const std::string large(4096, 'L');
    ASSERT_TRUE(fs::writeAtomic(previous + "/history/big.bin", large).ok);
    ASSERT_TRUE(fs::writeAtomic(previous + "/rules.json", "[]").ok);
    EXPECT_EQ(legacy::migrateFolder(), "folder: copied 2 item(s) from " + previous +
                                           " (0 already present), translated 0 file(s); 1 large file(s) follow once "
                                           "the app runs");
    EXPECT_EQ(legacy::supportDir(), current);
    EXPECT_FALSE(fs::exists(current + "/history/big.bin"));
    ASSERT_TRUE(fs::writeAtomic(current + "/history/big.bin.carrying", "cut short").ok);

    EXPECT_EQ(legacy::copyBehind(), "folder: copied 1 large file(s) from " + previous);
    EXPECT_EQ(fs::readFile(current + "/history/big.bin"), large);
    EXPECT_FALSE(fs::exists(current + "/history/big.bin.carrying"));
    EXPECT_FALSE(legacy::copyBehind());
}

// A former file of holes is carried as holes; one the disk has no room
// for stays where it is until a later launch.
TEST_F(LegacyInputs, LargeFilesKeepTheirHolesAndLeaveTheDiskAMargin) {
    (void)legacy::setCopyAtLaunchBytesForTests(1024);
    const std::string from = previous + "/history/sparse.bin";
    ASSERT_TRUE(fs::writeAtomic(from, "").ok);
    const off_t length = off_t(64) << 20;
    {
        const int fd = ::open(from.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "middle", 6, length / 2), 6);
        ASSERT_EQ(::pwrite(fd, "end", 3, length - 3), 3);
        ::close(fd);
    }
    struct stat source{};
    ASSERT_EQ(::stat(from.c_str(), &source), 0);
    if (uint64_t(source.st_blocks) * 512 >= uint64_t(length)) GTEST_SKIP() << "this file system keeps no holes";
    ASSERT_NE(legacy::migrateFolder(), std::nullopt);

    const uint64_t marginBefore = legacy::setDiskMarginForTests(UINT64_MAX / 2);
    EXPECT_EQ(legacy::copyBehind(), "folder: copied 0 large file(s) from " + previous +
                                        "; 1 did not copy, retrying next launch");
    EXPECT_FALSE(fs::exists(current + "/history/sparse.bin"));
    (void)legacy::setDiskMarginForTests(marginBefore);

    EXPECT_EQ(legacy::copyBehind(), "folder: copied 1 large file(s) from " + previous);
    const std::string to = current + "/history/sparse.bin";
    struct stat copy{};
    ASSERT_EQ(::stat(to.c_str(), &copy), 0);
    EXPECT_EQ(copy.st_size, length);
    EXPECT_LE(copy.st_blocks, source.st_blocks + 16) << "the holes were written out";
    EXPECT_EQ(fs::readFile(to), fs::readFile(from));
}

TEST(LegacyRunningApp, OnlyTheInstalledBundleWithoutFlagsMigrates) {
    const std::string home = fs::home() + "/Applications/Orvelline.app";
    const std::string system = fs::systemPath("/Applications/Orvelline.app");
    const std::string id = legacy::currentBundleID;
    EXPECT_TRUE(legacy::isTheRunningApp(id, home, {home + "/Contents/MacOS/orvelline"}));
    EXPECT_TRUE(legacy::isTheRunningApp(id, system, {"orvelline"}));
    EXPECT_TRUE(legacy::isTheRunningApp(id, home, {"orvelline", "-psn_0_1"}));
    for (const char* flag : {"--events", "--legacy-selftest", "--"})
        EXPECT_FALSE(legacy::isTheRunningApp(id, home, {"orvelline", flag})) << flag;
    EXPECT_FALSE(legacy::isTheRunningApp(id, fs::home() + "/build/Orvelline.app", {"orvelline"}));
    EXPECT_FALSE(legacy::isTheRunningApp(std::nullopt, home, {"orvelline"}));
    EXPECT_FALSE(legacy::isTheRunningApp("app.zentrova.trovanel2", home, {"orvelline"}));
    EXPECT_FALSE(legacy::isTheRunningApp(id, std::nullopt, {"orvelline"}));
}

TEST(LegacyRunningApp, ATestProcessNeverMigrates) {
    const std::string previous = fs::home() + "/Library/Application Support/Trovanel";
    ASSERT_TRUE(fs::writeAtomic(previous + "/layout.json", "[]").ok);
    EXPECT_TRUE(legacy::runAtLaunchIfNeeded().empty());
    EXPECT_FALSE(fs::exists(fs::home() + "/Library/Application Support/Orvelline"));
    EXPECT_EQ(legacy::supportDir(), previous);
}

} // namespace
} // namespace orv
