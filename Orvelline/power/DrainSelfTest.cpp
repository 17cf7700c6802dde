#include "Orvelline/power/DrainSelfTest.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Orvelline/power/DrainExplain.hpp"
#include "Orvelline/power/DrainMonitor.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::DrainSelfTest {
namespace {

using platform::Value;
using platform::ValueDict;

const char* const reportFixture =
    R"({"live":{"top":[{"label":"Safari","share":36.0},{"label":"Xcode","share":16.7},)"
    R"({"label":"WindowServer","share":5.7},{"label":"bztransmit","share":4.0},)"
    R"({"label":"bzfilelist","share":3.0},{"label":"tiny","share":0.2}]},"events":[]})";

bool hasRow(const DrainReading& r, const std::string& name) {
    return std::any_of(r.rows.begin(), r.rows.end(), [&](const DrainRow& row) { return row.name == name; });
}

} // namespace

int run() {
    int failures = 0;
    auto check = [&](bool ok, const char* name) {
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", name);
        if (!ok) ++failures;
    };
    const auto report = DrainExplain::parseQuenlow(reportFixture);
    const DrainReading r = report.value_or(DrainReading{});
    check(report.has_value(), "Quenlow body parses");
    check(!r.rows.empty() && r.rows[0] == DrainRow{"Safari", 36}, "the largest row leads");
    check(hasRow(r, "Drawing the screen"), "a system process reads as its job");
    check(std::count(r.rows.begin(), r.rows.end(), DrainRow{"Backblaze backup", 7}) == 1, "two Backblaze jobs land on one row");
    check(!hasRow(r, "tiny"), "a row under 1% is left out");
    check(r.headline() == std::string("Mostly Safari"), "a large top row makes the headline");
    check(!DrainExplain::parseQuenlow(R"({"live":null,"events":[]})"), "negative control: Quenlow with no live reading gives nil");
    check(!DrainExplain::parseQuenlow("not found"), "negative control: an error page gives nil");
    check(!DrainExplain::parseQuenlow(R"({"live":{"top":[{"label":"x","share":1e30}]}})"),
          "decoy: an out-of-range share (1e30) gives nil instead of trapping");
    const auto beside = DrainExplain::parseQuenlow(R"({"live":{"top":[{"label":"x","share":1e30},{"label":"y","share":40}]}})");
    check(beside && beside->rows.size() == 1, "control: an in-range row beside it is kept");
    check(DrainMonitor::windowText(60) == "Last minute" && DrainMonitor::windowText(240) == "Last 4 minutes",
          "the ps window is named for its real length: 60s is a minute, 4 min is four");
    DrainReading small;
    for (int i = 0; i < 4; ++i) small.rows.push_back({"r" + std::to_string(i), 12});
    check(small.headline() == std::string("Many small jobs, none dominant"), "no dominant row says so");
    check(!DrainReading{}.headline(), "no rows, no headline");
    check(DrainExplain::parseTime("1:02.50") == 62.5, "cputime with minutes");
    check(DrainExplain::parseTime("1-01:00:00.00") == 90000.0, "cputime with hours and days");
    check(!DrainExplain::parseTime("abc"), "negative control: garbage time");
    check(DrainExplain::appName("/Applications/Recorder.app/Contents/Frameworks/Helper.app/Contents/MacOS/Helper") ==
              "Recorder",
          "an app's helper lands on the app");
    check(DrainExplain::appName("/usr/libexec/trustd") == "trustd", "a bare tool keeps its name");
    const auto before = DrainExplain::parsePs("10 0:10.00 /usr/bin/a\n20 0:05.00 /usr/bin/b\n");
    const auto after = DrainExplain::parsePs("10 0:13.00 /usr/bin/a\n20 0:05.00 /usr/bin/b\n30 0:01.00 /usr/bin/c\n");
    const auto rows = DrainExplain::shares(before, after);
    check(!rows.empty() && rows[0] == DrainRow{"a", 75}, "shares come from the change");
    check(std::count(rows.begin(), rows.end(), DrainRow{"c", 25}) == 1, "a new process counts from zero");
    check(std::none_of(rows.begin(), rows.end(), [](const DrainRow& row) { return row.name == "b"; }),
          "a process doing nothing is left out");
    check(DrainExplain::shares(after, after).empty(), "negative control: no work gives no rows");
    const platform::power::AssertionTable table = {
        {100, {Value(ValueDict{{"AssertType", Value("PreventUserIdleDisplaySleep")},
                               {"AssertName", Value("caffeinate command-line tool")}})}},
        {200, {Value(ValueDict{{"AssertType", Value("InternalPreventDisplaySleep")},
                               {"AssertName", Value("com.apple.powermanagement.delayDisplayOff")}})}},
        {532, {Value(ValueDict{{"AssertType", Value("PreventUserIdleSystemSleep")},
                               {"AssertName", Value("com.apple.audio.BuiltInMicrophoneDevice.context.preventuseridlesleep")},
                               {"AssertionOnBehalfOfPID", Value::numberInt(300)},
                               {"AssertStartWhen", Value::date(platform::Clock::wall() - 10800)}})}},
    };
    const auto holds = DrainExplain::interpret(table, [](int32_t pid) -> std::string {
        return pid == 100 ? "Keeper" : pid == 300 ? "Recorder" : "?";
    });
    check(holds.screen == std::vector<std::string>{"Keeper"}, "a third-party screen hold is named");
    check(std::find(holds.screen.begin(), holds.screen.end(), "?") == holds.screen.end(),
          "macOS's own short hold is not a reason");
    check(!holds.microphone.empty() && holds.microphone[0].name == "Recorder", "the microphone names the app behind coreaudiod");
    check(!holds.microphone.empty() && holds.microphone[0].minutes == 180, "the microphone says how long");
    if (failures == 0) std::printf("DRAIN SELFTEST PASS\n");
    else std::printf("DRAIN SELFTEST FAIL (%d)\n", failures);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

} // namespace orv::DrainSelfTest
