// Power management's hot paths: one drain measurement from two 600-line ps
// samples (parse and shares, target under 1 ms together), the history's
// chart series of 700 samples into 48 buckets (under 0.1 ms), and one
// recording of a full history on its queue (read, append, write queued:
// under 3 ms; the write lands on the history's write queue);
// judging a charger reading (under 1 us, no allocation), the charge limit
// from its cache (under 1 us) and resolving the charging flag with no
// signal pending (under 1 us, no child process).
#include <benchmark/benchmark.h>

#include "Orvelline/battery/BatteryHistory.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/power/ChargeNow.hpp"
#include "Orvelline/power/ChargeWarden.hpp"
#include "Orvelline/power/DrainExplain.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/fs/Fs.hpp"

namespace {

std::string psSample(int tick) {
    std::string text;
    for (int i = 0; i < 600; ++i)
        text += std::to_string(100 + i) + " " + std::to_string(i % 50) + ":" + std::to_string(10 + (i * tick) % 49) +
                ".25 /Applications/App" + std::to_string(i % 40) + ".app/Contents/MacOS/App\n";
    return text;
}

void BM_DrainFromTwoSamples(benchmark::State& state) {
    const std::string before = psSample(1), after = psSample(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            orv::DrainExplain::shares(orv::DrainExplain::parsePs(before), orv::DrainExplain::parsePs(after)));
}
BENCHMARK(BM_DrainFromTwoSamples)->Unit(benchmark::kMicrosecond);

orv::BatteryHistory::History fullHistory() {
    orv::BatteryHistory::History h;
    for (int i = 0; i < 700; ++i) h.push_back({1'780'000'000.0 + i * 240, 20 + i % 80, i % 7 == 0});
    return h;
}

void BM_HistorySeries(benchmark::State& state) {
    const auto h = fullHistory();
    for (auto _ : state) benchmark::DoNotOptimize(orv::BatteryHistory::series(h));
}
BENCHMARK(BM_HistorySeries)->Unit(benchmark::kMicrosecond);

void BM_RecordAFullHistory(benchmark::State& state) {
    benchScratchMac("power");
    orv::SUPPORT_DIR = platform::fs::home() + "/support";
    platform::fs::makeDirs(orv::SUPPORT_DIR, 0700);
    auto h = fullHistory();
    orv::BatteryHistory::save(h);
    orv::BatteryHistory::waitForWrites();
    double now = h.back().at;
    for (auto _ : state) {
        now += 301;
        benchmark::DoNotOptimize(orv::BatteryHistory::record(50, false, now));
    }
}
BENCHMARK(BM_RecordAFullHistory)->Unit(benchmark::kMicrosecond);

// The warden's self-test readings, judged in turn.
void BM_AssessCharger(benchmark::State& state) {
    struct R {
        bool plugged;
        int percent;
        std::optional<double> pack, in;
        std::optional<int64_t> adapter;
        bool hold, inhibited;
        std::optional<int> limit;
    };
    const R readings[] = {{true, 60, -6, 20, 96, false, false, {}},  {true, 60, 4, 18, 65, false, false, {}},
                          {true, 60, 43, 60, 96, false, false, {}},  {true, 60, {}, {}, 96, false, false, {}},
                          {false, 60, -8, 0, {}, false, false, {}},  {true, 80, -0.2, 10, 96, false, false, {}},
                          {true, 60, 0.1, 10, 96, true, false, {}},  {true, 95, -23.4, 0, 96, false, true, 80},
                          {true, 60, 0.2, 0, 96, false, false, {}}};
    size_t i = 0;
    for (auto _ : state) {
        const R& r = readings[i++ % std::size(readings)];
        benchmark::DoNotOptimize(
            orv::ChargeAssessor::assess(r.plugged, r.percent, r.pack, r.in, r.adapter, false, r.hold, r.inhibited, r.limit));
    }
}
BENCHMARK(BM_AssessCharger)->Unit(benchmark::kNanosecond);

void BM_ChargeLimitFromCache(benchmark::State& state) {
    benchScratchMac("power-limit");
    (void)orv::ChargeLimit::current(); // fills the cache
    for (auto _ : state) benchmark::DoNotOptimize(orv::ChargeLimit::current());
}
BENCHMARK(BM_ChargeLimitFromCache)->Unit(benchmark::kNanosecond);

void BM_ResolveWithNoSignal(benchmark::State& state) {
    orv::ChargeNow::Signal::set({});
    bool reported = false;
    for (auto _ : state) {
        reported = !reported;
        benchmark::DoNotOptimize(orv::ChargeNow::resolve(reported, true, 80));
    }
}
BENCHMARK(BM_ResolveWithNoSignal)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
