// Planning a bar for a persona: the measured 32-icon bar grown to 60 icons
// with half of the extra ones unknown to the catalogue (target: under 2 ms),
// and one catalogue lookup (target: under 5 microseconds), on a known item
// with a match, a plain bundle and an unknown bundle.
#include <benchmark/benchmark.h>

#include "Orvelline/profiles/ClustersSelfTest.hpp"
#include "Orvelline/profiles/PersonaPlanner.hpp"

namespace {

std::vector<orv::BarEntry> bar(int size) {
    std::vector<orv::BarEntry> out = orv::ClustersSelfTest::measured();
    const auto known = out;
    for (int i = 0; int(out.size()) < size; ++i) {
        orv::BarEntry e = known[size_t(i) % known.size()];
        e.key.append("#").append(std::to_string(i));
        if (i % 2) e.bundle = "com.bench.unknown" + std::to_string(i);
        e.ownReadout = false;
        out.push_back(std::move(e));
    }
    return out;
}

void BM_PersonaPlan(benchmark::State& state) {
    const auto entries = bar(int(state.range(0)));
    const orv::BarVariant variant = state.range(1) ? orv::BarVariant::laptopWith(532) : orv::BarVariant::desk();
    for (auto _ : state)
        benchmark::DoNotOptimize(orv::PersonaPlanner::plan(orv::Persona::atAGlance(), entries, variant));
}
BENCHMARK(BM_PersonaPlan)->Args({60, 0})->Args({60, 1})->Args({240, 0})->Unit(benchmark::kMicrosecond);

void BM_CatalogueLookup(benchmark::State& state) {
    struct Probe {
        const char *bundle, *identifier, *label;
    } probes[] = {
        {"com.apple.controlcenter", "com.apple.menuextra.clock", "Clock"},
        {"com.getdropbox.dropbox", "", "Dropbox"},
        {"com.example.nothing", "", "Nothing"},
    };
    const Probe& p = probes[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(orv::ClusterCatalog::rule(p.bundle, p.identifier, p.label));
}
BENCHMARK(BM_CatalogueLookup)->DenseRange(0, 2)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
