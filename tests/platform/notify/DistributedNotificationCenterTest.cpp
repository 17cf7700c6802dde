#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/fs/Fs.hpp"
#include "platform/notify/AppEvents.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "tests/platform/notify/NotifyTestSupport.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"

using namespace platform;
using notifytest::pumpUntil;

namespace {

// A bare datagram socket bound in the folder, standing for a process that
// speaks the wire without the centre.
struct RawSocket {
    int fd = -1;
    std::string path;
    explicit RawSocket(const std::string& p = {}) : path(p) {
        fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (!path.empty()) {
            sockaddr_un a = address(path);
            EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
        }
    }
    ~RawSocket() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    static sockaddr_un address(const std::string& p) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
        return a;
    }
    ssize_t sendTo(const std::string& to, const std::string& bytes) {
        sockaddr_un a = address(to);
        return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
};

std::string sockPath(const DistributedNotificationCenter& c, const std::string& name) {
    return c.folder() + "/" + name;
}

} // namespace

TEST(DistributedNotify, FolderIsPrivateAndEndpointsComeAndGo) {
    std::string folder = DistributedNotificationCenter::defaultFolder();
    EXPECT_EQ(folder, fs::join(fs::simmacRoot(), "notify"));
    fs::makeDirs(folder, 0755); // a loose folder is tightened
    std::string address;
    {
        DistributedNotificationCenter center(folder);
        ASSERT_TRUE(center.isOpen()) << center.openError();
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        address = center.address();
        EXPECT_EQ(address.rfind("ep-" + std::to_string(::getpid()) + "-", 0), 0u) << address;
        EXPECT_TRUE(fs::exists(sockPath(center, address)));
    }
    EXPECT_FALSE(fs::exists(folder + "/" + address));
}

TEST(DistributedNotify, PostReachesEveryEndpointOnTheMainQueueWithTypedInfo) {
    DistributedNotificationCenter a, b;
    ASSERT_TRUE(a.isOpen() && b.isOpen());
    std::vector<Notification> atA, atB, atBfiltered;
    bool allOnMain = true;
    auto collect = [&](std::vector<Notification>& into) {
        return [&](const Notification& n) {
            allOnMain = allOnMain && MainLoop::isMainThread();
            into.push_back(n);
        };
    };
    a.addObserver("com.zentrova.test.ping", collect(atA));
    b.addObserver("com.zentrova.test.ping", collect(atB));
    b.addObserver("com.zentrova.test.ping", std::string("OTHER"), collect(atBfiltered));
    EXPECT_EQ(b.observerCount(), 2u);

    UserInfo info{{"collapsed", true}, {"band", 2}, {"path", std::string("/tmp/ü x.png")}};
    PostResult sent = a.post("com.zentrova.test.ping", std::string("TOKEN-1"), info);
    ASSERT_TRUE(sent) << sent.error;
    EXPECT_EQ(sent.value, 2);

    ASSERT_TRUE(pumpUntil([&] { return atA.size() == 1 && atB.size() == 1; }));
    EXPECT_TRUE(allOnMain);
    EXPECT_TRUE(atBfiltered.empty());
    const Notification& n = atB[0];
    EXPECT_EQ(n.name, "com.zentrova.test.ping");
    EXPECT_EQ(n.objectString(), "TOKEN-1");
    EXPECT_EQ(n.boolValue("collapsed"), true);
    EXPECT_EQ(n.intValue("band"), 2);
    EXPECT_EQ(n.stringValue("path"), "/tmp/ü x.png");
    EXPECT_EQ(n.sender, a.address());
    EXPECT_EQ(n.senderPid, ::getpid());
    EXPECT_EQ(atA[0].sender, a.address()); // the poster hears itself too
    EXPECT_EQ(b.stats().received, 1u);
}

TEST(DistributedNotify, ABurstArrivesWholeAndInOrder) {
    DistributedNotificationCenter a, b;
    std::vector<int64_t> got;
    b.addObserver("seq", [&](const Notification& n) { got.push_back(n.intValue("n").value_or(-1)); });
    constexpr int kCount = 300; // far past the kernel's queue of a few datagrams
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(a.post("seq", std::nullopt, {{"n", i}}).value, 2);
    }
    ASSERT_TRUE(pumpUntil([&] { return got.size() == kCount; }));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(got[i], i);
    }
}

// A flood is delivered a few messages per loop turn: a timer due meanwhile
// runs long before the last message is handed over.
TEST(DistributedNotify, AFloodLeavesTheMainLoopItsTurns) {
    DistributedNotificationCenter a, b;
    int got = 0;
    std::optional<int> gotWhenTheTimerRan;
    b.addObserver("flood", [&](const Notification&) { ++got; });
    constexpr int kCount = 200;
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(a.post("flood", std::nullopt, {{"n", i}}));
    // All of them wait in b's process, read but not delivered; the timer is
    // asked for after them.
    for (orvtest::Patience patience; b.stats().received < uint64_t(kCount) && patience.left();)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(b.stats().received, uint64_t(kCount));
    MainLoop::postAfter(0, [&] { gotWhenTheTimerRan = got; });
    ASSERT_TRUE(pumpUntil([&] { return got == kCount && gotWhenTheTimerRan; }));
    ASSERT_TRUE(gotWhenTheTimerRan);
    EXPECT_LT(*gotWhenTheTimerRan, kCount / 2);
}

// A reply to an asker that never reads its replies is dropped at once, with
// a sentence, instead of holding the replying thread.
TEST(DistributedNotify, RepliesToAnAskerThatDoesNotReadAreDropped) {
    DistributedNotificationCenter app;
    ASSERT_TRUE(app.isOpen()) << app.openError();
    RawSocket asker(sockPath(app, "ep-" + std::to_string(::getpid()) + "-deaf"));
    std::vector<std::string> failures;
    int answered = 0;
    app.addObserver("ask", [&](const Notification& n) {
        PostResult r = app.postReply(n, "ask.outcome", n.objectString(), {{"summary", std::string("ok")}});
        if (r) ++answered;
        else failures.push_back(r.error);
    });
    const auto bytes = notifywire::encode({"ask", std::string("T"), {}});
    ASSERT_TRUE(bytes);
    constexpr int kCount = 200; // far past the kernel's queue of a few datagrams
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(asker.sendTo(sockPath(app, app.address()), *bytes), ssize_t(bytes->size()));
    ASSERT_TRUE(pumpUntil([&] { return answered + int(failures.size()) == kCount; }));
    EXPECT_GT(answered, 0);
    ASSERT_FALSE(failures.empty());
    for (const auto& f : failures)
        ASSERT_EQ(f, "The process that asked is not reading its replies, so this one was dropped.");
    ::unlink(asker.path.c_str());
}

// The reply goes to the endpoint that asked and to nobody else; also through
// a folder whose socket paths are too long for a socket address.
class DistributedReply : public ::testing::TestWithParam<bool> {};

TEST_P(DistributedReply, GoesOnlyToTheRequester) {
    std::string folder = DistributedNotificationCenter::defaultFolder();
    if (GetParam()) folder = fs::join(orvtest::scratchRoot(), std::string(90, 'f') + "/notify");
    DistributedNotificationCenter app(folder), asker(folder), bystander(folder);
    ASSERT_TRUE(app.isOpen() && asker.isOpen() && bystander.isOpen()) << app.openError();

    const std::string request = "com.zentrova.orvelline.setCollapsed";
    const std::string reply = request + ".outcome";
    app.addObserver(request, [&](const Notification& n) {
        PostResult r = app.postReply(n, reply, n.objectString(),
                                     {{"summary", std::string("Collapsed.")}, {"landed", true}});
        EXPECT_TRUE(r) << r.error;
    });
    std::vector<Notification> askerGot, bystanderGot;
    asker.addObserver(reply, [&](const Notification& n) { askerGot.push_back(n); });
    bystander.addObserver(reply, [&](const Notification& n) { bystanderGot.push_back(n); });
    bystander.addObserver("marker", [&](const Notification& n) { bystanderGot.push_back(n); });

    ASSERT_TRUE(asker.post(request, std::string("TOKEN"), {{"collapsed", true}}));
    ASSERT_TRUE(pumpUntil([&] { return !askerGot.empty(); }));
    EXPECT_EQ(askerGot[0].objectString(), "TOKEN");
    EXPECT_EQ(askerGot[0].stringValue("summary"), "Collapsed.");
    EXPECT_EQ(askerGot[0].boolValue("landed"), true);
    EXPECT_EQ(askerGot[0].sender, app.address());

    // Datagrams from one sender arrive in order: had the reply reached the
    // bystander it would come before this marker.
    ASSERT_TRUE(app.post("marker"));
    ASSERT_TRUE(pumpUntil([&] { return !bystanderGot.empty(); }));
    ASSERT_EQ(bystanderGot.size(), 1u);
    EXPECT_EQ(bystanderGot[0].name, "marker");
    EXPECT_EQ(askerGot.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Folders, DistributedReply, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "LongPath" : "DefaultFolder"; });

TEST(DistributedNotify, ReplyWithoutAnAskerIsRefused) {
    DistributedNotificationCenter app;
    Notification local;
    local.name = "x";
    PostResult r = app.postReply(local, "x.outcome", std::string(""));
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.error.empty());

    // The asker is gone by the time the reply leaves.
    Notification gone;
    gone.name = "x";
    gone.sender = "ep-999999-1";
    r = app.postReply(gone, "x.outcome", std::string(""));
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("gone"), std::string::npos) << r.error;
}

// The census request and its reply, as the wire carries them.
const char* const kCensusRequest = "com.zentrova.orvelline.census";
std::string censusRequestBytes() { return *notifywire::encode({kCensusRequest, std::string("T1"), {}}); }
std::string censusReplyBytes() {
    return *notifywire::encode({std::string(kCensusRequest) + ".outcome", std::string("T1"),
                                {{"summary", std::string("[]")}, {"landed", true}}});
}

// Another process speaking the raw wire: binds its own endpoint in
// ASK_FOLDER, sends the census request to ASK_TO and waits for the reply.
// Exits without removing its socket file, as a crash would.
ORV_TEST_HELPER(rawWireAsker) {
    const char* folder = std::getenv("ASK_FOLDER");
    const char* to = std::getenv("ASK_TO");
    if (!folder || !to) return 9;
    RawSocket me;
    sockaddr_un own = RawSocket::address(std::string(folder) + "/ep-" + std::to_string(::getpid()) + "-1");
    if (::bind(me.fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) return 10;
    if (me.sendTo(to, censusRequestBytes()) < 0) return 11;
    pollfd p{me.fd, POLLIN, 0};
    if (::poll(&p, 1, 60'000) != 1) return 12;
    char buf[4096];
    const ssize_t n = ::recv(me.fd, buf, sizeof buf, 0);
    const std::string reply = censusReplyBytes();
    const bool same = n == static_cast<ssize_t>(reply.size()) && std::memcmp(buf, reply.data(), reply.size()) == 0;
    return same ? 0 : 13;
}

// Another process asks; the reply reaches it, the stale socket it leaves
// behind is cleared by the next post.
TEST(DistributedNotify, ForkedChildAsksAndGetsTheReply) {
    DistributedNotificationCenter app, bystander;
    ASSERT_TRUE(app.isOpen() && bystander.isOpen());
    const std::string request = kCensusRequest;
    const std::string folder = app.folder();

    int askerPid = 0;
    app.addObserver(request, [&](const Notification& n) {
        askerPid = n.senderPid;
        (void)app.postReply(n, request + ".outcome", n.objectString(),
                      {{"summary", std::string("[]")}, {"landed", true}});
    });
    std::vector<std::string> bystanderGot;
    bystander.addObserver("", [&](const Notification& n) { bystanderGot.push_back(n.name); });

    const int child = orvtest::startHelper("rawWireAsker",
                                           {"ASK_FOLDER=" + folder, "ASK_TO=" + sockPath(app, app.address())});
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_TRUE(pumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(askerPid, child);

    std::string stale = folder + "/ep-" + std::to_string(child) + "-1";
    EXPECT_TRUE(fs::exists(stale));
    ASSERT_TRUE(app.post("marker"));
    EXPECT_FALSE(fs::exists(stale));
    ASSERT_TRUE(pumpUntil([&] { return !bystanderGot.empty(); }));
    EXPECT_EQ(bystanderGot, std::vector<std::string>{"marker"}); // never the reply
}

TEST(DistributedNotify, MessagesFailingTheCredentialCheckAreDropped) {
    DistributedNotificationCenter sender, receiver;
    std::vector<PeerCredentials> asked;
    receiver.setCredentialCheck([&](const PeerCredentials& c) {
        asked.push_back(c); // reader thread; read only after the drop is counted
        return c.uid == ::getuid() + 1; // as if we were another user
    });
    int delivered = 0;
    receiver.addObserver("verb", [&](const Notification&) { ++delivered; });
    ASSERT_TRUE(sender.post("verb", std::string("T")));
    ASSERT_TRUE(pumpUntil([&] { return receiver.stats().dropped == 1; }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].uid, ::getuid());
    EXPECT_EQ(asked[0].pid, ::getpid());

    // Let the check pass again: the next message is delivered, the dropped one never.
    receiver.setCredentialCheck(nullptr);
    ASSERT_TRUE(sender.post("verb", std::string("T")));
    ASSERT_TRUE(pumpUntil([&] { return delivered == 1; }));
    EXPECT_EQ(receiver.stats().dropped, 1u);
}

TEST(DistributedNotify, OversizeAndUnsendableMessagesAreRefused) {
    DistributedNotificationCenter a;
    int got = 0;
    a.addObserver("", [&](const Notification&) { ++got; });

    struct Case {
        const char* what;
        Notification n;
    };
    static int anchor;
    const std::vector<Case> cases = {
        {"oversize", {"big", std::string("T"), {{"blob", std::string(70 * 1024, 'x')}}}},
        {"pointer object", {"ptr", static_cast<const void*>(&anchor), {}}},
        {"real number", {"real", std::monostate{}, {{"ratio", 0.5}}}},
        {"no name", {"", std::monostate{}, {}}},
    };
    for (const auto& c : cases) {
        PostResult r = a.post(c.n);
        EXPECT_FALSE(r) << c.what;
        EXPECT_FALSE(r.error.empty()) << c.what;
    }
    PostResult big = a.post(cases[0].n);
    EXPECT_NE(big.error.find("65536"), std::string::npos) << big.error;

    // Just under the limit still goes.
    Notification edge{"edge", std::monostate{}, {}};
    std::string overhead = *notifywire::encode({"edge", std::monostate{}, {{"s", std::string()}}});
    edge.userInfo["s"] = std::string(DistributedNotificationCenter::maxMessageBytes - overhead.size(), 'y');
    EXPECT_EQ(notifywire::encode(edge)->size(), DistributedNotificationCenter::maxMessageBytes);
    ASSERT_TRUE(a.post(edge));
    ASSERT_TRUE(pumpUntil([&] { return got == 1; }));

    // What a raw sender pushes past the limit, or garbage, is dropped on arrival.
    RawSocket raw;
    std::string tooBig = R"({"name":"raw","info":{"s":{"s":")" + std::string(70 * 1024, 'z') + "\"}}}";
    ASSERT_GT(raw.sendTo(sockPath(a, a.address()), tooBig), 0) << std::strerror(errno);
    ASSERT_GT(raw.sendTo(sockPath(a, a.address()), "not json"), 0);
    ASSERT_TRUE(pumpUntil([&] { return a.stats().dropped == 2; }));
    EXPECT_EQ(got, 1);
}

TEST(DistributedNotify, TheRunningAppIsWhoeverHoldsItsSocket) {
    const std::string bundle = "com.zentrova.orvelline";
    const std::string folder = DistributedNotificationCenter::defaultFolder();
    EXPECT_FALSE(DistributedNotificationCenter::isAppRunning(bundle)); // no folder yet

    DistributedNotificationCenter commandLine;
    EXPECT_FALSE(DistributedNotificationCenter::isAppRunning(bundle)); // a run with the bundle id is not the app
    {
        DistributedNotificationCenter app;
        ASSERT_TRUE(app.claimAppSocket(bundle));
        EXPECT_TRUE(app.holdsAppSocket());
        EXPECT_TRUE(app.claimAppSocket(bundle)); // already ours
        EXPECT_TRUE(DistributedNotificationCenter::isAppRunning(bundle));
        EXPECT_FALSE(commandLine.claimAppSocket(bundle)); // a second copy cannot take it
        EXPECT_FALSE(commandLine.holdsAppSocket());
        EXPECT_FALSE(DistributedNotificationCenter::isAppRunning("com.zentrova.other"));

        // The app socket does not make the app hear broadcasts twice.
        int heard = 0;
        app.addObserver("once", [&](const Notification&) { ++heard; });
        PostResult r = commandLine.post("once");
        EXPECT_EQ(r.value, 2);
        ASSERT_TRUE(pumpUntil([&] { return heard == 1; }));
    }
    EXPECT_FALSE(DistributedNotificationCenter::isAppRunning(bundle));
    EXPECT_FALSE(fs::exists(folder + "/" + DistributedNotificationCenter::appSocketName(bundle)));

    // A dead holder's file is stale: not running, and the next claim takes it.
    const std::string appFile = folder + "/" + DistributedNotificationCenter::appSocketName(bundle);
    {
        RawSocket dead(appFile);
    }
    ASSERT_TRUE(fs::exists(appFile));
    EXPECT_FALSE(DistributedNotificationCenter::isAppRunning(bundle));
    EXPECT_FALSE(fs::exists(appFile));
    {
        RawSocket dead(appFile);
    }
    EXPECT_TRUE(commandLine.claimAppSocket(bundle));
    EXPECT_TRUE(DistributedNotificationCenter::isAppRunning(bundle));
    commandLine.releaseAppSocket();
    EXPECT_FALSE(DistributedNotificationCenter::isAppRunning(bundle));

    // Names that would leave the folder are refused.
    EXPECT_FALSE(commandLine.claimAppSocket("../escape"));
    EXPECT_FALSE(commandLine.claimAppSocket(""));
}

// The system's events for one app reach only the holder of its socket;
// another endpoint listening for the same name hears nothing.
TEST(DistributedNotify, AppEventsReachOnlyTheApplication) {
    namespace ev = platform::appevents;
    const std::string bundle = "com.zentrova.orvelline";
    const UserInfo info{{"url", std::string("orvelline://auth?code=x")}};
    DistributedNotificationCenter sender, bystander;
    EXPECT_FALSE(ev::send(bundle, ev::openURLs, info)) << "nobody holds the socket";
    DistributedNotificationCenter app;
    ASSERT_TRUE(app.claimAppSocket(bundle));
    std::vector<std::string> atApp, atBystander;
    app.addObserver(ev::openURLs, [&](const Notification& n) { atApp.push_back(n.stringValue("url").value_or("")); });
    bystander.addObserver(ev::openURLs,
                          [&](const Notification& n) { atBystander.push_back(n.stringValue("url").value_or("")); });
    const auto r = ev::send(bundle, ev::openURLs, info);
    ASSERT_TRUE(r) << r.error;
    ASSERT_TRUE(pumpUntil([&] { return atApp.size() == 1; }));
    EXPECT_EQ(atApp.front(), "orvelline://auth?code=x");
    // A broadcast sent after it reaches the bystander; the event never did.
    bystander.addObserver("mark", [&](const Notification&) { atBystander.push_back("mark"); });
    (void)sender.post("mark");
    ASSERT_TRUE(pumpUntil([&] { return !atBystander.empty(); }));
    EXPECT_EQ(atBystander, std::vector<std::string>{"mark"});
    EXPECT_FALSE(ev::send("../escape", ev::openURLs, info));
}

TEST(DistributedNotify, WireRoundTripAndLenientDecode) {
    Notification n{"name.x", std::string("OBJ"), {{"b", false}, {"i", int64_t(-5)}, {"s", std::string("\"q\"")}}};
    auto bytes = notifywire::encode(n);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, R"({"info":{"b":{"b":false},"i":{"i":-5},"s":{"s":"\"q\""}},"name":"name.x","object":"OBJ"})");
    auto back = notifywire::decode(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "name.x");
    EXPECT_EQ(back->objectString(), "OBJ");
    EXPECT_EQ(back->boolValue("b"), false);
    EXPECT_EQ(back->intValue("i"), -5);
    EXPECT_EQ(back->stringValue("s"), "\"q\"");

    // Absent object travels as null and comes back absent.
    auto noObject = notifywire::decode(*notifywire::encode({"n", std::monostate{}, {}}));
    ASSERT_TRUE(noObject);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(noObject->object));

    for (const char* bad : {"", "[]", "{}", R"({"name":""})", R"({"name":5})", "{\"name\":\"x\""})
        EXPECT_FALSE(notifywire::decode(bad)) << bad;

    // Entries of an unknown shape stay as unreadable values, so a receiver
    // can tell a mistyped key from a missing one; a non-string object reads
    // as absent.
    auto odd = notifywire::decode(
        R"({"name":"x","object":7,"info":{"ok":{"s":"v"},"two":{"s":"a","b":true},"wrong":{"i":"3"},"raw":3,"half":{"i":1.5}}})");
    ASSERT_TRUE(odd);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(odd->object));
    EXPECT_EQ(odd->userInfo.size(), 5u);
    EXPECT_EQ(odd->stringValue("ok"), "v");
    for (const char* key : {"two", "wrong", "raw", "half"}) {
        EXPECT_NE(odd->value<notifywire::Unreadable>(key), nullptr) << key;
        EXPECT_FALSE(odd->boolValue(key) || odd->intValue(key) || odd->stringValue(key)) << key;
    }
}

// Every text travels as it was, plain or needing escapes, and the message
// is the one canonical text of its JSON whichever way it was written.
TEST(DistributedNotify, EveryTextTravelsAsItWasInCanonicalText) {
    const std::string texts[] = {"", "plain words 1-2", "\"quoted\"", "back\\slash", "line\nbreak\ttab",
                                 "caf\xc3\xa9", std::string("nul\0in", 6), "del\x7f"};
    for (const std::string& t : texts) {
        const Notification n{"name " + t + ".x", t, {{t + "key", t}, {"on", true}, {"pid", int64_t(-42)}}};
        const auto bytes = notifywire::encode(n);
        ASSERT_TRUE(bytes) << t;
        EXPECT_EQ(nlohmann::json::parse(*bytes).dump(), *bytes) << t;
        const auto back = notifywire::decode(*bytes);
        ASSERT_TRUE(back) << t;
        EXPECT_EQ(back->name, n.name);
        EXPECT_EQ(back->objectString(), t);
        EXPECT_EQ(back->stringValue(t + "key"), t);
        EXPECT_EQ(back->boolValue("on"), true);
        EXPECT_EQ(back->intValue("pid"), -42);
    }
    EXPECT_EQ(*notifywire::encode({"n", std::monostate{}, {{"pid", int64_t(7)}, {"off", false}}}),
              R"({"info":{"off":{"b":false},"pid":{"i":7}},"name":"n","object":null})");
    EXPECT_FALSE(notifywire::encode({"", std::monostate{}, {}}));
}

// Another process's endpoint: opened, then closed once the test says so.
ORV_TEST_HELPER(endpointComesAndGoes) {
    auto center = std::make_unique<DistributedNotificationCenter>(std::getenv("EP_FOLDER"));
    if (!center->isOpen()) return 9;
    if (!fs::writeAtomic(std::getenv("EP_OPEN"), "open", 0600)) return 10;
    for (int i = 0; !fs::exists(std::getenv("EP_GO")); ++i) {
        if (i > 60'000) return 11;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    center.reset(); // closing removes its endpoint
    return 0;
}

// A poster that kept its listing of the folder counts an endpoint that
// appeared or left just after it listed, however close together they come
// and go, in this process or another.
TEST(DistributedNotify, EndpointsThatComeAndGoAtOnceAreCountedAtTheNextPost) {
    DistributedNotificationCenter poster;
    ASSERT_TRUE(poster.isOpen()) << poster.openError();
    ASSERT_EQ(poster.post("tick").value, 1);
    for (int round = 0; round < 5; ++round) {
        {
            DistributedNotificationCenter late(poster.folder());
            int heard = 0;
            late.addObserver("tick", [&](const Notification&) { ++heard; });
            EXPECT_EQ(poster.post("tick").value, 2) << round;
            ASSERT_TRUE(pumpUntil([&] { return heard == 1; })) << round;
        }
        EXPECT_EQ(poster.post("tick").value, 1) << round;
    }
    const std::string open = fs::join(orvtest::scratchRoot(), "endpoint-open");
    const std::string go = fs::join(orvtest::scratchRoot(), "endpoint-go");
    const int child = orvtest::startHelper("endpointComesAndGoes",
                                           {"EP_FOLDER=" + poster.folder(), "EP_OPEN=" + open, "EP_GO=" + go});
    ASSERT_GT(child, 0);
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(open); }));
    EXPECT_EQ(poster.post("tick").value, 2) << "another process's endpoint";
    ASSERT_TRUE(fs::writeAtomic(go, "go", 0600));
    EXPECT_EQ(orvtest::waitHelper(child), 0);
    fs::removeFile(open);
    fs::removeFile(go);
    EXPECT_EQ(poster.post("tick").value, 1) << "it left";
}

// An endpoint that stopped reading is passed over after the first notice it
// failed to take, named once; broadcasts handed off arrive in order, also
// those still waiting when the poster closes.
TEST(DistributedNotify, AnEndpointThatStoppedReadingIsDroppedAndHandedOffPostsArriveInOrder) {
    DistributedNotificationCenter listener;
    ASSERT_TRUE(listener.isOpen()) << listener.openError();
    RawSocket deaf(sockPath(listener, "ep-" + std::to_string(::getpid()) + "-deaf"));
    std::vector<int64_t> got;
    listener.addObserver("seq", [&](const Notification& n) { got.push_back(n.intValue("n").value_or(-1)); });
    constexpr int kCount = 40; // past the kernel's queue of a few datagrams
    ::testing::internal::CaptureStderr();
    {
        DistributedNotificationCenter poster;
        for (int i = 0; i < kCount; ++i) ASSERT_TRUE(poster.post("seq", std::nullopt, {{"n", i}}));
        for (int i = kCount; i < 2 * kCount; ++i)
            ASSERT_TRUE(poster.postInBackground("seq", std::nullopt, {{"n", i}}));
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    size_t named = 0;
    for (size_t at = said.find("-deaf"); at != std::string::npos; at = said.find("-deaf", at + 1)) ++named;
    EXPECT_EQ(named, 1u) << said;
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 2 * kCount; })) << got.size();
    for (int i = 0; i < 2 * kCount; ++i) ASSERT_EQ(got[i], i);
    ::unlink(deaf.path.c_str());
}

// A receiver busy for longer than one send may wait, with more notices
// coming than it holds unread, is waited for: every notice arrives, in
// order, and it is not given up on (as a busy app still gets every key).
TEST(DistributedNotify, ABusyReceiverIsWaitedForAndGetsEveryNoticeInOrder) {
    DistributedNotificationCenter busy;
    ASSERT_TRUE(busy.isOpen()) << busy.openError();
    std::vector<int64_t> got;
    busy.addObserver("key", [&](const Notification& n) { got.push_back(n.intValue("n").value_or(-1)); });
    constexpr int kCount = 1200; // past what a process holds unread, and the kernel's queue
    DistributedNotificationCenter poster;
    poster.setPostsWaitForBusyReceivers(true); // as a person's keys do
    std::jthread typist([&] {
        for (int i = 0; i < kCount; ++i) (void)poster.post("key", std::nullopt, {{"n", i}});
    });
    // Its main thread is busy: nothing is drained until what it can hold unread is full ...
    for (orvtest::Patience patience; busy.stats().received < 1024 && patience.left();)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(busy.stats().received, 1024u);
    // ... and for a while after, past the time one send waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const bool all = pumpUntil([&] { return got.size() == size_t(kCount); });
    typist.join();
    ASSERT_TRUE(all) << got.size();
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[i], i);
    EXPECT_FALSE(poster.gaveUpOn(::getpid()));
}
