// The arrangement keeper's reads on a 40-app machine: a quick poll with
// nothing changed (stamp-cached reads, no parse; target under 1 ms), a full
// scan (the folder listing too; target under 20 ms), and a full scan that
// parses every file again.
#include <benchmark/benchmark.h>

#include "Orvelline/restore/Arrangement.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/defaults/Plist.hpp"

namespace {

namespace bp = orv::BarPositions;

struct Machine {
    std::vector<std::string> domains;
    std::vector<orv::StoredPosition> baseline;

    Machine() {
        benchScratchMac("keeper");
        const std::string prefs = platform::fs::home() + "/Library/Preferences";
        platform::fs::makeDirs(prefs, 0700);
        for (int a = 0; a < 40; ++a) {
            const std::string domain = "com.bench.app" + std::to_string(a);
            platform::ValueDict d;
            for (int k = 0; k < 1 + a % 3; ++k)
                d["NSStatusItem Preferred Position Item-" + std::to_string(k)] = platform::Value(900.0 + a * 10 + k);
            for (int k = 0; k < 30; ++k) d["SomeSetting" + std::to_string(k)] = platform::Value(int64_t(k));
            if (!platform::fs::writeAtomic(prefs + "/" + domain + ".plist", platform::plist::encodeBinary(d)).ok) {
                std::fprintf(stderr, "setup failed: could not write %s\n", domain.c_str());
                std::exit(1);
            }
        }
        bp::setLibraryRoot(platform::fs::home() + "/Library");
        domains = bp::allDomains();
        baseline = bp::readAll(domains);
    }
};

Machine& machine() {
    static Machine m;
    return m;
}

void BM_QuickPollNothingChanged(benchmark::State& state) {
    auto& m = machine();
    const std::set<std::string> keyed(m.domains.begin(), m.domains.end());
    for (auto _ : state) {
        const auto quick = bp::quickDomains(m.domains, keyed, {});
        const auto reading = bp::readAllMeasured(quick);
        benchmark::DoNotOptimize(orv::Arrangement::diff(m.baseline, reading.positions).isEmpty());
    }
}
BENCHMARK(BM_QuickPollNothingChanged)->Unit(benchmark::kMicrosecond);

void BM_FullScan(benchmark::State& state) {
    auto& m = machine();
    for (auto _ : state) {
        const auto reading = bp::readAllMeasured(bp::allDomains());
        benchmark::DoNotOptimize(orv::Arrangement::diff(m.baseline, reading.positions).isEmpty());
    }
}
BENCHMARK(BM_FullScan)->Unit(benchmark::kMicrosecond);

void BM_FullScanParsingEveryFile(benchmark::State& state) {
    auto& m = machine();
    for (auto _ : state) {
        bp::ReadCache::clear();
        const auto reading = bp::readAllMeasured(bp::allDomains());
        benchmark::DoNotOptimize(orv::Arrangement::diff(m.baseline, reading.positions).isEmpty());
    }
}
BENCHMARK(BM_FullScanParsingEveryFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
