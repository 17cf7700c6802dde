// Rules on the hot paths: reading one sentence, one engine tick over a full
// rule list (the live world read from the simulated Mac, then evaluate), and
// one runner tick with 50 rules and nothing changed (the rules file's stamp
// compared, not read).
#include <benchmark/benchmark.h>

#include "Orvelline/rules/RuleEngine.hpp"
#include "Orvelline/rules/RuleParser.hpp"
#include "Orvelline/rules/RuleStore.hpp"
#include "Orvelline/rules/RulesRunner.hpp"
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

// The runner's own files in a scratch support folder; its switches read from
// a map, its redraws and curtain counted. The world stays the same, so after
// the first tick nothing changes: no redraw, no curtain call, no file written.
void BM_RunnerTick50RulesNothingChanged(benchmark::State& state) {
    benchScratchMac("runner");
    platform::privacy::grant(platform::privacy::Service::Location, platform::privacy::effectiveClient());
    orv::RuleStore::testPath = platform::fs::home() + "/orvelline-bench-rules.json";
    orv::RulesRunner::restorerTestPath = platform::fs::home() + "/orvelline-bench-restore.json";
    if (!orv::RuleStore::save(fiftyRules())) std::abort();
    auto runner = orv::RulesRunner::make();
    int redraws = 0, curtain = 0;
    runner->readBaseline = [](const std::string&) -> std::optional<bool> { return true; };
    runner->refreshModule = [&](const std::string&) { ++redraws; };
    runner->applyIcons = [&](bool) { ++curtain; };
    runner->readIcons = []() -> std::optional<bool> { return false; };
    runner->tick();
    redraws = curtain = 0;
    const auto stamp = orv::RulesRunner::rulesFileStamp();
    for (auto _ : state) runner->tick();
    if (redraws || curtain || orv::RulesRunner::rulesFileStamp() != stamp) state.SkipWithError("a quiet tick changed something");
    state.counters["redraws"] = redraws;
    platform::fs::removeFile(*orv::RuleStore::testPath);
    platform::fs::removeFile(*orv::RulesRunner::restorerTestPath);
    orv::RuleStore::testPath.reset();
    orv::RulesRunner::restorerTestPath.reset();
}
BENCHMARK(BM_RunnerTick50RulesNothingChanged)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
