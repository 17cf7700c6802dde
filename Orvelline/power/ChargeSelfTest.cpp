// The checks of "--charge-selftest": the warden's judgement and limit
// parsing, then the charging-now signal.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "Orvelline/power/ChargeNow.hpp"
#include "Orvelline/power/ChargeWarden.hpp"

namespace orv {
namespace {

using HealthKind = ChargeHealth::Kind;

struct ChargeCheckPrinter {
    const char* prefix;
    bool allPassed = true;
    void operator()(const std::string& name, bool passed) {
        std::printf("  %s  %s%s\n", passed ? "PASS" : "FAIL", prefix, name.c_str());
        allPassed = allPassed && passed;
    }
};

// Plugged in unless told; no hold, not inhibited, no limit, no heat.
struct FixtureReading {
    bool plugged = true;
    int percent = 60;
    std::optional<double> pack, in;
    std::optional<int64_t> adapter;
    bool thermal = false, hold = false, inhibited = false;
    std::optional<int> limit;
    ChargeHealth judge() const {
        return ChargeAssessor::assess(plugged, percent, pack, in, adapter, thermal, hold, inhibited, limit);
    }
};

const char* kLimitsListing = "Battery level limits:\n(\n    {\n    chargeSocLimitSoc = 80\n    chargeSocLimitDoD = 5\n"
                         "    }\n    chargeSocLimitSoc = 85\n)\n";
const char* kEmptyLimitsListing = "Battery level limits:\n(\n)\n";

} // namespace

bool ChargeWarden::selftest() {
    ChargeCheckPrinter check{""};
    const FixtureReading above{.percent = 95, .pack = -23.4, .in = 20, .adapter = 96, .inhibited = true, .limit = 80};
    check("plugged in and draining reads losing",
          FixtureReading{.pack = -6, .in = 20, .adapter = 96}.judge().kind == HealthKind::losing);
    check("18W into a 65W adapter reads slow", FixtureReading{.pack = 4, .in = 18, .adapter = 65}.judge().kind == HealthKind::slow);
    check("43W into the pack reads good", FixtureReading{.pack = 43, .in = 60, .adapter = 96}.judge().kind == HealthKind::good);
    check("a 20W adapter giving 18W is not slow",
          FixtureReading{.pack = 4, .in = 18, .adapter = 20}.judge().kind != HealthKind::slow);
    // A healthy reading held against a wrong expectation must mismatch.
    check("the good control can fail", !(FixtureReading{.pack = 43, .in = 60, .adapter = 96}.judge().kind == HealthKind::slow));
    check("no telemetry reads unknown", FixtureReading{.adapter = 96}.judge().kind == HealthKind::unknown);
    check("on battery is its own state",
          FixtureReading{.plugged = false, .pack = -8, .in = 0}.judge().kind == HealthKind::unplugged);
    check("a -0.2W flicker at 80% is not a warning",
          FixtureReading{.percent = 80, .pack = -0.2, .in = 10, .adapter = 96}.judge().kind == HealthKind::good);
    check("a declared hold is never a fault",
          FixtureReading{.pack = 0.1, .in = 10, .adapter = 96, .hold = true}.judge().kind == HealthKind::good);
    check("parked at 8% IS a warning", FixtureReading{.percent = 8, .pack = 0.1, .in = 10, .adapter = 96}.judge().kind == HealthKind::slow);
    check("95% over an 80% limit reads above-limit, not losing", above.judge() == ChargeHealth::aboveLimit(80, 23.4));
    check("above the limit is not a warning", !ChargeHealth::aboveLimit(80, 23.4).isTrouble());
    const std::string aboveBody = ChargeHealth::aboveLimit(80, 23.4).body(95);
    check("above the limit never says re-seat", aboveBody.find("Re-seat") == std::string::npos);
    check("above the limit names the limit and the charger",
          aboveBody.find("80% limit") != std::string::npos && aboveBody.find("charger is fine") != std::string::npos);
    FixtureReading zeroIn = above;
    zeroIn.in = 0;
    check("above the limit at 0W in is still above-limit", zeroIn.judge().kind == HealthKind::aboveLimit);
    check("0W in, below the limit reads losing",
          FixtureReading{.percent = 60, .pack = -23.4, .in = 0, .adapter = 96, .inhibited = true, .limit = 80}.judge().kind ==
              HealthKind::losing);
    check("0W in, below the limit says re-seat",
          ChargeHealth::losing(0, 23.4, 23.4).body(60).find("Re-seat") != std::string::npos);
    check("inhibited but BELOW the limit still reads losing",
          FixtureReading{.percent = 70, .pack = -5, .in = 20, .adapter = 96, .inhibited = true, .limit = 80}.judge().kind ==
              HealthKind::losing);
    FixtureReading notInhibited = above;
    notInhibited.inhibited = false;
    check("above the limit with no inhibit flag still reads losing", notInhibited.judge().kind == HealthKind::losing);
    FixtureReading noLimit = above;
    noLimit.limit.reset();
    check("an unreadable limit falls back to losing", noLimit.judge().kind == HealthKind::losing);
    FixtureReading noAdapter = above;
    noAdapter.adapter.reset();
    check("no adapter detected falls back to losing", noAdapter.judge().kind == HealthKind::losing);
    check("0W in with a still pack reads unknown",
          FixtureReading{.pack = 0.2, .in = 0, .adapter = 96}.judge().kind == HealthKind::unknown);
    check("pmset battlimit parses the lowest limit in force", ChargeLimit::parse(kLimitsListing) == 80);
    check("no limit in force (charge to 100% once) reads nil", !ChargeLimit::parse(kEmptyLimitsListing));
    check("an empty pmset answer reads nil, never 0", !ChargeLimit::parse(""));
    std::printf("\nCHARGE WARDEN SELFTEST: %s\n", check.allPassed ? "PASS" : "FAIL");
    std::fflush(stdout);
    return check.allPassed;
}

bool ChargeNow::selftest() {
    ChargeCheckPrinter check{"chargenow: "};
    const Limit at80 = Limit::percent(80), none = Limit::none(), unknown = Limit::unknown();
    check("limit lifted, plugged at 80%, IOPS still says held -> charging", charging(false, true, 80, at80, none, true));
    check("limit back to 80, at 85%, IOPS still says charging -> not charging",
          !charging(true, true, 85, none, at80, true));
    check("a pause under the same limit: IOPS is believed",
          !charging(false, true, 80, none, none, true) && !charging(false, true, 80, std::nullopt, none, true));
    check("no live signal: IOPS is believed even when the limit disagrees",
          charging(true, true, 85, none, at80, false) && !charging(false, true, 50, at80, none, false));
    check("unreadable limit never drives a guess",
          charging(true, true, 50, at80, unknown, true) && !charging(false, true, 50, at80, unknown, true));
    check("unplugged is never charging, whatever IOPS says", !charging(true, false, 50, at80, none, true));
    check("full at 100% with no limit is not charging", !charging(true, true, 100, at80, none, true));
    check("pmset dump parses the lowest limit",
          parseLimit("Battery level limits:\n(\n    chargeSocLimitSoc = 80\n    chargeSocLimitSoc = 90\n)\n") ==
              Limit::percent(80));
    check("empty limits list reads none", parseLimit(kEmptyLimitsListing) == Limit::none());
    check("empty pmset answer reads unknown, never none", parseLimit("") == Limit::unknown());
    std::ifstream devNull("/dev/null", std::ios::binary);
    const std::string blank((std::istreambuf_iterator<char>(devNull)), {});
    check("decoy: a blank read is not mistaken for a lifted limit", !(parseLimit(blank) == Limit::none()));
    check("the live limit reads", !(limitNow() == Limit::unknown()));
    const double now = platform::Clock::wall();
    Signal::set({now, false});
    check("a fresh signal opens the window", pendingSignal(now).has_value());
    Signal::set({now, true});
    check("an agreeing reading closes it", !pendingSignal(now).has_value());
    Signal::set({now - 301, false});
    check("a signal older than the hold no longer counts", !pendingSignal(now).has_value());
    Signal::set(Signal::State{});
    std::fflush(stdout);
    return check.allPassed;
}

} // namespace orv
