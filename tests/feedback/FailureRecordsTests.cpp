// Failure and journey records: what a record may hold, the store and its
// file, the debounce, the batch upload against a fake session (every reply
// status), the diagnostics bundle, the report body and the Mac's facts, and
// one upload end to end against the simulated account service.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <type_traits>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Orvelline/feedback/records/FailureRecords.hpp"
#include "Orvelline/feedback/FeedbackDelivery.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "platform/host/Host.hpp"
#include "platform/net/AccountRecordsHost.hpp"
#include "platform/net/AccountServiceHost.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "tests/feedback/FeedbackTestSupport.hpp"

using namespace orv;
using nlohmann::json;
namespace FR = orv::FailureRecords;
namespace fs = platform::fs;
namespace as = platform::net::accountservice;

namespace {

constexpr const char* kToken = "tok.en";

// An upload's result once it ends.
struct Result {
    std::atomic<int> value{-1}; // -1: not ended
};

class FailureRecordsTest : public orvtest::FeedbackTest {
protected:
    void SetUp() override {
        FeedbackTest::SetUp();
        FR::resetForTests();
        FR::setStoreURL(store());
        FR::setDebounce(45);
        Feedback::setRecordsEnabled(true);
        Feedback::setTracksSuccess(false);
        Feedback::setRecordCounts({});
        Feedback::setSession(fake.session());
        Feedback::setLogHandler([this](const std::string& line) {
            std::lock_guard g(linesLock);
            lines.push_back(line);
        });
    }
    void TearDown() override {
        FR::resetForTests();
        Feedback::setRecordsEnabled(true);
        Feedback::setRecordCounts({});
        FeedbackTest::TearDown();
    }
    static std::string store() { return fs::join(fs::home(), "records/FeedbackHub/records.json"); }
    static std::string fileText() { return fs::readFile(FR::storeURL().value_or("")).value_or(""); }
    std::vector<std::string> logLines() {
        std::lock_guard g(linesLock);
        return lines;
    }
    void withToken() {
        Feedback::setAccountToken([this](auto done) {
            ++tokenAsks;
            done(std::string(kToken));
        });
    }
    // Starts an upload at the virtual now.
    std::shared_ptr<Result> upload(double at = platform::Clock::wall()) {
        auto r = std::make_shared<Result>();
        FR::uploadNow(at, [r](bool ok) { r->value = ok ? 1 : 0; });
        return r;
    }
    static json bodyOf(const platform::net::HttpRequest& r) { return json::parse(r.body); }
    static std::string header(const platform::net::HttpRequest& r, const std::string& name) {
        for (const auto& [k, v] : r.headers)
            if (k == name) return v;
        return "";
    }
    // Lets a scheduled upload start and reach its request.
    void advance(double seconds) {
        platform::Clock::advance(seconds);
        ASSERT_TRUE(orvtest::settleOffMainWork());
    }

    orvtest::VirtualTime time_;
    orvtest::FakeSession fake;
    std::mutex linesLock;
    std::vector<std::string> lines;
    std::atomic<int> tokenAsks{0};
};

// ---- What a record may hold ------------------------------------------------

using FailureRecordsNames = FailureRecordsTest;

// Text made at run time cannot become a reason.
static_assert(!std::is_constructible_v<Feedback::ReasonCode, std::string>);
static_assert(!std::is_constructible_v<Feedback::ReasonCode, const char*>);
static_assert(!std::is_constructible_v<Feedback::ReasonCode, std::string_view>);

TEST_F(FailureRecordsNames, NamesAndCodesKeepOnlyWhatIsSafe) {
    const std::pair<std::string, std::string> ids[] = {
        {"sync_failed", "sync_failed"},        {std::string(40, 'a'), std::string(40, 'a')},
        {std::string(41, 'a'), "other"},       {"Sync", "other"},
        {"sync failed", "other"},              {"1sync", "other"},
        {"abc\n", "other"},                    {"", "other"},
        {"a", "a"},                            {"caf\xC3\xA9", "other"},
    };
    for (const auto& [in, out] : ids) EXPECT_EQ(FR::sanitizeID(in), out) << in;

    const std::string allowed80 = std::string(40, 'A') + std::string(40, '9');
    const std::pair<std::string, std::string> reasons[] = {
        {"timeout", "timeout"},
        {"disk full", "unspecified"},
        {"tab\there", "unspecified"},
        {"no\xC2\xA0" "break", "unspecified"},
        {"quota!exceeded", "quotaexceeded"},
        {"\xC3\xA9\xC3\xA8!?", "none"},
        {"", "none"},
        {allowed80, allowed80.substr(0, 60)},
        {"http://x.y/a_b-c:d", "http://x.y/a_b-c:d"},
    };
    for (const auto& [in, out] : reasons) EXPECT_EQ(FR::sanitize(in), out) << in;

    EXPECT_EQ(FR::code(std::nullopt), "none");
    EXPECT_EQ(FR::code(Feedback::Error{"NSCocoaErrorDomain", 4, ""}), "NSCocoaErrorDomain.4");
    // A description never reaches the code, whatever it holds.
    EXPECT_EQ(FR::code(Feedback::Error{"NSURLErrorDomain", -1009, "password=hunter2 token=abc"}),
              "NSURLErrorDomain.-1009");
    EXPECT_EQ(FR::iso(1772355907.9), "2026-03-01T09:05:07Z");
}

TEST_F(FailureRecordsNames, TheVocabulariesKeepTheirOrderAndRawValues) {
    std::vector<std::string> raw;
    for (auto f : allQuelmarFeatures()) raw.emplace_back(rawValue(f));
    EXPECT_EQ(raw, (std::vector<std::string>{"signin", "onboarding", "open", "sync", "save", "share", "purchase",
                                             "search", "ai", "capture", "playback", "settings", "permission",
                                             "network", "other", "import", "export"}));
    EXPECT_EQ(quelmarFeature("import"), QuelmarFeature::importing);
    EXPECT_EQ(quelmarFeature("importing"), std::nullopt);
    std::vector<std::string> steps;
    for (auto s : allJourneySteps()) steps.emplace_back(rawValue(s));
    EXPECT_EQ(steps, (std::vector<std::string>{"opened", "signed_in", "first_action", "first_success"}));
}

TEST_F(FailureRecordsNames, TheStoreFolderIsNamedOnlyByAPlainName) {
    const std::tuple<std::string, std::string, std::string> rows[] = {
        {"com.zentrova.orvelline", "../x", "com.zentrova.orvelline"},
        {"", "quelmarnotes", "quelmarnotes"},
        {"", "Quelmar.Notes-2_b", "Quelmar.Notes-2_b"},
        {"", "../x", "app"},
        {"", "..", "app"},
        {"", ".", "app"},
        {"", "a/b", "app"},
        {"", "", "app"},
        {"", std::string(65, 'a'), "app"},
    };
    for (const auto& [bundle, key, folder] : rows) EXPECT_EQ(FR::storeFolderName(bundle, key), folder) << key;
}

// ---- The store ---------------------------------------------------------------

using FailureRecordsStore = FailureRecordsTest;

TEST_F(FailureRecordsStore, RepeatsMergeByKindAndCountsStayInBounds) {
    const double first = platform::Clock::wall();
    Feedback::failed(QuelmarFeature::sync, "timeout", std::nullopt, "action_failed", std::nullopt, 3);
    platform::Clock::advance(10);
    Feedback::failed(QuelmarFeature::sync, "timeout", std::nullopt, "action_failed", std::nullopt, 4);
    Feedback::failed(QuelmarFeature::sync, "timeout", std::nullopt, "action_failed", std::string_view("team"), 1);
    Feedback::failed("save", {}, std::nullopt, "write_failed", std::nullopt, 0);
    Feedback::failed("open", {}, std::nullopt, "open_failed", std::nullopt, 20000);
    Feedback::failed("share", {}, std::nullopt, "Share Failed", std::nullopt, 6000);
    Feedback::failed("share", {}, std::nullopt, "x", std::nullopt, 6000);
    Feedback::failed("share", {}, std::nullopt, "x", std::nullopt, 6000);
    const auto s = FR::snapshot();
    ASSERT_EQ(s.pending.size(), 6u);
    EXPECT_EQ(s.pending[0], (FR::Entry{FR::iso(first), "action_failed", "sync", std::nullopt, 7, "timeout"}));
    EXPECT_EQ(s.pending[1].account_kind, "team");
    EXPECT_EQ(s.pending[1].count, 1);
    EXPECT_EQ(s.pending[2].count, 1);
    EXPECT_EQ(s.pending[2].code, "none");
    EXPECT_EQ(s.pending[3].count, 10000);
    EXPECT_EQ(s.pending[4].event, "other");
    EXPECT_EQ(s.pending[5].count, 10000);
    // The first failure stamped the first action.
    EXPECT_EQ(s.journey.at("first_action"), (FR::Stamp{FR::iso(first), "sync"}));
    EXPECT_EQ(FR::decode(fileText()), s);
}

TEST_F(FailureRecordsStore, TheFiftyFirstKindPushesOutTheOldest) {
    for (int i = 0; i < 51; ++i) Feedback::failed("sync", {}, std::nullopt, "e" + std::to_string(i));
    const auto s = FR::snapshot();
    ASSERT_EQ(s.pending.size(), 50u);
    EXPECT_EQ(s.pending.front().event, "e1");
    EXPECT_EQ(s.pending.back().event, "e50");
}

TEST_F(FailureRecordsStore, StepsStampOnceAndALaterOneNeitherSavesNorChanges) {
    const double first = platform::Clock::wall();
    Feedback::failed(QuelmarFeature::capture);
    Feedback::succeeded(QuelmarFeature::save);
    (void)FR::snapshot();
    const std::string saved = fileText();
    platform::Clock::advance(10);
    Feedback::tried(QuelmarFeature::open);
    Feedback::succeeded("sync");
    const auto s = FR::snapshot();
    EXPECT_EQ(s.journey.at("first_action"), (FR::Stamp{FR::iso(first), "capture"}));
    EXPECT_EQ(s.journey.at("first_success"), (FR::Stamp{FR::iso(first), "save"}));
    EXPECT_EQ(fileText(), saved);
}

TEST_F(FailureRecordsStore, TheFileIsPrivateAndAReloadReadsWhatWasSaved) {
    FR::resetForTests(); // the standard location
    Feedback::setAppKey("quelmarnotes");
    const std::string folder = fs::join(fs::home(), "Library/Application Support/" +
                                                        FR::storeFolderName(platform::host::bundleIdentifier(), "quelmarnotes"));
    ASSERT_EQ(FR::storeURL(), fs::join(folder, "FeedbackHub/records.json"));
    Feedback::setAppKey("../elsewhere"); // fixed at first use
    EXPECT_EQ(FR::storeURL(), fs::join(folder, "FeedbackHub/records.json"));
    Feedback::failed(QuelmarFeature::network, "offline");
    const auto saved = FR::snapshot();
    struct stat st {};
    ASSERT_EQ(::stat(FR::storeURL()->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(fs::join(folder, "FeedbackHub").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    FR::resetForTests();
    Feedback::setAppKey("quelmarnotes");
    EXPECT_EQ(FR::snapshot(), saved);
}

TEST_F(FailureRecordsStore, ALinkInPlaceOfTheFolderKeepsTheRecordsInMemory) {
    const std::string elsewhere = fs::join(fs::home(), "elsewhere");
    ASSERT_TRUE(fs::makeDirs(elsewhere));
    ASSERT_TRUE(fs::makeDirs(fs::join(fs::home(), "records")));
    ASSERT_EQ(::symlink(elsewhere.c_str(), fs::dirName(store()).c_str()), 0);
    Feedback::failed(QuelmarFeature::sync);
    EXPECT_EQ(FR::snapshot().pending.size(), 1u);
    EXPECT_TRUE(fs::listNames(elsewhere).empty());
}

TEST_F(FailureRecordsStore, ADamagedStoreIsKeptAsideAndAFreshOneWritten) {
    FR::State old;
    old.pending.push_back({"2026-03-01T09:05:07Z", "action_failed", "sync", std::nullopt, 2, "timeout"});
    json withoutSentToday = json::parse(FR::encode(old));
    withoutSentToday.erase("sentToday");
    for (const std::string& damaged : {withoutSentToday.dump(), std::string("{not json")}) {
        FR::resetForTests();
        FR::setStoreURL(store());
        ASSERT_TRUE(fs::writeAtomic(store(), damaged));
        EXPECT_EQ(FR::snapshot(), FR::State{});
        std::vector<std::string> aside;
        for (const auto& name : fs::listNames(fs::dirName(store())))
            if (name.starts_with("records.json.damaged-")) aside.push_back(name);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(fs::readFile(fs::join(fs::dirName(store()), aside[0])), damaged);
        fs::removeFile(fs::join(fs::dirName(store()), aside[0]));
        Feedback::failed(QuelmarFeature::open);
        EXPECT_EQ(FR::decode(fileText()), FR::snapshot());
    }
}

TEST_F(FailureRecordsStore, RecordsOffChangeNothing) {
    withToken();
    Feedback::setRecordsEnabled(false);
    Feedback::startRecords();
    Feedback::failed(QuelmarFeature::sync, "timeout");
    Feedback::tried(QuelmarFeature::sync);
    Feedback::succeeded(QuelmarFeature::sync);
    EXPECT_EQ(FR::snapshot(), FR::State{});
    EXPECT_FALSE(fs::exists(store()));
    advance(120);
    EXPECT_EQ(fake.count(), 0u);
    EXPECT_EQ(tokenAsks, 0);
}

TEST_F(FailureRecordsStore, StartOnAnOpenedStoreSavesNothingButUploadsAfterFiveSeconds) {
    withToken();
    FR::start(platform::Clock::wall() - 3600);
    (void)FR::snapshot();
    FR::resetForTests(); // a new run of the process
    FR::setStoreURL(store());
    const std::string saved = fileText();
    Feedback::startRecords();
    (void)FR::snapshot();
    EXPECT_EQ(fileText(), saved);
    advance(4.9);
    EXPECT_EQ(fake.count(), 0u);
    advance(0.1);
    ASSERT_EQ(fake.count(), 1u);
    EXPECT_EQ(bodyOf(fake.request(0))["journey"][0]["step"], "opened");
    fake.answer(200, R"({"ok":true})");
}

TEST_F(FailureRecordsStore, TenFailuresWithinAMinuteGiveOneUploadFortyFiveSecondsAfterTheFirst) {
    withToken();
    for (int i = 0; i < 10; ++i) {
        Feedback::failed(QuelmarFeature::search, "no_results");
        advance(4);
    }
    advance(4.9); // 44.9 s after the first
    EXPECT_EQ(fake.count(), 0u);
    advance(0.1);
    ASSERT_EQ(fake.count(), 1u);
    const json body = bodyOf(fake.request(0));
    ASSERT_EQ(body["events"].size(), 1u);
    EXPECT_EQ(body["events"][0]["count"], 10);
    fake.answer(200, R"({"ok":true})");
    advance(120);
    EXPECT_EQ(fake.count(), 0u);
}

// ---- The upload --------------------------------------------------------------

using FailureRecordsUpload = FailureRecordsTest;

TEST_F(FailureRecordsUpload, OffOrWithoutATokenNothingIsAskedOrChanged) {
    withToken();
    Feedback::setRecordsEnabled(false);
    EXPECT_EQ(upload()->value, 0);
    EXPECT_EQ(tokenAsks, 0);

    Feedback::setRecordsEnabled(true);
    Feedback::setAccountToken({});
    Feedback::failed(QuelmarFeature::sync, "timeout");
    (void)FR::snapshot();
    const std::string saved = fileText();
    EXPECT_EQ(upload()->value, 0);
    EXPECT_EQ(fileText(), saved);
    EXPECT_FALSE(FR::snapshot().journey.count("signed_in"));
    EXPECT_EQ(fake.count(), 0u);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(FailureRecordsUpload, TwoAtOnceMakeOneRequest) {
    withToken();
    Feedback::failed(QuelmarFeature::sync, "timeout");
    auto first = upload();
    auto second = upload();
    EXPECT_EQ(second->value, 0);
    ASSERT_EQ(fake.count(), 1u);
    fake.answer(200, R"({"ok":true})");
    EXPECT_EQ(first->value, 1);
}

TEST_F(FailureRecordsUpload, AnUnsentOpenedGoesAloneWithANewSignedIn) {
    withToken();
    FR::start();
    auto r = upload();
    ASSERT_EQ(fake.count(), 1u); // no bundle asked for a batch without entries
    const auto& request = fake.request(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://accounts.zentrova.com/api/app/struggle");
    EXPECT_EQ(request.timeout, 20);
    EXPECT_EQ(header(request, "Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(header(request, "Content-Type"), "application/json");
    const json body = bodyOf(request);
    EXPECT_TRUE(body["events"].empty());
    ASSERT_EQ(body["journey"].size(), 2u);
    EXPECT_EQ(body["journey"][0]["step"], "opened");
    EXPECT_EQ(body["journey"][1]["step"], "signed_in");
    EXPECT_FALSE(body.contains("bundle_id"));
    EXPECT_EQ(body["upload_id"], FR::snapshot().uploadID);
    fake.answer(200, R"({"ok":true})");
    EXPECT_EQ(r->value, 1);
    const auto s = FR::decode(fileText());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->journeySent, (std::vector<std::string>{"opened", "signed_in"}));
    EXPECT_FALSE(s->uploadID);
    EXPECT_EQ(s->sentToday, 1);
    EXPECT_EQ(upload()->value, 0); // nothing left to send
    EXPECT_EQ(fake.count(), 0u);
}

TEST_F(FailureRecordsUpload, TwelveBatchesADayThenTheNextUtcDay) {
    withToken();
    const double now = platform::Clock::wall();
    FR::State full;
    full.pending.push_back({FR::iso(now), "action_failed", "sync", std::nullopt, 1, "timeout"});
    full.sentDay = FR::iso(now).substr(0, 10);
    full.sentToday = 12;
    ASSERT_TRUE(fs::writeAtomic(store(), FR::encode(full)));
    EXPECT_EQ(upload(now)->value, 0);
    EXPECT_EQ(fake.count(), 0u);
    const double midnight = std::floor(now / 86400 + 1) * 86400;
    auto r = upload(midnight);
    ASSERT_EQ(fake.count(), 1u);
    fake.answer(200, R"({"ok":true})");
    EXPECT_EQ(r->value, 1);
    EXPECT_EQ(FR::snapshot().sentDay, FR::iso(midnight).substr(0, 10));
    EXPECT_EQ(FR::snapshot().sentToday, 1);
}

TEST_F(FailureRecordsUpload, AnAcceptedBatchTakesOnlyWhatWasSent) {
    withToken();
    Feedback::failed(QuelmarFeature::sync, "timeout", std::nullopt, "action_failed", std::nullopt, 3);
    Feedback::failed(QuelmarFeature::save, "disk");
    auto r = upload();
    ASSERT_EQ(fake.count(), 1u);
    EXPECT_EQ(bodyOf(fake.request(0))["events"][0]["count"], 3);
    Feedback::failed(QuelmarFeature::sync, "timeout", std::nullopt, "action_failed", std::nullopt, 2); // in flight
    fake.answer(201, "");
    EXPECT_EQ(r->value, 1);
    const auto s = FR::decode(fileText());
    ASSERT_TRUE(s);
    ASSERT_EQ(s->pending.size(), 1u);
    EXPECT_EQ(s->pending[0].feature, "sync");
    EXPECT_EQ(s->pending[0].count, 2);
    EXPECT_EQ(s->journeySent, (std::vector<std::string>{"first_action", "signed_in"}));
    EXPECT_FALSE(s->uploadID);
    EXPECT_EQ(s->sentToday, 1);
    EXPECT_TRUE(logLines().empty());
    // What is left goes after the debounce.
    advance(44);
    EXPECT_EQ(fake.count(), 0u);
    advance(1);
    ASSERT_EQ(fake.count(), 1u);
    EXPECT_EQ(bodyOf(fake.request(0))["events"][0]["count"], 2);
    fake.answer(200, "");
}

TEST_F(FailureRecordsUpload, EachStatusDecidesWhatStays) {
    struct Row {
        long status;
        bool dropped;
        std::string line;
    };
    const Row rows[] = {
        {400, true, "records: hub refused (400), batch dropped"},
        {413, true, "records: hub refused (413), batch dropped"},
        {401, false, "records: hub answered 401, kept for later"},
        {503, false, "records: hub answered 503, kept for later"},
        {302, false, "records: hub answered 302, kept for later"},
        {0, false, "records: hub answered 0, kept for later"},
    };
    withToken();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        FR::resetForTests();
        FR::setStoreURL(fs::join(fs::home(), "status-" + std::to_string(row.status) + "/records.json"));
        {
            std::lock_guard g(linesLock);
            lines.clear();
        }
        std::atomic<int> refusedOnMain{0};
        Feedback::setAccountTokenRefused([&] { refusedOnMain += platform::MainLoop::isMainThread() ? 1 : 100; });
        // A failure of an earlier run: nothing scheduled, so whatever comes later the answer scheduled.
        FR::State earlier;
        earlier.pending.push_back({FR::iso(platform::Clock::wall()), "action_failed", "sync", std::nullopt, 1, "timeout"});
        ASSERT_TRUE(fs::writeAtomic(*FR::storeURL(), FR::encode(earlier)));
        auto r = upload();
        ASSERT_EQ(fake.count(), 1u);
        const std::string id = bodyOf(fake.request(0))["upload_id"];
        const auto before = FR::snapshot();
        fake.answer(row.status, R"({"reason":"session_revoked"})");
        EXPECT_EQ(r->value, 0);
        EXPECT_EQ(logLines(), std::vector<std::string>{row.line});
        const auto after = FR::snapshot();
        if (row.dropped) {
            EXPECT_TRUE(after.pending.empty());
            EXPECT_FALSE(after.uploadID);
            EXPECT_EQ(after.sentToday, 1);
        } else {
            EXPECT_EQ(after, before);
            EXPECT_EQ(FR::decode(fileText()), before);
        }
        advance(0);
        EXPECT_EQ(refusedOnMain, row.status == 401 ? 1 : 0);
        // Nothing is scheduled by the answer; a retry of a kept batch sends the same id.
        advance(120);
        EXPECT_EQ(fake.count(), 0u);
        if (!row.dropped) {
            auto again = upload();
            ASSERT_EQ(fake.count(), 1u);
            EXPECT_EQ(bodyOf(fake.request(0))["upload_id"], id);
            fake.answer(200, "");
            EXPECT_EQ(again->value, 1);
        }
    }
}

TEST_F(FailureRecordsUpload, ATransportFailureKeepsTheBatch) {
    withToken();
    for (int i = 0; i < 7; ++i) Feedback::failed("sync", {}, std::nullopt, "e" + std::to_string(i));
    auto r = upload();
    const auto before = FR::snapshot();
    fake.fail("offline");
    EXPECT_EQ(r->value, 0);
    EXPECT_EQ(logLines(), std::vector<std::string>{"records: offline, 7 kept"});
    EXPECT_EQ(FR::snapshot(), before);
}

TEST_F(FailureRecordsUpload, ABodyOverTheLimitIsNotSent) {
    withToken();
    Feedback::setVersion(std::string(FR::maxBodyBytes, '9'));
    Feedback::failed(QuelmarFeature::sync, "timeout");
    EXPECT_EQ(upload()->value, 0);
    EXPECT_EQ(fake.count(), 0u);
    const auto id = FR::snapshot().uploadID;
    EXPECT_TRUE(id);
    Feedback::setVersion("2.4.1");
    auto r = upload();
    ASSERT_EQ(fake.count(), 1u);
    EXPECT_EQ(bodyOf(fake.request(0))["upload_id"], *id);
    fake.answer(200, "");
    EXPECT_EQ(r->value, 1);
}

TEST_F(FailureRecordsUpload, TheBundleIsAskedOncePerRunAndTravelsWithEveryBatch) {
    withToken();
    Feedback::setAppKey("quelmarnotes");
    Feedback::setVersion("2.4.1");
    Feedback::setBuild("512");
    Feedback::testing::setServiceAddress("https://feedback.zentrova.com");
    Feedback::failed(QuelmarFeature::importing, "bad_file");
    Feedback::failed(QuelmarFeature::sync, "timeout");
    auto r = upload();
    ASSERT_EQ(fake.count(), 1u);
    const auto& ask = fake.request(0);
    EXPECT_EQ(ask.url, "https://feedback.zentrova.com/diagnostics");
    EXPECT_EQ(ask.timeout, 20);
    EXPECT_EQ(header(ask, "X-Diag-Reason"), "failure");
    EXPECT_EQ(header(ask, "X-App"), "quelmarnotes");
    EXPECT_EQ(header(ask, "X-App-Version"), "2.4.1 (512)");
    EXPECT_EQ(header(ask, "X-Platform"), "macos");
    EXPECT_EQ(header(ask, "Authorization"), "");
    EXPECT_EQ(header(ask, "x-fb-key"), "");
    const json bundle = bodyOf(ask);
    EXPECT_EQ(bundle["schema"], "feedbackhub.failure-bundle.v1");
    EXPECT_EQ(bundle["reason"], "failure:import");
    EXPECT_EQ(bundle["app"], "quelmarnotes");
    EXPECT_FALSE(bundle.contains("upload_id"));
    EXPECT_FALSE(bundle.contains("bundle_id"));
    EXPECT_EQ(bundle["journey"], json::array());
    EXPECT_EQ(bundle["events"].size(), 2u);
    fake.answer(201, R"({"code":"DG-7KQ3-M9XA"})");
    ASSERT_EQ(fake.count(), 1u);
    EXPECT_EQ(bodyOf(fake.request(0))["bundle_id"], "DG-7KQ3-M9XA");
    fake.answer(200, "");
    EXPECT_EQ(r->value, 1);

    Feedback::failed(QuelmarFeature::save, "disk");
    r = upload();
    ASSERT_EQ(fake.count(), 1u);
    EXPECT_EQ(fake.request(0).url, FR::hubEndpoint());
    EXPECT_EQ(bodyOf(fake.request(0))["bundle_id"], "DG-7KQ3-M9XA");
    fake.answer(200, "");

    // A run whose bundle answered none sends none, and asks no more.
    FR::resetForTests();
    FR::setStoreURL(store());
    Feedback::failed(QuelmarFeature::save, "disk");
    r = upload();
    fake.answer(500, R"({"code":"DG-AAAA-BBBB"})");
    ASSERT_EQ(fake.count(), 1u);
    EXPECT_FALSE(bodyOf(fake.request(0)).contains("bundle_id"));
    fake.answer(200, "");
    Feedback::failed(QuelmarFeature::open, "gone");
    r = upload();
    ASSERT_EQ(fake.count(), 1u);
    EXPECT_EQ(fake.request(0).url, FR::hubEndpoint());
    EXPECT_FALSE(bodyOf(fake.request(0)).contains("bundle_id"));
    fake.answer(200, "");
}

// ---- The diagnostics bundle ----------------------------------------------------

using FailureRecordsBundle = FailureRecordsTest;

TEST_F(FailureRecordsBundle, TheHostsUploaderDecidesOnceWithinTwentySeconds) {
    std::vector<std::function<void(std::optional<std::string>)>> completions;
    Feedback::setDiagnosticsUploader([&](const std::string& reason, auto done) {
        EXPECT_EQ(reason, "failure:sync");
        completions.push_back(done);
    });
    struct Row {
        const char* name;
        std::function<void(std::function<void(std::optional<std::string>)>&)> act;
        std::optional<std::string> result;
    };
    const Row rows[] = {
        {"twice", [](auto& done) { done("DG-1"), done("DG-2"); }, "DG-1"},
        {"never", [](auto&) {}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        completions.clear();
        std::atomic<int> calls{0};
        std::optional<std::string> got;
        FR::diagnosticsBundle("failure:sync", {}, [&](std::optional<std::string> code) {
            ++calls;
            got = code;
        });
        ASSERT_EQ(completions.size(), 1u);
        row.act(completions[0]);
        advance(19.9);
        if (row.result) EXPECT_EQ(calls, 1);
        else EXPECT_EQ(calls, 0);
        advance(0.1);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(got, row.result);
        completions[0]("DG-late"); // after the limit: no effect
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(got, row.result);
    }
}

TEST_F(FailureRecordsBundle, OnceLetsOneOfManyThrough) {
    FR::Once once;
    std::atomic<int> through{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { through += once.claim() ? 1 : 0; });
    for (auto& t : threads) t.join();
    EXPECT_EQ(through, 1);
    EXPECT_FALSE(once.claim());
}

TEST_F(FailureRecordsBundle, OnlyAGoodReplyGivesACode) {
    Feedback::testing::setServiceAddress("https://feedback.zentrova.com");
    struct Row {
        long status; // -1: transport failure
        std::string body;
        std::optional<std::string> code;
    };
    const Row rows[] = {
        {201, R"({"code":"DG-7KQ3-M9XA"})", "DG-7KQ3-M9XA"},
        {200, R"({"code":""})", std::nullopt},
        {200, R"({"code":7})", std::nullopt},
        {500, R"({"code":"DG-7KQ3-M9XA"})", std::nullopt},
        {200, R"(["DG-7KQ3-M9XA"])", std::nullopt},
        {200, "<html>", std::nullopt},
        {-1, "", std::nullopt},
    };
    for (const auto& row : rows) {
        std::optional<std::optional<std::string>> got;
        FR::diagnosticsBundle("failure:sync", {}, [&](std::optional<std::string> code) { got = code; });
        ASSERT_EQ(fake.count(), 1u);
        if (row.status < 0) fake.fail("offline");
        else fake.answer(row.status, row.body);
        ASSERT_TRUE(got) << row.body;
        EXPECT_EQ(*got, row.code) << row.body;
    }
    Feedback::testing::setServiceAddress(std::nullopt);
    std::optional<std::optional<std::string>> got;
    FR::diagnosticsBundle("failure:sync", {}, [&](std::optional<std::string> code) { got = code; });
    EXPECT_EQ(fake.count(), 0u);
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
}

// ---- The body and the Mac's facts ------------------------------------------------

using FailureRecordsBody = FailureRecordsTest;

TEST_F(FailureRecordsBody, BuildNumbersReadAsSigned64BitDecimals) {
    const std::pair<std::string, int64_t> rows[] = {
        {"512", 512}, {"+7", 7}, {"-3", -3}, {"12a", 0}, {"", 0}, {"+", 0}, {"+-7", 0}, {" 5", 0},
        {"9223372036854775807", INT64_MAX}, {"9223372036854775808", 0}, {"1.2", 0},
    };
    for (const auto& [text, value] : rows) EXPECT_EQ(FR::buildNumber(text), value) << text;
}

TEST_F(FailureRecordsBody, TheBodyCarriesTheFirstFiftyEventsAndTheFilteredCounters) {
    Feedback::setVersion("2.4.1");
    Feedback::setBuild("512");
    Feedback::setTracksSuccess(true);
    std::vector<FR::Entry> events;
    for (int i = 0; i < 60; ++i)
        events.push_back({"2026-03-01T09:05:07Z", "e" + std::to_string(i), "sync",
                          i == 1 ? std::optional<std::string>("team") : std::nullopt, i + 1, "timeout"});
    std::map<std::string, int64_t> counts{{"notes_open", 3}, {"zero", 0},  {"negative", -1}, {"Upper", 2},
                                          {"", 1},           {std::string(41, 'a'), 1},     {std::string(40, 'b'), 5}};
    const json body = FR::payload(events, {{"opened", {"2026-03-01T09:00:00Z", std::nullopt}},
                                           {"first_action", {"2026-03-01T09:05:07Z", "sync"}}},
                                  "A1B2C3D4-0000-4000-8000-000000000000", std::nullopt, counts);
    EXPECT_EQ(body["schema"], "zentrova.struggle.v1");
    EXPECT_EQ(body["version"], "2.4.1");
    EXPECT_EQ(body["build"], 512);
    EXPECT_EQ(body["os"], "macOS 26.1.0");
    EXPECT_EQ(body["signed_in"], true);
    EXPECT_EQ(body["tracks_success"], true);
    EXPECT_TRUE(body["hw"].contains("ram_gb"));
    EXPECT_FALSE(body.contains("bundle_id"));
    ASSERT_EQ(body["events"].size(), 50u);
    EXPECT_EQ(body["events"][0]["event"], "e0");
    EXPECT_EQ(body["events"][49]["event"], "e49");
    EXPECT_TRUE(body["events"][0]["account_kind"].is_null());
    EXPECT_EQ(body["events"][1]["account_kind"], "team");
    EXPECT_EQ(body["events"][0].size(), 6u);
    EXPECT_EQ(body["journey"][0], (json{{"step", "opened"}, {"ts", "2026-03-01T09:00:00Z"}}));
    EXPECT_EQ(body["journey"][1]["feature"], "sync");
    EXPECT_EQ(body["counts"], (json{{"notes_open", 3}, {"zero", 0}, {std::string(40, 'b'), 5}}));

    EXPECT_FALSE(FR::payload({}, {}, "id", "DG-1", {{"Bad", 1}}).contains("counts"));
    EXPECT_EQ(FR::payload({}, {}, "id", "DG-1", {})["bundle_id"], "DG-1");
    std::map<std::string, int64_t> many;
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'c'; ++b) many[std::string{a, b}] = 1;
    const json capped = FR::payload({}, {}, "id", std::nullopt, many)["counts"];
    ASSERT_EQ(capped.size(), FR::maxCounters);
    EXPECT_TRUE(capped.contains("aa"));
    EXPECT_FALSE(capped.contains("zc"));
}

TEST_F(FailureRecordsBody, TheMacsFactsAreFilteredAndCut) {
    const double gib = 1073741824.0;
    const std::pair<double, int64_t> memory[] = {{16 * gib, 16}, {23.4 * gib, 23}, {23.5 * gib, 24}, {0, 0}};
    for (const auto& [bytes, gb] : memory) EXPECT_EQ(FR::Device::ramGB(uint64_t(bytes)), gb) << bytes;

    const std::string brand41 = "Apple M5 Max (16) " + std::string(23, 'x');
    ASSERT_EQ(brand41.size(), 41u);
    EXPECT_EQ(FR::Device::chipText(brand41), brand41.substr(0, 40));
    EXPECT_EQ(FR::Device::chipText("Apple\xE2\x84\xA2 M5+ Max_1-2 \xC3\xA9;<>"), "Apple M5+ Max_1-2 \xC3\xA9");
    EXPECT_EQ(FR::Device::modelText("Mac16,7 (x)"), "Mac16,7x");
    EXPECT_EQ(FR::Device::chipText("\xE2\x84\xA2;"), "");

    ASSERT_TRUE(platform::host::setSysctl("machdep.cpu.brand_string", std::nullopt));
    json hw = FR::Device::hardware();
    EXPECT_FALSE(hw.contains("chip"));
    EXPECT_TRUE(hw.contains("ram_gb"));
    ASSERT_TRUE(platform::host::resetHostFact("machdep.cpu.brand_string"));
    EXPECT_EQ(FR::Device::hardware()["chip"], "Apple M5 Max");
    {
        orvtest::ScopedEnv simulated("SIMULATOR_MODEL_IDENTIFIER", "Quelmar1,2/../x");
        EXPECT_EQ(FR::Device::model(), "Quelmar1,2/../x");
        EXPECT_EQ(FR::Device::hardware()["model"], "Quelmar1,2..x");
    }
    EXPECT_EQ(FR::Device::model(), FR::Device::sysctlString("hw.model"));
    EXPECT_EQ(FR::Device::sysctlString("no.such.name"), "");
}

// ---- End to end ------------------------------------------------------------------

using FailureRecordsEndToEnd = FailureRecordsTest;

// Waits (real time, generously) for an upload through the real client.
int awaited(const std::shared_ptr<Result>& r) {
    for (int i = 0; i < 3000 && r->value < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return r->value;
}

TEST_F(FailureRecordsEndToEnd, TheAccountServiceKeepsABatchOnceUnderItsOwnToken) {
    Feedback::setSession({}); // the platform's client, to the simulated account service
    std::string why;
    const auto token = as::issueAccountToken(as::kFixtureAccount, "Test Mac", &why);
    ASSERT_TRUE(token) << why;
    Feedback::setAccountToken([token](auto done) { done(*token); });
    Feedback::failed(QuelmarFeature::sync, "timeout", std::nullopt, "action_failed", std::nullopt, 2);
    FR::start();
    EXPECT_EQ(awaited(upload()), 1);
    auto batches = as::recordBatches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].email, as::kFixtureAccount);
    EXPECT_EQ(batches[0].events, 1u);
    EXPECT_EQ(batches[0].steps, (std::vector<std::string>{"first_action", "opened", "signed_in"}));
    EXPECT_FALSE(batches[0].bundleID);
    EXPECT_TRUE(FR::snapshot().pending.empty());

    // A scripted outage keeps the batch; the same id sent twice is kept once.
    Feedback::failed(QuelmarFeature::save, "disk");
    ASSERT_TRUE(as::scriptNext(as::kRecordsPath, 503, "{}", &why)) << why;
    EXPECT_EQ(awaited(upload()), 0);
    const auto id = FR::snapshot().uploadID;
    ASSERT_TRUE(id);
    platform::net::HttpRequest again;
    again.method = "POST";
    again.url = FR::hubEndpoint();
    again.headers = {{"Authorization", "Bearer " + *token}};
    again.body = json{{"schema", "zentrova.struggle.v1"}, {"upload_id", *id}, {"events", json::array()}}.dump();
    auto direct = platform::net::HttpClient::perform(again);
    ASSERT_TRUE(direct.response);
    EXPECT_EQ(direct.response->status, 200);
    EXPECT_EQ(awaited(upload()), 1);
    batches = as::recordBatches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1].uploadID, *id);
    EXPECT_EQ(batches[1].events, 0u); // the first copy of that id was kept; the batch's own copy was not

    // The service's checks: a token of an ended session, a body it cannot take.
    ASSERT_TRUE(as::revokeAccount(as::kFixtureAccount, &why)) << why;
    auto revoked = platform::net::HttpClient::perform(again);
    ASSERT_TRUE(revoked.response);
    EXPECT_EQ(revoked.response->status, 401);
    EXPECT_EQ(revoked.response->body, R"({"reason":"session_revoked"})");
    const auto fresh = as::issueAccountToken(as::kFixtureAccount, "Test Mac", &why);
    ASSERT_TRUE(fresh) << why;
    const std::pair<std::string, long> bodies[] = {
        {R"({"schema":"zentrova.struggle.v2","upload_id":"A1B2C3D4-0000-4000-8000-000000000000"})", 400},
        {R"({"schema":"zentrova.struggle.v1","upload_id":"not-a-uuid"})", 400},
        {"[1]", 400},
        {std::string(as::kMaxRecordsBody + 1, ' '), 413},
    };
    for (const auto& [body, status] : bodies) {
        platform::net::HttpRequest r = again;
        r.headers = {{"Authorization", "Bearer " + *fresh}};
        r.body = body;
        auto answer = platform::net::HttpClient::perform(r);
        ASSERT_TRUE(answer.response);
        EXPECT_EQ(answer.response->status, status) << body.substr(0, 80);
    }
    platform::net::HttpRequest forged = again;
    forged.headers = {{"Authorization", "Bearer forged.token"}};
    EXPECT_EQ(platform::net::HttpClient::perform(forged).response->body, R"({"error":"invalid_token"})");
    EXPECT_EQ(as::recordBatches().size(), 2u);
    // Nothing the service keeps holds a token.
    const auto kept = fs::readFile(fs::join(fs::simmacRoot(), "services/accounts.zentrova.com/records.json"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->find(*token), std::string::npos);
}

} // namespace
