// Instant Hotspot on virtual time: the phones the private session reports,
// the hold of an empty report in the first 12 s of browsing, the sort, and
// the enable call through the simulated Mac's scripted session.
#include <functional>
#include <gtest/gtest.h>

#include <unistd.h>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/panels/PanelPresenter.hpp"
#include "Orvelline/wifi/InstantHotspot.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/wifi/WiFi.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"

namespace {

using orv::InstantHotspot;
namespace hsWifi = platform::wifi;
namespace hsObj = platform::wifi::hotspot;
using Devices = std::map<std::string, hsObj::Object>;

hsObj::Object phoneObject(const std::string& id, const std::string& name, std::string description = "") {
    return std::make_shared<const hsObj::DeviceObject>(
        std::map<std::string, hsObj::Value>{{"deviceIdentifier", id}, {"deviceName", name}}, std::move(description));
}

// Lines of the panel timing log written after this test's own mark.
std::string timingLinesSinceMark(const std::string& mark) {
    orv::EventLog::q().sync([] {});
    const std::string all = platform::fs::readFile(orv::PanelPresenter::timingLogPath()).value_or("");
    const size_t at = all.rfind(mark);
    return at == std::string::npos ? all : all.substr(at + mark.size());
}

class InstantHotspotTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hsWifi::reset());
        ASSERT_TRUE(hsWifi::changeHotspot([](hsWifi::HotspotScript& s) {
            s.phones = {{"b", "beta", 40, 2, "LTE"}, {"a", "Alpha", 90, 4, "5G"}};
            s.answers = {{"a", {"Alpha Hotspot", "pw-alpha", 2, 4}}, {"b", {}}};
        }));
        static int n = 0;
        mark = "instant-hotspot-test " + std::to_string(::getpid()) + "." + std::to_string(++n);
        orv::EventLog::record("test.mark", mark, orv::PanelPresenter::timingLogPath());
        hotspot->onChange = [this] { ++changes; };
    }
    void TearDown() override {
        hotspot->stop();
        ASSERT_TRUE(orvtest::settleOffMainWork());
        (void)hsWifi::reset();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& d : hotspot->devices) out.push_back(d.name);
        return out;
    }
    // Starts browsing at a known instant and lets the first report land.
    void startAndList() {
        started = platform::Clock::wall();
        hotspot->start();
        platform::Clock::advance(1);
        ASSERT_TRUE(orvtest::settleOffMainWork());
        ASSERT_EQ(hotspot->devices.size(), 2u);
    }
    // A report handed to the receiver at `t` s after the start, as the
    // session would from its own thread.
    void reportAt(double t, const hsObj::Report& report) {
        platform::Clock::advance(started + t - platform::Clock::wall());
        hotspot->receiver->session(hotspot->session.get(), report);
        platform::Clock::advance(0);
    }
    void advanceTo(double t) { platform::Clock::advance(started + t - platform::Clock::wall()); }
    std::string logged() const { return timingLinesSinceMark(mark); }

    orvtest::VirtualTime time;
    std::shared_ptr<InstantHotspot> hotspot = std::make_shared<InstantHotspot>();
    int changes = 0;
    double started = 0;
    std::string mark;
};

TEST_F(InstantHotspotTest, BrowsingListsThePhonesByNameWithTheirReadings) {
    startAndList();
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "beta"}));
    EXPECT_EQ(hotspot->devices[0], (InstantHotspot::Device{"a", "Alpha", 90, "5G", 4}));
    EXPECT_EQ(hotspot->devices[1], (InstantHotspot::Device{"b", "beta", 40, "LTE", 2}));
    EXPECT_EQ(hotspot->objects.size(), 2u);
    EXPECT_EQ(changes, 1);
    EXPECT_NE(logged().find("0 -> 2 phones"), std::string::npos) << logged();
    const int gen = hotspot->sessionGen;
    hotspot->start(); // browsing already
    EXPECT_EQ(hotspot->sessionGen, gen);
    EXPECT_EQ(*hotspot->searchStarted, started);
    // A phone added on the simulated Mac is reported while browsing.
    ASSERT_TRUE(hsWifi::changeHotspot([](hsWifi::HotspotScript& s) { s.phones.push_back({"c", "Cosmo", {}, {}, {}}); }));
    platform::Clock::advance(1);
    ASSERT_TRUE(orvtest::settleOffMainWork());
    ASSERT_EQ(names(), (std::vector<std::string>{"Alpha", "beta", "Cosmo"}));
    EXPECT_EQ(hotspot->devices[2], (InstantHotspot::Device{"c", "Cosmo", {}, {}, {}}));
}

TEST_F(InstantHotspotTest, AnEarlyEmptyReportIsHeldUntilTwelveSecondsAfterTheStart) {
    struct Case {
        double at;       // the empty report, seconds after the start
        double clearsAt; // when the phones go
    };
    for (const Case c : {Case{3, 12}, Case{11, 12}, Case{12, 12}, Case{20, 20}}) {
        SCOPED_TRACE(c.at);
        hotspot->stop();
        hotspot->devices.clear();
        startAndList();
        changes = 0;
        reportAt(c.at, Devices{});
        if (c.clearsAt > c.at) {
            EXPECT_EQ(hotspot->devices.size(), 2u);
            EXPECT_TRUE(hotspot->recheckQueued);
            reportAt(c.at + 0.5, Devices{}); // a second one queues nothing more
            advanceTo(c.clearsAt - 0.01);
            EXPECT_EQ(hotspot->devices.size(), 2u);
            EXPECT_EQ(changes, 0);
            advanceTo(c.clearsAt + 0.001);
        }
        EXPECT_TRUE(hotspot->devices.empty());
        EXPECT_FALSE(hotspot->recheckQueued);
        EXPECT_EQ(changes, 1);
    }
    const std::string log = logged();
    size_t twoToNone = 0;
    for (size_t at = log.find("2 -> 0 phones"); at != std::string::npos; at = log.find("2 -> 0 phones", at + 1)) ++twoToNone;
    EXPECT_EQ(twoToNone, 4u) << log;
}

TEST_F(InstantHotspotTest, ARecheckFromAnEarlierBrowsingDoesNothing) {
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart);
        hotspot->stop();
        startAndList();
        reportAt(3, Devices{});
        hotspot->stop();
        if (restart) {
            hotspot->start();
            hotspot->receiver->onDevices = nullptr; // this browsing's own reports aside
        }
        advanceTo(13);
        EXPECT_EQ(hotspot->devices.size(), 2u); // kept across the stop
        EXPECT_FALSE(hotspot->recheckQueued);
    }
}

TEST_F(InstantHotspotTest, ReportsThatChangeNothingAreQuiet) {
    startAndList();
    changes = 0;
    // The same phones as a list, in another order.
    reportAt(2, std::vector<hsObj::Object>{hotspot->objects.at("b"), hotspot->objects.at("a")});
    EXPECT_EQ(changes, 0);
    hotspot->devices.clear(); // no phone listed: an empty report is taken at once
    hotspot->objects.clear();
    reportAt(3, Devices{});
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(hotspot->recheckQueued);
    const std::string log = logged();
    const size_t first = log.find(" phones");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(" phones", first + 1), std::string::npos) << log; // only the first listing

}

// A report of the objects already read is not read again, yet the list
// follows it: a list emptied meanwhile is filled again, and a new object
// under a known id is read afresh.
TEST_F(InstantHotspotTest, AReportOfTheSameObjectsListsWhatTheyHold) {
    startAndList();
    const Devices same = hotspot->objects;
    const std::vector<InstantHotspot::Device> listed = hotspot->devices;
    struct Case {
        const char* name;
        std::function<Devices()> report;
        std::vector<std::string> want;
        int changes;
    } cases[] = {
        {"the same objects", [&] { return same; }, {"Alpha", "beta"}, 0},
        {"the same objects after the list was emptied",
         [&] {
             hotspot->devices.clear();
             return same;
         },
         {"Alpha", "beta"}, 1},
        {"a new object under a known id",
         [&] {
             Devices d = same;
             d["b"] = phoneObject("b", "Aardvark");
             return d;
         },
         {"Aardvark", "Alpha"}, 1},
        {"the first objects again", [&] { return same; }, {"Alpha", "beta"}, 1},
    };
    double t = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        changes = 0;
        reportAt(t++, c.report());
        EXPECT_EQ(names(), c.want);
        EXPECT_EQ(changes, c.changes);
    }
    EXPECT_EQ(hotspot->devices, listed);
}

TEST_F(InstantHotspotTest, TheReceiverTakesDictionariesAndListsAndNothingElse) {
    startAndList();
    hotspot->receiver->onDevices = nullptr;
    std::vector<Devices> got;
    hotspot->receiver->onDevices = [&](const Devices& d) { got.push_back(d); };
    const auto x = phoneObject("x", "X");
    const auto nameless = std::make_shared<const hsObj::DeviceObject>(std::map<std::string, hsObj::Value>{{"deviceName", "N"}}, "");
    const auto numberId = std::make_shared<const hsObj::DeviceObject>(
        std::map<std::string, hsObj::Value>{{"deviceIdentifier", 7.0}, {"deviceName", "N"}}, "");
    const auto xAgain = phoneObject("x", "X later");
    hotspot->receiver->session(nullptr, std::vector<hsObj::Object>{x, nameless, numberId, xAgain});
    hotspot->receiver->session(nullptr, hsObj::Other{});
    hotspot->receiver->session(nullptr, std::vector<hsObj::Object>{});
    EXPECT_TRUE(got.empty()); // handed to the main queue
    platform::Clock::advance(0);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0].size(), 1u);
    EXPECT_EQ(got[0].at("x"), xAgain);
    EXPECT_TRUE(got[1].empty());
}

TEST_F(InstantHotspotTest, DevicesReadWhatTheirObjectsHold) {
    EXPECT_FALSE(InstantHotspot::device("n", std::make_shared<const hsObj::DeviceObject>(
                                                  std::map<std::string, hsObj::Value>{{"deviceName", 3.0}}, "")));
    const auto d = InstantHotspot::device(
        "p", std::make_shared<const hsObj::DeviceObject>(
                 std::map<std::string, hsObj::Value>{{"deviceName", "P"}, {"batteryLife", "full"}, {"signalStrength", 2.0}},
                 "<d network type: LTE, battery>"));
    EXPECT_EQ(d, (InstantHotspot::Device{"p", "P", std::nullopt, "LTE", 2}));
    struct Case {
        const char* description;
        std::optional<std::string> type;
    };
    for (const Case& c : {Case{"<x: network type: LTE, y>", "LTE"}, Case{"<x network type: 5G>", "5G"},
                          Case{"<x network: 5G>", std::nullopt}, Case{"network type: 4G", "4G"}})
        EXPECT_EQ(InstantHotspot::networkType(c.description), c.type) << c.description;
}

TEST_F(InstantHotspotTest, TheHoldRules) {
    EXPECT_EQ(InstantHotspot::recheckDelay(std::nullopt), 12);
    EXPECT_EQ(InstantHotspot::recheckDelay(3), 9);
    EXPECT_EQ(InstantHotspot::recheckDelay(12), 0.05);
    EXPECT_TRUE(InstantHotspot::holdsEmpty(0, 2, 11.9));
    EXPECT_FALSE(InstantHotspot::holdsEmpty(0, 2, 12));
    EXPECT_FALSE(InstantHotspot::holdsEmpty(0, 0, 1));
    EXPECT_FALSE(InstantHotspot::holdsEmpty(1, 2, 1));
    EXPECT_FALSE(InstantHotspot::holdsEmpty(0, 2, std::nullopt));
}

TEST_F(InstantHotspotTest, WithoutTheClassOrItsSelectorsNothingIsBrowsed) {
    for (auto mode : {hsWifi::HotspotScript::Mode::None, hsWifi::HotspotScript::Mode::Silent}) {
        ASSERT_TRUE(hsWifi::changeHotspot([&](hsWifi::HotspotScript& s) { s.mode = mode; }));
        EXPECT_EQ(InstantHotspot::available(), mode != hsWifi::HotspotScript::Mode::None);
        hotspot->start();
        EXPECT_FALSE(hotspot->isBrowsing());
        platform::Clock::advance(2);
        ASSERT_TRUE(orvtest::settleOffMainWork());
        EXPECT_TRUE(hotspot->devices.empty());
    }
}

TEST_F(InstantHotspotTest, EnableAnswersTheHotspotAndItsNetworkAppearsLater) {
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> answers;
    auto done = [&](std::optional<std::string> name, std::optional<std::string> password) {
        answers.emplace_back(std::move(name), std::move(password));
    };
    hotspot->enable("a", done); // not browsing
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].first || answers[0].second);

    ASSERT_TRUE(hsWifi::changeInterface([](hsWifi::Interface& i) { i.scanScript.sightings.clear(); }));
    ASSERT_TRUE(platform::privacy::grant(platform::privacy::Service::Location, platform::privacy::effectiveClient()));
    startAndList();
    hotspot->enable("nobody", done); // no such object
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1].first || answers[1].second);
    const double asked = platform::Clock::wall();
    hotspot->enable("b", done); // a phone that answers nothing
    hotspot->enable("a", done);
    EXPECT_EQ(answers.size(), 2u); // the phones answer later, on the main thread
    ASSERT_TRUE(orvtest::settleOffMainWork());
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_GE(platform::Clock::wall() - asked, 2);
    const std::pair<std::optional<std::string>, std::optional<std::string>> nothing, alpha{"Alpha Hotspot", "pw-alpha"};
    EXPECT_TRUE((answers[2] == nothing && answers[3] == alpha) || (answers[2] == alpha && answers[3] == nothing));
    auto seen = [] {
        const auto found = hsWifi::scanForNetworks("Alpha Hotspot");
        return found && found->size() == 1;
    };
    EXPECT_FALSE(seen()); // the phone's network comes up a little later
    platform::Clock::advance(4);
    EXPECT_TRUE(seen());
    platform::privacy::reset(platform::privacy::Service::Location, platform::privacy::effectiveClient());
}

} // namespace

namespace {

ORV_TEST_HELPER(addsAHotspotPhone) {
    return platform::wifi::changeHotspot([](platform::wifi::HotspotScript& s) {
        s.phones.push_back({"far", "From Afar", {}, {}, {}});
    }) ? 0 : 1;
}

TEST_F(InstantHotspotTest, APhoneScriptedByAnotherProcessIsReported) {
    startAndList();
    ASSERT_EQ(orvtest::runHelper("addsAHotspotPhone").exitCode, 0);
    for (orvtest::Patience patience; hotspot->devices.size() < 3 && patience.left();) {
        platform::MainLoop::runFor(0.005);
        (void)orvtest::settleOffMainWork();
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "beta", "From Afar"}));
}

} // namespace
