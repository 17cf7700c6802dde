// The drain explanation's rules, the drain command against a loopback report
// and the simulated Mac's assertions, and the monitor on virtual time.
#include <cstdio>
#include <fstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Orvelline/power/DrainMonitor.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/power/PowerSources.hpp"
#include "platform/host/Processes.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/power/LoopbackServer.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace DE = orv::DrainExplain;
using platform::Value;
using platform::ValueDict;

namespace {

const char* const kReport =
    R"({"live":{"top":[{"label":"Safari","share":36.0},{"label":"Xcode","share":16.7},)"
    R"({"label":"WindowServer","share":5.7},{"label":"bztransmit","share":4.0},)"
    R"({"label":"bzfilelist","share":3.0},{"label":"tiny","share":0.2}]},"events":[]})";

void writePortFile(const std::string& text) {
    platform::fs::makeDirs(platform::fs::home() + "/.plorvex", 0700);
    std::ofstream(platform::fs::home() + "/.plorvex/engine.pid") << text;
}

std::string drainNow() {
    testing::internal::CaptureStdout();
    EXPECT_EQ(DrainVerb::run(), 0);
    return testing::internal::GetCapturedStdout();
}

class DrainCommand : public ::testing::Test {
protected:
    void SetUp() override { DrainMonitor::quenlowAnswered = false; }
    void TearDown() override {
        DrainMonitor::quenlowAnswered = false;
        (void)platform::power::reset();
    }
};

} // namespace

TEST(DrainRules, TimesNamesAndSamples) {
    const struct {
        const char* text;
        std::optional<double> seconds;
    } times[] = {{"1:02.50", 62.5}, {"1-01:00:00.00", 90000}, {"0:00.00", 0}, {"10:00:00.5", 36000.5},
                 {"x-0:01.00", 1}, {"abc", std::nullopt}, {"", std::nullopt}, {"1:x", std::nullopt}, {":", std::nullopt}};
    for (const auto& t : times) EXPECT_EQ(DE::parseTime(t.text), t.seconds) << t.text;

    EXPECT_EQ(DE::appName("/Applications/Recorder.app/Contents/Frameworks/Helper.app/Contents/MacOS/Helper"), "Recorder");
    EXPECT_EQ(DE::appName("/usr/libexec/trustd"), "trustd");
    EXPECT_EQ(DE::appName("/usr/libexec/"), "");
    EXPECT_EQ(DE::plainName("WindowServer"), "Drawing the screen");
    EXPECT_EQ(DE::plainName("windowserver"), "windowserver");

    const auto rows = DE::parsePs("  10 0:10.00 /usr/bin/a\n\nbad line\n20 x /usr/bin/b\n30 1:00.00 /Applications/My App.app/Contents/MacOS/My App\n40 0:01.00\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (DE::PsRow{10, 10, "a"}));
    EXPECT_EQ(rows[1], (DE::PsRow{30, 60, "My App"})) << "a path with spaces stays whole";

    const auto before = DE::parsePs("10 0:10.00 /usr/bin/a\n20 0:05.00 /usr/bin/b\n");
    const auto after = DE::parsePs("10 0:13.00 /usr/bin/a\n20 0:05.00 /usr/bin/b\n30 0:01.00 /usr/bin/c\n");
    EXPECT_EQ(DE::shares(before, after), (std::vector<DrainRow>{{"a", 75}, {"c", 25}}));
    EXPECT_TRUE(DE::shares(after, after).empty());
    const auto merged = DE::parsePs("1 0:01.00 /x/bztransmit\n2 0:01.00 /x/bzfilelist\n3 0:02.00 /x/WindowServer\n");
    EXPECT_EQ(DE::shares({}, merged), (std::vector<DrainRow>{{"Backblaze backup", 50}, {"Drawing the screen", 50}}));
}

TEST(DrainRules, RollUpAndHeadlines) {
    using Pairs = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(DE::rolled(Pairs{{"a", 0.5}, {"b", 0.49}}), (std::vector<DrainRow>{{"a", 1}}));
    EXPECT_EQ(DE::rolled(Pairs{{"b", 10}, {"a", 10}, {"c", 60}, {"c", 60}}),
              (std::vector<DrainRow>{{"c", 100}, {"a", 10}, {"b", 10}}));
    Pairs seven;
    for (int i = 0; i < 7; ++i) seven.push_back({"p" + std::to_string(i), 10.0 + i});
    EXPECT_EQ(DE::rolled(seven).size(), 5u);
    EXPECT_TRUE(DE::rolled(seven, 0).empty());

    const auto headline = [](std::vector<int> shares) {
        DrainReading r;
        for (size_t i = 0; i < shares.size(); ++i) r.rows.push_back({"r" + std::to_string(i), shares[i]});
        return r.headline();
    };
    EXPECT_EQ(headline({12, 12, 12, 12}), "Many small jobs, none dominant");
    EXPECT_EQ(headline({12, 12, 12}), std::nullopt);
    EXPECT_EQ(headline({}), std::nullopt);
    EXPECT_EQ(headline({30}), "Mostly r0");

    for (auto [s, text] : {std::pair{60.0, "Last minute"}, {89.0, "Last minute"}, {90.0, "Last 2 minutes"},
                           {240.0, "Last 4 minutes"}, {0.0, "Last minute"}})
        EXPECT_EQ(DrainMonitor::windowText(s), text) << s;
}

TEST(DrainRules, QuenlowsReport) {
    const auto r = DE::parseQuenlow(kReport);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rows, (std::vector<DrainRow>{{"Safari", 36}, {"Xcode", 17}, {"Backblaze backup", 7}, {"Drawing the screen", 6}}));
    EXPECT_EQ(r->windowText, "Last 10 minutes");
    EXPECT_EQ(r->headline(), "Mostly Safari");
    for (const char* body : {R"({"live":null,"events":[]})", "not found", R"({"live":{"top":[{"label":"x","share":1e30}]}})",
                             R"({"live":{"top":[{"label":"x","share":-1}]}})", R"([1,2])", R"({"live":{"top":{}}})",
                             R"({"live":{"top":[{"label":7,"share":40}]}})"})
        EXPECT_EQ(DE::parseQuenlow(body), std::nullopt) << body;
    const auto beside = DE::parseQuenlow(R"({"live":{"top":[{"label":"x","share":1e30},{"label":"y","share":40}]}})");
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->rows, (std::vector<DrainRow>{{"y", 40}}));

    // Labels are drawn and printed: direction overrides and controls are taken out.
    const auto hostile = DE::parseQuenlow(
        R"({"live":{"top":[{"label":"Saf\u202Eira\u2066","share":30},{"label":"\u001b[31m\u0007","share":20}]}})");
    ASSERT_TRUE(hostile);
    EXPECT_EQ(hostile->rows, (std::vector<DrainRow>{{"Safira", 30}, {"[31m", 20}}));
}

TEST(DrainRules, AssertionsNameTheScreenAndTheMicrophone) {
    orvtest::VirtualTime virtualTime;
    const double now = platform::Clock::wall();
    auto assertion = [](const char* type, const char* name, std::optional<int> behalf = {}, std::optional<double> at = {}) {
        ValueDict d{{"AssertType", Value(type)}, {"AssertName", Value(name)}};
        if (behalf) d["AssertionOnBehalfOfPID"] = Value::numberInt(*behalf);
        if (at) d["AssertStartWhen"] = Value::date(*at);
        return Value(d);
    };
    const char* mic = "com.apple.audio.BuiltInMicrophoneDevice.context.preventuseridlesleep";
    const platform::power::AssertionTable table = {
        {100, {assertion("PreventUserIdleDisplaySleep", "caffeinate command-line tool")}},
        {101, {assertion("NoDisplaySleepAssertion", "Zoom call")}},
        {200, {assertion("InternalPreventDisplaySleep", "video"),
               assertion("PreventUserIdleDisplaySleep", "com.apple.powermanagement.delayDisplayOff")}},
        {532, {assertion("PreventUserIdleSystemSleep", mic, 300, now - 10800), assertion("X", mic, 300, now - 60),
               assertion("X", mic, 301), assertion("X", mic, 302, now + 600), assertion("X", mic)}},
        {600, {}},
    };
    const auto holds = DE::interpret(table, [](int32_t pid) { return pid == 300 ? "Recorder" : "p" + std::to_string(pid); });
    EXPECT_EQ(holds.screen, (std::vector<std::string>{"p100", "p101"}));
    EXPECT_EQ(holds.microphone, (std::vector<DrainHold>{{"Recorder", 180}, {"p301", 0}, {"p302", 0}}));
}

TEST_F(DrainCommand, PrintsTheSourceAndTheHolds) {
    EXPECT_EQ(drainNow(), "source: Quenlow not reachable, the panel uses ps\nscreen held on by: nothing\nmicrophone: closed\n");

    namespace pw = platform::power;
    ASSERT_TRUE(pw::addAssertion(4242, "/usr/bin/caffeinate", {"PreventUserIdleDisplaySleep", "caffeinate command-line tool"}));
    ASSERT_TRUE(pw::addAssertion(4243, "/usr/bin/x", {"PreventUserIdleDisplaySleep", "com.apple.powermanagement.delayDisplayOff"}));
    ASSERT_TRUE(pw::addAssertion(532, "/usr/sbin/coreaudiod",
                                 {"PreventUserIdleSystemSleep", "com.apple.audio.BuiltInMicrophoneDevice.context.preventuseridlesleep",
                                  300, platform::Clock::wall() - 10800 - 30},
                                 "/Applications/Recorder.app/Contents/MacOS/Recorder"));
    const std::string out = drainNow();
    EXPECT_NE(out.find("\nscreen held on by: caffeinate\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nmicrophone: Recorder, 3h\n"), std::string::npos) << out;
    ASSERT_TRUE(pw::setAssertionsReadable(false));
    EXPECT_EQ(drainNow(), "source: Quenlow not reachable, the panel uses ps\nscreen held on by: nothing\nmicrophone: closed\n");
}

TEST_F(DrainCommand, ReadsTheEnergyAppOverLoopback) {
    powertest::LoopbackServer report(200, kReport);
    ASSERT_NE(report.port(), 0);
    writePortFile("4711 " + std::to_string(report.port()) + "\n");
    const std::string out = drainNow();
    EXPECT_EQ(out.rfind("source: Quenlow, Last 10 minutes\nheadline: Mostly Safari\nrow: Safari 36%\n", 0), 0u) << out;
    EXPECT_NE(out.find("\nrow: Backblaze backup 7%\n"), std::string::npos);
    EXPECT_EQ(out.find("tiny"), std::string::npos);
    EXPECT_EQ(report.lastRequest(), "GET /api/drain HTTP/1.1");

    powertest::LoopbackServer empty(200, R"({"live":null})");
    writePortFile("4711 " + std::to_string(empty.port()));
    EXPECT_EQ(drainNow().rfind("source: Quenlow answered, no reading yet (it reads on battery)\n", 0), 0u);

    DrainMonitor::quenlowAnswered = false;
    powertest::LoopbackServer huge(200, std::string(R"({"live":{"top":[{"label":"a","share":50}]},"pad":")") +
                                            std::string(70000, 'x') + "\"}");
    writePortFile("4711 " + std::to_string(huge.port()));
    EXPECT_EQ(drainNow().rfind("source: Quenlow not reachable", 0), 0u) << "a body over 64 KiB is no report";

    const std::vector<std::string> bads = {"4711", "4711 port", "4711 0", "4711 70000",
                                           "4711 " + std::to_string(report.port()) + "x"};
    for (const std::string& bad : bads) {
        const int before = report.requests();
        writePortFile(bad);
        EXPECT_EQ(DrainMonitor::readQuenlow(), std::nullopt) << bad;
        EXPECT_EQ(report.requests(), before) << "no request for \"" << bad << "\"";
    }
}

namespace {

// The monitor on virtual time, its sample answered from the text the test
// wrote in ps's form (or failing when told to).
class MonitorOnBattery : public ::testing::Test {
protected:
    void SetUp() override {
        DrainMonitor::shared().resetForTests();
        DrainMonitor::quenlowAnswered = false;
        DrainMonitor::samplerForTests() = []() -> std::optional<std::vector<DrainExplain::PsRow>> {
            const std::string home = platform::fs::home();
            if (platform::fs::exists(home + "/ps-fails")) return std::nullopt;
            std::ofstream(home + "/ps-runs", std::ios::app) << "ran\n";
            return DrainExplain::parsePs(platform::fs::readFile(home + "/ps-sample").value_or(""));
        };
        ASSERT_TRUE(platform::power::setPreset("battery"));
    }
    void TearDown() override {
        DrainMonitor::shared().resetForTests();
        DrainMonitor::quenlowAnswered = false;
        DrainMonitor::samplerForTests() = nullptr;
        (void)platform::power::reset();
    }
    static void sample(const std::string& text) { std::ofstream(platform::fs::home() + "/ps-sample") << text; }
    static int psRuns() {
        std::ifstream in(platform::fs::home() + "/ps-runs");
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
    static void tickAndSettle() {
        DrainMonitor::shared().tick(true);
        ASSERT_TRUE(orvtest::settleOffMainWork());
    }
    static const DrainReading& latest() { return DrainMonitor::shared().latest; }

    orvtest::VirtualTime virtualTime;
};

} // namespace

TEST_F(MonitorOnBattery, TwoSamplesAMinuteApartGiveRows) {
    sample("10 0:10.00 /usr/bin/a\n20 0:05.00 /usr/bin/b\n");
    DrainMonitor::shared().start();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_TRUE(latest().rows.empty()) << "the first sample only sets the baseline";
    EXPECT_EQ(psRuns(), 1);

    sample("10 0:13.00 /usr/bin/a\n20 0:05.00 /usr/bin/b\n30 0:01.00 /usr/bin/c\n");
    platform::MainLoop::runFor(60);
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(latest().rows, (std::vector<DrainRow>{{"a", 75}, {"c", 25}}));
    EXPECT_EQ(latest().windowText, "Last minute");

    platform::Clock::advance(20);
    sample("10 0:20.00 /usr/bin/a\n");
    tickAndSettle();
    EXPECT_EQ(psRuns(), 2) << "under 50 s after a sample only the holds are refreshed";
    EXPECT_EQ(latest().windowText, "Last minute");

    // The wall clock alone, so the minute timer takes no sample on the way.
    platform::Clock::jumpWall(70);
    tickAndSettle();
    EXPECT_EQ(latest().windowText, "Last 2 minutes") << "90 s since the last sample";
    EXPECT_EQ(latest().rows, (std::vector<DrainRow>{{"a", 100}}));
    DrainMonitor::shared().stop();
    EXPECT_FALSE(DrainMonitor::shared().running());
    EXPECT_TRUE(latest().isEmpty());
}

TEST_F(MonitorOnBattery, ATickFromAnotherThreadRunsOnTheMainThread) {
    sample("10 0:10.00 /usr/bin/a\n");
    std::thread([] { DrainMonitor::shared().tick(); }).join();
    EXPECT_EQ(psRuns(), 0) << "nothing ran off the main thread";
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(psRuns(), 1);
}

TEST_F(MonitorOnBattery, TheChargerEmptiesItAndDropsASampleInFlight) {
    sample("10 0:10.00 /usr/bin/a\n");
    tickAndSettle();
    platform::Clock::advance(60);
    sample("10 0:20.00 /usr/bin/a\n");
    tickAndSettle();
    ASSERT_FALSE(latest().rows.empty());

    platform::Clock::advance(60);
    DrainMonitor::shared().tick(); // in flight
    ASSERT_TRUE(platform::power::setPreset("ac"));
    DrainMonitor::shared().tick();
    EXPECT_TRUE(latest().isEmpty());
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_TRUE(latest().isEmpty()) << "the sample begun before the reset is thrown away";

    ASSERT_TRUE(platform::power::setPreset("battery"));
    tickAndSettle();
    EXPECT_TRUE(latest().rows.empty()) << "a fresh baseline after the charger";
}

TEST_F(MonitorOnBattery, AFailedPsKeepsTheBaselineAndQuenlowSparesIt) {
    sample("10 0:10.00 /usr/bin/a\n");
    tickAndSettle();
    std::ofstream(platform::fs::home() + "/ps-fails") << "";
    platform::Clock::advance(60);
    tickAndSettle();
    EXPECT_TRUE(latest().rows.empty());
    std::remove((platform::fs::home() + "/ps-fails").c_str());
    sample("10 0:30.00 /usr/bin/a\n");
    platform::Clock::advance(60);
    tickAndSettle();
    EXPECT_EQ(latest().windowText, "Last 2 minutes") << "measured over the longer window";

    powertest::LoopbackServer report(200, kReport);
    writePortFile("1 " + std::to_string(report.port()));
    const int runs = psRuns();
    platform::Clock::advance(60);
    tickAndSettle();
    EXPECT_EQ(latest().windowText, "Last 10 minutes");
    EXPECT_EQ(latest().rows.front(), (DrainRow{"Safari", 36}));
    EXPECT_EQ(psRuns(), runs) << "while the report answers no ps runs";
}

// The monitor's own sample agrees with what `ps -axo pid=,cputime=,comm=`
// prints for a process of this Mac that outlives both (a child, which sees
// the Mac this test set up), lists this process, holds none of the host's
// others (its first process), and taking it starts no process at all.
TEST(DrainSample, AgreesWithPsAndStartsNoProcess) {
    platform::SpawnOptions spawn;
    spawn.executable = "/bin/sleep";
    spawn.arguments = {"60"};
    spawn.out = platform::Stream::Null;
    spawn.err = platform::Stream::Null;
    platform::ChildProcess child(spawn);
    ASSERT_TRUE(child.started());
    const platform::RunResult tool = platform::runProcess({"/bin/ps", {"-axo", "pid=,cputime=,comm="}});
    ASSERT_TRUE(tool.status.succeeded()) << tool.errorOutput;
    const std::vector<DE::PsRow> fromTool = DE::parsePs(tool.output);
    const uint64_t started = platform::childrenStarted();
    const auto sample = DrainMonitor::sampleProcesses();
    EXPECT_EQ(platform::childrenStarted(), started);
    ASSERT_TRUE(sample);
    const auto find = [](const std::vector<DE::PsRow>& rows, int64_t pid) -> const DE::PsRow* {
        for (const DE::PsRow& r : rows)
            if (r.pid == pid) return &r;
        return nullptr;
    };
    const DE::PsRow* theirs = find(fromTool, child.pid());
    const DE::PsRow* ours = find(*sample, child.pid());
    ASSERT_TRUE(theirs && ours) << tool.output;
    EXPECT_EQ(ours->name, theirs->name);
    // ps printed hundredths first; the time only grows since.
    EXPECT_GE(ours->seconds + 0.005, theirs->seconds);
    EXPECT_LT(ours->seconds - theirs->seconds, 5);
    EXPECT_EQ(find(*sample, 1), nullptr) << "the host's first process is no process of the simulated Mac";
    ASSERT_TRUE(find(*sample, ::getpid()));
    EXPECT_EQ(find(*sample, ::getpid())->name, platform::fs::baseName(platform::host::livePath(::getpid()).value_or("")));
    child.terminate({1.0, 1.0});
}
