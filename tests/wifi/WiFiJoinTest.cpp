// Joining networks and phones' hotspots, Wi-Fi power, the name request and
// band switches, on virtual time against the simulated Mac's Wi-Fi client:
// outcomes, marks, password rows, the keychain and the event log.
#include "tests/panels/PanelsTestSupport.hpp"
#include "tests/wifi/WiFiTestSupport.hpp"

#include <thread>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/wifi/AppleWiFiIcon.hpp"
#include "Orvelline/wifi/InstantHotspot.hpp"
#include "Orvelline/wifi/WiFiItem.hpp"
#include "Orvelline/wifi/WiFiPasswords.hpp"
#include "Orvelline/wifi/WiFiScanner.hpp"
#include "Orvelline/wifi/WiFiVerbs.hpp"
#include "platform/host/Host.hpp"
#include "platform/keychain/Keychain.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/GlobalQueues.hpp"
#include "platform/wifi/Hotspot.hpp"
#include "platform/wifi/Network.hpp"
#include "platform/wifi/WiFi.hpp"

using namespace orv;
using platform::Clock;
using platform::Value;
namespace wf = platform::wifi;
namespace privacy = platform::privacy;

namespace {

constexpr double kJoinStart = 1'797'000'000.0;
const std::string kHome = "Test User\u2019s  Home";
const std::string kHomePassword = "harbor-lights-42";
constexpr const char* kQuill = "Quill & Co Guest";
constexpr const char* kLibrary = "Harbor Library";

class WiFiJoinTest : public paneltest::PanelsTest {
protected:
    std::shared_ptr<WiFiItem> item;
    std::string mark;

    void SetUp() override {
        PanelsTest::SetUp();
        Clock::useVirtual(kJoinStart);
        platform::host::setEntitlementsForTests(R"({"keychain-access-groups": ["R8XKQ3TNV5.com.zentrova.orvelline"]})");
        ASSERT_TRUE(wf::reset());
        ASSERT_TRUE(privacy::grant(privacy::Service::Location, privacy::effectiveClient())) << "names show";
        item = WiFiItem::make();
        platform::Defaults::standard().set(WiFiItem::enabledKey, Value(true));
        item->sync();
        settle();
        scan();
        mark = "wifi-join-test " + std::to_string(::getpid()) + " " + std::to_string(Clock::wall());
        EventLog::record("test.mark", mark);
    }
    void TearDown() override {
        item.reset();
        ASSERT_TRUE(orvtest::settleOffMainWork());
        orvtest::resetWiFiShared();
        for (const char* key : {WiFiItem::enabledKey, AppleWiFiIcon::hidByUsKey})
            platform::Defaults::standard().remove(key);
        platform::ToolTable::shared().resetForTests();
        CurrentLocation::resetForTests();
        (void)wf::reset();
        privacy::reset(privacy::Service::Location, privacy::effectiveClient());
        platform::host::setEntitlementsForTests(std::nullopt);
        PanelsTest::TearDown();
    }
    static void settle() { ASSERT_TRUE(orvtest::settleOffMainWork()); }
    static void pass(double seconds) {
        for (int i = 0, n = int(seconds * 10 + 0.5); i < n; ++i) {
            Clock::advance(0.1);
            settle();
        }
    }
    // The scanner takes what the simulated Mac sees now.
    static void scan() {
        auto& scanner = WiFiScanner::shared();
        const auto found = wf::scanForNetworks();
        ASSERT_TRUE(found);
        scanner.apply(*found);
        scanner.lastScan = Clock::wall();
    }
    static WiFiNetwork listed(const std::string& name) {
        for (const auto& n : WiFiScanner::shared().networks)
            if (n.ssid == name) return n;
        ADD_FAILURE() << name << " is not listed";
        return {};
    }
    static std::optional<std::string> joinedTo() { return wf::machineInterface()->ssid; }
    static int bandNow() {
        const auto i = wf::machineInterface();
        return i && i->powerOn && i->ssid && i->channel ? i->channel->band : 0;
    }
    // The event log since this test's mark.
    std::string logged() const {
        EventLog::q().sync([] {});
        const std::string log = EventLog::dump();
        return log.substr(std::min(log.rfind(mark), log.size()));
    }
    static int statCount(const std::string& id) {
        for (const auto& s : Stats::snapshot())
            if (s.id == id) return s.count;
        return 0;
    }
    static void script(const wf::JoinScript& j) {
        ASSERT_TRUE(wf::changeInterface([&](wf::Interface& i) { i.joinScripts.push_back(j); }));
    }
    // A remote switch's reply, once the switch and its waits are over.
    platform::ValueDict remote(std::optional<int64_t> band) {
        std::optional<platform::ValueDict> reply;
        item->remoteSwitchBand(band, [&](platform::ValueDict d) { reply = std::move(d); });
        for (int i = 0; i < 600 && !reply; ++i) pass(0.1);
        EXPECT_TRUE(reply) << "no reply";
        return reply.value_or(platform::ValueDict{});
    }
    static std::string text(const platform::ValueDict& d, const char* key) {
        const auto it = d.find(key);
        return it != d.end() && it->second.asString() ? *it->second.asString() : "<absent>";
    }
    static std::optional<bool> flag(const platform::ValueDict& d, const char* key) {
        const auto it = d.find(key);
        return it != d.end() ? it->second.asBool() : std::nullopt;
    }
};

} // namespace

TEST_F(WiFiJoinTest, JoinOutcomes) {
    struct Case {
        const char* what;
        std::string network;
        std::optional<std::string> password;
        std::function<void()> setUp;
        bool joins;
        std::optional<std::string> failure; // the row's text
        bool rowOpen;
    };
    const Case cases[] = {
        {"a secure network the Mac does not know asks", kQuill, std::nullopt, nullptr, false, std::nullopt, true},
        {"a wrong typed password", kQuill, "guess", nullptr, false, "Wrong password?", true},
        {"the right typed password", kQuill, "quill-guest", nullptr, true, std::nullopt, false},
        {"a typed password whose join timed out", kQuill, "quill-guest",
         [] { script({.ssid = kQuill, .code = -3931}); }, false, "Timed out", true},
        {"a remembered network that neither way gets into", kHome, std::nullopt,
         [] {
             script({.ssid = kHome, .code = -3924});
             ASSERT_TRUE(wf::changeInterface([](wf::Interface& i) { i.profilePasswords.clear(); }));
         },
         false, "Needs its password", true},
        {"a remembered network the system tool joins", kHome, std::nullopt,
         [] { script({.ssid = kHome, .code = -3924}); }, true, std::nullopt, false},
        {"an open network out of range", kLibrary, std::nullopt, [] { script({.ssid = kLibrary, .code = -3905}); },
         false, "Out of range", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wf::reset());
        ASSERT_TRUE(wf::setNetwork(std::nullopt));
        (void)WiFiPasswords::remove(c.network);
        item->failed.clear();
        item->askingPassword.reset();
        if (c.setUp) c.setUp();
        const WiFiNetwork network = listed(c.network);
        item->join(network, c.password);
        settle();
        EXPECT_TRUE(item->joining.empty());
        EXPECT_FALSE(item->joinRunning);
        EXPECT_EQ(joinedTo() == c.network, c.joins);
        EXPECT_EQ(item->askingPassword == c.network, c.rowOpen);
        EXPECT_EQ(item->failed.contains(c.network) ? std::optional(item->failed[c.network].text) : std::nullopt,
                  c.failure);
        EXPECT_EQ(WiFiPasswords::has(c.network), c.joins && c.password.has_value()) << "kept only after a join";
        if (c.failure) { EXPECT_NE(logged().find("did not join ("), std::string::npos); }
        if (c.joins && c.password) {
            const auto kept = platform::keychain::listItems();
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].label, "Orvelline Wi-Fi: " + c.network);
        }
    }
    EXPECT_EQ(logged().find("quill-guest"), std::string::npos) << "no password in the log";
    EXPECT_EQ(statCount("wifi.join"), 6) << "every join but the one that only asked";
    EXPECT_NE(logged().find("did not join (Timed out)"), std::string::npos);
    EXPECT_TRUE(platform::ui::Application::shared().isActive()) << "the password row takes typing";
}

TEST_F(WiFiJoinTest, ANetworkJoinedWithATypedPasswordIsSavedAsTheSystemSavesIt) {
    ASSERT_TRUE(wf::setNetwork(std::nullopt));
    item->join(listed(kQuill), std::string("quill-guest"));
    settle();
    ASSERT_EQ(joinedTo(), kQuill);
    const auto i = wf::machineInterface();
    ASSERT_TRUE(i);
    EXPECT_NE(std::find(i->knownNetworks.begin(), i->knownNetworks.end(), kQuill), i->knownNetworks.end())
        << "listed under the known networks";
    EXPECT_TRUE(i->profilePasswords.contains(kQuill)) << "the system's own profile can join it again";

    ASSERT_TRUE(wf::setNetwork(std::nullopt));
    EXPECT_TRUE(wf::joinWithProfile(i->name, kQuill));
    EXPECT_EQ(joinedTo(), kQuill);

    // The dropdown lists it as known at once, and joins it again without a password row.
    EXPECT_TRUE(listed(kQuill).known) << "before the next scan";
    ASSERT_TRUE(wf::setNetwork(std::nullopt));
    item->join(listed(kQuill), std::nullopt);
    EXPECT_FALSE(item->askingPassword);
    settle();
    EXPECT_EQ(joinedTo(), kQuill);
}

TEST_F(WiFiJoinTest, WhatJoinsNothing) {
    WiFiNetwork campus = listed("Campus Secure");
    ASSERT_TRUE(campus.enterprise);
    item->join(campus);
    EXPECT_TRUE(paneltest::anyContains(platform::ui::feedback::recorded(), WiFiItem::settingsURL));
    EXPECT_TRUE(item->joining.empty());
    EXPECT_FALSE(item->joinRunning);

    item->join(WiFiNetwork{.ssid = "Not Scanned"});
    settle();
    EXPECT_EQ(item->failed["Not Scanned"].text, "Couldn't join") << "no object to join";

    item->joining["Elsewhere"] = Clock::wall();
    item->join(listed(kLibrary));
    settle();
    EXPECT_EQ(joinedTo(), kHome) << "a click while another join is marked";
    EXPECT_FALSE(item->failed.contains(kLibrary));
}

TEST_F(WiFiJoinTest, ALongJoinRefusesOthersAfterItsMarkAgedOutUntilItEnds) {
    script({.ssid = kLibrary, .delay = 40});
    item->join(listed(kLibrary));
    ASSERT_TRUE(platform::waitGlobalQueuesIdle(60)) << "the association ran; its end waits on the main queue";
    item->tick();
    EXPECT_FALSE(item->joining.contains(kLibrary)) << "the mark lives 30 s";
    item->join(listed(kQuill), "quill-guest");
    item->joinHotspot({.id = "phone-1", .name = "Phone"});
    EXPECT_TRUE(item->joining.empty()) << "neither kind starts while the first runs";
    settle();
    EXPECT_FALSE(item->joinRunning);
    EXPECT_EQ(joinedTo(), kLibrary);
    item->join(listed(kQuill), "quill-guest");
    settle();
    EXPECT_EQ(joinedTo(), kQuill);
}

TEST_F(WiFiJoinTest, TheSystemToolsAnswers) {
    const std::string dir = platform::fs::home() + "/tools";
    ASSERT_TRUE(platform::fs::makeDirs(dir));
    struct {
        const char* what;
        const char* script; // none: the tool cannot start
        bool joined;
        bool hangs = false;
    } cases[] = {
        {"its own failure words", "printf 'Failed to join network X.\\nError: -3900 tmpErr\\n'", false},
        {"could not, in capitals", "echo 'COULD NOT find network X'", false},
        {"silence", "true", true},
        {"a non-zero exit", "exit 1", false},
        {"no tool", nullptr, false},
        {"a hang", "exec sleep 600", false, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/networksetup" + std::to_string(n++);
        if (c.script) {
            ASSERT_TRUE(platform::fs::writeAtomic(path, std::string("#!/bin/sh\n") + c.script + "\n"));
            ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
        }
        platform::ToolTable::shared().map(WiFiItem::networksetupPath, path);
        std::atomic<int> result{-1};
        std::thread run([&] { result = WiFiItem::networksetupJoin("en0", "X"); });
        // Virtual time: only the clock moving on lets the watchdog end a hang.
        while (result < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (c.hangs) Clock::advance(0.5);
        }
        run.join();
        EXPECT_EQ(result, int(c.joined));
    }
    platform::ToolTable::shared().unmap(WiFiItem::networksetupPath);
    // The simulated Mac's own tool: the name by position, even one like an option.
    ASSERT_TRUE(wf::changeInterface([](wf::Interface& i) {
        i.scanScript.sightings.push_back({wf::ScannedNetwork{"-Dash", -60, wf::Channel{2, 36, 1}, {4}}, "pw"});
        i.knownNetworks.push_back("-Dash");
    }));
    EXPECT_FALSE(WiFiItem::networksetupJoin("en0", "-Dash")) << "its profile keeps no password";
    ASSERT_TRUE(wf::changeInterface([](wf::Interface& i) { i.profilePasswords["-Dash"] = "pw"; }));
    EXPECT_FALSE(WiFiItem::networksetupJoin("en1", "-Dash")) << "another interface";
    EXPECT_TRUE(WiFiItem::networksetupJoin("en0", "-Dash"));
    EXPECT_EQ(joinedTo(), "-Dash");
}

TEST_F(WiFiJoinTest, PhonesHotspots) {
    struct Case {
        const char* what;
        std::optional<wf::HotspotAnswer> answer;
        bool stopItem;
        bool tickBetween; // the 90 s backstop looks before the answer lands
        const char* logLine;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        {"shows on the third scan", wf::HotspotAnswer{"Phone Net", "pw-1", 2, 4}, false, false,
         "Test Phone: joined in 7000 ms (attempt 3)", std::nullopt},
        {"never shows", wf::HotspotAnswer{"Phone Net", "pw-1", 2, 3000}, false, false,
         "Test Phone: join FAILED in 16000 ms (Hotspot not found)", "Hotspot not found"},
        {"no name", wf::HotspotAnswer{}, false, false, "Test Phone gave no network details (2000 ms)",
         "Couldn't connect"},
        {"after the backstop", wf::HotspotAnswer{"Phone Net", "pw-1", 95, 0}, false, true,
         "Test Phone answered after the 90 s backstop (95000 ms); not joining", std::nullopt},
        {"after the item stopped", wf::HotspotAnswer{"Phone Net", "pw-1", 2, 0}, true, false,
         "Test Phone answered after the Wi-Fi item stopped (2000 ms); not joining", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wf::reset());
        ASSERT_TRUE(wf::changeHotspot([&](wf::HotspotScript& s) {
            s.phones = {{"p1", "Test Phone", 50, 3, "5G"}};
            s.answers = {{"p1", *c.answer}};
        }));
        platform::Defaults::standard().set(WiFiItem::enabledKey, Value(true));
        item->sync();
        item->failed.clear();
        auto& hotspot = InstantHotspot::shared();
        hotspot.stop();
        hotspot.start();
        pass(1);
        ASSERT_EQ(hotspot.devices.size(), 1u);
        const int scansBefore = wf::machineInterface()->scanScript.asked;
        item->joinHotspot(hotspot.devices.front());
        EXPECT_TRUE(item->joinsInFlight.contains("hs:p1"));
        ASSERT_TRUE(platform::waitGlobalQueuesIdle(60));
        if (c.tickBetween) item->tick();
        if (c.stopItem) {
            platform::Defaults::standard().set(WiFiItem::enabledKey, Value(false));
            item->sync();
        }
        settle();
        EXPECT_NE(logged().find(c.logLine), std::string::npos) << logged();
        EXPECT_TRUE(item->joinsInFlight.empty());
        // Stopped, the item leaves the mark to the ticks of its next start.
        EXPECT_EQ(item->joining.contains("hs:p1"), c.stopItem);
        EXPECT_EQ(item->failed.contains("hs:p1") ? std::optional(item->failed["hs:p1"].text) : std::nullopt, c.failure);
        if (std::string(c.what) == "never shows") {
            EXPECT_EQ(wf::machineInterface()->scanScript.asked - scansBefore, 8);
        }
        if (std::string(c.what) == "shows on the third scan") { EXPECT_EQ(joinedTo(), "Phone Net"); }
    }
    EXPECT_EQ(logged().find("pw-1"), std::string::npos) << "no password in the log";
}

TEST_F(WiFiJoinTest, AJoinedHotspotIsReadAgainThreeTimes) {
    ASSERT_TRUE(wf::changeHotspot([](wf::HotspotScript& s) {
        s.phones = {{"p1", "Test Phone", 50, 3, "5G"}};
        s.answers = {{"p1", wf::HotspotAnswer{"Phone Net", "pw-1", 2, 0}}};
    }));
    InstantHotspot::shared().start();
    pass(1);
    std::atomic<int> reads{0};
    item->reader = [&reads] {
        ++reads;
        return WiFiSnapshot::read();
    };
    item->joinHotspot(InstantHotspot::shared().devices.front());
    settle();
    ASSERT_EQ(joinedTo(), "Phone Net");
    item->teardown(); // no 5 s ticks from here: every read is a reread
    const int landed = reads;
    const auto rereads = [&] { return reads - landed; };
    pass(0.4);
    EXPECT_EQ(rereads(), 0);
    pass(0.2);
    EXPECT_EQ(rereads(), 1);
    pass(1.5);
    EXPECT_EQ(rereads(), 2);
    pass(4);
    EXPECT_EQ(rereads(), 3);
    pass(10);
    EXPECT_EQ(rereads(), 3);
}

TEST_F(WiFiJoinTest, AJoinedPhoneIsKnownAsAHotspotAndLeavingItBringsTheHomeAddressBack) {
    ASSERT_TRUE(wf::changeHotspot([](wf::HotspotScript& s) {
        s.phones = {{"p1", "Test Phone", 50, 3, "5G"}};
        s.answers = {{"p1", wf::HotspotAnswer{"Phone Net", "pw-1", 2, 0}}};
    }));
    InstantHotspot::shared().start();
    pass(1);
    item->joinHotspot(InstantHotspot::shared().devices.front());
    settle();
    ASSERT_EQ(joinedTo(), "Phone Net");
    pass(0.6); // the first reread
    const std::string tip = item->item()->button()->toolTip();
    EXPECT_EQ(tip.rfind("Personal Hotspot: Phone Net", 0), 0u) << tip;
    auto hero = item->heroReading();
    EXPECT_EQ(hero["internet"], Value("iPhone hotspot"));
    EXPECT_EQ(hero["routeInterface"], Value("en0"));
    EXPECT_EQ(hero["icon"], Value("personalhotspot"));

    ASSERT_TRUE(wf::joinWithProfile("en0", kHome));
    item->refresh();
    settle();
    EXPECT_EQ(item->item()->button()->toolTip().rfind("Wi-Fi: ", 0), 0u) << item->item()->button()->toolTip();
    EXPECT_EQ(item->heroReading()["internet"], Value("Wi-Fi"));
    EXPECT_EQ(platform::network::ipv4Addresses("en0"),
              (std::vector<platform::network::IPv4Address>{{"192.168.1.20", "255.255.255.0"}}));
}

TEST_F(WiFiJoinTest, TurningWiFiOffTakesItsRouteAndTheRejoinBringsItBack) {
    namespace net = platform::network;
    const struct {
        const char* what;
        bool cable; // an Ethernet cable that routed before holds an address
        const char* offInternet;
        const char* offRoute;
    } cases[] = {
        {"Wi-Fi alone", false, "", ""},
        {"beside a cable", true, "Ethernet", "en7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wf::reset());
        if (c.cable) {
            ASSERT_TRUE(net::setInterface("en7", "Ethernet", "Ethernet"));
            ASSERT_TRUE(net::addAddress("en7", "192.168.7.20", "255.255.255.0"));
            ASSERT_TRUE(net::setPrimary("en7", "192.168.7.1"));
            ASSERT_TRUE(net::setPrimary("en0", "192.168.1.1"));
        }
        item->refresh();
        settle();
        ASSERT_TRUE(item->snapshot().powerOn);
        EXPECT_EQ(item->heroReading()["internet"], Value("Wi-Fi"));

        item->togglePower(); // "Turn Off"
        settle();
        auto hero = item->heroReading();
        EXPECT_EQ(hero["internet"], Value(c.offInternet));
        EXPECT_EQ(hero["routeInterface"], Value(c.offRoute));

        item->togglePower();
        pass(2.5); // the Mac joins its last network again
        item->refresh();
        settle();
        hero = item->heroReading();
        EXPECT_EQ(hero["internet"], Value("Wi-Fi"));
        EXPECT_EQ(hero["routeInterface"], Value("en0"));
    }
}

TEST_F(WiFiJoinTest, LongHotspotTextsReadAsCouldNotConnect) {
    for (const auto& [text, shown] : {std::pair{std::string(28, 'x'), std::string(28, 'x')},
                                      std::pair{std::string(29, 'x'), std::string("Couldn't connect")}}) {
        item->joining["hs:k"] = Clock::wall();
        item->joinsInFlight.insert("hs:k");
        item->hotspotFailed("hs:k", text);
        EXPECT_EQ(item->failed["hs:k"].text, shown);
        EXPECT_TRUE(item->joining.empty());
        EXPECT_TRUE(item->joinsInFlight.empty());
    }
}

TEST_F(WiFiJoinTest, TheNameAndThePower) {
    const auto settingsOpened = [] {
        return paneltest::anyContains(platform::ui::feedback::recorded(), CurrentLocation::settingsURL);
    };
    privacy::reset(privacy::Service::Location, privacy::effectiveClient());
    item->refresh();
    settle();
    ASSERT_FALSE(item->snapshot().ssid);
    EXPECT_EQ(flag(item->remoteShowName(), "asked"), true);
    EXPECT_FALSE(settingsOpened());
    EXPECT_EQ(statCount("wifi.showName"), 1);
    // One request while the prompt waits, and the dropdown's model says so.
    Clock::advance(10);
    settle();
    EXPECT_EQ(logged().find("rung2"), std::string::npos) << logged();
    EXPECT_TRUE(item->model().locationAsked);

    CurrentLocation::resetForTests();
    ASSERT_TRUE(privacy::revoke(privacy::Service::Location, privacy::effectiveClient()));
    EXPECT_EQ(flag(item->remoteShowName(), "asked"), false);
    EXPECT_FALSE(settingsOpened()) << "the verb opens nothing";
    item->showName();
    EXPECT_TRUE(settingsOpened()) << "a refusal is undone in the settings";

    ASSERT_TRUE(item->snapshot().powerOn);
    item->togglePower();
    settle();
    EXPECT_FALSE(item->snapshot().powerOn);
    ASSERT_TRUE(wf::changeInterface([](wf::Interface& i) { i.powerRefusal = "managed by your organisation"; }));
    item->togglePower();
    settle();
    EXPECT_FALSE(item->snapshot().powerOn) << "the next reading shows the real state";
    EXPECT_NE(logged().find("refused: managed by your organisation"), std::string::npos);
    EXPECT_EQ(statCount("wifi.power"), 2);
}

TEST_F(WiFiJoinTest, RemoteSwitchRefusals) {
    const struct {
        const char* what;
        std::optional<int64_t> band;
        std::function<void()> setUp;
        bool landed;
        std::string reason;
    } cases[] = {
        {"the band it is on", 2, nullptr, true, "already on that band"},
        {"no 6 GHz sighting", 3, nullptr, false, "the last scan saw no 6 GHz band of " + kHome},
        {"no such band", 7, nullptr, false, "the last scan saw no such band of " + kHome},
        {"no advice", std::nullopt, nullptr, false,
         "no stronger band or access point of this network in the last scan"},
        {"not on a network", 1, [] { ASSERT_TRUE(wf::setNetwork(std::nullopt)); }, false,
         "not on a named Wi-Fi network"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wf::reset());
        if (c.setUp) c.setUp();
        const auto reply = remote(c.band);
        EXPECT_EQ(flag(reply, "attempted"), false);
        EXPECT_EQ(flag(reply, "landed"), c.landed);
        EXPECT_EQ(text(reply, "reason"), c.reason);
        EXPECT_EQ(flag(reply, "passwordKept"), false);
        EXPECT_TRUE(reply.contains("title")) << "the hero reading's keys";
    }
    EXPECT_EQ(logged().find("wifi.band"), std::string::npos) << "nothing was switched";

    item->switchingBand = true;
    const auto busy = remote(1);
    EXPECT_EQ(text(busy, "reason"), "a band switch is already under way; nothing changed");
    EXPECT_EQ(flag(busy, "landed"), false);
    EXPECT_TRUE(item->switchingBand) << "the running switch goes on";
    item->switchingBand = false;
}

TEST_F(WiFiJoinTest, RemoteSwitchScansWhenTheLastScanIsOld) {
    for (const auto& [age, scans] : {std::pair{61.0, 1}, std::pair{59.0, 0}}) {
        auto& scanner = WiFiScanner::shared();
        scanner.lastScan = Clock::wall() - age;
        const int before = wf::machineInterface()->scanScript.asked;
        (void)remote(2);
        EXPECT_EQ(wf::machineInterface()->scanScript.asked - before, scans) << age;
    }
}

TEST_F(WiFiJoinTest, RemoteSwitchToANamedBand) {
    ASSERT_TRUE(wf::changeInterface([](wf::Interface& i) {
        i.scanScript.sightings = {
            {wf::ScannedNetwork{"Open Cafe", -62, wf::Channel{2, 36, 1}, {0}}, std::nullopt},
            {wf::ScannedNetwork{"Open Cafe", -60, wf::Channel{3, 5, 1}, {0}}, std::nullopt},
            {wf::ScannedNetwork{"Open Cafe", -55, wf::Channel{3, 37, 1}, {0}}, std::nullopt},
        };
        i.knownNetworks.push_back("Open Cafe");
    }));
    ASSERT_TRUE(wf::associate({"Open Cafe", -62, wf::Channel{2, 36, 1}, {0}}, std::nullopt) == std::nullopt);
    scan();
    auto reply = remote(3);
    EXPECT_EQ(text(reply, "toward"), "6 GHz at -55 dBm");
    EXPECT_EQ(text(reply, "from"), "5 GHz at -62 dBm");
    EXPECT_EQ(flag(reply, "attempted"), true);
    EXPECT_EQ(flag(reply, "landed"), true);
    EXPECT_EQ(text(reply, "nowBand"), "6 GHz");
    EXPECT_EQ(text(reply, "how"), "join");
    EXPECT_EQ(bandNow(), 3);
    EXPECT_EQ(wf::machineInterface()->channel->number, 37);
    EXPECT_NE(logged().find("switch from 2 at -62 dBm toward 3 at -55 dBm"), std::string::npos);
    EXPECT_NE(logged().find("join: now on band 3"), std::string::npos);

    // Named from the command line, the Mac is never power-cycled.
    script({.ssid = "Open Cafe", .band = 2, .code = -3931});
    scan();
    reply = remote(2);
    EXPECT_EQ(flag(reply, "landed"), false);
    EXPECT_EQ(text(reply, "nowBand"), "6 GHz");
    EXPECT_EQ(text(reply, "how").find(", then Wi-Fi off and on"), std::string::npos) << text(reply, "how");
    EXPECT_FALSE(item->adviceShowing);
}

TEST_F(WiFiJoinTest, BandSwitchesWithPasswordsAndPowerCycles) {
    const BandAdvice toSlow{kHome, 1, -47, 2, -52};
    struct Case {
        const char* what;
        std::optional<std::string> kept;
        std::function<void()> setUp;
        std::string how;
        int band;
        bool wrong;
    };
    const std::string refused = " refused (" + wf::wifiError(-3924).description + ")";
    const Case cases[] = {
        {"a kept password the network refuses", "old-one", nullptr, "join with the kept password" + refused, 2, true},
        {"already on the band after the join", kHomePassword, nullptr, "join with the kept password", 1, false},
        {"a refused join, then off and on", std::nullopt, nullptr, "join" + refused + ", then Wi-Fi off and on", 2,
         false},
        {"Wi-Fi that stays off", std::nullopt,
         [] { ASSERT_TRUE(wf::changeInterface([](wf::Interface& i) { i.staysOff = true; })); },
         "join" + refused + ", then Wi-Fi off and on, and Wi-Fi did NOT come back on", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(wf::reset());
        if (c.setUp) c.setUp();
        (void)WiFiPasswords::remove(kHome);
        if (c.kept) { ASSERT_EQ(WiFiPasswords::save(kHome, *c.kept), 0); }
        item->failed.clear();
        item->bandAsking.reset();
        std::optional<std::pair<std::string, int>> done;
        item->switchBand(toSlow, true, std::nullopt, [&](const std::string& how, int band) { done = {how, band}; });
        EXPECT_TRUE(item->switchingBand);
        settle();
        ASSERT_TRUE(done);
        EXPECT_EQ(done->first, c.how);
        EXPECT_EQ(done->second, c.band);
        EXPECT_FALSE(item->switchingBand);
        EXPECT_EQ(item->bandAsking == toSlow, c.wrong);
        EXPECT_EQ(item->failed.contains("band:" + kHome), c.wrong);
        if (c.wrong) { EXPECT_FALSE(WiFiPasswords::has(kHome)) << "a refused kept password is removed"; }
        EXPECT_NE(logged().find(c.how + ": now on band " + std::to_string(c.band)), std::string::npos);
    }
    EXPECT_EQ(logged().find("old-one"), std::string::npos);
    EXPECT_EQ(logged().find(kHomePassword), std::string::npos);
}

TEST_F(WiFiJoinTest, TheDropdownsBandSwitchAsksForAPasswordOnlyWhenItNeedsOne) {
    const BandAdvice toSlow{kHome, 1, -47, 2, -52};
    const auto actions = item->actions();
    (void)WiFiPasswords::remove(kHome);
    item->askingPassword = "Other";
    actions.onSwitchBand(toSlow);
    EXPECT_EQ(item->bandAsking, toSlow) << "secured and nothing kept: the row asks";
    EXPECT_FALSE(item->askingPassword);
    EXPECT_FALSE(item->switchingBand);

    actions.onPassword(listed(kHome), kHomePassword);
    EXPECT_TRUE(item->switchingBand) << "the typed password continues the switch";
    settle();
    EXPECT_EQ(bandNow(), 1);
    EXPECT_EQ(WiFiPasswords::read(kHome), kHomePassword) << "kept once it joined";

    actions.onSwitchBand({kHome, 2, -52, 1, -47});
    EXPECT_TRUE(item->switchingBand) << "a kept password switches at once";
    settle();
    EXPECT_EQ(bandNow(), 2);
}

TEST_F(WiFiJoinTest, TheVerbsAnswerOnlyWithTheItemOnTheBar) {
    platform::Defaults::standard().set(WiFiItem::enabledKey, Value(false));
    item->sync();
    EXPECT_EQ(WiFiVerbs::showName(), (std::pair<std::string, bool>{WiFiVerbs::notOnBar, false}));
    std::optional<std::tuple<std::string, bool, bool>> answer;
    WiFiVerbs::switchBand(2, [&](const std::string& s, bool landed, bool attempted) {
        answer = {s, landed, attempted};
    });
    EXPECT_EQ(answer, (std::tuple<std::string, bool, bool>{WiFiVerbs::notOnBar, false, false}));

    platform::Defaults::standard().set(WiFiItem::enabledKey, Value(true));
    item->sync();
    settle();
    answer.reset();
    WiFiVerbs::switchBand(2, [&](const std::string& s, bool landed, bool attempted) {
        answer = {s, landed, attempted};
    });
    for (int i = 0; i < 100 && !answer; ++i) pass(0.1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(nlohmann::json::parse(std::get<0>(*answer))["reason"], "already on that band");
    EXPECT_TRUE(std::get<1>(*answer));
    EXPECT_FALSE(std::get<2>(*answer));
}
