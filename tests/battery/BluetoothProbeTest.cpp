// The system report's Bluetooth probe: levels and names, single flight, the
// cache and its age, the kill ladder and back-off on virtual time, failures
// that keep the cache, and the simulated Mac's own report.
#include <algorithm>
#include <atomic>
#include <future>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "Orvelline/battery/BluetoothProbe.hpp"
#include "platform/bluetooth/Bluetooth.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
namespace BS = orv::BatteryService;
namespace fs = platform::fs;

namespace {

const char* const kReport = R"({"SPBluetoothDataType":[{"controller_properties":{"controller_state":"attrib_on"},
 "device_connected":[
  {"Test Buds":{"device_batteryLevelMain":"85%","device_batteryLevelLeft":"80%","device_batteryLevelRight":"90%",
                "device_batteryLevelCase":"75%","device_minorType":"Headphones"}},
  {"Magic Keyboard":{"device_minorType":"Keyboard"}},
  {"Dynamic Speaker":{}},
  {"My BUDS":{}},
  {"airPods Max":{}},
  {"Studio mic":{}},
  {"Phone":{"device_address":"aa:bb:cc:dd:ee:ff"}},
  {"Mouse":{"device_batteryLevelMain":" 55 %","device_minorType":"Mouse"}}]}]})";

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override { BS::resetProbeForTests(); }
    void TearDown() override {
        BS::resetProbeForTests();
        platform::ToolTable::shared().resetForTests();
    }
    // system_profiler as a fixture script; `report` is printed when given.
    void mapTool(const std::string& body, const std::string& report = "") {
        const std::string dir = fs::join(orvtest::scratchRoot(), "fixtures");
        ASSERT_TRUE(fs::makeDirs(dir));
        if (!report.empty()) {
            ASSERT_TRUE(fs::writeAtomic(fs::join(dir, "report.json"), report, 0644));
        }
        const std::string path = fs::join(dir, "system_profiler");
        ASSERT_TRUE(fs::writeAtomic(path, "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n" + body, 0755));
        ::chmod(path.c_str(), 0755);
        platform::ToolTable::shared().map("/usr/sbin/system_profiler", path);
    }
    std::vector<std::string> names(const std::vector<BTDevice>& devices) {
        std::vector<std::string> out;
        for (const auto& d : devices) out.push_back(d.name);
        return out;
    }
    orvtest::VirtualTime time;
};

} // namespace

TEST(BluetoothLevels, ReportValuesAndOwnBatteries) {
    const struct {
        platform::Value v;
        std::optional<int64_t> level;
    } levels[] = {{platform::Value("80%"), 80}, {platform::Value(" 80 %"), 80}, {platform::Value::numberInt(80), 80},
                  {platform::Value("0%"), 0},   {platform::Value("abc"), {}},  {platform::Value("%"), {}},
                  {platform::Value("-5%"), -5}, {platform::Value("8 0%"), {}}};
    for (const auto& l : levels) EXPECT_EQ(BS::pct(&l.v), l.level) << l.v.describe();

    const struct {
        std::optional<std::string> minor;
        const char* name;
        bool own;
    } kinds[] = {{"Headset", "Anything", true},  {std::nullopt, "Test User's iPhone", false},
                 {std::nullopt, "Vision Pro", false}, {std::nullopt, "Dynamic speaker", false},
                 {std::nullopt, "Mic 2", true},   {std::nullopt, "clip-mic", true},
                 {std::nullopt, "Beats Flex", true}, {"Speaker", "Loud", false}};
    for (const auto& k : kinds) EXPECT_EQ(BTDevice::hasOwnBattery(k.minor, k.name), k.own) << k.name;
}

TEST_F(ProbeTest, ParsesTheConnectedDevicesAndCachesByAge) {
    EXPECT_FALSE(BS::lastBluetoothPayload()) << "absent before the first report";
    mapTool("cat report.json\n", kReport);
    const auto devices = BS::readBluetoothViaSystemProfiler(0);
    EXPECT_EQ(names(devices), (std::vector<std::string>{"Magic Keyboard", "Mouse", "My BUDS", "Studio mic", "Test Buds",
                                                        "airPods Max"}));
    const BTDevice& buds = devices[4];
    EXPECT_EQ(buds.main, std::nullopt) << "earbuds have no main level";
    EXPECT_EQ(buds.left, 80);
    EXPECT_EQ(buds.right, 90);
    EXPECT_EQ(buds.caseLevel, 75);
    EXPECT_EQ(buds.category, "Headphones");
    EXPECT_EQ(devices[1].main, 55);
    const auto payload = BS::lastBluetoothPayload();
    ASSERT_TRUE(payload);
    EXPECT_LE(payload->launched, payload->at);
    EXPECT_TRUE(payload->payload.count("device_connected"));

    platform::Clock::advance(10);
    EXPECT_EQ(BS::readBluetoothViaSystemProfiler(25), devices);
    EXPECT_EQ(BS::probeDiagnostics().spawns, 1) << "a fresh cache starts no child";
    (void)BS::readBluetoothViaSystemProfiler(0);
    EXPECT_EQ(BS::probeDiagnostics().spawns, 2);
}

TEST_F(ProbeTest, FailuresKeepTheCacheAndOnlyATimeOutBacksOff) {
    mapTool("cat report.json\n", kReport);
    const auto devices = BS::readBluetoothViaSystemProfiler(0);
    ASSERT_FALSE(devices.empty());
    for (const char* body : {"cat report.json; exit 3\n", "exit 0\n", "printf 'not json \\377'\n",
                             "printf '{\"SPBluetoothDataType\": []}'\n",
                             "printf '{\"SPBluetoothDataType\": [{\"device_connected\": 5}]}'\n",
                             // a readable report padded past the reader's 8 MB
                             "cat report.json; head -c 9000000 /dev/zero | tr '\\0' ' '\n"}) {
        mapTool(body);
        EXPECT_EQ(BS::readBluetoothViaSystemProfiler(0), devices) << body;
    }
    const auto d = BS::probeDiagnostics();
    EXPECT_EQ(d.timeouts, 0);
    EXPECT_FALSE(d.backoffUntil);
    EXPECT_FALSE(d.inFlight);

    // A report of a controller with nothing connected empties the cache.
    mapTool("printf '{\"SPBluetoothDataType\": [{\"controller_properties\": {}}]}'\n");
    EXPECT_TRUE(BS::readBluetoothViaSystemProfiler(0).empty());
}

TEST_F(ProbeTest, AStubbornChildIsKilledAndBacksOff) {
    mapTool("cat report.json\n", kReport);
    const auto devices = BS::readBluetoothViaSystemProfiler(0);
    mapTool("trap '' TERM\nwhile :; do sleep 1; done\n");
    auto probe = std::async(std::launch::async, [] { return BS::readBluetoothViaSystemProfiler(0); });
    for (orvtest::Patience patience; patience.left();) {
        if (probe.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) break;
        // Virtual time runs the kill ladder and stops once the back-off is
        // set, however long the probe then takes to hand its answer back.
        if (BS::probeDiagnostics().timeouts == 0) platform::Clock::advance(1);
    }
    ASSERT_EQ(probe.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    const double at = platform::Clock::wall();
    EXPECT_EQ(probe.get(), devices) << "the caller gets the previous cache";
    const auto d = BS::probeDiagnostics();
    EXPECT_EQ(d.timeouts, 1);
    ASSERT_TRUE(d.backoffUntil);
    EXPECT_NEAR(*d.backoffUntil, at + BS::probeBackoff, 2);
    EXPECT_FALSE(d.inFlight);

    mapTool("cat report.json\n", kReport);
    platform::Clock::advance(BS::probeBackoff - 5);
    (void)BS::readBluetoothViaSystemProfiler(0);
    EXPECT_EQ(BS::probeDiagnostics().spawns, 2) << "no child during the back-off";
    platform::Clock::advance(10);
    (void)BS::readBluetoothViaSystemProfiler(0);
    EXPECT_EQ(BS::probeDiagnostics().spawns, 3);
    EXPECT_EQ(BS::probeDiagnostics().timeouts, 0);
    EXPECT_FALSE(BS::probeDiagnostics().backoffUntil) << "a success clears the back-off";
}

TEST_F(ProbeTest, EightCallersStartOneChild) {
    mapTool("while [ ! -e gate ]; do sleep 0.02; done\ncat report.json\n", kReport);
    auto first = std::async(std::launch::async, [] { return BS::readBluetoothViaSystemProfiler(0); });
    for (orvtest::Patience patience; !BS::probeDiagnostics().inFlight && patience.left();)
        std::this_thread::yield();
    std::vector<std::future<std::vector<BTDevice>>> others;
    for (int i = 0; i < 7; ++i) others.push_back(std::async(std::launch::async, [] { return BS::readBluetoothViaSystemProfiler(0); }));
    for (auto& o : others) EXPECT_TRUE(o.get().empty()) << "the others get the cache at once";
    ASSERT_TRUE(fs::writeAtomic(fs::join(orvtest::scratchRoot(), "fixtures/gate"), "", 0644));
    EXPECT_EQ(first.get().size(), 6u);
    const auto d = BS::probeDiagnostics();
    EXPECT_EQ(d.spawns, 1);
    EXPECT_FALSE(d.inFlight);
    ASSERT_TRUE(d.cachedAt);
    EXPECT_LT(platform::Clock::wall() - *d.cachedAt, 120);
}

// A caller handed the old cache while another's probe ran hears when that
// probe lands, so it reads again then and not at its next tick.
TEST_F(ProbeTest, ACallerTurnedAwayHearsWhenTheProbeLands) {
    mapTool("while [ ! -e gate ]; do sleep 0.02; done\ncat report.json\n", kReport);
    std::atomic<int> told{0};
    auto listening = BS::observeLandings([&told] { ++told; });
    ASSERT_TRUE(listening) << "a holder its owner can test for";
    auto first = std::async(std::launch::async, [] { return BS::readBluetoothViaSystemProfiler(0); });
    for (orvtest::Patience patience; !BS::probeDiagnostics().inFlight && patience.left();)
        std::this_thread::yield();
    EXPECT_TRUE(BS::readBluetoothViaSystemProfiler(0).empty()) << "turned away with the cache";
    EXPECT_EQ(told, 0);
    ASSERT_TRUE(fs::writeAtomic(fs::join(orvtest::scratchRoot(), "fixtures/gate"), "", 0644));
    EXPECT_EQ(first.get().size(), 6u);
    EXPECT_EQ(told, 1) << "told once the probe landed";
    EXPECT_EQ(BS::readBluetoothViaSystemProfiler(0).size(), 6u);
    EXPECT_EQ(told, 1) << "a probe nobody was turned away from tells nobody";
    listening.reset();
}

TEST_F(ProbeTest, TheSimulatedMacsReportFollowsItsDevices) {
    auto devices = BS::readBluetoothViaSystemProfiler(0);
    EXPECT_EQ(names(devices), (std::vector<std::string>{"DJI Mic 3 TX-bbc205", "Magic Keyboard", "Magic Mouse",
                                                        "Test User\u2019s AirPods Pro 3"}))
        << "the phone reports no kind and no level";
    platform::bluetooth::Device buds;
    buds.name = "Desk Buds";
    buds.address = "02:00:00:00:00:01";
    buds.left = 33;
    ASSERT_TRUE(platform::bluetooth::putDevice(buds));
    ASSERT_TRUE(platform::bluetooth::removeDevice("Magic Mouse"));
    devices = BS::readBluetoothViaSystemProfiler(0);
    EXPECT_EQ(names(devices), (std::vector<std::string>{"DJI Mic 3 TX-bbc205", "Desk Buds", "Magic Keyboard",
                                                        "Test User\u2019s AirPods Pro 3"}));
    EXPECT_EQ(devices[1].left, 33);

    ASSERT_TRUE(platform::bluetooth::setReportMode({platform::bluetooth::ReportMode::Kind::nocontroller}));
    BS::resetProbeForTests();
    EXPECT_FALSE(BS::readBluetoothViaSystemProfiler(0).empty()) << "the devices are read all the same";
    EXPECT_FALSE(BS::lastBluetoothPayload()) << "an entry without a controller is no payload";
}

// With the change notices followed, the report is probed again only when it
// could have changed: after a change any process announces, or once it has
// been quiet for quietLimit; without them, by age as before.
TEST_F(ProbeTest, WithChangeNoticesTheToolRunsOnlyAfterAChange) {
    auto watch = BS::watchBluetoothChanges();
    ASSERT_TRUE(watch);
    EXPECT_EQ(BS::watchBluetoothChanges(), watch) << "one observer for every holder";
    const auto first = BS::readBluetoothViaSystemProfiler(25);
    ASSERT_EQ(BS::probeDiagnostics().spawns, 1);
    EXPECT_TRUE(BS::reportCurrent());

    platform::Clock::advance(40);
    EXPECT_EQ(BS::readBluetoothViaSystemProfiler(25), first);
    EXPECT_EQ(BS::probeDiagnostics().spawns, 1) << "nothing changed: no child";

    platform::bluetooth::Device buds;
    buds.name = "Desk Buds";
    buds.address = "02:00:00:00:00:01";
    buds.left = 33;
    ASSERT_TRUE(platform::bluetooth::putDevice(buds));
    for (orvtest::Patience patience; BS::reportCurrent() && patience.left();) platform::MainLoop::runFor(0);
    ASSERT_FALSE(BS::reportCurrent()) << "the change notice arrived";
    const auto changed = BS::readBluetoothViaSystemProfiler(25);
    EXPECT_EQ(BS::probeDiagnostics().spawns, 2);
    EXPECT_TRUE(std::any_of(changed.begin(), changed.end(), [](const BTDevice& d) { return d.name == "Desk Buds"; }));
    EXPECT_TRUE(BS::reportCurrent());

    platform::Clock::advance(BS::quietLimit);
    EXPECT_FALSE(BS::reportCurrent()) << "levels drift unannounced";
    (void)BS::readBluetoothViaSystemProfiler(25);
    EXPECT_EQ(BS::probeDiagnostics().spawns, 3);

    watch.reset();
    BS::resetProbeForTests();
    (void)BS::readBluetoothViaSystemProfiler(25);
    EXPECT_FALSE(BS::reportCurrent()) << "notices no longer followed";
    platform::Clock::advance(30);
    (void)BS::readBluetoothViaSystemProfiler(25);
    EXPECT_EQ(BS::probeDiagnostics().spawns, 2) << "by age, as without notices";
}
