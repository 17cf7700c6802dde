#include "Orvelline/readouts/MetricsSelfTest.hpp"

#include <cstdio>
#include <optional>
#include <string>

#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/readouts/MetricsSampler.hpp"
#include "platform/runloop/ThreadSleep.hpp"

namespace orv::MetricsSelfTest {
namespace {

constexpr double kPause = 0.3; // seconds between live readings

std::string oneDecimal(const std::optional<double>& v) {
    if (!v) return "nil";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", *v);
    return buf;
}

bool within(const std::optional<double>& v, double lo, double hi) { return v && *v >= lo && *v <= hi; }

} // namespace

int run() {
    using namespace MetricsSampler;
    CheckList c;
    c.check("cpu math: 60 busy of 100 ticks = 60%", cpuPercent({100, 1000}, {160, 1100}) == 60.0);
    c.check("negative control: zero elapsed ticks yields nil, never 0%", !cpuPercent({100, 1000}, {100, 1000}));

    (void)cpu(); // the baseline
    std::optional<double> load;
    for (int i = 0; i < 10 && !load; ++i) {
        platform::sleepThread(kPause);
        load = cpu();
    }
    c.check("live cpu in 0...100 (" + oneDecimal(load) + ")", within(load, 0, 100));
    const auto memory = memoryPercent();
    c.check("live memory in 1...100 (" + oneDecimal(memory) + ")", within(memory, 1, 100));
    const auto disk = diskPercent("/");
    c.check("live disk used in 1...100 (" + oneDecimal(disk) + ")", within(disk, 1, 100));
    c.check("negative control: bogus volume path yields nil", !diskPercent("/definitely/not/a/volume"));

    (void)netRates(); // the baseline
    platform::sleepThread(kPause);
    auto rates = netRates();
    for (int i = 0; i < 2 && !rates; ++i) {
        platform::sleepThread(kPause);
        rates = netRates();
    }
    c.check("live net rates non-negative", rates && rates->down >= 0 && rates->up >= 0);

    c.check("rate formatter: 2_500_000 B/s -> 2.5M", fmtRate(2'500'000) == "2.5M");
    bool neverBytes = true;
    for (double x : {0.0, 1.0, 512.0, 999.0, 999.9}) neverBytes = neverBytes && fmtRate(x) == "0K";
    c.check("negative control: formatter never prints raw bytes", neverBytes);
    return c.summary();
}

} // namespace orv::MetricsSelfTest
