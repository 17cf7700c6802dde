// Rules on the hot paths: reading one sentence, and one engine tick over a
// full rule list (the live world read from the simulated Mac, then evaluate).
#include <benchmark/benchmark.h>

#include "Orvelline/rules/RuleEngine.hpp"
#include "Orvelline/rules/RuleParser.hpp"
#include "Orvelline/rules/SustainedTracker.hpp"
#include "Orvelline/rules/WorldState.hpp"
#include "bench/BenchSupport.hpp"

namespace {

void BM_ParseSentence(benchmark::State& state) {
    static const char* const sentences[] = {
        "Hide the clock after 9pm",
        "Show metrics when CPU stays above 80% for 60 seconds",
        "Put the icons away whenever I'm sharing my screen",
        "When connected to Home Network Guest Wi-Fi, show weather",
    };
    const char* sentence = sentences[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(orv::RuleParser::parse(sentence));
    state.SetLabel(sentence);
}
BENCHMARK(BM_ParseSentence)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

std::vector<orv::Rule> fiftyRules() {
    using namespace orv;
    std::vector<Rule> rules;
    const RuleCondition conditions[] = {
        RuleCondition::onBattery(),          RuleCondition::onPower(),
        RuleCondition::presenting(),         RuleCondition::frontmostApp("Finder"),
        RuleCondition::afterHour(21),        RuleCondition::sustained("cpu", 80, 60),
        RuleCondition::onNetwork("test user's home"),
    };
    for (int i = 0; i < 50; ++i)
        rules.push_back(Rule{conditions[i % 7], {RuleAction::hide("clock"), RuleAction::show("metrics")}, i % 10 != 9});
    return rules;
}

void BM_EngineTick50Rules(benchmark::State& state) {
    benchScratchMac("rules");
    platform::privacy::grant(platform::privacy::Service::Location, platform::privacy::effectiveClient());
    orv::SustainedTracker tracker;
    const auto rules = fiftyRules();
    const double now = platform::Clock::wall();
    for (auto _ : state) {
        tracker.feed("cpu", 90, 80, now);
        const auto world = orv::WorldState::live(tracker);
        benchmark::DoNotOptimize(orv::RuleEngine::evaluate(rules, world));
    }
}
BENCHMARK(BM_EngineTick50Rules)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
