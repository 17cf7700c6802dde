// The remote-verb wire inside one process: the app side (the default centre
// holding the app's socket, armed) and the command line's sendVerb talk over
// the real socket folder.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "tests/platform/notify/NotifyTestSupport.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using platform::DistributedNotificationCenter;
using platform::Notification;
using platform::UserInfo;
using RemoteVerb::nameFor;

namespace {

constexpr const char* kBundle = "com.zentrova.orvelline";

class RemoteVerbWire : public ::testing::Test {
protected:
    DistributedNotificationCenter& app = DistributedNotificationCenter::defaultCenter();

    void SetUp() override { RemoteVerb::resetForTests(); }
    void TearDown() override {
        RemoteVerb::resetForTests();
        app.releaseAppSocket();
    }
    void armApp() {
        ASSERT_TRUE(app.claimAppSocket(kBundle));
        RemoteVerb::arm(app);
    }
    // Runs a send, returning (status, what it printed).
    static std::pair<int, std::string> capture(const std::function<int()>& send) {
        ::testing::internal::CaptureStdout();
        const int code = send();
        return {code, ::testing::internal::GetCapturedStdout()};
    }
};

TEST(RemoteVerbNames, BundlePlusSuffixAndOutcome) {
    EXPECT_EQ(RemoteVerb::requestName(), "com.zentrova.orvelline.placeDivider");
    EXPECT_EQ(RemoteVerb::replyName(), "com.zentrova.orvelline.placeDivider.outcome");
    EXPECT_EQ(RemoteVerb::collapseReplyName(), "com.zentrova.orvelline.setCollapsed.outcome");
    EXPECT_EQ(RemoteVerb::wifiSwitchBandName(), "com.zentrova.orvelline.wifiSwitchBand");
    std::set<std::string> names;
    for (const auto& v : RemoteVerb::verbs()) names.insert(RemoteVerb::nameFor(v.suffix));
    EXPECT_EQ(names.size(), 20u);
    EXPECT_NE(RemoteVerb::verbFor("com.zentrova.orvelline.census"), nullptr);
    EXPECT_EQ(RemoteVerb::verbFor("com.zentrova.orvelline.nothing"), nullptr);
}

TEST(RemoteVerbNames, TokenIsAnUpperCaseUuid) {
    const std::string t = RemoteVerb::makeToken();
    ASSERT_EQ(t.size(), 36u);
    for (size_t i = 0; i < t.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(t[i], '-');
        else
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(t[i])) || (t[i] >= 'A' && t[i] <= 'F')) << t;
    }
    EXPECT_NE(t, RemoteVerb::makeToken());
}

TEST(RemoteVerbArguments, CheckedAgainstTheVerbsTable) {
    struct Case {
        const char* suffix;
        UserInfo info;
        const char* refusal; // substring, or null when accepted
    };
    const std::string longText(RemoteVerb::maxStringArgBytes + 1, 'a');
    const std::vector<Case> cases = {
        {".placeDivider", {}, nullptr},
        {".setCollapsed", {{"collapsed", false}}, nullptr},
        {".setCollapsed", {{"collapsed", std::string("yes")}}, "\"collapsed\" that is not a Boolean"},
        {".setCollapsed", {{"collapsed", int64_t(1)}}, "not a Boolean"},
        {".placeDivider", {{"x", int64_t(3)}}, "carries \"x\", which this verb does not take"},
        {".wifiSwitchBand", {{"band", int64_t(2)}}, nullptr},
        {".wifiSwitchBand", {{"band", true}}, "not an integer"},
        {".setModule", {{"module", std::string("clock")}, {"enabled", true}}, nullptr},
        {".setModule", {{"module", longText}}, "longer than 4096 bytes"},
        {".renderLayout", {{"path", std::string("/tmp/a.png")}}, nullptr},
        // The render-layout handler answers a path it will not take in its own words.
        {".renderLayout", {{"path", std::string("a.png")}}, nullptr},
        {".renderLayout", {{"path", std::string("/tmp/a.txt")}}, nullptr},
        {".renderLayout", {{"path", int64_t(7)}}, nullptr},
        {".renderLayout", {{"path", std::string(5000, 'p')}}, "longer than 4096 bytes"},
        {".renderRow", {{"path", std::string("/x/r.png")}, {"row2", true}}, nullptr},
        // The render-row verb refuses a path in its own words; a value that is not text reads as empty there.
        {".renderRow", {{"path", std::string("r.png")}}, nullptr},
        {".renderRow", {{"path", int64_t(3)}}, nullptr},
        {".renderRow", {{"path", std::string("/x/r.png")}, {"row2", std::string("yes")}}, "that is not a Boolean"},
        {".renderRow", {{"path", std::string(5000, 'p')}}, "longer than 4096 bytes"},
        {".wifiHero", {{"png", std::string("hero.png")}}, "absolute path ending in .png"},
        {".battery", {{"png", std::string("/b.jpg")}}, "absolute path ending in .png"},
        {".battery", {{"askBluetooth", true}}, nullptr},
        {".arrangement", {{"dir", std::string("rel/dir")}}, "absolute folder"},
        {".arrangement", {{"dir", std::string("/abs/dir")}}, nullptr},
        {".layoutSync", {{"action", std::string("seat")}, {"arg", std::string("")}}, nullptr},
        // The move-icon verb reads a side that is not text as empty and refuses it itself.
        {".moveIcon", {{"bundle", std::string("com.a")}, {"side", int64_t(1)}}, nullptr},
        {".moveIcon", {{"bundle", false}}, nullptr},
        {".moveIcon", {{"side", std::string(5000, 'm')}}, "longer than 4096 bytes"},
    };
    for (const auto& c : cases) {
        const auto* verb = RemoteVerb::verbFor(RemoteVerb::nameFor(c.suffix));
        ASSERT_NE(verb, nullptr) << c.suffix;
        Notification n;
        n.name = RemoteVerb::nameFor(c.suffix);
        n.userInfo = c.info;
        auto refusal = RemoteVerb::checkArguments(*verb, n);
        if (!c.refusal) {
            EXPECT_FALSE(refusal) << c.suffix << ": " << refusal.value_or("");
        } else {
            ASSERT_TRUE(refusal) << c.suffix;
            EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
            EXPECT_NE(refusal->find("nothing changed."), std::string::npos) << *refusal;
        }
    }
}

// A key of a shape the wire does not know is mistyped, not missing: the
// collapse verb refuses it instead of taking its default and collapsing.
TEST(RemoteVerbArguments, AMistypedArgumentOnTheWireIsRefusedNotDefaulted) {
    const auto* verb = RemoteVerb::verbFor(RemoteVerb::collapseName());
    ASSERT_NE(verb, nullptr);
    for (const char* info : {R"({"collapsed":{"b":"yes"}})", R"({"collapsed":{"b":1}})", R"({"collapsed":true})",
                             R"({"collapsed":{"x":true}})", R"({"collapsed":{"b":true,"s":"y"}})"}) {
        const auto request = platform::notifywire::decode(R"({"name":")" + RemoteVerb::collapseName() +
                                                          R"(","object":"T","info":)" + info + "}");
        ASSERT_TRUE(request) << info;
        const auto refusal = RemoteVerb::checkArguments(*verb, *request);
        ASSERT_TRUE(refusal) << info;
        EXPECT_EQ(*refusal, "The collapse/expand request has \"collapsed\" that is not a Boolean; nothing changed.");
    }
    // Absent, it takes the verb's default.
    const auto bare = platform::notifywire::decode(R"({"name":")" + RemoteVerb::collapseName() + R"(","info":{}})");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(RemoteVerb::checkArguments(*verb, *bare));
}

TEST_F(RemoteVerbWire, NotRunningSaysSoAtOnceAndPostsNothing) {
    // A listener in the folder stands for any other process with the bundle id.
    DistributedNotificationCenter other;
    int heard = 0;
    other.addObserver(RemoteVerb::collapseName(), [&](const Notification&) { ++heard; });
    auto [code, out] = capture([] { return RemoteVerb::sendCollapse(true); });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, std::string(RemoteVerb::notRunningLine) + "\n");
    notifytest::pumpUntil([] { return false; }, 0.05);
    EXPECT_EQ(heard, 0);
}

TEST_F(RemoteVerbWire, RoundTripPrintsTheSummaryAndMapsLanded) {
    armApp();
    struct Case {
        UserInfo reply;
        int code;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {{{"summary", std::string("placed")}, {"landed", true}, {"attempted", true}}, 0, "placed\n"},
        {{{"summary", std::string("missed")}, {"landed", false}, {"attempted", true}}, 1, "missed\n"},
        {{{"summary", std::string("no flag")}}, 1, "no flag\n"},
        {{{"landed", true}}, 0, "(no summary in the reply)\n"},
        // A name from outside reaches the terminal escaped; the summary's own line breaks stay.
        {{{"summary", std::string("connected Dev\u202ERTL\x1b[31m\a\r\tend\nsecond line")}, {"landed", true}},
         0,
         "connected Dev\\u{202E}RTL\\x1B[31m\\x07\\x0D\\x09end\nsecond line\n"},
    };
    for (const auto& c : cases) {
        Notification seen;
        RemoteVerb::handle(RemoteVerb::requestName(), [&](const Notification& request, RemoteVerb::Reply) {
            seen = request;
            EXPECT_TRUE(app.postReply(request, RemoteVerb::replyName(), request.objectString(), c.reply));
        });
        auto [code, out] = capture([] { return RemoteVerb::send(); });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(out, c.printed);
        EXPECT_EQ(seen.objectString().size(), 36u); // the token
        // place-divider carries no arguments, only the asker's deadline
        EXPECT_EQ(seen.userInfo.size(), 1u);
        EXPECT_TRUE(seen.intValue(RemoteVerb::deadlineKey));
    }
}

TEST_F(RemoteVerbWire, AnotherTokensReplyDoesNotEndTheWait) {
    armApp();
    RemoteVerb::handle(RemoteVerb::collapseName(), [&](const Notification& request, RemoteVerb::Reply reply) {
        EXPECT_TRUE(app.postReply(request, RemoteVerb::collapseReplyName(), std::string("SOMEONE-ELSES-TOKEN"),
                                  UserInfo{{"summary", std::string("not yours")}, {"landed", true}}));
        EXPECT_TRUE(app.postReply(request, RemoteVerb::collapseReplyName(), std::nullopt,
                                  UserInfo{{"summary", std::string("no token")}, {"landed", true}}));
        reply("yours", false, true);
        reply("a second answer is never sent", true, true);
    });
    auto [code, out] = capture([] { return RemoteVerb::sendCollapse(false); });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, "yours\n");
}

TEST_F(RemoteVerbWire, VerbsWithoutAHandlerAreRefusedAtOnce) {
    armApp();
    auto [code, out] = capture([] { return RemoteVerb::sendCensus(); });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, "The census verb is not available in this build of Orvelline; nothing changed.\n");
}

TEST_F(RemoteVerbWire, MalformedRequestsAreRefusedBeforeTheHandlerRuns) {
    armApp();
    int ran = 0;
    RemoteVerb::handle(RemoteVerb::collapseName(), [&](const Notification&, RemoteVerb::Reply reply) {
        ++ran;
        reply("acted", true, true);
    });
    auto [code, out] = capture([] {
        return RemoteVerb::sendVerb(RemoteVerb::collapseName(), RemoteVerb::collapseReplyName(),
                                    UserInfo{{"collapsed", std::string("true")}}, 30);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, "The collapse/expand request has \"collapsed\" that is not a Boolean; nothing changed.\n");
    EXPECT_EQ(ran, 0);
}

TEST_F(RemoteVerbWire, OversizedArgumentsAreRefusedAndOversizedMessagesNeverLeave) {
    armApp();
    int ran = 0;
    RemoteVerb::handle(nameFor(RemoteVerb::layoutSyncSuffix), [&](const Notification&, RemoteVerb::Reply reply) {
        ++ran;
        reply("synced", true, std::nullopt);
    });
    auto [code, out] = capture([] { return RemoteVerb::sendLayoutSync("seat", std::string(5000, 'x')); });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out, "The layout sync request has \"arg\" longer than 4096 bytes; nothing changed.\n");
    auto [code2, out2] = capture([] { return RemoteVerb::sendLayoutSync("seat", std::string(70000, 'x')); });
    EXPECT_EQ(code2, 2);
    EXPECT_EQ(out2.rfind("Orvelline could not send the request, so nothing was asked: ", 0), 0u) << out2;
    EXPECT_EQ(ran, 0);
    auto [code3, out3] = capture([] { return RemoteVerb::sendLayoutSync("seat", "Desk"); });
    EXPECT_EQ(code3, 0);
    EXPECT_EQ(out3, "synced\n");
}

TEST_F(RemoteVerbWire, TheReplyReachesOnlyTheAsker) {
    armApp();
    DistributedNotificationCenter third; // another process of the same user, listening
    int repliesHeard = 0, sentinels = 0, requestsHeard = 0;
    third.addObserver(RemoteVerb::readoutsReplyName(), [&](const Notification&) { ++repliesHeard; });
    third.addObserver(RemoteVerb::readoutsName(), [&](const Notification&) { ++requestsHeard; });
    third.addObserver("sentinel", [&](const Notification&) { ++sentinels; });
    RemoteVerb::handle(RemoteVerb::readoutsName(), [](const Notification&, RemoteVerb::Reply reply) {
        reply(R"({"shown":{"clock":true}})", true, true);
    });
    auto [code, out] = capture([] { return RemoteVerb::sendReadouts(); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "{\"shown\":{\"clock\":true}}\n");
    // The app's datagrams reach the third endpoint in order: a reply, had one
    // gone there, arrives before this.
    ASSERT_TRUE(app.post("sentinel"));
    ASSERT_TRUE(notifytest::pumpUntil([&] { return sentinels > 0 && requestsHeard > 0; }));
    EXPECT_EQ(repliesHeard, 0);
}

TEST_F(RemoteVerbWire, ArmingTwiceObservesEachVerbOnce) {
    armApp();
    const size_t once = app.observerCount();
    RemoteVerb::arm(app);
    EXPECT_EQ(app.observerCount(), once);
    EXPECT_GE(once, RemoteVerb::verbs().size());
    EXPECT_TRUE(RemoteVerb::isArmed());
}

// The app quits with the request in hand (it had begun: a reseat restores
// seats first): the command line says it is not running as soon as the
// socket's holder is gone, without waiting out its limit or promising that
// nothing changed.
TEST_F(RemoteVerbWire, AnAppThatQuitsMidRequestIsNotRunningAtOnce) {
    armApp();
    int asked = 0;
    RemoteVerb::handle(RemoteVerb::reseatName(), [&](const Notification&, RemoteVerb::Reply) {
        ++asked;
        app.releaseAppSocket();
    });
    auto [code, out] = capture([] { return RemoteVerb::sendReseat(3600); });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, std::string(RemoteVerb::quitMidRequestLine) + "\n");
    EXPECT_EQ(out.find("Nothing changed"), std::string::npos);
}

// A request the app comes to after its asker stopped waiting is dropped
// unanswered: an app that stalled never acts late on it.
TEST_F(RemoteVerbWire, ARequestPastItsDeadlineIsDroppedNotCarriedOutLate) {
    armApp();
    int ran = 0;
    RemoteVerb::handle(RemoteVerb::collapseName(), [&](const Notification&, RemoteVerb::Reply reply) {
        ++ran;
        reply("acted", true, true);
    });
    DistributedNotificationCenter asker;
    const int64_t now = int64_t(std::llround(platform::Clock::wall() * 1000));
    Notification late;
    late.name = RemoteVerb::collapseName();
    late.object = std::string("LATE");
    late.userInfo = {{"collapsed", true}, {RemoteVerb::deadlineKey, now - 1}};
    ASSERT_TRUE(asker.post(late));
    Notification waiting = late;
    waiting.object = std::string("WAITING");
    waiting.userInfo[RemoteVerb::deadlineKey] = now + 600'000;
    ASSERT_TRUE(asker.post(waiting));
    // Delivered in order: once the second has run, the first was dropped.
    ASSERT_TRUE(notifytest::pumpUntil([&] { return ran > 0; }));
    EXPECT_EQ(ran, 1);
    // A deadline that is no whole number is refused with the others.
    const auto* verb = RemoteVerb::verbFor(RemoteVerb::collapseName());
    late.userInfo[RemoteVerb::deadlineKey] = std::string("soon");
    EXPECT_TRUE(RemoteVerb::checkArguments(*verb, late));
}

// An asker that stops reading, and one that is gone: the app answers every
// request without waiting on either (a full queue drops the reply), and says
// once per asker that its replies go nowhere.
TEST_F(RemoteVerbWire, RepliesThatGoNowhereNeverHoldTheAppAndAreLoggedOncePerAsker) {
    armApp();
    int handled = 0;
    RemoteVerb::handle(RemoteVerb::collapseName(), [&](const Notification&, RemoteVerb::Reply reply) {
        ++handled;
        reply("acted", true, true);
    });
    const int64_t later = int64_t(std::llround(platform::Clock::wall() * 1000)) + 600'000;
    auto request = [&](int i) {
        Notification n;
        n.name = RemoteVerb::collapseName();
        n.object = "T" + std::to_string(i);
        n.userInfo = {{"collapsed", true}, {RemoteVerb::deadlineKey, later}};
        return *platform::notifywire::encode(n);
    };
    // A bare socket of the folder that never reads: its queue fills after a few replies.
    constexpr int kDeafAsks = 40;
    const std::string deafPath = app.folder() + "/ep-" + std::to_string(::getpid()) + "-deaf";
    const int deaf = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un own{}, to{};
    own.sun_family = to.sun_family = AF_UNIX;
    std::strncpy(own.sun_path, deafPath.c_str(), sizeof own.sun_path - 1);
    const std::string appPath = app.folder() + "/" + DistributedNotificationCenter::appSocketName(kBundle);
    std::strncpy(to.sun_path, appPath.c_str(), sizeof to.sun_path - 1);
    ASSERT_EQ(::bind(deaf, reinterpret_cast<sockaddr*>(&own), sizeof own), 0) << std::strerror(errno);

    ::testing::internal::CaptureStderr();
    for (int i = 0; i < kDeafAsks; ++i) {
        const std::string bytes = request(i);
        ASSERT_EQ(::sendto(deaf, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  ssize_t(bytes.size()));
        // Sent in steps, so the app's own queue never refuses one.
        if (i % 8 == 7) {
            ASSERT_TRUE(notifytest::pumpUntil([&] { return handled == i + 1; }));
        }
    }
    ASSERT_TRUE(notifytest::pumpUntil([&] { return handled == kDeafAsks; }));
    {
        DistributedNotificationCenter gone; // asks three times, then quits before any answer
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(gone.post(platform::notifywire::decode(request(100 + i)).value()));
    }
    ASSERT_TRUE(notifytest::pumpUntil([&] { return handled == kDeafAsks + 3; }));
    const std::string said = ::testing::internal::GetCapturedStderr();
    ::close(deaf);
    ::unlink(deafPath.c_str());

    std::vector<std::string> nowhere;
    for (size_t at = said.find("went nowhere"); at != std::string::npos; at = said.find("went nowhere", at + 1)) {
        const size_t end = said.find('\n', at);
        nowhere.push_back(said.substr(at, end - at));
    }
    ASSERT_EQ(nowhere.size(), 2u) << said;
    EXPECT_NE(nowhere[0].find("not reading its replies"), std::string::npos) << nowhere[0];
    EXPECT_NE(nowhere[1].find("The process that asked is gone."), std::string::npos) << nowhere[1];
}

// A handler that never answers: the command line gives up at its limit, on
// the virtual clock, and says how long it waited.
TEST_F(RemoteVerbWire, SilentHandlerEndsInTheTimeOut) {
    orvtest::VirtualTime time;
    armApp();
    RemoteVerb::handle(RemoteVerb::collapseName(), [](const Notification&, RemoteVerb::Reply) {});
    auto [code, out] = capture([] { return RemoteVerb::sendCollapse(true); });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out, "No answer after 30s. Orvelline is running but did not reply; it may predate the remote verb "
                   "(update it) or be mid-gesture. Nothing changed.\n");
    auto [code2, out2] = capture([] { return RemoteVerb::sendCollapse(true, 2.5); });
    EXPECT_EQ(code2, 2);
    EXPECT_EQ(out2.rfind("No answer after 2s. ", 0), 0u) << out2;
}

} // namespace
