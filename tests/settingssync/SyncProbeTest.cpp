// The sync probe's rules: the scratch folder guard, the hub, the record,
// the probe file and inbox lines, the token file, the duration, and the
// shared check cadence.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvelline/carryover/LegacyIdentity.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/settingssync/SettingsVault.hpp"
#include "Orvelline/settingssync/SyncCadence.hpp"
#include "Orvelline/settingssync/SyncProbe.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/TestEnv.hpp"

namespace {

namespace probe = orv::SyncProbe;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;

TEST(SyncProbeRules, TheScratchFolderStaysOutOfEverySupportFolder) {
    const std::string real = probe::realSupport();
    const std::string scratch = orvtest::scratchRoot();
    ASSERT_TRUE(platform::fs::makeDirs(real));
    const std::string former = orv::LegacyIdentity::previousSupportDir();
    ASSERT_EQ(::symlink(real.c_str(), (scratch + "/to-support").c_str()), 0);
    // A link into a folder that does not exist yet is read, never required.
    ASSERT_EQ(::symlink((real + "/not-yet").c_str(), (scratch + "/to-missing").c_str()), 0);
    ASSERT_EQ(::symlink(former.c_str(), (scratch + "/to-former").c_str()), 0);
    const std::string lowered = real.substr(0, real.size() - 9) + "orvelline";
    const struct {
        std::string path;
        bool allowed;
    } rows[] = {
        {real, false},
        {real + "/", false},
        {real + "/probe", false},
        {real + "/x/..", false},
        {real + "/x/../probe", false},
        {lowered, false},
        {"/System/Volumes/Data" + real, false},
        {scratch + "/to-support", false},
        {scratch + "/to-support/inside", false},
        {scratch + "/to-missing", false},
        {former, false},
        {former + "/probe", false},
        {scratch + "/to-former", false},
        {"probe-scratch", false},
        {"", false},
        {real + "-probe", true},
        {scratch + "/probe-a", true},
        {platform::fs::tempDir() + "orvelline-sync-probe", true},
    };
    for (const auto& r : rows) EXPECT_EQ(probe::allowed(r.path), r.allowed) << r.path;
    // The support folder this process uses counts too, wherever it is.
    const std::string saved = orv::SUPPORT_DIR;
    orv::SUPPORT_DIR = scratch + "/live-support";
    EXPECT_FALSE(probe::allowed(scratch + "/live-support/probe"));
    EXPECT_FALSE(probe::allowed(scratch + "/LIVE-support"));
    orv::SUPPORT_DIR = saved;
}

TEST(SyncProbeRules, OnlyAnHttpsHubWithAHostIsTaken) {
    const struct {
        std::string text;
        bool taken;
    } rows[] = {
        {"https://accounts.zentrova.com/", true}, {"https://accounts.zentrova.com", true},
        {"http://accounts.zentrova.com", false},  {"https://", false},
        {"HTTPS://accounts.zentrova.com", false}, {"accounts.zentrova.com", false},
        {"file:///etc/passwd", false},            {"", false},
    };
    for (const auto& r : rows) {
        const auto hub = probe::hubURL(r.text);
        EXPECT_EQ(hub.has_value(), r.taken) << r.text;
        if (hub) {
            EXPECT_EQ(*hub, r.text);
        }
    }
}

ValueDict answerWithBlob(const Value& blob) {
    return ValueDict{{"account", Value(ValueDict{{"blob", blob}, {"revision", Value(4)}})}};
}
std::string probeBlobText(const ValueDict& blob) { return orv::SettingsVault::json(Value(blob)).value_or(""); }

TEST(SyncProbeRules, OnlyAProbeRecordIsTaken) {
    const Value probeFile = Value(ValueDict{{"probe", Value(probe::marker)}, {"tag", Value("run1")}});
    const Value layout = Value(ValueDict{{"probe", Value("TEST sync probe layout")}});
    const struct {
        const char* name;
        ValueDict answer;
        bool plain, firstRun;
    } rows[] = {
        {"no record", ValueDict{}, false, true},
        {"an account that is not an object", ValueDict{{"account", Value("x")}}, false, true},
        {"no blob", ValueDict{{"account", Value(ValueDict{{"revision", Value(1)}})}}, false, true},
        {"an empty blob text", answerWithBlob(Value("")), false, true},
        {"a blob that is an object", answerWithBlob(Value(ValueDict{})), false, false},
        {"a blob that does not parse", answerWithBlob(Value("{\"probe")), false, false},
        {"a probe record", answerWithBlob(Value(probeBlobText({{"file:probe.json", probeFile}, {"file:probe-layout.json", layout},
                                                       {"owned_keys", Value(ValueArray{})}}))),
         true, true},
        {"fewer probe keys", answerWithBlob(Value(probeBlobText({{"file:probe-layout.json", layout}}))), true, true},
        {"probe keys without the marker",
         answerWithBlob(Value(probeBlobText({{"file:probe.json", Value(ValueDict{{"tag", Value("x")}})}}))), false, false},
        {"a real file beside the probe's",
         answerWithBlob(Value(probeBlobText({{"file:probe.json", probeFile}, {"file:layout.json", Value(ValueDict{})}}))), false,
         false},
        {"real settings", answerWithBlob(Value(probeBlobText({{"hideCollapsed", Value(true)}, {"owned_keys", Value(ValueArray{})}}))),
         false, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(probe::recordIsProbeOnly(r.answer, false), r.plain) << r.name;
        EXPECT_EQ(probe::recordIsProbeOnly(r.answer, true), r.firstRun) << r.name << " (first run)";
    }
}

TEST(SyncProbeRules, TheProbeFileHoldsOnlyItsExactTag) {
    const std::string file = probe::probeFileText("run1-2");
    EXPECT_EQ(file, R"({"probe":"TEST sync probe","tag":"run1-2"})");
    EXPECT_TRUE(probe::holds(file, "run1-2"));
    for (const char* other : {"run1", "run1-", "RUN1-2", "probe", "tag", ""}) EXPECT_FALSE(probe::holds(file, other)) << other;
    EXPECT_FALSE(probe::holds(std::nullopt, "run1-2"));
    EXPECT_FALSE(probe::holds(R"({"tag":"run1-2"})", "run1-2"));
    EXPECT_FALSE(probe::holds(R"({"probe":"TEST sync probe","tag":["run1-2"]})", "run1-2"));
    EXPECT_FALSE(probe::holds("run1-2", "run1-2"));
    EXPECT_EQ(std::string(probe::layoutContent).size(), 34u);
}

TEST(SyncProbeRules, OnlyEditLinesWithAPlainTagAreCommands) {
    const struct {
        std::string line;
        std::optional<std::string> tag;
    } rows[] = {
        {"edit abc-12", "abc-12"}, {"  edit abc-12 \r\n", "abc-12"}, {"edit   abc", "abc"},
        {"rm -rf x", std::nullopt}, {"edit a b", std::nullopt},      {"edit a\"b", std::nullopt},
        {"edit", std::nullopt},     {"EDIT abc", std::nullopt},      {"edit a/b", std::nullopt},
        {"edit a\tb", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(probe::parse(r.line), r.tag) << r.line;
}

TEST(SyncProbeRules, TheTokenFileMustBeAPrivateRegularFile) {
    const std::string dir = orvtest::scratchRoot();
    const auto make = [&](const std::string& name, const std::string& content, mode_t mode) {
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(platform::fs::writeAtomic(path, content).ok);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    };
    const std::string good = make("good", "  tok-123\n", 0600);
    EXPECT_EQ(probe::readTokenFile(good).token, "tok-123");
    EXPECT_EQ(probe::readTokenFile(make("ro", "tok", 0400)).token, "tok");
    EXPECT_EQ(probe::readTokenFile(make("x", "tok", 0700)).token, "tok");
    const std::string open = make("open", "tok", 0644);
    EXPECT_EQ(probe::readTokenFile(open).refusal, "token file must be a regular 0600 file");
    ASSERT_EQ(::symlink(good.c_str(), (dir + "/link").c_str()), 0);
    EXPECT_EQ(probe::readTokenFile(dir + "/link").refusal, "token file must be a regular 0600 file");
    EXPECT_EQ(probe::readTokenFile(dir + "/missing").refusal, "token file must be a regular 0600 file");
    EXPECT_EQ(probe::readTokenFile(dir).refusal, "token file must be a regular 0600 file");
    const std::string blank = make("blank", " \n\t", 0600);
    EXPECT_EQ(probe::readTokenFile(blank).refusal, "no token in " + blank);
    EXPECT_FALSE(probe::readTokenFile(blank).token);
}

TEST(SyncProbeRules, TheRunLastsUpToAnHour) {
    const struct {
        std::string text;
        std::optional<double> seconds;
    } rows[] = {{"240", 240}, {"3600", 3600}, {"0.5", 0.5}, {"0", std::nullopt}, {"3601", std::nullopt},
                {"-1", std::nullopt}, {"x", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"", std::nullopt}};
    for (const auto& r : rows) EXPECT_EQ(probe::duration(r.text), r.seconds) << r.text;
}

TEST(SyncProbeRules, ArgumentsAndConfiguration) {
    const std::vector<std::string> args = {"exe", "--dir", "/a", "--dir", "/b", "--token-file"};
    EXPECT_EQ(probe::arg(args, "--dir"), "/a");
    EXPECT_FALSE(probe::arg(args, "--token-file"));
    EXPECT_FALSE(probe::arg(args, "--hub"));
    EXPECT_FALSE(probe::arg({"--dir", "x"}, "exe"));

    const auto c = probe::config("/tmp/p", "https://h.example/");
    EXPECT_EQ(c.appKey, "trovanel");
    EXPECT_EQ(c.supportDir, "/tmp/p");
    EXPECT_TRUE(c.declaredDefaults.empty());
    EXPECT_EQ(c.declaredFiles.size(), 2u);
    ASSERT_EQ(c.fileResolvers.count("probe-layout.json"), 1u);
    EXPECT_FALSE(c.fileResolvers.at("probe-layout.json")(std::nullopt, "{\"probe\":\"x\"}"));
}

TEST(SyncCadenceRules, FourSecondsBackingOffToAMinute) {
    const std::pair<int, double> rows[] = {{0, 4}, {1, 10}, {2, 20}, {3, 40}, {4, 60}, {6, 60}, {9, 60}, {-1, 4}};
    for (const auto& [failures, seconds] : rows) EXPECT_EQ(orv::SyncCadence::checkInterval(failures), seconds) << failures;
}

} // namespace
