#include "tests/account/AccountTestSupport.hpp"

#include "platform/defaults/Defaults.hpp"

namespace {

using namespace accounttest;
using Kind = Z::RenewResult::Kind;

class RenewTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        openGates();
        drain(); // the launch check finds nothing to do
        ASSERT_TRUE(transport.held.empty());
        signIn(freshToken());
    }
    // One renewal answered with `status` and `body`; its result.
    Z::RenewResult renewAnswered(long status, const std::string& body) {
        std::optional<Z::RenewResult> got;
        Z::renewToken([&](const Z::RenewResult& r) { got = r; });
        EXPECT_EQ(transport.held.size(), 1u);
        transport.answer(status, body);
        EXPECT_FALSE(got) << "completions arrive on the main queue";
        drain();
        EXPECT_TRUE(got);
        return got.value_or(Z::RenewResult{});
    }
};

TEST_F(RenewTest, CallersOfOneTokenShareOneRequest) {
    std::vector<int> order;
    for (int i = 0; i < 3; ++i)
        Z::renewToken([&order, i](const Z::RenewResult& r) {
            EXPECT_EQ(r.kind, Kind::renewed);
            order.push_back(i);
        });
    ASSERT_EQ(transport.held.size(), 1u);
    const auto& request = transport.held.front().request;
    EXPECT_EQ(request.url, "https://accounts.zentrova.com/native/renew");
    EXPECT_EQ(nlohmann::json::parse(request.body), (nlohmann::json{{"app", "trovanel"}}));
    const std::string fresh = freshToken(0, "bmV3");
    transport.answer(200, nlohmann::json{{"account_token", fresh}, {"email", "ada@example.com"}}.dump());
    drain();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(digest(Z::token().value_or("")), digest(fresh));
}

TEST_F(RenewTest, RefusalsSignOutAndDeclineOnlyForADeadSession) {
    struct Row {
        const char* body;
        const char* reason;
        bool declined;
    };
    const Row rows[] = {
        {R"({"reason":"session_revoked"})", "session_revoked", true},
        {R"({"reason":"account_deleted"})", "account_deleted", true},
        {R"({"error":"invalid_token"})", "invalid_token", false},
        {"", "refused", false},
    };
    auto& d = platform::Defaults::standard();
    for (const Row& r : rows) {
        (void)d.remove(Z::declinedDefaultsKey);
        signIn(freshToken());
        EXPECT_EQ(renewAnswered(401, r.body), (Z::RenewResult{Kind::refused, r.reason}));
        EXPECT_FALSE(Z::signedIn()) << r.reason;
        EXPECT_FALSE(Z::syncToken()) << r.reason;
        EXPECT_EQ(Z::email(), "") << r.reason;
        EXPECT_EQ(d.getBool(Z::declinedDefaultsKey).value_or(false), r.declined) << r.reason;
    }
}

TEST_F(RenewTest, OtherAnswersChangeNothing) {
    struct Row {
        long status;
        const char* body;
        const char* sentence;
    };
    const Row rows[] = {
        {200, R"({"email":"ada@example.com"})", "The account service answered 200"},
        {503, R"({"error":"Down for maintenance"})", "Down for maintenance"},
        {302, "<html>", "The account service answered 302"},
    };
    const auto before = Z::token();
    for (const Row& r : rows) EXPECT_EQ(renewAnswered(r.status, r.body), (Z::RenewResult{Kind::failed, r.sentence}));
    std::optional<Z::RenewResult> got;
    Z::renewToken([&](const Z::RenewResult& r) { got = r; });
    transport.fail("The network connection was lost.");
    drain();
    EXPECT_EQ(got, (Z::RenewResult{Kind::failed, "The network connection was lost."}));
    EXPECT_EQ(Z::token(), before);
}

TEST_F(RenewTest, ALateAnswerNeverOverwritesANewerSignIn) {
    for (long status : {401L, 200L}) {
        std::optional<Z::RenewResult> got;
        Z::renewToken([&](const Z::RenewResult& r) { got = r; });
        const std::string newer = freshToken(0, status == 401 ? "bmV3ZXI" : "bmV3ZXIy");
        signIn(newer);
        transport.answer(status, status == 401 ? R"({"reason":"session_revoked"})"
                                               : nlohmann::json{{"account_token", freshToken(0, "bGF0ZQ")}}.dump());
        drain();
        EXPECT_EQ(got, (Z::RenewResult{Kind::failed, status == 401
                                                         ? "The sign-in changed while renewing"
                                                         : "The sign-in changed while renewing; nothing was saved"}));
        EXPECT_EQ(digest(Z::token().value_or("")), digest(newer));
        EXPECT_FALSE(platform::Defaults::standard().get(Z::declinedDefaultsKey));
    }
}

TEST_F(RenewTest, DueByAgeAndYoungTokensNeedNoRequest) {
    const double now = 1'000'000;
    EXPECT_FALSE(Z::renewDue(now - 604799, now, 604800));
    EXPECT_TRUE(Z::renewDue(now - 604800, now, 604800));
    EXPECT_FALSE(Z::renewDue(std::nullopt, now, 604800));
    EXPECT_FALSE(Z::renewDue(now - 1e9, now, std::nullopt));

    signIn(freshToken(600));
    std::optional<Z::RenewResult> got;
    Z::renewIfOlder(3600, [&](const Z::RenewResult& r) { got = r; });
    drain();
    EXPECT_EQ(got, (Z::RenewResult{Kind::renewed, {}}));
    EXPECT_TRUE(transport.held.empty());
}

TEST_F(RenewTest, KeepingFreshRenewsAWeekOldTokenOnce) {
    Z::keepSignInFresh();
    EXPECT_TRUE(transport.held.empty()) << "a young token";
    signIn(freshToken(604800));
    Z::keepSignInFresh();
    Z::keepSignInFresh();
    ASSERT_EQ(transport.held.size(), 1u);
    transport.answer(200, nlohmann::json{{"account_token", freshToken()}}.dump());
    drain();
    Z::keepSignInFresh();
    EXPECT_TRUE(transport.held.empty());
}

TEST_F(RenewTest, ShutGateRenewsNothing) {
    orv::ZentrovaAccountGate::testing::reset();
    std::optional<Z::RenewResult> got;
    Z::renewToken([&](const Z::RenewResult& r) { got = r; });
    drain();
    EXPECT_EQ(got, (Z::RenewResult{Kind::notSignedIn, {}}));
    EXPECT_TRUE(transport.held.empty());
}

} // namespace
