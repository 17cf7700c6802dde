// The simulated feedback service as the client meets it through the
// platform's HTTP client: what each path checks and answers, one report for
// a repeated post, scripted answers, and that nothing it keeps or lists
// carries the ingest key.
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "Orvelline/feedback/FeedbackReport.hpp"
#include "platform/net/FeedbackService.hpp"
#include "platform/net/SimInternet.hpp"
#include "tests/feedback/FeedbackTestSupport.hpp"

using namespace orv;
using nlohmann::json;
namespace net = platform::net;
namespace service = platform::net::feedbackservice;

namespace {

class FeedbackService : public orvtest::FeedbackTest {
protected:
    void SetUp() override {
        FeedbackTest::SetUp();
        Feedback::setAppKey("trovanel");
        key = Feedback::ingestKeyFromDefaults();
    }
    static net::HttpResult call(const std::string& method, const std::string& path, const std::string& body,
                                net::HttpHeaders headers) {
        net::HttpRequest r;
        r.method = method;
        r.url = std::string("https://feedback.zentrova.com") + path;
        r.body = body;
        r.headers = std::move(headers);
        r.timeout = 20;
        return net::HttpClient::perform(r);
    }
    std::string report(const std::string& intent = "bug") const {
        json r = json::parse(*Feedback::serializeReport(
            Feedback::reportPayload(FeedbackIntent::bug, "It froze.", "", "", std::nullopt)));
        r["intent"] = intent;
        return r.dump();
    }
    net::HttpHeaders withKey() const { return {{"Content-Type", "application/json"}, {"x-fb-key", key}}; }
    std::string key;
};

TEST_F(FeedbackService, EachPathChecksWhatTheRealOneChecks) {
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
    const std::string jpeg = "\xFF\xD8\xFF\xE0rest";
    const std::string bundle = R"({"schema":"feedbackhub.failure-bundle.v1","events":[1,2,3]})";
    const net::HttpHeaders diagHeaders = {
        {"X-App", "trovanel"}, {"X-App-Version", "2.1"}, {"X-Platform", "macos"}, {"X-Diag-Reason", "user-report"}};
    json noPlatform = json::parse(report());
    noPlatform["platform"] = "ios";
    json numericMessage = json::parse(report());
    numericMessage["message"] = 3;
    json missingId = json::parse(report());
    missingId.erase("client_report_id");
    struct Row {
        const char *name, *method, *path;
        std::string body;
        net::HttpHeaders headers;
        long status;
        const char* answerPattern; // the whole body
    };
    const Row rows[] = {
        {"a report", "POST", "/report", report(), withKey(), 201, R"(\{"code":"FB-[A-HJKMNP-Z2-9]{4}-[A-HJKMNP-Z2-9]{4}"\})"},
        {"a wrong key", "POST", "/report", report(), {{"x-fb-key", std::string(40, '0')}}, 401, R"(\{"error":"bad_key"\})"},
        {"no key", "POST", "/report", report(), {}, 401, R"(\{"error":"bad_key"\})"},
        {"over 1 MB", "POST", "/report", std::string(service::kMaxReportBytes + 1, ' '), withKey(), 413, ".*"},
        {"not JSON", "POST", "/report", "{", withKey(), 400, R"(\{"error":"bad_report"\})"},
        {"another platform", "POST", "/report", noPlatform.dump(), withKey(), 400, ".*bad_report.*"},
        {"a number for text", "POST", "/report", numericMessage.dump(), withKey(), 400, ".*bad_report.*"},
        {"a missing key", "POST", "/report", missingId.dump(), withKey(), 400, ".*bad_report.*"},
        {"an unknown intent", "POST", "/report", report("Bug"), withKey(), 400, ".*bad_report.*"},
        {"a PNG", "POST", "/screenshot", png, {{"X-App", "trovanel"}}, 201, R"(\{"id":"[0-9a-f]{32}"\})"},
        {"a JPEG", "POST", "/screenshot", jpeg, {{"X-App", "trovanel"}}, 201, R"(\{"id":"[0-9a-f]{32}"\})"},
        {"no app", "POST", "/screenshot", png, {{"X-App", ""}}, 400, ".*"},
        {"not a picture", "POST", "/screenshot", "GIF89a", {{"X-App", "trovanel"}}, 400, ".*"},
        {"over 5 MB", "POST", "/screenshot", png + std::string(service::kDefaultScreenshotLimit, 'x'),
         {{"X-App", "trovanel"}}, 413, ".*"},
        {"the wording", "GET", "/rewards?app=trovanel", "", {}, 200, R"(\{.*"source":"service".*)"},
        {"another app", "GET", "/rewards?app=other", "", {}, 404, ".*"},
        {"a bundle", "POST", "/diagnostics", bundle, diagHeaders, 201, R"(\{"code":"DG-[A-HJKMNP-Z2-9]{4}-[A-HJKMNP-Z2-9]{4}"\})"},
        {"a bundle without its reason", "POST", "/diagnostics", bundle,
         {{"X-App", "trovanel"}, {"X-App-Version", "2.1"}, {"X-Platform", "macos"}}, 400, ".*"},
        {"another schema", "POST", "/diagnostics", R"({"schema":"v0"})", diagHeaders, 400, ".*"},
        {"an unknown path", "GET", "/admin", "", {}, 404, ".*"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto result = call(r.method, r.path, r.body, r.headers);
        ASSERT_TRUE(result.response) << result.error;
        EXPECT_EQ(result.response->status, r.status);
        EXPECT_TRUE(std::regex_match(result.response->body, std::regex(r.answerPattern))) << result.response->body;
    }
    // The wording is the built-in texts, from the service.
    const auto rewards = Feedback::Rewards::decode(call("GET", "/rewards?app=trovanel", "", {}).response->body);
    ASSERT_TRUE(rewards);
    EXPECT_EQ(rewards->copy, Feedback::Rewards::builtin().copy);
    EXPECT_EQ(service::reports().size(), 1u);
    ASSERT_EQ(service::diagnostics().size(), 1u);
    EXPECT_EQ(service::diagnostics()[0].events, 3u);
    EXPECT_EQ(service::diagnostics()[0].reason, "user-report");
}

TEST_F(FeedbackService, AReportPostedTwiceIsOneReport) {
    const std::string body = report();
    auto headers = withKey();
    headers.push_back({"Authorization", "Bearer secret-token"});
    const auto first = call("POST", "/report", body, headers);
    const auto again = call("POST", "/report", body, withKey());
    ASSERT_TRUE(first.response && again.response);
    EXPECT_EQ(first.response->status, 201);
    EXPECT_EQ(again.response->status, 200);
    EXPECT_EQ(json::parse(first.response->body)["code"], json::parse(again.response->body)["code"]);
    const auto listed = service::reports();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0].authorization);
    EXPECT_EQ(listed[0].intent, "bug");
    EXPECT_EQ(listed[0].messageCharacters, 9u);
    // Nothing kept or logged holds the key or the token.
    const std::string dir = service::folder();
    std::vector<std::string> files = {platform::net::siminternet::logPath(), platform::fs::join(dir, "state.json")};
    for (const auto& name : platform::fs::listNames(platform::fs::join(dir, "reports")))
        files.push_back(platform::fs::join(platform::fs::join(dir, "reports"), name));
    for (const auto& f : files) {
        const auto text = platform::fs::readFile(f);
        ASSERT_TRUE(text) << f;
        EXPECT_EQ(text->find(key), std::string::npos) << f;
        EXPECT_EQ(text->find("secret-token"), std::string::npos) << f;
    }
    EXPECT_TRUE(service::report(listed[0].code));
    EXPECT_FALSE(service::report("FB-AAAA-AAAA"));
    EXPECT_FALSE(service::report("../state"));
}

TEST_F(FeedbackService, ScriptedAnswersComeOncePerCallInOrderAndClearForgetsAll) {
    std::string error;
    ASSERT_TRUE(service::scriptNext("/report", 403, R"({"refusal":"policy","message":"No."})", &error)) << error;
    ASSERT_TRUE(service::scriptNext("/report", 500, "", &error)) << error;
    EXPECT_FALSE(service::scriptNext("/elsewhere", 200, "", &error));
    EXPECT_FALSE(service::scriptNext("/report", 99, "", &error));
    auto a = call("POST", "/report", report(), withKey());
    auto b = call("POST", "/report", report(), withKey());
    auto c = call("POST", "/report", report(), withKey());
    EXPECT_EQ(a.response->status, 403);
    EXPECT_EQ(a.response->body, R"({"refusal":"policy","message":"No."})");
    EXPECT_EQ(b.response->status, 500);
    EXPECT_EQ(c.response->status, 201);
    ASSERT_TRUE(service::setScreenshotLimit(10, &error)) << error;
    EXPECT_EQ(call("POST", "/screenshot", "\xFF\xD8\xFF" + std::string(8, 'x'), {{"X-App", "t"}}).response->status,
              413);
    ASSERT_TRUE(service::scriptNext("/rewards", 503, "", &error));
    ASSERT_TRUE(service::clear(&error)) << error;
    EXPECT_TRUE(service::reports().empty());
    EXPECT_EQ(service::screenshotLimit(), service::kDefaultScreenshotLimit);
    EXPECT_EQ(call("GET", "/rewards?app=trovanel", "", {}).response->status, 200);
}

TEST_F(FeedbackService, IsCutOffWithTheRestOfTheInternet) {
    ASSERT_TRUE(platform::net::siminternet::setMode(platform::net::siminternet::Mode::Off));
    EXPECT_FALSE(call("GET", "/rewards?app=trovanel", "", {}).response);
    ASSERT_TRUE(platform::net::siminternet::setMode(platform::net::siminternet::Mode::Canned));
}

} // namespace
