// The power-mode policy: parsing pmset's custom settings, readings that
// never overlap, what is posted and logged, the status it reports on the
// simulated Mac, agreeing with pmset without starting it, and the button to
// the energy settings.
#include <atomic>
#include <future>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Orvelline/power/PowerPolicy.hpp"
#include "Orvelline/power/PowerTool.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/power/PowerSources.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace fs = platform::fs;

namespace {

constexpr PowerMode kAuto = PowerMode::automatic, kLow = PowerMode::low, kHigh = PowerMode::high;

class PowerPolicyTest : public ::testing::Test {
protected:
    void SetUp() override {
        PowerPolicy::shared().resetForTests();
        posts = platform::NotificationCenter::defaultCenter().addObserver(
            PowerPolicy::changed, platform::Delivery::PostingThread, [this](const platform::Notification&) { ++changes; });
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(posts);
        PowerPolicy::readerForTests() = nullptr;
        PowerPolicy::shared().resetForTests();
        platform::ToolTable::shared().resetForTests();
    }
    void mapPmset(const std::string& body) {
        const std::string dir = fs::join(orvtest::scratchRoot(), "fixtures");
        ASSERT_TRUE(fs::makeDirs(dir));
        const std::string path = fs::join(dir, "pmset");
        ASSERT_TRUE(fs::writeAtomic(path, "#!/bin/sh\n" + body, 0755));
        ::chmod(path.c_str(), 0755);
        platform::ToolTable::shared().map("/usr/bin/pmset", path);
    }
    orvtest::VirtualTime time;
    platform::ObserverToken posts;
    int changes = 0;
};

} // namespace

TEST(PowerPolicyParse, CustomSettings) {
    using Parsed = std::optional<std::pair<PowerModes, bool>>;
    const struct {
        const char* text;
        Parsed expected;
    } cases[] = {
        {"Battery Power:\n powermode 1\nAC Power:\n powermode 2\n", std::pair(PowerModes{kLow, kHigh}, true)},
        {" powermode 2\nBattery Power:\n powermode 1\nAC Power:\n powermode 0\n", std::pair(PowerModes{kLow, kAuto}, true)},
        {"Battery Power:\n powermode 1\nUPS Power:\n powermode 2\nAC Power:\n\tpowermode 0 \n",
         std::pair(PowerModes{kLow, kAuto}, true)},
        {"Battery Power:\n powermode 3\n powermode -1\n lowpowermode 1\nAC Power:\n powermode 0\n",
         std::pair(PowerModes{kLow, kAuto}, true)},
        {"Battery Power:\n powermode 1\n powermode 2\nAC Power:\n powermode 0\n", std::pair(PowerModes{kHigh, kAuto}, true)},
        {"Battery Power:\n lowpowermode 1\nAC Power:\n powermode 0\n", std::pair(PowerModes{kLow, kAuto}, true)},
        {"Battery Power:\n lowpowermode 1\nAC Power:\n lowpowermode 0\n", std::pair(PowerModes{kLow, kAuto}, false)},
        {"Battery Power:\n powermode 1\n", std::nullopt},
        {"Battery Power:\n powermode x\nAC Power:\n powermode 0\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PowerPolicy::parseCustom(c.text), c.expected) << c.text;
}

TEST(PowerPolicyMarkers, FoundInOrder) {
    EXPECT_EQ(PowerPolicy::writerMarkersFound("xx clamshell.wake yy"), std::vector<std::string>{"clamshell.wake"});
    EXPECT_EQ(PowerPolicy::writerMarkersFound("clamshell.wake clamshell.requests").size(), 2u);
    EXPECT_TRUE(PowerPolicy::writerMarkersFound("clamshell-wake").empty());
}

TEST_F(PowerPolicyTest, TicksDuringAReadingGiveExactlyOneMore) {
    std::atomic<int> readings{0};
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    PowerPolicy::readerForTests() = [&readings, opened] {
        if (readings++ == 0) opened.wait();
        return PowerPolicy::Reading{PowerModes{}, false, false};
    };
    auto& p = PowerPolicy::shared();
    p.tick();
    p.tick();
    p.tick();
    EXPECT_TRUE(p.busy);
    EXPECT_TRUE(p.needsRetick);
    gate.set_value();
    for (orvtest::Patience patience; p.busy && patience.left();) ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(readings, 2);
    EXPECT_FALSE(p.busy);
    EXPECT_FALSE(p.needsRetick);
}

TEST_F(PowerPolicyTest, OnlyAChangedReadingPostsAndTheFirstAlwaysDoes) {
    PowerPolicy::Reading next{PowerModes{}, false, false};
    PowerPolicy::readerForTests() = [&next] { return next; };
    auto& p = PowerPolicy::shared();
    EXPECT_EQ(p.statusLine(), "Reading the power mode\u2026");
    const auto tickAndSettle = [&] {
        p.tick();
        ASSERT_TRUE(orvtest::settleOffMainWork());
    };
    tickAndSettle();
    EXPECT_EQ(changes, 1);
    tickAndSettle();
    EXPECT_EQ(changes, 1) << "the same reading posts nothing";
    next.modes = PowerModes{kLow, kAuto};
    tickAndSettle();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(p.statusLine(), "Low Power now, on battery. On battery: Low Power. Plugged in: Automatic.");
    next.onAC = true;
    tickAndSettle();
    EXPECT_EQ(p.statusLine(), "Automatic now, plugged in. On battery: Low Power. Plugged in: Automatic.");
    next.onAC.reset();
    tickAndSettle();
    EXPECT_EQ(p.statusLine(), "On battery: Low Power. Plugged in: Automatic.");
    EXPECT_EQ(p.status().count("now"), 0u);
    next.modes.reset();
    tickAndSettle();
    EXPECT_EQ(p.statusLine(), "The power mode could not be read just now.");
    EXPECT_EQ(p.status().count("live"), 0u);
    EXPECT_EQ(changes, 5);
}

TEST_F(PowerPolicyTest, ReadsTheSimulatedMacLaptopAndDesktop) {
    auto& p = PowerPolicy::shared();
    ASSERT_TRUE(platform::power::setEnergyModes({1, 0, true}));
    p.tick();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(p.statusLine(), "Low Power now, on battery. On battery: Low Power. Plugged in: Automatic.");
    const platform::ValueDict status = p.status();
    EXPECT_EQ(status.at("setsMode").asBool(), false);
    EXPECT_EQ(status.at("managedBy").asString(), "Quenlow Performance");
    EXPECT_EQ(status.at("now").asString(), "Low Power");
    ASSERT_TRUE(status.at("live").asDictionary());
    EXPECT_EQ(status.at("live").asDictionary()->at("pluggedIn").asString(), "Automatic");

    ASSERT_TRUE(platform::power::setPreset("none"));
    p.tick();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_TRUE(p.noBattery);
    EXPECT_EQ(p.statusLine(), "Automatic now. This Mac runs on wall power.");
    EXPECT_EQ(p.status().at("now").asString(), "Automatic");

    platform::power::Source undescribed;
    undescribed.described = false;
    ASSERT_TRUE(platform::power::setSources(platform::power::Sources{{undescribed}, std::nullopt}));
    EXPECT_EQ(PowerPolicy::hasInternalBattery(), std::nullopt);
    p.tick();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_FALSE(p.noBattery) << "a source that cannot be described may be the battery";
    EXPECT_EQ(p.statusLine(), "On battery: Low Power. Plugged in: Automatic.");
}

// The reading agrees with what the system's `pmset -g custom` prints for
// the same settings, and no pmset is started for it: one that would hang
// never holds the reading.
TEST_F(PowerPolicyTest, TheReadingAgreesWithPmsetAndStartsNone) {
    const platform::power::EnergyModes cases[] = {
        {0, 0, true}, {1, 2, true}, {2, 1, true}, {2, 2, true}, {1, 0, false}, {0, 1, false}, {1, 1, false},
    };
    for (const auto& modes : cases) {
        SCOPED_TRACE(::testing::Message() << modes.battery << "/" << modes.ac << " high " << modes.highPowerKnown);
        ASSERT_TRUE(platform::power::setEnergyModes(modes));
        const platform::RunResult tool = platform::runProcess({power::pmsetPath, {"-g", "custom"}});
        ASSERT_TRUE(tool.status.succeeded()) << tool.errorOutput;
        const auto fromTool = PowerPolicy::parseCustom(tool.output);
        ASSERT_TRUE(fromTool);
        EXPECT_EQ(PowerPolicy::readModes(), fromTool);
    }
    mapPmset("exec sleep 600\n");
    const uint64_t before = platform::childrenStarted(power::pmsetPath);
    ASSERT_TRUE(platform::power::setEnergyModes({2, 1, true}));
    EXPECT_EQ(PowerPolicy::readModes(), std::pair(PowerModes{kHigh, kLow}, true));
    auto& p = PowerPolicy::shared();
    p.tick();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(p.live, (PowerModes{kHigh, kLow}));
    EXPECT_EQ(platform::childrenStarted(power::pmsetPath), before);
}

TEST_F(PowerPolicyTest, TheChangeSourceTicksWithoutTheTimer) {
    std::atomic<int> readings{0};
    PowerPolicy::readerForTests() = [&readings] {
        ++readings;
        return PowerPolicy::Reading{};
    };
    auto& p = PowerPolicy::shared();
    p.start();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    ASSERT_EQ(readings, 1);
    ASSERT_TRUE(p.source) << "the change source could be made";
    ASSERT_TRUE(platform::power::setEnergyModes({0, 1, true}));
    for (orvtest::Patience patience; readings < 2 && patience.left();) {
        platform::MainLoop::runFor(0);
        (void)orvtest::settleOffMainWork();
    }
    EXPECT_EQ(readings, 2);
    p.start();
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_EQ(readings, 3) << "a second start only ticks";
}

TEST_F(PowerPolicyTest, TheButtonOpensTheEnergyAppOrSystemSettings) {
    auto& server = platform::ws::WindowServer::shared();
    ASSERT_TRUE(PowerPolicy::managerInstalled());
    ASSERT_TRUE(server.quitApp(PowerPolicy::managerBundle));
    PowerPolicy::openManager();
    bool running = false;
    for (const auto& app : server.runningApps()) running |= app.bundleId == std::optional<std::string>(PowerPolicy::managerBundle);
    EXPECT_TRUE(running) << "opened at its path, it runs again";

    auto spec = *server.installedApp(PowerPolicy::managerBundle);
    spec.bundlePath.reset();
    ASSERT_TRUE(server.install(spec));
    EXPECT_FALSE(PowerPolicy::managerInstalled());
    platform::ui::feedback::resetForTests();
    PowerPolicy::openManager();
    const auto acts = platform::ui::feedback::recorded();
    ASSERT_EQ(acts.size(), 1u);
    EXPECT_EQ(acts[0], std::string("open ") + PowerPolicy::settingsPane);
}
