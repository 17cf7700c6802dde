// The divider search on a crowded bar: 60 items over 40 apps, half of the
// apps split per item, and as the bar grows (candidates times items, so the
// cost could grow with the square of the items). Target: well under 1 ms at 60.
#include <benchmark/benchmark.h>

#include <set>

#include "Orvelline/census/DividerPlanner.hpp"

namespace {

struct Bar {
    orv::IconPlan plan;
    std::vector<orv::PlacedItem> items;
    std::set<std::string> installed;

    explicit Bar(int items) {
        const int apps = items * 2 / 3;
        double x = 1400;
        auto place = [&](const std::string& bundle, const std::string& label) {
            this->items.emplace_back(bundle, "Bench", label, "", x, 24, 0, false, true);
            x -= 36;
        };
        for (int a = 0; a < apps; ++a) {
            const std::string bundle = "com.bench.app" + std::to_string(a);
            installed.insert(bundle);
            if (a % 2 && int(this->items.size()) + 2 <= items) {
                plan.show.push_back(bundle + "-WiFi");
                plan.hide.push_back(bundle + "-Battery");
                place(bundle, "Wi-Fi, connected, 3 bars");
                place(bundle, "Battery, 76 percent");
            } else {
                (a % 3 ? plan.show : plan.hide).push_back(bundle);
                place(bundle, "Bench " + std::to_string(a));
            }
        }
        while (int(this->items.size()) < items) place("com.unplanned", "Other");
    }
    orv::ProfileImport::InstalledTest test() const {
        return [this](const std::string& id) { return installed.count(id) != 0; };
    }
};

void BM_DividerAnalyse(benchmark::State& state) {
    const Bar bar(int(state.range(0)));
    const auto installed = bar.test();
    for (auto _ : state)
        benchmark::DoNotOptimize(orv::DividerPlanner::analyse(bar.items, bar.plan, 900.0, installed));
    state.counters["items"] = double(bar.items.size());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DividerAnalyse)->Arg(60)->Arg(120)->Arg(240)->Complexity()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
