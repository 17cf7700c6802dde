// The survival rules: writer kinds, prior readings, the held-once merge and
// the log trim; the login and settle clocks; the test-Mac rules; and the
// self test catching a rule that was broken on purpose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "Orvelline/permissions/DecisionFile.hpp"
#include "Orvelline/permissions/SurvivalCore.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "platform/host/Machine.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/windowserver/LoginRecords.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/TestEnv.hpp"

namespace orv {
namespace {

namespace sc = QVSurvivalCore;
using sc::WriterKind;
using nlohmann::json;
using Ids = std::set<std::string>;

const std::string kHome = "/Users/tester";

TEST(SurvivalWriterKind, EachCopyIsJudgedByItsPathAndArguments) {
    struct Case {
        std::string bundle;
        std::vector<std::string> args;
        std::optional<std::string> resolved;
        WriterKind kind;
    };
    const std::vector<std::string> plain = {"/x/App"};
    const Case cases[] = {
        {"/Users/tester/Developer/wt/o-7/build.noindex/X.app", plain, {}, WriterKind::buildCopy},
        {"/Users/tester/Developer/wt/o-7/build_mac_dist.noindex/Release/X.app", plain, {}, WriterKind::buildCopy},
        {"/Users/tester/Developer/.x-wt/o-7/dist/X.app", plain, {}, WriterKind::buildCopy},
        {"/Users/tester/Developer/.x-wt/o-7/build/stage/X.app", plain, {}, WriterKind::buildCopy},
        {"/Users/tester/Developer/wt/o-7/App/build/X.app", plain, {}, WriterKind::buildCopy},
        {"/Users/tester/Developer/.x-wt/_own/o-7/x/build/X.app", plain, {}, WriterKind::buildCopy},
        {"/Users/tester/Library/Developer/Xcode/DerivedData/X/Build/Products/Release/App.app", plain, {},
         WriterKind::buildCopy},
        {"/Applications/build/App.app", plain, {}, WriterKind::buildCopy},
        {"/Users/tester/src/orvelline/build-test/Orvelline.app", plain, {}, WriterKind::buildCopy},
        {"/tmp/home/Applications/Orvelline.app", plain, {}, WriterKind::buildCopy},
        {"/Users/tester/Downloads/App.app", plain, {}, WriterKind::other},
        {"/Volumes/App/App.app", plain, {}, WriterKind::other},
        {"/Applications/App", plain, {}, WriterKind::other},
        {"/Applications/App.app", plain, {}, WriterKind::installed},
        {"/Applications/App.app", {"/x/App", "--permission-check"}, {}, WriterKind::toolRun},
        {"/Applications/App.app", {"/x/App", "--wizard-render"}, {}, WriterKind::toolRun},
        {"/Users/tester/Applications/App.app", {"/x/App", "-psn_0_1234"}, {}, WriterKind::installed},
        {"/System/Volumes/Data/Applications/App.app", plain, {}, WriterKind::installed},
        {"/Applications/Utilities/App.app", plain, {}, WriterKind::installed},
        {"/Users/tester/Applications/build_staging/App.app", plain, {}, WriterKind::buildCopy},
        {"/Applications/App.app/Contents/Library/LoginItems/Helper.app", plain, {}, WriterKind::buildCopy},
        {"/Applications/App.app", plain, "/Users/tester/Developer/app/build/App.app", WriterKind::buildCopy},
        {"/Applications/App.app", plain, "/Users/tester/Downloads/App.app", WriterKind::other},
        {"/Applications/Builder.app", plain, {}, WriterKind::installed},
        {"/", plain, {}, WriterKind::buildCopy},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sc::rawValue(sc::writerKind(c.bundle, c.resolved, c.args, kHome)), sc::rawValue(c.kind)) << c.bundle;
        EXPECT_EQ(sc::mayWriteRecord(c.bundle, c.resolved, c.args, kHome), c.kind == WriterKind::installed) << c.bundle;
        EXPECT_EQ(QVDecisionFile::mayLogDecision(c.bundle, c.resolved, c.args, kHome),
                  c.kind == WriterKind::installed || c.kind == WriterKind::other)
            << c.bundle;
    }
    EXPECT_EQ(sc::writerKind("/Users/tester/Applications/App.app", {}, plain, "/Users/tester/"), WriterKind::installed)
        << "a home folder given with a trailing slash";
    // A home folder made under /tmp (or a build tree): its own folders say nothing.
    const std::string madeHome = "/tmp/wt/build-test/tmp.Ab12";
    EXPECT_EQ(sc::writerKind(madeHome + "/Applications/Orvelline.app", {}, plain, madeHome), WriterKind::installed);
    EXPECT_EQ(sc::writerKind(madeHome + "/Developer/x/Orvelline.app", {}, plain, madeHome), WriterKind::buildCopy);
    EXPECT_EQ(sc::writerKind(madeHome + "/Applications/build/Orvelline.app", {}, plain, madeHome),
              WriterKind::buildCopy);
    EXPECT_EQ(sc::writerKind("/tmp/wt/build-test/other/Applications/Orvelline.app", {}, plain, madeHome),
              WriterKind::buildCopy)
        << "outside the home folder every folder counts";
    EXPECT_EQ(sc::writerKind(madeHome + "x/Applications/Orvelline.app", {}, plain, madeHome), WriterKind::buildCopy)
        << "a folder whose name only starts like the home folder";
    for (auto k : {WriterKind::installed, WriterKind::buildCopy, WriterKind::toolRun, WriterKind::other})
        EXPECT_EQ(sc::writerKindFromRaw(sc::rawValue(k)), k);
    EXPECT_EQ(sc::writerKindFromRaw("build_copy"), std::nullopt);
    EXPECT_EQ(sc::rawValue(WriterKind::buildCopy), "build-copy");
}

json entry(const std::string& id, bool probe) { return {{"id", id}, {"capability_probe", probe}}; }

TEST(SurvivalPrior, EachRecordReadsAsTheRulesSay) {
    const std::vector<std::string> declared = {"accessibility", "screen"};
    const Ids both = {"accessibility", "screen"}, none;
    const json good = {{"bundle_id", "a.b"},
                       {"team_id", "TEAM123456"},
                       {"held_once", json::array({"screen", "accessibility"})},
                       {"permissions", {entry("accessibility", true), entry("screen", true)}}};
    json offReadings = good;
    offReadings["permissions"] = {entry("accessibility", false), entry("screen", false)};
    struct Case {
        const char* what;
        std::optional<std::string> bytes;
        std::optional<std::string> bundle = "a.b", team = "TEAM123456";
        bool launchedBefore = true;
        std::optional<std::vector<std::string>> mirror;
        Ids decision, stored;
        std::string reason;
    };
    const Case cases[] = {
        {"good record", good.dump(), "a.b", "TEAM123456", true, {}, both, both, "held once: accessibility,screen"},
        {"held once outranks the last readings", offReadings.dump(), "a.b", "TEAM123456", true, {}, both, both,
         "held once: accessibility,screen"},
        {"missing, launched before", {}, "a.b", "T", true, {}, both, none,
         "record missing on an app that has launched before: unknown, treated as held"},
        {"missing, settings copy", {}, "a.b", "T", true, std::vector<std::string>{"screen"}, {"screen"}, {"screen"},
         "record missing: held once from the settings copy, screen"},
        {"missing, empty settings copy", {}, "a.b", "T", true, std::vector<std::string>{}, none, none,
         "record missing: held once from the settings copy, "},
        {"missing, first launch", {}, "a.b", "T", false, {}, none, none, "record missing and no earlier launch: first run"},
        {"corrupt", std::string("{not json"), "a.b", "T", true, {}, both, none,
         "record unreadable on an app that has launched before: unknown, treated as held"},
        {"an array on top", std::string("[1]"), "a.b", "T", false, {}, none, none,
         "record unreadable and no earlier launch: first run"},
        {"malformed held_once", json{{"bundle_id", "a.b"}, {"held_once", "screen"}}.dump(), "a.b", "T", true, {}, both,
         none, "held_once malformed on an app that has launched before: unknown, treated as held"},
        {"held_once with a number", json{{"held_once", json::array({"screen", 3})}}.dump(), "a.b", "T", true, {}, both, none,
         "held_once malformed on an app that has launched before: unknown, treated as held"},
        {"another bundle", good.dump(), "c.d", "TEAM123456", true, {}, none, none,
         "record written by a.b, another identity: first run for this one"},
        {"another team", good.dump(), "a.b", "ZZZZZZZZZZ", true, {}, none, none,
         "record written under team TEAM123456, another identity: first run for this one"},
        {"ad hoc under a team's record", good.dump(), "a.b", "", true, {}, none, none,
         "record written under team TEAM123456, another identity: first run for this one"},
        {"unreadable signature", good.dump(), "a.b", std::nullopt, true, {}, both, both,
         "held once: accessibility,screen"},
        {"no own bundle id", good.dump(), std::nullopt, "TEAM123456", true, {}, both, both,
         "held once: accessibility,screen"},
        {"no team in the record", json{{"bundle_id", "a.b"}, {"held_once", json::array({"screen"})}}.dump(), "a.b", "ZZZ", true, {},
         {"screen"}, {"screen"}, "held once: screen"},
        {"record from before held_once",
         json{{"bundle_id", "a.b"}, {"permissions", {entry("accessibility", true), entry("screen", false), {{"id", 4}}}}}
             .dump(),
         "a.b", "T", true, {}, {"accessibility"}, {"accessibility"},
         "record from before held_once: last readings accessibility"},
        {"another writer's format", std::string("{}"), "a.b", "T", true, std::vector<std::string>{"screen"},
         {"screen"}, {"screen"}, "record in another writer's format: held once from the settings copy, screen"},
        {"permissions not all objects", json{{"permissions", {entry("screen", true), "x"}}}.dump(), "a.b", "T", false,
         {}, none, none, "record in another writer's format and no earlier launch: first run"},
    };
    for (const auto& c : cases) {
        const auto p = sc::prior(c.bytes, c.bundle, c.team, c.launchedBefore, declared, c.mirror);
        EXPECT_EQ(p, (sc::Prior{c.decision, c.stored, c.reason})) << c.what << ": " << p.reason;
    }
}

TEST(SurvivalHeldOnce, MergeKeepsHeldIdsUntilALossIsConfirmed) {
    const Ids both = {"accessibility", "screen"};
    EXPECT_EQ(sc::mergeHeldOnce(both, {}, {}), both);
    EXPECT_EQ(sc::mergeHeldOnce(both, {}, {"screen"}), Ids{"accessibility"});
    EXPECT_EQ(sc::mergeHeldOnce({"screen"}, {"location"}, {}), (Ids{"location", "screen"}));
    EXPECT_EQ(sc::mergeHeldOnce({}, {"screen"}, {"screen"}), Ids{}) << "a confirmed loss outranks a reading";
}

TEST(SurvivalTrim, KeepsTheNewestLinesEachEndingInALineFeed) {
    std::string log;
    for (const char* line : {"one", "two", "three", "four", "five"}) log = sc::trimmed(log, line, 3);
    EXPECT_EQ(log, "three\nfour\nfive\n");
    EXPECT_EQ(sc::trimmed("", "first", sc::decisionFileKeepLines), "first\n");
    EXPECT_EQ(sc::trimmed("a\n\n\nb", "c", 400), "a\nb\nc\n") << "empty lines dropped, a missing last line feed mended";
}

TEST(SurvivalClocks, SettleWindowFollowsTheYoungerOfLoginAndBoot) {
    struct Case {
        std::optional<double> sinceLogin;
        double uptime, update = 60, login = 180, window = 600, want;
    };
    const Case cases[] = {
        {30, 5000, 60, 180, 600, 180},
        {5000, 30, 60, 180, 600, 180}, // a reboot keeps the login young
        {5000, 5000, 60, 180, 600, 60},
        {std::nullopt, 0, 60, 180, 600, 180},
        {std::nullopt, 99999, 60, 180, 600, 180}, // no login counts as one just now
        {std::nullopt, 99999, 60, 180, 0, 60},    // a login window of 0
        {599, 700, 60, 180, 600, 180},
        {600, 700, 60, 180, 600, 60},
        {30, 30, 60, 30, 600, 60}, // a shorter login settle never drops below the update settle
    };
    for (const auto& c : cases)
        EXPECT_EQ(sc::settleWindow(c.sinceLogin, c.uptime, c.update, c.login, c.window), c.want)
            << c.sinceLogin.value_or(-1) << " " << c.uptime;
    EXPECT_EQ(sc::settleWindow(5000, 5000), sc::updateSettleSeconds);
}

TEST(SurvivalClocks, FixedStringReadsUpToTheFirstNul) {
    platform::utmpx::Record r = platform::utmpx::makeRecord(7, "console", "tester", 0);
    EXPECT_EQ(sc::fixedString(r.ut_line), "console");
    EXPECT_EQ(sc::fixedString(r.ut_user), "tester");
    char full[32];
    std::memset(full, 'x', sizeof full);
    EXPECT_EQ(sc::fixedString(full), std::string(32, 'x')) << "no NUL: every byte";
    char bad[256] = {'o', char(0xFF), 'k'};
    EXPECT_EQ(sc::fixedString(bad), "o\uFFFDk");
}

// The login records this test sets, put back afterwards.
struct ScriptedLogins {
    explicit ScriptedLogins(std::vector<platform::utmpx::Record> records) {
        platform::utmpx::setRecordsForTests(std::move(records));
    }
    ~ScriptedLogins() { platform::utmpx::setRecordsForTests(std::nullopt); }
};

TEST(SurvivalClocks, ConsoleLoginIsTheUsersNewestConsoleRecord) {
    using platform::utmpx::makeRecord;
    const std::string me = platform::host::userShortName();
    ASSERT_FALSE(me.empty());
    ScriptedLogins logins({makeRecord(7, "console", me, 1000.75), makeRecord(7, "console", me, 3000.5),
                           makeRecord(7, "ttys000", me, 5000), makeRecord(7, "console", "someone", 6000),
                           makeRecord(8, "console", me, 7000)});
    EXPECT_EQ(sc::utmpxConsoleLogin(me), 3000.0) << "the later console login, whole seconds";
    EXPECT_EQ(sc::consoleLoginDate(), 3000.0);
    EXPECT_EQ(sc::utmpxConsoleLogin("nobody-here"), std::nullopt);
    EXPECT_EQ(sc::secondsSinceLogin(3100), 100.0);
    EXPECT_EQ(sc::secondsSinceLogin(2999), 0.0) << "a login in the future reads as just now";
}

TEST(SurvivalClocks, WithoutAConsoleRecordTheConsoleDeviceDecides) {
    ScriptedLogins logins({platform::utmpx::makeRecord(7, "ttys001", platform::host::userShortName(), 1000)});
    const double login = platform::ws::WindowServer::shared().loginTime();
    ASSERT_GT(login, 0);
    EXPECT_EQ(sc::consoleLoginDate(), std::floor(login)) << "the console is the running user's, changed at login";
    ASSERT_TRUE(platform::utmpx::setConsoleOwner(::getuid() + 1));
    EXPECT_EQ(sc::consoleLoginDate(), std::nullopt) << "a console owned by another user gives no date";
    EXPECT_EQ(sc::secondsSinceLogin(login + 10), std::nullopt);
    ASSERT_TRUE(platform::utmpx::setConsoleOwner(std::nullopt));
    EXPECT_EQ(sc::consoleLoginDate(), std::nullopt) << "no console device";
    ASSERT_TRUE(platform::utmpx::resetConsoleOwner());
    EXPECT_EQ(sc::consoleLoginDate(), std::floor(login));
}

TEST(SurvivalClocks, AFreshSimulatedMacIsPastTheLoginWindow) {
    auto& ws = platform::ws::WindowServer::shared();
    const double now = platform::Clock::wall();
    const auto since = sc::secondsSinceLogin(now);
    ASSERT_TRUE(since);
    EXPECT_GE(*since, 3600 - 1);
    EXPECT_EQ(sc::settleWindow(since, now - ws.bootTime()), sc::updateSettleSeconds);
}

TEST(TestMacRules, ForcedWindowsReadAsEachScenarioSays) {
    const double t0 = 1'000'000;
    const std::string vm = "VirtualMac2,1", marker = "/Users/tester/.app/permission-test-window.json",
                      bundle = "/Applications/App.app";
    auto window = [](const char* letter, std::optional<double> until) {
        return std::optional<sc::ForcedWindow>(sc::ForcedWindow{letter, {"screen"}, until});
    };
    struct Case {
        const char* what;
        std::optional<sc::ForcedWindow> marker;
        double now;
        bool fresh = false;
        int32_t pid = 10;
        std::optional<int32_t> claimed = 10;
        std::string model = "VirtualMac2,1", markerPath = "", id = "screen", bundlePath = "";
        bool reads;
    };
    const Case cases[] = {
        {"a inside", window("a", t0 + 20), t0 + 5, false, 10, 10, vm, "", "screen", "", false},
        {"a after", window("a", t0 + 20), t0 + 21, false, 10, 10, vm, "", "screen", "", true},
        {"a at its end", window("a", t0 + 20), t0 + 20, false, 10, 10, vm, "", "screen", "", true},
        {"a fresh copy", window("a", t0 + 20), t0 + 5, true, 10, 10, vm, "", "screen", "", true},
        {"a unclaimed", window("a", t0 + 20), t0 + 5, false, 10, std::nullopt, vm, "", "screen", "", false},
        {"b for good", window("b", std::nullopt), t0 + 9999, false, 10, 10, vm, "", "screen", "", false},
        {"b fresh copy", window("b", std::nullopt), t0 + 9999, true, 10, 10, vm, "", "screen", "", true},
        {"b restart", window("b", std::nullopt), t0 + 9999, false, 11, 10, vm, "", "screen", "", true},
        {"c fresh inside", window("c", t0 + 45), t0 + 30, true, 10, 10, vm, "", "screen", "", false},
        {"c fresh after", window("c", t0 + 45), t0 + 46, true, 10, 10, vm, "", "screen", "", true},
        {"c other pid", window("c", t0 + 45), t0 + 30, false, 12, 10, vm, "", "screen", "", false},
        {"d fresh", window("d", std::nullopt), t0 + 9999, true, 99, 10, vm, "", "screen", "", false},
        {"d physical Mac", window("d", std::nullopt), t0 + 9999, true, 99, 10, "Mac17,10", "", "screen", "", true},
        {"d marker in bundle", window("d", std::nullopt), t0 + 9999, true, 99, 10, vm,
         "/Applications/App.app/Contents/Resources/permission-test-window.json", "screen", "", true},
        {"d marker in bundle given with a slash", window("d", std::nullopt), t0, true, 99, 10, vm,
         "/Applications/App.app/x.json", "screen", "/Applications/App.app/", true},
        {"d sibling folder", window("d", std::nullopt), t0, true, 99, 10, vm, "/Applications/App.app2/x.json", "screen",
         "", false},
        {"d other id", window("d", std::nullopt), t0 + 9999, true, 99, 10, vm, "", "accessibility", "", true},
        {"no marker", std::nullopt, t0, false, 10, 10, vm, "", "screen", "", true},
        {"unknown letter", window("e", std::nullopt), t0, false, 10, 10, vm, "", "screen", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sc::forcedReading(true, c.id, c.fresh, c.pid, c.claimed, c.now, c.marker, c.model,
                                    c.markerPath.empty() ? marker : c.markerPath,
                                    c.bundlePath.empty() ? bundle : c.bundlePath),
                  c.reads)
            << c.what;
    EXPECT_FALSE(sc::forcedReading(false, "screen", true, 1, {}, t0, std::nullopt, vm, marker, bundle))
        << "a real off reading is never forced on";
}

TEST(TestMacRules, MarkersParseOnlyWhenWhole) {
    const auto good = sc::parseForcedWindow(std::string(R"({"window":"c","ids":["screen"],"until":1000045,"x":1})"));
    EXPECT_EQ(good, (sc::ForcedWindow{"c", {"screen"}, 1000045.0}));
    EXPECT_EQ(sc::parseForcedWindow(std::string(R"({"window":"b","ids":["a","a"],"until":"soon"})")),
              (sc::ForcedWindow{"b", {"a"}, std::nullopt}));
    for (const char* bad : {R"({"window":"d","ids":[]})", R"({"window":"e","ids":["screen"]})",
                            R"({"window":"a","ids":["screen",1]})", R"({"ids":["screen"]})", R"(["a"])", "{oops"})
        EXPECT_EQ(sc::parseForcedWindow(std::string(bad)), std::nullopt) << bad;
    EXPECT_EQ(sc::parseForcedWindow(std::nullopt), std::nullopt);
}

TEST(TestMacRules, TheActGateRefusesEachMissingCondition) {
    const double t0 = 1'000'000;
    const std::string vm = "VirtualMac2,1", fixture = "com.zentrova.upgrade-state-fixture",
                      path = "/Users/tester/.app/permission-act.json", bundle = "/Applications/App.app";
    struct Case {
        const char* what;
        std::string model = "VirtualMac2,1", target = "com.zentrova.upgrade-state-fixture";
        std::optional<std::string> nonce = "n";
        std::string request = "/Users/tester/.app/permission-act.json";
        std::optional<double> expires;
        bool allowed;
    };
    const Case cases[] = {
        {"allowed", vm, fixture, "n", path, t0 + 60, true},
        {"the other fixture", vm, "com.zentrova.permission-fixture", "n", path, t0 + 600, true},
        {"no expiry", vm, fixture, "n", path, std::nullopt, false},
        {"expired", vm, fixture, "n", path, t0, false},
        {"more than 600 s ahead", vm, fixture, "n", path, t0 + 600.5, false},
        {"not a VM", "Mac17,10", fixture, "n", path, t0 + 60, false},
        {"not a fixture", vm, "com.apple.finder", "n", path, t0 + 60, false},
        {"no nonce", vm, fixture, std::nullopt, path, t0 + 60, false},
        {"empty nonce", vm, fixture, "", path, t0 + 60, false},
        {"request inside the bundle", vm, fixture, "n", bundle + "/Contents/permission-act.json", t0 + 60, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sc::actHookAllowed(c.model, c.target, c.nonce, c.request, bundle, c.expires, t0), c.allowed)
            << c.what;
}

TEST(TestMacRules, HardwareModelComesFromTheSimulatedMac) {
    EXPECT_FALSE(sc::isVirtualMachine(sc::hardwareModel())) << "the default Mac is a physical one";
    ASSERT_TRUE(platform::host::setSysctl("hw.model", "VirtualMac2,1"));
    EXPECT_EQ(sc::hardwareModel(), "VirtualMac2,1");
    EXPECT_TRUE(sc::isVirtualMachine(sc::hardwareModel()));
    ASSERT_TRUE(platform::host::setSysctl("hw.model", std::nullopt));
    EXPECT_EQ(sc::hardwareModel(), "");
    EXPECT_FALSE(sc::isVirtualMachine("Mac17,10"));
}

TEST(TestMacRules, FinderExtensionFixtures) {
    const std::string app = "/Applications/X.app", tail = "/Contents/PlugIns/XFinder.appex/Contents/MacOS/XFinder";
    const sc::CodeHash own = {1, 2, 3}, other = {9, 9, 9};
    const sc::OwnHashes hashes = {{"XFinder.appex", own}};
    EXPECT_TRUE(sc::isOwnExtensionPath(app + tail, app));
    EXPECT_TRUE(sc::isOwnExtensionPath("/Applications/./X.app//Contents/PlugIns/../PlugIns/XFinder.appex/x", app + "/"));
    for (const std::string& not_ : {"/tmp/b/X.app" + tail, "/Applications/X.app2" + tail, app + "/Contents/MacOS/X",
                                    app + "/Contents/PlugIns/Helper.dylib", app + "/Contents/PlugIns/XFinder.appex/"})
        EXPECT_FALSE(sc::isOwnExtensionPath(not_, app)) << not_;

    struct Case {
        std::optional<std::string> path;
        std::optional<sc::CodeHash> hash;
        std::optional<std::string> serves;
    };
    const std::string movedAside = "/Applications/X.app.usc-old" + tail;
    const Case cases[] = {
        {movedAside, own, "code"},
        {movedAside, other, std::nullopt},
        {movedAside, std::nullopt, std::nullopt},
        {movedAside, sc::CodeHash{}, std::nullopt},
        {std::string("/tmp/x.app/Contents/PlugIns/Other.appex/Contents/MacOS/Other"), own, std::nullopt},
        {std::string("/tmp/XFinder.appex/Contents/MacOS/XFinder"), own, std::nullopt},
        {std::string("/Contents/PlugIns/XFinder.appex/Contents/MacOS/XFinder"), own, std::nullopt},
        {std::string("/a/Contents/PlugIns/XFinder.appex"), own, std::nullopt},
        {std::nullopt, own, "code"},
        {std::nullopt, other, std::nullopt},
        {app + tail, std::nullopt, "path"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sc::extensionServes(c.path, app, c.hash, hashes), c.serves) << c.path.value_or("(no path)");
    EXPECT_EQ(sc::extensionServes(app + tail, app, std::nullopt, {}), "path") << "no own hashes";

    // The scan: a path never skips the hash it needs, a path match wins at once.
    int hashed = 0;
    auto hashOf = [&](int32_t pid) -> std::optional<sc::CodeHash> {
        ++hashed;
        return pid == 11 || pid == 13 ? std::optional(own) : std::nullopt;
    };
    auto pathOf = [&](int32_t pid) -> std::optional<std::string> {
        if (pid == 10) return "/usr/bin/true";
        if (pid == 12) return app + tail;
        return std::nullopt;
    };
    EXPECT_EQ(sc::findServingExtension(app, hashes, {10, 11}, pathOf, hashOf), (sc::ServingProcess{11, "code"}));
    EXPECT_EQ(hashed, 1) << "a process that cannot serve is not hashed";
    EXPECT_EQ(sc::findServingExtension(app, hashes, {11, 13}, pathOf, hashOf), (sc::ServingProcess{13, "code"}))
        << "the last code match";
    EXPECT_EQ(sc::findServingExtension(app, hashes, {11, 12, 13}, pathOf, hashOf), (sc::ServingProcess{12, "path"}));
    EXPECT_EQ(sc::findServingExtension(app, hashes, {10}, pathOf, hashOf), std::nullopt);
}

TEST(SurvivalSelfTest, PassesWithOneLine) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok = sc::selftest();
    const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ok) << err;
    EXPECT_EQ(out, "permission survival selftest: OK (8 build-copy decoys refused, held once kept across 4 decoys, "
                   "login clock, forced windows a to d, act hook gated)\n");
    EXPECT_EQ(err, "");
}

TEST(SurvivalSelfTest, NamesOnlyTheChecksABrokenRuleFails) {
    sc::Rules broken;
    // Work-tree folders ending in "-wt" let their copies write.
    broken.writerKind = [](const std::string& bundle, const std::optional<std::string>& resolved,
                           const std::vector<std::string>& args, const std::string& home) {
        if (bundle.find("-wt/") != std::string::npos) return WriterKind::installed;
        return sc::writerKind(bundle, resolved, args, home);
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok = sc::selftest(broken);
    const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "permission survival selftest FAILED:\n"
                   "  G1 decoy: a build copy may not write (/Users/tester/Developer/.x-wt/orvelline-7/dist/X.app)\n"
                   "  G1 decoy: a build copy may not write (/Users/tester/Developer/.x-wt/orvelline-7/build/stage/X.app)\n"
                   "  G1 decoy: a build copy may not write (/Users/tester/Developer/.x-wt/_own/orvelline-7/x/build/X.app)\n");

    sc::Rules lateAct;
    lateAct.actHookAllowed = [](auto&&...) { return true; };
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sc::selftest(lateAct));
    const std::string actErr = testing::internal::GetCapturedStderr();
    EXPECT_NE(actErr.find("  G5 act decoy: never without a nonce\n"), std::string::npos) << actErr;
    EXPECT_EQ(actErr.find("G5 act: allowed in a VM"), std::string::npos) << actErr;
}

} // namespace
} // namespace orv
