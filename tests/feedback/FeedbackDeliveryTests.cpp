// Delivery: what a reply to a report post means, the request it goes as,
// the outbox around a send, and the resend of waiting reports with what it
// leaves alone.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Orvelline/feedback/FeedbackDelivery.hpp"
#include "Orvelline/feedback/FeedbackReport.hpp"
#include "Orvelline/feedback/IdeaNudge.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/net/SimInternet.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/feedback/FeedbackTestSupport.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using Feedback::SendOutcome;
using nlohmann::json;
namespace fs = platform::fs;

namespace {

class FeedbackDelivery : public orvtest::FeedbackTest {
protected:
    void SetUp() override {
        FeedbackTest::SetUp();
        Feedback::setAppKey("trovanel");
        Feedback::setIngestKey(std::string(40, 'c'));
        Feedback::testing::setServiceAddress("https://feedback.zentrova.com");
        Feedback::setSession(fake.session());
    }
    // Sends one bug report; the outcome and the file kept, once answered.
    struct Sent {
        std::optional<SendOutcome> outcome;
        std::optional<std::string> kept;
    };
    std::shared_ptr<Sent> sendOne() {
        auto s = std::make_shared<Sent>();
        Feedback::sendOutcome(FeedbackIntent::bug, "It froze.", "", "", std::nullopt,
                              [s](SendOutcome o, std::optional<std::string> kept) {
                                  s->outcome = o;
                                  s->kept = kept;
                              });
        return s;
    }
    // A waiting report of `app`, modified `age` seconds before the virtual now.
    std::string waiting(const std::string& app, double age, std::string name = {}) {
        json r = json::parse(*Feedback::serializeReport(
            Feedback::reportPayload(FeedbackIntent::idea, "Left behind.", "", "", std::nullopt)));
        r["app_key"] = app;
        if (name.empty()) name = platform::host::newUUID() + ".json";
        const std::string path = fs::join(outbox(), name);
        EXPECT_TRUE(fs::makeDirs(outbox()));
        EXPECT_TRUE(fs::writeAtomic(path, r.dump()));
        const time_t when = time_t(platform::Clock::wall() - age);
        timespec times[2] = {{when, 0}, {when, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        return path;
    }
    orvtest::VirtualTime time_;
    orvtest::FakeSession fake;
};

TEST_F(FeedbackDelivery, TheReplyDecidesTheOutcome) {
    std::string flagged = std::string(299, 'a') + "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7" + std::string(200, 'b');
    struct Row {
        long status;
        std::string body;
        SendOutcome outcome;
    };
    const Row rows[] = {
        {201, R"({"code":"FB-7KQ3-M9XA"})", SendOutcome::sent("FB-7KQ3-M9XA")},
        {200, R"({"code":""})", SendOutcome::sent("")},
        {201, R"({"code":7})", SendOutcome::failed()},
        {200, "<html>", SendOutcome::failed()},
        {403, R"({"refusal":"policy","message":"  \n","error":" Please write in English \n"})",
         SendOutcome::refused("Please write in English")},
        {403, json{{"refusal", "policy"}, {"message", flagged}}.dump(),
         SendOutcome::refused(std::string(299, 'a') + "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7")},
        {403, R"({"message":"No."})", SendOutcome::failed()},
        {403, R"({"refusal":"","message":"No."})", SendOutcome::failed()},
        {403, R"({"refusal":"policy","message":" "})", SendOutcome::failed()},
        {401, R"({"code":"FB-7KQ3-M9XA"})", SendOutcome::failed()},
        {500, "", SendOutcome::failed()},
    };
    for (const auto& r : rows) EXPECT_EQ(Feedback::outcomeOfReply(r.status, r.body), r.outcome) << r.body;
}

TEST_F(FeedbackDelivery, AReportGoesWithItsKeyAndATokenOnlyWhenOneIsGiven) {
    struct Row {
        std::optional<std::string> hookToken; // nothing: no hook
        bool hook;
        std::optional<std::string> authorization;
    };
    const Row rows[] = {
        {std::nullopt, false, std::nullopt},
        {std::nullopt, true, std::nullopt},
        {"   \n", true, std::nullopt},
        {" abc.def ", true, "Bearer abc.def"},
    };
    for (const auto& r : rows) {
        Feedback::setAccountToken(r.hook ? Feedback::AccountToken([t = r.hookToken](auto done) { done(t); })
                                         : nullptr);
        auto s = sendOne();
        ASSERT_EQ(fake.count(), 1u);
        const auto& req = fake.request(0);
        EXPECT_EQ(req.method, "POST");
        EXPECT_EQ(req.url, "https://feedback.zentrova.com/report");
        EXPECT_EQ(req.timeout, 60);
        std::optional<std::string> auth, key, type;
        for (const auto& [k, v] : req.headers) {
            if (k == "Authorization") auth = v;
            if (k == "x-fb-key") key = v;
            if (k == "Content-Type") type = v;
        }
        EXPECT_EQ(auth, r.authorization);
        EXPECT_EQ(key, std::string(40, 'c'));
        EXPECT_EQ(type, "application/json");
        EXPECT_EQ(json::parse(req.body)["message"], "It froze.");
        fake.answer(201, R"({"code":"FB-AAAA-BBBB"})");
    }
}

TEST_F(FeedbackDelivery, TheOutboxHoldsAReportUntilTheServiceAnswersForGood) {
    // Sent: the file goes and the nudge counts it.
    auto sent = sendOne();
    ASSERT_EQ(FeedbackOutbox::pending(platform::Clock::wall()).size(), 1u) << "saved before the post";
    fake.answer(201, R"({"code":"FB-AAAA-BBBB"})");
    ASSERT_TRUE(sent->outcome);
    EXPECT_EQ(sent->outcome->code(), "FB-AAAA-BBBB");
    EXPECT_TRUE(FeedbackOutbox::pending(platform::Clock::wall()).empty());
    EXPECT_EQ(IdeaNudge::get("lastSubmitAt"), platform::Clock::wall());
    // Failed: the file stays, and its address comes back.
    auto failed = sendOne();
    fake.answer(503, "");
    EXPECT_EQ(failed->outcome, SendOutcome::failed());
    ASSERT_TRUE(failed->kept);
    EXPECT_EQ(FeedbackOutbox::pending(platform::Clock::wall()), std::vector<std::string>{*failed->kept});
    FeedbackOutbox::remove(failed->kept);
    // Refused: final, so the file goes too; the nudge is not told.
    IdeaNudge::set("lastSubmitAt", 0);
    auto refused = sendOne();
    fake.answer(403, R"({"refusal":"policy","message":"No."})");
    EXPECT_EQ(refused->outcome, SendOutcome::refused("No."));
    EXPECT_FALSE(refused->kept);
    EXPECT_TRUE(FeedbackOutbox::pending(platform::Clock::wall()).empty());
    EXPECT_EQ(IdeaNudge::get("lastSubmitAt"), 0);
}

TEST_F(FeedbackDelivery, WithoutKeysOrServiceNothingIsSavedOrPosted) {
    const std::function<void()> unconfigure[] = {
        [] { Feedback::setAppKey(""); },
        [] { Feedback::setIngestKey(""); },
        [] { Feedback::testing::setServiceAddress(std::nullopt); },
    };
    for (const auto& undo : unconfigure) {
        SetUp();
        undo();
        auto s = sendOne();
        EXPECT_EQ(s->outcome, SendOutcome::failed());
        EXPECT_EQ(fake.count(), 0u);
        EXPECT_FALSE(fs::exists(outbox()));
        std::optional<int> flushed;
        Feedback::flushOutbox(platform::Clock::wall(), [&](int n) { flushed = n; });
        EXPECT_EQ(flushed, 0);
    }
}

TEST_F(FeedbackDelivery, AResendPostsOnlyThisAppsSettledReportsOneAtATime) {
    const std::string a = waiting("trovanel", 300, "1" + platform::host::newUUID().substr(1) + ".json");
    const std::string b = waiting("trovanel", 300, "5" + platform::host::newUUID().substr(1) + ".json");
    const std::string c = waiting("trovanel", 300, "9" + platform::host::newUUID().substr(1) + ".json");
    // What is left alone: another app's, a young one, a lower-case name, a
    // file that is not a report, a link to a report elsewhere.
    const std::string other = waiting("someoneelse", 300);
    const std::string young = waiting("trovanel", 119);
    const std::string lower = waiting("trovanel", 300, platform::intl::lower(platform::host::newUUID()) + ".json");
    const std::string notReport = fs::join(outbox(), platform::host::newUUID() + ".json");
    ASSERT_TRUE(fs::writeAtomic(notReport, R"({"app_key":"trovanel"})"));
    const std::string elsewhere = fs::join(fs::home(), "report.json");
    ASSERT_TRUE(fs::rename(waiting("trovanel", 300), elsewhere));
    const std::string link = fs::join(outbox(), platform::host::newUUID() + ".json");
    ASSERT_EQ(::symlink(elsewhere.c_str(), link.c_str()), 0);

    std::optional<int> flushed;
    Feedback::flushOutbox(platform::Clock::wall() + 0, [&](int n) { flushed = n; });
    ASSERT_EQ(fake.count(), 1u) << "one post at a time";
    EXPECT_EQ(json::parse(fake.request(0).body)["message"], "Left behind.");
    for (const auto& [k, v] : fake.request(0).headers) EXPECT_NE(k, "Authorization");
    fake.answer(201, R"({"code":"FB-AAAA-AAAA"})");
    ASSERT_EQ(fake.count(), 1u);
    fake.answer(500, "");
    ASSERT_EQ(fake.count(), 1u);
    fake.answer(201, R"({"code":"FB-CCCC-CCCC"})");
    EXPECT_EQ(fake.count(), 0u);
    EXPECT_EQ(flushed, 2);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b)) << "a failed resend stays";
    EXPECT_FALSE(fs::exists(c));
    for (const auto& kept : {other, young, lower, notReport, elsewhere}) EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_TRUE(fs::linkOnPath(link));
    EXPECT_EQ(IdeaNudge::get("lastSubmitAt"), 0) << "resends are not counted for the nudge";
}

TEST_F(FeedbackDelivery, AResendSkipsAReportWhosePostIsOnItsWay) {
    auto s = sendOne();
    ASSERT_EQ(fake.count(), 1u);
    const auto files = FeedbackOutbox::pending(platform::Clock::wall());
    ASSERT_EQ(files.size(), 1u);
    // Old enough to be resent, were its post not on its way.
    const time_t when = time_t(platform::Clock::wall() - 1000);
    timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, files[0].c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    std::optional<int> flushed;
    Feedback::flushOutbox(platform::Clock::wall(), [&](int n) { flushed = n; });
    EXPECT_EQ(flushed, 0);
    EXPECT_EQ(fake.count(), 1u);
    fake.answer(201, R"({"code":"FB-AAAA-BBBB"})");
}

TEST_F(FeedbackDelivery, TheRunningAppRetriesWhenTheInternetComesBackAndEveryFewHours) {
    struct Stop {
        ~Stop() { Feedback::stopOutboxRetries(); }
    } stop;
    auto s = sendOne();
    ASSERT_EQ(fake.count(), 1u);
    fake.answer(503, ""); // the person was told to try again
    ASSERT_TRUE(s->kept);
    // Another process's report, written a moment ago: its post may be on its way.
    const std::string young = waiting("trovanel", 10);
    Feedback::startOutboxRetries();
    auto pumpUntil = [](const std::function<bool()>& done) {
        for (orvtest::Patience patience; patience.left();) {
            EXPECT_TRUE(orvtest::settleOffMainWork());
            if (done()) return true;
            platform::MainLoop::runFor(0.01);
        }
        return done();
    };
    auto& center = platform::DistributedNotificationCenter::defaultCenter();
    ASSERT_TRUE(center.post(platform::net::siminternet::modeChangedWire, std::nullopt, {{"mode", "canned"}}));
    ASSERT_TRUE(pumpUntil([&] { return fake.count() > 0; })) << "no retry when the internet came back";
    ASSERT_EQ(fake.count(), 1u);
    EXPECT_EQ(json::parse(fake.request(0).body)["message"], "It froze.");
    fake.answer(201, R"({"code":"FB-AAAA-AAAA"})");
    EXPECT_FALSE(fs::exists(*s->kept));
    EXPECT_TRUE(fs::exists(young)) << "not before it settled";

    // Every few hours with no notice: the other report, settled by then.
    platform::Clock::advance(Feedback::outboxRetrySeconds);
    ASSERT_TRUE(pumpUntil([&] { return fake.count() > 0; })) << "no retry after a few hours";
    ASSERT_EQ(fake.count(), 1u);
    fake.answer(201, R"({"code":"FB-BBBB-BBBB"})");
    EXPECT_FALSE(fs::exists(young));
}

} // namespace

namespace {

class FeedbackDeliverWithPicture : public FeedbackDelivery {
protected:
    struct Result {
        std::optional<Feedback::Delivery> delivery;
        bool onMain = false;
    };
    std::shared_ptr<Result> deliverOne(std::optional<std::string> picture) {
        auto r = std::make_shared<Result>();
        Feedback::deliverOutcome(FeedbackIntent::bug, "It froze.", "", std::move(picture), [r](Feedback::Delivery d) {
            r->delivery = std::move(d);
            r->onMain = platform::MainLoop::isMainThread();
        });
        EXPECT_TRUE(orvtest::settleOffMainWork());
        return r;
    }
    // Answers the request now waiting, which must be to `path`.
    void answer(const std::string& path, long status, const std::string& body) {
        ASSERT_TRUE(orvtest::settleOffMainWork());
        ASSERT_EQ(fake.count(), 1u) << path;
        EXPECT_EQ(fake.request(0).url, "https://feedback.zentrova.com" + path);
        fake.answer(status, body);
        ASSERT_TRUE(orvtest::settleOffMainWork());
    }
};

TEST_F(FeedbackDeliverWithPicture, ThePictureGoesFirstAndItsFailureIsNotedOnlyOnASentReport) {
    struct Row {
        long pictureStatus;
        long reportStatus;
        std::string reportBody;
        std::optional<std::string> note;
        std::string url, uploadFailure;
    };
    const Row rows[] = {
        {201, 201, R"({"code":"FB-1"})", std::nullopt, "https://feedback.zentrova.com/screenshot/abc", ""},
        {404, 201, R"({"code":"FB-2"})", Feedback::screenshotNotAttachedNote, "", "failed: HTTP 404"},
        {404, 403, R"({"refusal":"policy","message":"No."})", std::nullopt, "", "failed: HTTP 404"},
        {404, 500, "", std::nullopt, "", "failed: HTTP 404"},
    };
    for (const auto& row : rows) {
        auto r = deliverOne(std::string("not a picture"));
        ASSERT_NO_FATAL_FAILURE(answer("/screenshot", row.pictureStatus, R"({"id":"abc"})"));
        ASSERT_EQ(fake.count(), 1u);
        const json report = json::parse(fake.request(0).body);
        EXPECT_EQ(report["screenshot_url"], row.url);
        EXPECT_EQ(report["bundle"].value("screenshot_upload", ""), row.uploadFailure);
        ASSERT_NO_FATAL_FAILURE(answer("/report", row.reportStatus, row.reportBody));
        ASSERT_TRUE(r->delivery) << row.reportStatus;
        EXPECT_TRUE(r->onMain);
        EXPECT_EQ(r->delivery->screenshotNote, row.note) << row.pictureStatus << " " << row.reportStatus;
        EXPECT_EQ(r->delivery->keptFile.has_value(), row.reportStatus == 500);
        if (r->delivery->keptFile) FeedbackOutbox::remove(r->delivery->keptFile);
    }
}

TEST_F(FeedbackDeliverWithPicture, TheWorkRunsOffTheMainThread) {
    auto inner = fake.session();
    std::atomic<int> onMain{0};
    Feedback::setSession([&, inner](platform::net::HttpRequest req, std::function<void(platform::net::HttpResult)> d) {
        if (platform::MainLoop::isMainThread()) ++onMain;
        inner(std::move(req), std::move(d));
    });
    auto r = deliverOne(std::nullopt);
    ASSERT_NO_FATAL_FAILURE(answer("/report", 201, R"({"code":"FB-3"})"));
    ASSERT_TRUE(r->delivery);
    EXPECT_EQ(r->delivery->outcome, SendOutcome::sent("FB-3"));
    EXPECT_EQ(onMain.load(), 0);
}

TEST_F(FeedbackDeliverWithPicture, WithoutKeysNothingIsUploadedOrSaved) {
    Feedback::setIngestKey("");
    auto r = deliverOne(std::string("picture"));
    ASSERT_TRUE(r->delivery);
    EXPECT_EQ(r->delivery->outcome, SendOutcome::failed());
    EXPECT_FALSE(r->delivery->keptFile);
    EXPECT_EQ(fake.count(), 0u);
    EXPECT_FALSE(fs::exists(outbox()));
}

} // namespace
