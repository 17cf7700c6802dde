// The rules runner on virtual time, its readout holds and curtain hook
// checked with recording hooks, its files in the test's support folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/profiles/ReadoutSwitches.hpp"
#include "Orvelline/rules/RuleOverlay.hpp"
#include "Orvelline/rules/RuleStore.hpp"
#include "Orvelline/rules/RulesRunner.hpp"
#include "Orvelline/rules/RulesServices.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/FileTimes.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "tests/support/SupportDir.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace fs = platform::fs;
using C = RuleCondition;
using A = RuleAction;

namespace {

class RulesRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvtest::useScratchSupportDir();
        // Files are dated on this clock: it starts after the overlay build.
        platform::Clock::useVirtual(RulesRunner::overlayBuildCommit + 30 * 86400);
        RuleStore::testPath.reset();
        RulesRunner::restorerTestPath.reset();
        RuleOverlay::clearAll();
        savedSampler = RulesServices::sampleMetric;
        savedPersonChanged = RuleOverlay::personChanged;
        savedSyncClock = SettingsBridge::syncClock;
        savedSyncBattery = SettingsBridge::syncBattery;
    }
    void TearDown() override {
        runner.reset();
        RuleOverlay::clearAll();
        // The hooks go back to what the wiring left, not to empty.
        RuleOverlay::personChanged = savedPersonChanged;
        RulesServices::sampleMetric = savedSampler;
        SettingsBridge::syncClock = savedSyncClock;
        SettingsBridge::syncBattery = savedSyncBattery;
        for (const auto& [module, readout] : RulesRunner::readouts())
            platform::Defaults::standard().remove(readout.key);
        fs::removeFile(RuleStore::path());
        fs::removeFile(RulesRunner::restorerPath());
    }

    static WorldState world(bool presenting) {
        WorldState w;
        w.onPower = true;
        w.presenting = presenting;
        w.hour = 10;
        return w;
    }

    std::shared_ptr<RulesRunner> makeRunner(bool presenting) {
        auto r = RulesRunner::make();
        r->readBaseline = [this](const std::string& m) -> std::optional<bool> {
            auto it = stored.find(m);
            return it == stored.end() ? std::nullopt : std::optional<bool>(it->second);
        };
        r->writeBaseline = [this](const std::string& m, bool v) { written.emplace_back(m, v); };
        r->refreshModule = [this](const std::string& m) { redrawn.push_back(m); };
        r->applyIcons = [this](bool c) {
            applied.push_back(c);
            collapsed = c;
        };
        r->readIcons = [this]() -> std::optional<bool> { return collapsed; };
        r->worldForTest = world(presenting);
        return r;
    }

    orvtest::VirtualTime time;
    std::function<std::optional<double>(const std::string&)> savedSampler;
    std::function<void()> savedPersonChanged, savedSyncClock, savedSyncBattery;
    std::shared_ptr<RulesRunner> runner;
    std::map<std::string, bool> stored{{"clock", true}, {"weather", true}, {"bluetooth", true}};
    std::vector<std::pair<std::string, bool>> written;
    std::vector<std::string> redrawn;
    std::vector<bool> applied;
    bool collapsed = false;
};

TEST_F(RulesRunnerTest, ReadoutsAreHeldInTheOverlayAndLetGoWithNothingWritten) {
    ASSERT_TRUE(RuleStore::save({Rule{C::presenting(), {A::hide("clock"), A::hide("bluetooth")}}}));
    runner = makeRunner(true);
    runner->start();
    EXPECT_EQ(RuleOverlay::value("clockEnabled"), false);
    EXPECT_EQ(RuleOverlay::value("bluetoothEnabled"), false);
    EXPECT_EQ(redrawn, (std::vector<std::string>{"clock", "bluetooth"}));
    EXPECT_EQ(runner->lastWhy, (std::vector<std::string>{"hiding clock: presenting", "hiding bluetooth: presenting"}));
    EXPECT_TRUE(RulesRunner::loadRestorer().holds("clock"));
    const auto hold = RulesRunner::holdOf("clock");
    ASSERT_TRUE(hold);
    EXPECT_FALSE(hold->shown);
    EXPECT_EQ(hold->rule, "When presenting, hide clock and hide bluetooth") << "the settings pane names it";
    EXPECT_FALSE(RulesRunner::holdOf("weather"));

    redrawn.clear();
    runner->worldForTest = world(false);
    runner->tick();
    EXPECT_FALSE(RulesRunner::holdOf("clock"));
    EXPECT_EQ(RuleOverlay::value("clockEnabled"), std::nullopt);
    EXPECT_EQ(RuleOverlay::value("bluetoothEnabled"), std::nullopt);
    EXPECT_EQ(redrawn, (std::vector<std::string>{"clock", "bluetooth"}));
    EXPECT_TRUE(runner->lastWhy.empty());
    EXPECT_TRUE(written.empty());
    EXPECT_TRUE(applied.empty());
}

TEST_F(RulesRunnerTest, IconsYieldToThePersonAndTheHoldSurvivesARelaunch) {
    ASSERT_TRUE(RuleStore::save({Rule{C::presenting(), {A::hideIcons()}}}));
    runner = makeRunner(true);
    runner->start();
    EXPECT_TRUE(collapsed);

    // A relaunch while the rule holds: the curtain keeps its state, the hold is remembered.
    runner = makeRunner(false);
    EXPECT_TRUE(runner->restorer.holds("icons"));
    runner->start();
    EXPECT_FALSE(collapsed) << "the rule ended while the app was away: the curtain opens again";

    runner->worldForTest = world(true);
    runner->tick();
    ASSERT_TRUE(collapsed);
    collapsed = false; // the person opens the curtain
    applied.clear();
    runner->tick();
    EXPECT_FALSE(collapsed);
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(runner->restorer.isYielded("icons"));

    runner = makeRunner(true); // and the yield survives a relaunch too
    runner->start();
    EXPECT_FALSE(collapsed);
    EXPECT_TRUE(runner->restorer.isYielded("icons"));
}

TEST_F(RulesRunnerTest, ADamagedRestorerFileIsKeptAsideBeforeItIsReplaced) {
    ASSERT_TRUE(fs::writeAtomic(RulesRunner::restorerPath(), "[\"not\", \"an object\"]"));
    ASSERT_TRUE(RuleStore::save({Rule{C::presenting(), {A::hide("clock")}}}));
    runner = makeRunner(false);
    EXPECT_FALSE(runner->restorer.isHolding());
    runner->start(); // nothing changes: the file is left where it is
    EXPECT_EQ(fs::readFile(RulesRunner::restorerPath()), "[\"not\", \"an object\"]");

    runner->worldForTest = world(true);
    runner->tick();
    std::vector<std::string> aside;
    for (const auto& name : fs::listNames(SUPPORT_DIR))
        if (name.rfind("rules-restore.json.damaged-", 0) == 0) aside.push_back(name);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::readFile(fs::join(SUPPORT_DIR, aside[0])), "[\"not\", \"an object\"]");
    EXPECT_TRUE(RulesRunner::loadRestorer().holds("clock"));
    EventLog::q().sync([] {}); // the line is written on the log's queue
    EXPECT_NE(EventLog::dump().find("rules-restore.json could not be read"), std::string::npos);
}

TEST_F(RulesRunnerTest, ThePersonsSwitchDropsTheHoldStoresItAndTicksTheRunner) {
    int clockSyncs = 0, batterySyncs = 0;
    SettingsBridge::syncClock = [&] { ++clockSyncs; };
    SettingsBridge::syncBattery = [&] { ++batterySyncs; };
    ASSERT_TRUE(RuleStore::save({Rule{C::presenting(), {A::hide("clock")}}}));
    runner = makeRunner(true);
    runner->readBaseline = [](const std::string& m) { return RulesRunner::storedReadout(m); };
    runner->start();
    ASSERT_EQ(RuleOverlay::value("clockEnabled"), false);
    EXPECT_EQ(RulesRunner::readoutsShown().held, std::vector<std::string>{"clock"});
    EXPECT_FALSE(RulesRunner::readoutsShown().shown.at("clock"));

    EXPECT_TRUE(RulesRunner::personSetReadout("clock", true));
    EXPECT_EQ(platform::Defaults::standard().getBool("clockEnabled"), true);
    EXPECT_EQ(clockSyncs, 1);
    EXPECT_TRUE(runner->restorer.isYielded("clock"));
    EXPECT_TRUE(RulesRunner::loadRestorer().isYielded("clock"));
    const auto now = RulesRunner::readoutsShown();
    EXPECT_TRUE(now.shown.at("clock"));
    EXPECT_TRUE(now.held.empty());

    EXPECT_TRUE(RulesRunner::personSetReadout("bluetooth", true));
    EXPECT_EQ(batterySyncs, 1);
    EXPECT_TRUE(RulesRunner::readoutsShown().shown.at("bluetooth"));
    EXPECT_FALSE(RulesRunner::personSetReadout("dock", true));
    EXPECT_FALSE(platform::Defaults::standard().get("dockEnabled"));
}

// A display setup that keeps its own readout switches: what shows, what the
// person switches and what a rule puts back all go through them.
TEST_F(RulesRunnerTest, TheSetupsOwnSwitchesAreTheBaseline) {
    const std::string id = ReadoutSwitches::activeID();
    ASSERT_FALSE(id.empty());
    ReadoutSwitches::enableOverride(id, {{"clockEnabled", false}});
    auto& defaults = platform::Defaults::standard();
    EXPECT_EQ(RulesRunner::storedReadout("clock"), false);
    EXPECT_FALSE(RulesRunner::readoutsShown().shown.at("clock"));

    EXPECT_TRUE(RulesRunner::personSetReadout("clock", true));
    EXPECT_EQ(ReadoutSwitches::overrides(id)->at("clockEnabled"), true);
    EXPECT_FALSE(defaults.get("clockEnabled")) << "the global switch is left alone";
    EXPECT_TRUE(RulesRunner::readoutsShown().shown.at("clock"));
    EXPECT_TRUE(RulesRunner::personSetReadout("bluetooth", true)); // kept globally only
    EXPECT_EQ(defaults.getBool("bluetoothEnabled"), true);
    ReadoutSwitches::disableOverride(id);
}

TEST_F(RulesRunnerTest, TheTimerPicksUpARuleWrittenWhileItRuns) {
    runner = makeRunner(true);
    runner->start();
    ASSERT_TRUE(runner->timerValid());
    ASSERT_TRUE(RuleStore::save({Rule{C::presenting(), {A::hide("weather")}}}));
    EXPECT_EQ(RuleOverlay::value("weatherEnabled"), std::nullopt);
    platform::MainLoop::runFor(5.5);
    EXPECT_EQ(RuleOverlay::value("weatherEnabled"), false);
    runner->stop();
    EXPECT_FALSE(runner->timerValid());
    EXPECT_FALSE(RuleOverlay::personChanged);
}

// A rules file that cannot be read is logged once with its reason and read
// again only once it changes, however it changes: a fix written in place
// with the same size and date is picked up, also when the file was already
// unreadable at launch.
TEST_F(RulesRunnerTest, AnUnreadableRulesFileIsLoggedOnceAndReadAgainOnlyWhenItChanges) {
    const std::string path = RuleStore::path();
    const std::string bad = R"([{"when":{"presenting":{}},"then":[{"hide":{"_0":"clocc"}}],"enabled":true}])";
    std::string good = bad;
    good.replace(good.find("clocc"), 5, "clock");
    ASSERT_TRUE(fs::writeAtomic(path, bad));
    const double dated = *fs::modificationTime(path);
    runner = makeRunner(true);
    runner->start();
    platform::MainLoop::runFor(30);
    EXPECT_TRUE(runner->rules.empty());
    ASSERT_TRUE(runner->unreadableStamp);

    while (fs::stampOf(path) == *runner->unreadableStamp) { // until the file system dates the write apart
        std::ofstream(path, std::ios::binary | std::ios::trunc) << good;
        ASSERT_TRUE(fs::setModificationTime(path, dated));
    }
    ASSERT_EQ(fs::stampOf(path).size, int64_t(bad.size()));
    platform::MainLoop::runFor(5.5);
    ASSERT_EQ(runner->rules.size(), 1u);
    EXPECT_EQ(RuleOverlay::value("clockEnabled"), false);

    // One rule as --parse-rule prints it is not a list: the rules in force stay.
    ASSERT_TRUE(fs::writeAtomic(path, good.substr(1, good.size() - 2)));
    platform::MainLoop::runFor(30);
    EXPECT_EQ(runner->rules.size(), 1u);
    ASSERT_TRUE(fs::writeAtomic(path, "[" + std::string(RuleStore::kMaxBytes, ' ') + "]"));
    platform::MainLoop::runFor(30);
    EXPECT_EQ(runner->rules.size(), 1u);

    EventLog::q().sync([] {});
    std::vector<std::string> lines;
    std::istringstream log(EventLog::dump());
    for (std::string line; std::getline(log, line);)
        if (line.find("rules.unreadable") != std::string::npos) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << EventLog::dump();
    EXPECT_NE(lines[0].find("\"clocc\" is not a module"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("no rules are in force"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("it holds one rule, not a list of rules"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("the rules read before stay in force"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("over the limit"), std::string::npos) << lines[2];
}

TEST_F(RulesRunnerTest, EachMetricIsSampledOnceATickAndAMissingReadingEndsTheRun) {
    std::map<std::string, int> samples;
    std::optional<double> cpu = 95;
    RulesServices::sampleMetric = [&](const std::string& m) -> std::optional<double> {
        ++samples[m];
        return m == "cpu" ? cpu : std::nullopt;
    };
    ASSERT_TRUE(RuleStore::save({Rule{C::sustained("cpu", 80, 30), {A::show("metrics")}},
                                 Rule{C::sustained("cpu", 90, 30), {A::hide("weather")}},
                                 Rule{C::sustained("memory", 50, 30), {A::hide("clock")}}}));
    runner = RulesRunner::make(); // the live world, reading the runner's own clocks
    runner->readBaseline = [](const std::string& m) { return RulesRunner::storedReadout(m); };
    for (int i = 0; i <= 6; ++i) {
        runner->tick();
        platform::Clock::advance(5);
    }
    EXPECT_EQ(samples["cpu"], 7);
    EXPECT_EQ(samples["memory"], 7);
    EXPECT_EQ(RuleOverlay::value("metricsEnabled"), true);
    EXPECT_EQ(RuleOverlay::value("weatherEnabled"), false);
    EXPECT_EQ(RuleOverlay::value("clockEnabled"), std::nullopt) << "memory has no reading";
    cpu.reset();
    runner->tick();
    EXPECT_EQ(RuleOverlay::value("metricsEnabled"), std::nullopt);
    EXPECT_EQ(RuleOverlay::value("weatherEnabled"), std::nullopt);
}

} // namespace
