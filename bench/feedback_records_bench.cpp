// The failure records' hot paths: `Feedback::failed` on the caller's thread,
// validation and the hand-off to the records queue (target under 5 us), and
// a batch of 50 entries built into its body and serialised (under 1 ms).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "Orvelline/feedback/records/FailureRecords.hpp"
#include "Orvelline/feedback/Feedback.hpp"
#include "bench/BenchSupport.hpp"

namespace {

namespace FR = orv::FailureRecords;

void BM_FailedOnTheCallersThread(benchmark::State& state) {
    benchScratchMac("feedback-records-failed");
    FR::resetForTests();
    FR::setStoreURL(std::nullopt); // the queue's side stays in memory
    int i = 0;
    for (auto _ : state) {
        orv::Feedback::failed(orv::QuelmarFeature::sync, "timeout", std::nullopt, "action_failed",
                              (i++ & 1) ? std::optional<std::string_view>("team") : std::nullopt);
    }
    // The timing has stopped with the loop (pausing it now aborts the run).
    (void)FR::snapshot(); // the queue drained before the next benchmark
    FR::resetForTests();
}
BENCHMARK(BM_FailedOnTheCallersThread)->Unit(benchmark::kMicrosecond);

void BM_BatchOfFiftyBuiltAndSerialised(benchmark::State& state) {
    benchScratchMac("feedback-records-batch");
    orv::Feedback::setVersion("2.4.1");
    orv::Feedback::setBuild("512");
    std::vector<FR::Entry> events;
    for (int i = 0; i < 50; ++i)
        events.push_back({"2026-03-01T09:05:07Z", "action_failed_" + std::to_string(i), "sync", "team", i + 1,
                          "NSURLErrorDomain.-1009"});
    const FR::JourneyPairs journey = {{"first_action", {"2026-03-01T09:05:07Z", "sync"}},
                                      {"opened", {"2026-03-01T09:00:00Z", std::nullopt}}};
    const std::map<std::string, int64_t> counts = {{"notes_open", 12}, {"searches", 3}};
    for (auto _ : state) {
        auto bytes = FR::payload(events, journey, "A1B2C3D4-0000-4000-8000-000000000000", "DG-7KQ3-M9XA", counts).dump();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_BatchOfFiftyBuiltAndSerialised)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
