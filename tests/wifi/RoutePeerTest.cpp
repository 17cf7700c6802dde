#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/wifi/RoutePeer.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/net/Tcp.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "platform/wifi/Network.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"

namespace {

using orv::InternetRoute;
using orv::PeerPath;
using orv::RoutePeer;
namespace rpNet = platform::network;
namespace rpPrivacy = platform::privacy;

InternetRoute peerRoute(InternetRoute::Kind kind) {
    InternetRoute r;
    r.kind = kind;
    r.bsd = "en7";
    return r;
}

TEST(RoutePeerWire, AnswersCarryTheRouteAndParseBack) {
    struct Case {
        std::optional<InternetRoute> route;
        std::string line;
        PeerPath parsed;
    };
    const Case cases[] = {
        {peerRoute(InternetRoute::Kind::ethernet),
         R"({"app":"Orvelline","link":"Ethernet","model":"Mac Studio","v":1,"wifi":false})", {false, "Ethernet", "Mac Studio"}},
        {peerRoute(InternetRoute::Kind::wifi), R"({"app":"Orvelline","link":"Wi-Fi","model":"Mac Studio","v":1,"wifi":true})",
         {true, "Wi-Fi", "Mac Studio"}},
        {peerRoute(InternetRoute::Kind::vpn), R"({"app":"Orvelline","link":"VPN","model":"Mac Studio","v":1,"wifi":null})",
         {std::nullopt, "VPN", "Mac Studio"}},
        {std::nullopt, R"({"app":"Orvelline","link":"","model":"Mac Studio","v":1,"wifi":null})",
         {std::nullopt, "", "Mac Studio"}},
    };
    for (const auto& c : cases) {
        const std::string reply = RoutePeer::reply(c.route, "Mac Studio");
        EXPECT_EQ(reply, c.line + "\n");
        EXPECT_EQ(RoutePeer::parse(reply), c.parsed) << c.line;
    }
    EXPECT_EQ(RoutePeer::reply(std::nullopt, "\xff"), "\n"); // cannot be written: a bare line feed
}

TEST(RoutePeerWire, AnythingButOneObjectOfThisProtocolIsNoAnswer) {
    for (const std::string& bad : std::vector<std::string>{
             R"({"app":"Other","link":"Ethernet","v":1,"wifi":false})", R"({"app":"Orvelline","link":"Ethernet","v":2})",
          R"({"app":"Orvelline","v":1})", R"({"app":"Orvelline","link":7,"v":1})", "HTTP/1.1 400 Bad Request\r\n", "",
          "\n\n", R"(["app","Orvelline"])", R"("Orvelline")", R"({"app":"Orvelline","link":"E","v":1)",
          std::string(1024, '{')})
        EXPECT_FALSE(RoutePeer::parse(bad)) << bad;
    // The first non-empty line counts; a missing model reads empty, an odd wifi absent.
    EXPECT_EQ(RoutePeer::parse("\n{\"app\":\"Orvelline\",\"link\":\"Ethernet\",\"v\":1.0,\"wifi\":\"yes\"}\ngarbage"),
              (PeerPath{std::nullopt, "Ethernet", ""}));
}

TEST(RoutePeerWire, APeersTextsLoseControlCharactersAndAreCutShort) {
    const auto forged = RoutePeer::parse(
        R"({"app":"Orvelline","link":"Ethernet\n2026-01-01 wifi.peer forged\u202e","model":"Mac\u0007 Studio\u2066","v":1})");
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->link, "Ethernet2026-01-01 wifi.peer forged");
    EXPECT_EQ(forged->model, "Mac Studio");
    const auto longer = RoutePeer::parse(R"({"app":"Orvelline","link":")" + std::string(100, 'x') +
                                         R"(","model":")" + std::string(70, 'e') + "\u00e9\u00e9" + R"(","v":1})");
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->link, std::string(64, 'x'));
    EXPECT_EQ(longer->model, std::string(64, 'e'));
}

TEST(RoutePeerWire, OnlyPeersOnABridgeSubnetAreAnswered) {
    const std::vector<RoutePeer::BridgeAddress> bridge{{"192.168.2.1", "255.255.255.0"}};
    EXPECT_TRUE(RoutePeer::onBridgeSubnet("192.168.2.2", bridge));
    EXPECT_FALSE(RoutePeer::onBridgeSubnet("192.168.1.40", bridge));
    EXPECT_FALSE(RoutePeer::onBridgeSubnet("192.168.2.1", bridge));
    EXPECT_FALSE(RoutePeer::onBridgeSubnet("not an address", bridge));
    EXPECT_FALSE(RoutePeer::onBridgeSubnet("192.168.2.2", {}));
    EXPECT_FALSE(RoutePeer::onBridgeSubnet("192.168.2.2", {{"192.168.2.1", "0.0.0.0"}}));
    EXPECT_FALSE(RoutePeer::onBridgeSubnet("192.168.2.2", {{"192.168.2.1", "bad"}}));
    for (const std::string& bad : std::vector<std::string>{"1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", " 1.2.3.4", "1.2.3.4 "})
        EXPECT_FALSE(RoutePeer::v4(bad)) << bad;
    EXPECT_EQ(RoutePeer::v4("192.168.2.1"), 0xC0A80201u);
    EXPECT_EQ(RoutePeer::dotted(0xC0A80201u), "192.168.2.1");
}

// Two peers over loopback on the virtual clock: the answering one listens on
// a free port in place of the product's, with a bridge 127.0.0.2/8 so that
// an ask from 127.0.0.1 comes from its subnet.
class RoutePeerLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        platform::net::testing::remapPort(RoutePeer::port);
        ASSERT_TRUE(rpNet::setInterface("en7", "Ethernet", std::string("USB 10/100/1000 LAN")));
        ASSERT_TRUE(rpNet::setPrimary(std::string("en7"), std::string("192.168.1.254")));
        ASSERT_TRUE(rpNet::setInterface("bridge0", "Bridge", std::string("Thunderbolt Bridge")));
        ASSERT_TRUE(rpNet::addAddress("bridge0", "127.0.0.2", "255.0.0.0"));
        ASSERT_TRUE(rpPrivacy::grant(rpPrivacy::Service::LocalNetwork, rpPrivacy::effectiveClient()));
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            RoutePeer::changed, platform::Delivery::PostingThread, [this](const platform::Notification&) { ++notices_; });
        static int n = 0;
        mark_ = "route-peer-test " + std::to_string(::getpid()) + "." + std::to_string(++n);
        orv::EventLog::record("test.mark", mark_);
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(token_);
        answering_.reset();
        asking_.reset();
        platform::Clock::advance(120); // every timer of the peers runs out
        platform::net::testing::remapPort(RoutePeer::port); // as every test starts
        rpPrivacy::reset(rpPrivacy::Service::LocalNetwork, rpPrivacy::effectiveClient());
        (void)platform::Defaults::standard().remove(RoutePeer::askedKey);
    }

    // Waits (in real time, as sockets are) for a state the peers reach.
    template <typename Condition>
    static bool reach(Condition condition) {
        for (orvtest::Patience patience; patience.left();) {
            platform::Clock::advance(0);
            if (condition()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    // A person's ask, until it ended and its notice landed (without moving the clock).
    bool askAndWait(const std::string& gateway = "127.0.0.1") {
        asking_->askIfDue(gateway, true, false);
        const bool ended = reach([&] { return !asking_->isAsking(gateway); });
        platform::Clock::advance(0); // the peer's queue idle, the main queue drained
        return ended;
    }
    int logged(const std::string& detail) {
        orv::EventLog::q().sync([] {});
        const std::string all = orv::EventLog::dump();
        const size_t mark = all.rfind(mark_);
        const std::string log = mark == std::string::npos ? all : all.substr(mark);
        int n = 0;
        for (size_t at = log.find(detail); at != std::string::npos; at = log.find(detail, at + 1)) ++n;
        return n;
    }

    orvtest::VirtualTime time_;
    std::unique_ptr<RoutePeer> answering_ = std::make_unique<RoutePeer>();
    std::unique_ptr<RoutePeer> asking_ = std::make_unique<RoutePeer>();
    platform::ObserverToken token_;
    std::atomic<int> notices_{0};
    std::string mark_;
};

TEST_F(RoutePeerLoopback, AMacOnEthernetAnswersAndTheAnswerAgesOut) {
    answering_->serve("Mac Studio");
    ASSERT_TRUE(reach([&] { return answering_->isListening(); }));
    ASSERT_TRUE(askAndWait());
    const PeerPath expected{false, "Ethernet", "Mac Studio"};
    EXPECT_EQ(asking_->cached("127.0.0.1"), expected);
    EXPECT_FALSE(asking_->localNetworkDenied());
    EXPECT_EQ(logged("127.0.0.1 says wifi=false link=Ethernet"), 1);
    EXPECT_EQ(notices_, 1);

    // The same answer again renews its age without a log line or a notice.
    platform::Clock::advance(60);
    ASSERT_TRUE(askAndWait());
    EXPECT_EQ(logged("wifi.peer"), 1);
    EXPECT_EQ(notices_, 1);
    platform::Clock::advance(89);
    EXPECT_EQ(asking_->cached("127.0.0.1"), expected);
    platform::Clock::advance(1);
    EXPECT_FALSE(asking_->cached("127.0.0.1"));

    // A changed model notifies again.
    answering_->serve("Mac mini");
    ASSERT_TRUE(askAndWait());
    EXPECT_EQ(asking_->cached("127.0.0.1"), (PeerPath{false, "Ethernet", "Mac mini"}));
    EXPECT_EQ(notices_, 2);
}

TEST_F(RoutePeerLoopback, WithoutTheLocalNetworkGrantTheAskIsDenied) {
    answering_->serve("Mac Studio");
    ASSERT_TRUE(reach([&] { return answering_->isListening(); }));
    ASSERT_TRUE(rpPrivacy::revoke(rpPrivacy::Service::LocalNetwork, rpPrivacy::effectiveClient()));
    ASSERT_TRUE(askAndWait());
    EXPECT_TRUE(asking_->localNetworkDenied());
    EXPECT_FALSE(asking_->cached("127.0.0.1"));
    EXPECT_EQ(logged("Local Network refused"), 1);
}

TEST_F(RoutePeerLoopback, APeerOffTheBridgesGetsNoByteAndNoOtherHostIsReached) {
    ASSERT_TRUE(rpNet::removeAddress("bridge0", "127.0.0.2"));
    answering_->serve("Mac Studio");
    ASSERT_TRUE(reach([&] { return answering_->isListening(); }));
    // Closed without a byte: the ask ends before its give-up timer.
    ASSERT_TRUE(askAndWait());
    EXPECT_FALSE(asking_->cached("127.0.0.1"));
    // A gateway of the simulated network is not on this machine: it ends at once.
    ASSERT_TRUE(askAndWait("192.168.2.1"));
    EXPECT_FALSE(asking_->cached("192.168.2.1"));
    EXPECT_FALSE(asking_->localNetworkDenied());
    EXPECT_EQ(logged("wifi.peer"), 0); // nothing changed
    EXPECT_EQ(notices_, 0);
}

// A peer that accepts and stays silent, counting the connections it got.
TEST_F(RoutePeerLoopback, AsksGoOneAtATimeAndAutomaticOnesWaitForConsentAndSpacing) {
    auto queue = std::make_shared<platform::SerialQueue>("route-peer-test.silent");
    std::atomic<int> accepted{0};
    std::vector<std::shared_ptr<platform::net::TcpConnection>> held;
    std::mutex heldLock;
    auto silent = platform::net::TcpListener::create(RoutePeer::port, {"127.0.0.1"}, queue);
    ASSERT_TRUE(silent);
    std::atomic<bool> ready{false};
    silent->start([&](platform::net::TcpListener::State s, const std::string&) {
        ready = s == platform::net::TcpListener::State::Ready;
    },
                  [&](std::shared_ptr<platform::net::TcpConnection> c) {
                      std::lock_guard lock(heldLock);
                      held.push_back(c);
                      ++accepted;
                  });
    ASSERT_TRUE(reach([&] { return ready.load(); }));

    asking_->askIfDue("127.0.0.1", false, false); // no consent yet: nothing
    EXPECT_FALSE(asking_->isAsking("127.0.0.1"));
    asking_->askIfDue("127.0.0.1", true, true); // a person's, remembered
    EXPECT_EQ(platform::Defaults::standard().getBool(RoutePeer::askedKey), true);
    ASSERT_TRUE(reach([&] { return accepted == 1; }));
    asking_->askIfDue("127.0.0.1", true, false); // in flight: nothing
    platform::Clock::advance(2);                 // the silent peer is given up
    EXPECT_FALSE(asking_->isAsking("127.0.0.1"));
    EXPECT_FALSE(asking_->cached("127.0.0.1"));
    asking_->askIfDue("127.0.0.1", true, false); // goes out at once
    ASSERT_TRUE(reach([&] { return accepted == 2; }));
    platform::Clock::advance(2);
    EXPECT_FALSE(asking_->isAsking("127.0.0.1"));
    platform::Clock::advance(8);
    asking_->askIfDue("127.0.0.1", false, false); // 10 s after the last: too soon
    EXPECT_FALSE(asking_->isAsking("127.0.0.1"));
    platform::Clock::advance(20);
    asking_->askIfDue("127.0.0.1", false, false); // 30 s after: due
    ASSERT_TRUE(reach([&] { return accepted == 3; }));
    platform::Clock::advance(2);
    EXPECT_EQ(accepted, 3);
    EXPECT_EQ(notices_, 0); // no answer, no refusal: nothing changed
    silent->cancel();
    std::lock_guard lock(heldLock);
    for (auto& c : held) c->cancel();
}

// The product's port is the simulated Mac's: another simulated Mac (or user)
// holding the same number on this machine takes nothing from it.
TEST_F(RoutePeerLoopback, TheFixedPortBelongsToTheSimulatedMac) {
    platform::net::testing::clearPortRemaps();
    namespace machine = platform::simstate;
    const std::string otherMac = orvtest::scratchRoot() + "/other-mac";
    std::shared_ptr<platform::net::TcpListener> elsewhere;
    {
        orvtest::ScopedEnv env("ORV_SIMMAC", otherMac.c_str());
        auto queue = std::make_shared<platform::SerialQueue>("route-peer-test.elsewhere");
        elsewhere = platform::net::TcpListener::create(RoutePeer::port, {"127.0.0.1"}, queue);
        std::atomic<bool> ready{false};
        elsewhere->start([&](platform::net::TcpListener::State s, const std::string&) {
            ready = s == platform::net::TcpListener::State::Ready;
        },
                         [](std::shared_ptr<platform::net::TcpConnection> c) { c->cancel(); });
        ASSERT_TRUE(reach([&] { return ready.load(); }));
    }
    answering_->serve("Mac Studio");
    ASSERT_TRUE(reach([&] { return answering_->isListening(); })) << "another Mac's listener holds nothing here";
    ASSERT_TRUE(askAndWait());
    ASSERT_TRUE(asking_->cached("127.0.0.1"));
    EXPECT_EQ(asking_->cached("127.0.0.1")->model, "Mac Studio");
    elsewhere->cancel();

    // Within one simulated Mac a live process holding the port keeps it, as a held port does.
    answering_.reset();
    platform::Clock::advance(120);
    ASSERT_TRUE(reach([&] { return !machine::machineText("tcpPort.44917"); })) << "a closed listener gives it back";
    ASSERT_TRUE(machine::setMachineText("tcpPort.44917", "1 " + std::to_string(::getppid())));
    answering_ = std::make_unique<RoutePeer>();
    answering_->serve("Mac Studio");
    ASSERT_TRUE(reach([&] { return answering_->listenerFailures() >= 1; }));
    EXPECT_FALSE(answering_->isListening());
}

TEST_F(RoutePeerLoopback, AFailedListenerIsRetriedAMinuteLaterAndLoggedOnce) {
    auto queue = std::make_shared<platform::SerialQueue>("route-peer-test.taken");
    auto taken = platform::net::TcpListener::create(0, {"127.0.0.1"}, queue);
    std::atomic<bool> ready{false};
    taken->start([&](platform::net::TcpListener::State s, const std::string&) {
        ready = s == platform::net::TcpListener::State::Ready;
    },
                 [](std::shared_ptr<platform::net::TcpConnection> c) { c->cancel(); });
    ASSERT_TRUE(reach([&] { return ready.load(); }));
    platform::net::testing::remapPort(RoutePeer::port, taken->port());

    answering_->serve("Mac Studio");
    ASSERT_TRUE(reach([&] { return logged("listener failed: ") == 1; }));
    EXPECT_EQ(logged("; retrying every 60 s"), 1);
    EXPECT_FALSE(answering_->isListening());
    answering_->serve("Mac Studio"); // no listener now: a start of its own, which fails too
    ASSERT_TRUE(reach([&] { return answering_->listenerFailures() >= 2; }));
    platform::Clock::advance(60); // a retry, failing again
    ASSERT_TRUE(reach([&] { return answering_->listenerFailures() >= 3; }));
    EXPECT_EQ(logged("listener failed: "), 1) << "a port held for long is logged once, not every minute";

    taken->cancel();
    platform::net::testing::remapPort(RoutePeer::port);
    platform::Clock::advance(59);
    EXPECT_FALSE(answering_->isListening());
    platform::Clock::advance(1);
    ASSERT_TRUE(reach([&] { return answering_->isListening(); }));
    EXPECT_TRUE(reach([&] { return logged("listener started after failing") == 1; }));
    ASSERT_TRUE(askAndWait());
    EXPECT_EQ(asking_->cached("127.0.0.1")->model, "Mac Studio");
}

} // namespace
