// Device-code sign-in on virtual time with a held stand-in for the HTTP
// client: the polling table, the waits, the endings, the attempt guards;
// and once against the simulated account service.
#include "tests/account/AccountTestSupport.hpp"

#include "platform/net/AccountServiceHost.hpp"

namespace {

using namespace accounttest;
namespace as = platform::net::accountservice;

class DeviceCodeTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        openGates();
        Z::testing::setJitterSource([] { return 0.0; });
    }
    void TearDown() override {
        Z::cancelDeviceCodeSignIn();
        Z::testing::setJitterSource({});
        AccountTest::TearDown();
    }
    void start() {
        Z::signInWithDeviceCode(
            "Ada's Mac", [this](const Z::DeviceCode& c) { code = c; },
            [this](std::optional<std::string> token, std::optional<std::string> message) {
                ++completions;
                gotToken = std::move(token);
                gotMessage = std::move(message);
            });
    }
    void startAnswered(const std::string& extra = R"("interval":5,"expires_in":600)", long status = 200) {
        start();
        ASSERT_EQ(transport.held.size(), 1u);
        EXPECT_TRUE(transport.held.front().request.url.ends_with("/native/device/start"));
        transport.answer(status, R"({"device_code":"dc-1","user_code":"BCDF-GHJK",)"
                                 R"("verification_url":"https://accounts.zentrova.com/device")" +
                                     (extra.empty() ? "" : "," + extra) + "}");
        drain();
    }
    void answer(long status, const std::string& body, platform::net::HttpHeaders headers = {}) {
        ASSERT_FALSE(transport.held.empty());
        auto h = std::move(transport.held.front());
        transport.held.pop_front();
        platform::net::HttpResponse r;
        r.status = status;
        r.body = body;
        r.headers = std::move(headers);
        h.done({std::move(r), {}});
        drain();
    }
    // Seconds of virtual time until the next poll goes out (-1: none within
    // `limit`).
    double nextPoll(double limit = 200) {
        for (double t = 0; t <= limit; t += 0.25) {
            if (!transport.held.empty()) return t;
            platform::Clock::advance(0.25);
        }
        return -1;
    }

    std::optional<Z::DeviceCode> code;
    int completions = 0;
    std::optional<std::string> gotToken, gotMessage;
};

TEST_F(DeviceCodeTest, TheCodeIsShownAndPollsKeepTheInterval) {
    const double wall = platform::Clock::wall();
    startAnswered(R"("interval":1)");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->userCode, "BCDF-GHJK");
    EXPECT_EQ(code->verificationURL, "https://accounts.zentrova.com/device");
    EXPECT_EQ(code->interval, 3); // at least 3 s
    EXPECT_NEAR(code->expiresAt, wall + 600, 1);
    ASSERT_EQ(transport.held.size(), 1u); // the first poll goes out at once
    const auto& poll = transport.held.front().request;
    EXPECT_TRUE(poll.url.ends_with("/native/device/token"));
    const auto body = nlohmann::json::parse(poll.body);
    EXPECT_EQ(body["device_code"], "dc-1");
    EXPECT_EQ(body["app"], "trovanel");
    EXPECT_EQ(poll.timeout, 12);
    answer(428, R"({"error":"authorization_pending"})");
    EXPECT_EQ(nextPoll(), 3);
    answer(428, "");
    EXPECT_EQ(nextPoll(), 3);
    EXPECT_EQ(completions, 0);
}

TEST_F(DeviceCodeTest, DefaultsAndAStartAnswerWhoseStatusIsNotLookedAt) {
    startAnswered("", 500);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->interval, 5);
    answer(428, "");
    EXPECT_EQ(nextPoll(), 5);
    EXPECT_EQ(completions, 0);
}

// The service's numbers are bounded: polling every 3 to 60 s, a code living
// at most an hour, whatever the answer says.
TEST_F(DeviceCodeTest, TheServicesWaitsAreBounded) {
    const struct {
        const char* extra;
        double interval;
        double life;
    } rows[] = {{R"("interval":1e300,"expires_in":1e300)", 60, 3600},
                {R"("interval":61,"expires_in":600)", 60, 600},
                {R"("interval":-1e300,"expires_in":3599)", 3, 3599}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.extra);
        code.reset();
        const double wall = platform::Clock::wall();
        startAnswered(r.extra);
        ASSERT_TRUE(code);
        EXPECT_EQ(code->interval, r.interval);
        EXPECT_NEAR(code->expiresAt, wall + r.life, 1);
        answer(428, "");
        EXPECT_EQ(nextPoll(), r.interval);
        Z::cancelDeviceCodeSignIn();
        drain();
        transport.held.clear();
    }
}

TEST_F(DeviceCodeTest, SlowDownWaitsFollowRetryAfter) {
    const struct {
        std::optional<std::string> header;
        double wait;
    } rows[] = {{"7", 7}, {std::nullopt, 10}, {"2", 5}, {"300", 60}, {"Wed, 21 Oct 2026 07:28:00 GMT", 10}};
    startAnswered(R"("interval":5,"expires_in":3600)");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.header.value_or("none"));
        platform::net::HttpHeaders headers;
        if (r.header) headers.push_back({"Retry-After", *r.header});
        answer(429, R"({"error":"slow_down"})", headers);
        EXPECT_EQ(nextPoll(), r.wait);
        answer(428, ""); // the interval itself is unchanged
        EXPECT_EQ(nextPoll(), 5);
    }
}

TEST_F(DeviceCodeTest, TransportFailuresBackOffAndTheThirteenthEndsIt) {
    startAnswered(R"("interval":5,"expires_in":3600)");
    const double waits[] = {10, 20, 40, 60, 60};
    for (double w : waits) {
        transport.fail("offline");
        drain();
        EXPECT_EQ(nextPoll(), w);
    }
    answer(428, ""); // an answer resets the count
    EXPECT_EQ(nextPoll(), 5);
    for (int i = 1; i < 13; ++i) {
        transport.fail("offline");
        drain();
        ASSERT_GE(nextPoll(), 0) << i;
    }
    EXPECT_EQ(completions, 0);
    transport.fail("offline");
    drain();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(gotMessage, "The account service could not be reached.");
    EXPECT_EQ(nextPoll(120), -1);
}

TEST_F(DeviceCodeTest, WaitsAreCutToTheDeadlineAndThePollAfterItSendsNothing) {
    // 2 s left: the wait is 2 s, and the poll due at the deadline sends nothing.
    startAnswered(R"("interval":5,"expires_in":12)");
    answer(428, "");
    EXPECT_EQ(nextPoll(), 5);
    answer(428, "");
    EXPECT_EQ(nextPoll(), 5);
    answer(428, "");
    platform::Clock::advance(1.9);
    EXPECT_EQ(completions, 0);
    platform::Clock::advance(0.2);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(gotMessage, "The code expired. Ask for a new one.");
    EXPECT_TRUE(transport.held.empty());

    // 0.3 s left: never under half a second.
    completions = 0;
    startAnswered(R"("interval":5,"expires_in":5.3)");
    answer(428, "");
    EXPECT_EQ(nextPoll(), 5);
    answer(428, "");
    platform::Clock::advance(0.4);
    EXPECT_EQ(completions, 0);
    platform::Clock::advance(0.2);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(transport.held.empty());
}

TEST_F(DeviceCodeTest, EveryEndingAnswer) {
    const struct {
        long status;
        std::string body;
        std::string message;
    } rows[] = {
        {410, R"({"error":"expired_token"})", "The code expired. Ask for a new one."},
        {403, R"({"error":"access_denied"})", "access_denied"},
        {403, "", "The account service answered 403"},
        {500, R"({"error":7})", "The account service answered 500"},
        {200, R"({"email":"ada@example.com"})", "The account service answered without a token"},
        {200, R"({"account_token":""})", "The account service answered without a token"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.status) + " " + r.body);
        completions = 0;
        startAnswered();
        answer(r.status, r.body);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(gotToken);
        EXPECT_EQ(gotMessage, r.message);
        EXPECT_EQ(nextPoll(30), -1);
        EXPECT_FALSE(Z::signedIn());
    }
}

TEST_F(DeviceCodeTest, AnApprovalSignsInAndOnlyTheCurrentAttemptReports) {
    startAnswered();
    const std::string token = freshToken();
    answer(200, nlohmann::json{{"account_token", token}, {"email", "ada@example.com"}, {"sync_token", "s"}}.dump());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(gotToken && digest(*gotToken) == digest(token), true);
    EXPECT_FALSE(gotMessage);
    EXPECT_TRUE(Z::signedIn());
    EXPECT_EQ(Z::email(), "ada@example.com");

    // A second start leaves the first without a completion.
    Z::signOut();
    completions = 0;
    startAnswered(); // its first poll is held
    start();
    ASSERT_EQ(transport.held.size(), 2u);
    answer(428, ""); // the first attempt's poll: nothing follows it
    answer(200, R"({"device_code":"dc-2","user_code":"LMNP-QRST","verification_url":"https://accounts.zentrova.com/device"})");
    ASSERT_EQ(transport.held.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(transport.held.front().request.body)["device_code"], "dc-2");
    answer(200, nlohmann::json{{"account_token", token}, {"email", "ada@example.com"}}.dump());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(nextPoll(30), -1);

    // Cancelled while a poll is out: no completion, nothing more sent.
    Z::signOut();
    completions = 0;
    startAnswered();
    Z::cancelDeviceCodeSignIn();
    answer(428, "");
    EXPECT_EQ(nextPoll(30), -1);
    EXPECT_EQ(completions, 0);
}

TEST_F(DeviceCodeTest, ALateApprovalNeverReplacesANewerSignInNorUndoesASignOut) {
    const std::string token = freshToken();
    const std::string approval =
        nlohmann::json{{"account_token", token}, {"email", "bob@example.com"}, {"sync_token", "s"}}.dump();
    // Signed out while the person was still approving: the attempt is over.
    startAnswered();
    Z::signOut();
    answer(200, approval);
    EXPECT_FALSE(Z::signedIn());
    EXPECT_EQ(completions, 0);

    // Another sign-in started meanwhile: the approval stores nothing.
    startAnswered();
    (void)Z::beginAuthAttempt();
    answer(200, approval);
    EXPECT_FALSE(Z::signedIn());
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(gotToken);
    EXPECT_FALSE(gotMessage);

    // A sign-in stored by another way ends the waiting device code.
    completions = 0;
    startAnswered();
    signIn(freshToken(0, "bmV3"));
    answer(428, "");
    EXPECT_EQ(nextPoll(30), -1);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(Z::email(), "ada@example.com");
}

TEST_F(DeviceCodeTest, AShutGateOrNoConfigurationEndsAtOnce) {
    Z::testing::reset();
    start();
    drain();
    EXPECT_EQ(gotMessage, "ZentrovaPro.configure was not called");
    EXPECT_TRUE(transport.held.empty());
}

// Against the simulated account service: the person approves the code on
// another device, and the next poll signs this Mac in.
TEST_F(DeviceCodeTest, TheSimulatedServiceSignsInOnceTheCodeIsApproved) {
    Z::testing::setTransport(nullptr);
    const auto settle = [&] {
        ASSERT_TRUE(orvtest::settleOffMainWork());
        drain();
    };
    start();
    settle();
    settle();
    ASSERT_TRUE(code);
    EXPECT_EQ(code->verificationURL, "https://accounts.zentrova.com/device");
    EXPECT_EQ(code->interval, 5);
    auto rows = as::deviceCodes();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].userCode, code->userCode);
    EXPECT_EQ(rows[0].state, "pending");
    ASSERT_TRUE(as::decideDeviceCode(code->userCode, std::string("ada@example.com"), nullptr));
    EXPECT_EQ(completions, 0);
    platform::Clock::advance(5);
    settle();
    settle();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(gotToken);
    EXPECT_FALSE(gotMessage);
    EXPECT_TRUE(Z::signedIn());
    EXPECT_TRUE(Z::syncToken());
    EXPECT_EQ(as::deviceCodes().front().state, "used");

    // Denied on the other device: the service's word ends it.
    Z::signOut();
    completions = 0;
    code.reset();
    start();
    settle();
    settle();
    ASSERT_TRUE(code);
    ASSERT_TRUE(as::decideDeviceCode(code->userCode, std::nullopt, nullptr));
    platform::Clock::advance(5);
    settle();
    settle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(gotMessage, "access_denied");
    EXPECT_FALSE(Z::signedIn());
}

TEST(DeviceLabel, NamesTheDevice) {
    const struct {
        std::string name, model, machine;
        bool onMac;
        std::string label;
    } rows[] = {
        {"iPhone", "iPhone", "iPhone14,7", false, "iPhone 14"},
        {"iPhone", "iPhone", "iPhone99,1", false, "iPhone (iPhone99,1)"},
        {"Ada's iPhone", "iPhone", "iPhone14,7", false, "Ada's iPhone"},
        {"iPad", "iPad", "", false, "iPad"},
        {"iPad", "iPad", "iPad15,3", true, "Mac"},
    };
    for (const auto& r : rows) EXPECT_EQ(Z::deviceLabel(r.name, r.model, r.machine, r.onMac), r.label) << r.name;
    EXPECT_EQ(Z::knownModels().size(), 8u);
}

} // namespace
