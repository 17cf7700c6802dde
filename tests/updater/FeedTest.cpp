// The update feed's decoding, the version rules and the synchronous fetch's
// give-up on the process clock.
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/fs/Fs.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/runloop/Clock.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/updater/UpdaterTestSupport.hpp"

namespace {

namespace qv = orv::QVUpdate;
using updatertest::UpdaterTest;

const std::string kSha(64, 'a');

std::string feed(const std::string& extra, const std::string& url = "https://updates.zentrova.com/o/A-1.zip",
                 const std::string& sha = kSha, const std::string& version = "2.0") {
    return R"({"version": ")" + version + R"(", "url": ")" + url + R"(", "sha256": ")" + sha + "\"" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

using FeedTest = UpdaterTest;

TEST_F(FeedTest, DecodingFollowsTheMemberRules) {
    struct Case {
        const char* what;
        std::string body;
        bool accepted;
        std::function<void(const qv::Appcast&)> check;
    };
    const std::vector<Case> cases = {
        {"http archive", feed("", "http://updates.zentrova.com/o/A.zip"), false, {}},
        {"file archive", feed("", "file:///tmp/A.zip"), false, {}},
        {"upper-case digest", feed("", "https://u.example/a.zip", std::string(64, 'A')), true,
         [](const qv::Appcast& a) { EXPECT_EQ(a.sha256, kSha); }},
        {"63 digits", feed("", "https://u.example/a.zip", std::string(63, 'a')), false, {}},
        {"65 digits", feed("", "https://u.example/a.zip", std::string(65, 'a')), false, {}},
        {"build 42", feed(R"("build": 42)"), true, [](const qv::Appcast& a) { EXPECT_EQ(a.build, 42); }},
        {"build \"42\"", feed(R"("build": "42")"), true, [](const qv::Appcast& a) { EXPECT_EQ(a.build, 42); }},
        {"build \"+42\"", feed(R"("build": "+42")"), true, [](const qv::Appcast& a) { EXPECT_EQ(a.build, 42); }},
        {"build \"42a\"", feed(R"("build": "42a")"), true, [](const qv::Appcast& a) { EXPECT_EQ(a.build, 0); }},
        {"build 4.5", feed(R"("build": 4.5)"), true, [](const qv::Appcast& a) { EXPECT_EQ(a.build, 0); }},
        {"build 42.0", feed(R"("build": 42.0)"), true, [](const qv::Appcast& a) { EXPECT_EQ(a.build, 0); }},
        {"build true", feed(R"("build": true)"), true, [](const qv::Appcast& a) { EXPECT_EQ(a.build, 0); }},
        {"notes \"\"", feed(R"("notes": "")"), true, [](const qv::Appcast& a) { EXPECT_FALSE(a.notes); }},
        {"notes and https notes address", feed(R"("notes": "Faster", "notes_url": "https://z.example/n")"), true,
         [](const qv::Appcast& a) {
             EXPECT_EQ(a.notes, "Faster");
             EXPECT_EQ(a.notesURL, "https://z.example/n");
         }},
        {"http notes address", feed(R"("notes_url": "http://z.example/n")"), true,
         [](const qv::Appcast& a) { EXPECT_FALSE(a.notesURL); }},
        {"critical \"yes\"", feed(R"("critical": "yes")"), true, [](const qv::Appcast& a) { EXPECT_FALSE(a.critical); }},
        {"critical 1", feed(R"("critical": 1)"), true, [](const qv::Appcast& a) { EXPECT_TRUE(a.critical); }},
        {"critical true", feed(R"("critical": true)"), true, [](const qv::Appcast& a) { EXPECT_TRUE(a.critical); }},
        {"pubdate garbage", feed(R"("pubdate": "last Tuesday")"), true,
         [](const qv::Appcast& a) { EXPECT_FALSE(a.published); }},
        {"pubdate with a zone", feed(R"("pubdate": "2026-12-01T11:00:00+01:00", "min_macos": "15.4")"), true,
         [](const qv::Appcast& a) {
             EXPECT_EQ(a.published, 1796119200.0);
             EXPECT_EQ(a.minMacOS, "15.4");
         }},
        {"version that climbs out", feed("", "https://u.example/a.zip", kSha, "99./../../../x"), false, {}},
        {"version with a slash", feed("", "https://u.example/a.zip", kSha, "9/0"), false, {}},
        {"missing digest", R"({"version": "2.0", "url": "https://u.example/a.zip"})", false, {}},
        {"not an object", "[1, 2]", false, {}},
        {"not JSON", "<html>", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto a = qv::decodeAppcast(c.body);
        ASSERT_EQ(a.has_value(), c.accepted);
        if (a && c.check) c.check(*a);
    }
}

TEST_F(FeedTest, VersionsCompareByNumericPieces) {
    using O = qv::Ordering;
    struct Row {
        const char *a, *b;
        O want;
    };
    const Row rows[] = {
        {"1.2", "1.2.0", O::Same},      {"1.10", "1.9", O::Descending}, {"2.0", "10.0", O::Ascending},
        {"1.2.3-beta", "1.2.3", O::Ascending}, {"1.2.0.1", "1.2", O::Descending}, {"+2", "2", O::Same},
        {"-1", "0", O::Ascending},      {"1..2", "1.2", O::Same},       {"", "0", O::Same},
        {"v3", "0", O::Same},
    };
    for (const Row& r : rows) EXPECT_EQ(qv::compareVersions(r.a, r.b), r.want) << r.a << " vs " << r.b;

    qv::Appcast entry;
    entry.version = "1.2";
    entry.build = 5;
    EXPECT_TRUE(qv::isNewer(entry, {"1.2.0", 4}));
    EXPECT_FALSE(qv::isNewer(entry, {"1.2.0", 5}));
    EXPECT_FALSE(qv::isNewer(entry, {"1.3", 900}));
}

TEST_F(FeedTest, TheRunningCopysVersionIsReadOnceAndTheDiskVersionAfresh) {
    const std::string bundle = platform::fs::home() + "/Applications/Orvelline.app";
    auto info = [&](const std::string& version, const std::string& build) {
        ASSERT_TRUE(platform::fs::writeAtomic(bundle + "/Contents/Info.plist",
                                              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                                              "<key>CFBundleShortVersionString</key><string>" + version +
                                                  "</string><key>CFBundleVersion</key><string>" + build +
                                                  "</string></dict></plist>"));
    };
    info("0.1.0", "010");
    qv::testing::setRunningBundle(bundle);
    EXPECT_EQ(qv::currentVersion(), (qv::CopyVersion{"0.1.0", 10}));
    EXPECT_EQ(qv::currentVersionString(), "v0.1.0 (10)");
    info("9.0", "1.0.3");
    EXPECT_EQ(qv::currentVersion(), (qv::CopyVersion{"0.1.0", 10}));
    EXPECT_EQ(qv::diskVersion(), (qv::CopyVersion{"9.0", 0}));
    qv::setTargetBundlePath(bundle);
    EXPECT_EQ(qv::currentVersion(), (qv::CopyVersion{"9.0", 0}));
    qv::testing::flushTrace();
    auto log = platform::fs::readFile(qv::logPath());
    ASSERT_TRUE(log);
    EXPECT_NE(log->find("warning: CFBundleVersion is '1.0.3' (not an integer); comparing as build 0"), std::string::npos);
    qv::setTargetBundlePath(bundle + "-missing");
    EXPECT_EQ(qv::currentVersion(), (qv::CopyVersion{"0", 0}));
    EXPECT_FALSE(qv::diskVersion());
}

TEST_F(FeedTest, OperatingSystemMinimumReadsTheSimulatedMac) {
    EXPECT_TRUE(qv::osAtLeast(""));
    EXPECT_TRUE(qv::osAtLeast("15.4"));
    EXPECT_TRUE(qv::osAtLeast("26.1"));
    EXPECT_FALSE(qv::osAtLeast("26.1.1"));
    EXPECT_FALSE(qv::osAtLeast("99"));
}

// A client that answers only when the test lets it.
struct HeldClient {
    std::mutex m;
    std::vector<std::function<void(platform::net::HttpResult)>> pending;
    std::atomic<int> sent{0};
};

TEST_F(FeedTest, TheFetchGivesUpAfterItsTimeOutPlusTwoSecondsAndALateAnswerChangesNothing) {
    orvtest::VirtualTime virtualTime;
    auto client = std::make_shared<HeldClient>();
    qv::testing::setSender([client](platform::net::HttpRequest, std::function<void(platform::net::HttpResult)> done) {
        std::lock_guard l(client->m);
        client->pending.push_back(std::move(done));
        ++client->sent;
    });
    qv::appKey = "orvelline";
    std::optional<qv::Appcast> got = qv::Appcast{};
    std::atomic<bool> finished{false};
    std::thread waiter([&] {
        got = qv::fetchAppcast();
        finished = true;
    });
    while (client->sent == 0) std::this_thread::yield();
    platform::Clock::advance(21.9);
    EXPECT_FALSE(finished) << "gave up before time-out + 2 s";
    platform::Clock::advance(0.2);
    waiter.join();
    EXPECT_FALSE(got);

    // The answer arrives after the waiter left: nothing changes, nothing crashes.
    platform::net::HttpResponse late;
    late.status = 200;
    late.body = feed("");
    {
        std::lock_guard l(client->m);
        for (auto& done : client->pending) done({late, {}});
    }
    qv::testing::flushTrace();
    auto log = platform::fs::readFile(qv::logPath());
    ASSERT_TRUE(log);
    EXPECT_NE(log->find(" app: gave up on appcast.json after 22 s; the request was cancelled\n"), std::string::npos);
}

TEST_F(FeedTest, AnAnswerOtherThan200YieldsNoEntry) {
    for (long status : {200L, 304L, 404L, 500L}) {
        qv::testing::setSender([status](platform::net::HttpRequest, std::function<void(platform::net::HttpResult)> done) {
            platform::net::HttpResponse r;
            r.status = status;
            r.body = feed("");
            done({r, {}});
        });
        EXPECT_EQ(qv::fetchAppcast().has_value(), status == 200) << status;
    }
}

} // namespace
