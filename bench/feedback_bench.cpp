// The feedback hub's hot paths: building and serialising one report with its
// bundle (target under 200 us), and listing an outbox of 50 waiting reports
// (under 2 ms).
#include <benchmark/benchmark.h>

#include "Orvelline/feedback/Feedback.hpp"
#include "Orvelline/feedback/FeedbackOutbox.hpp"
#include "Orvelline/feedback/FeedbackReport.hpp"
#include "bench/BenchSupport.hpp"
#include "platform/fs/Fs.hpp"

namespace {

void BM_BuildAndSerialiseReport(benchmark::State& state) {
    benchScratchMac("feedback-report");
    orv::Feedback::setAppKey("trovanel");
    orv::Feedback::setVersion("2.1");
    orv::Feedback::setBuild("88");
    const std::string message(600, 'w');
    for (auto _ : state) {
        auto bytes = orv::Feedback::serializeReport(orv::Feedback::reportPayload(
            orv::FeedbackIntent::bug, message, "ana@example.com", "", std::nullopt));
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_BuildAndSerialiseReport)->Unit(benchmark::kMicrosecond);

void BM_PendingOfFifty(benchmark::State& state) {
    benchScratchMac("feedback-outbox");
    orv::FeedbackOutbox::setDirectory(platform::fs::home() + "/Library/Application Support/FeedbackOutbox");
    for (int i = 0; i < 50; ++i)
        if (!orv::FeedbackOutbox::save(std::string(2000, 'r'))) std::abort();
    const double now = platform::Clock::wall();
    for (auto _ : state) benchmark::DoNotOptimize(orv::FeedbackOutbox::pending(now));
}
BENCHMARK(BM_PendingOfFifty)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
