#include "tests/account/AccountTestSupport.hpp"

#include "platform/defaults/Defaults.hpp"
#include "platform/keychain/Keychain.hpp"

namespace {

using namespace accounttest;
using nlohmann::json;
namespace kc = platform::keychain;

using StoreTest = AccountTest;

bool hasItem(const std::string& account) {
    for (const auto& it : kc::listItems())
        if (it.service == "com.zentrova.orvelline.account" && it.account == account) return true;
    return false;
}

TEST(Claims, ReadOnlyTheTextBeforeTheLastDot) {
    const std::string claims = b64url(R"({"exp": 5, "cid": "abc"})");
    EXPECT_TRUE(Z::claims(claims + ".sig"));
    EXPECT_EQ(Z::expiry(claims + ".sig"), 5.0);
    EXPECT_FALSE(Z::claims(b64url(R"({"alg":"x"})") + "." + claims + ".sig")) << "three parts";
    EXPECT_FALSE(Z::claims(claims)) << "no dot";
    EXPECT_FALSE(Z::claims("." + claims)) << "leading dot";
    EXPECT_FALSE(Z::claims(b64url("[1,2]") + ".sig")) << "not an object";
}

TEST(Claims, CidAndLoginEmailFollowTheirShapes) {
    auto cid = [](const std::string& v) { return Z::cid(tokenWith({{"cid", v}})); };
    EXPECT_FALSE(cid("abcdefg"));
    EXPECT_EQ(cid("abcdefgh"), "abcdefgh");
    EXPECT_EQ(cid(std::string(128, 'a')), std::string(128, 'a'));
    EXPECT_FALSE(cid(std::string(129, 'a')));
    EXPECT_FALSE(cid("abcd.efgh"));
    EXPECT_EQ(cid("ab_cd-EF09"), "ab_cd-EF09");

    EXPECT_EQ(Z::loginEmail(tokenWith({{"login_email", "  Ada@Example.COM\n"}, {"email", "x@y"}})), "ada@example.com");
    EXPECT_EQ(Z::loginEmail(tokenWith({{"email", "Bo@Example.com"}})), "bo@example.com");
    EXPECT_FALSE(Z::loginEmail(tokenWith({{"login_email", "   "}})));
    EXPECT_FALSE(Z::loginEmail(tokenWith({{"iat", 1}})));
}

TEST_F(StoreTest, TokenIsGoneAMinuteBeforeItsExpiry) {
    openGates();
    const double now = platform::Clock::wall();
    signIn(tokenWith({{"exp", now + 30}}));
    EXPECT_FALSE(Z::token());
    EXPECT_TRUE(hasItem("token")) << "the item stays";
    signIn(tokenWith({{"exp", now + 120}}));
    EXPECT_TRUE(Z::token());
    signIn(b64url("{}") + ".a.b"); // unreadable claims: no expiry test
    EXPECT_TRUE(Z::token());
}

TEST_F(StoreTest, OnlyTheCurrentAttemptStores) {
    openGates();
    for (int i = 0; i < 6; ++i) (void)Z::beginAuthAttempt();
    ASSERT_EQ(Z::ledgerNow(), 6u);
    const Z::SignInAnswer answer{{"account_token", freshToken()}, {"email", "ada@example.com"}};
    EXPECT_FALSE(Z::storeSignIn(answer, 5));
    EXPECT_FALSE(Z::signedIn());
    EXPECT_TRUE(Z::storeSignIn(answer, 6));
    EXPECT_TRUE(Z::signedIn());
    EXPECT_FALSE(Z::storeSignIn(answer, 6)) << "a stored attempt is retired";
}

TEST_F(StoreTest, AnAnswerWithoutSyncTokenDeletesTheOldOne) {
    openGates();
    signIn(freshToken());
    ASSERT_TRUE(Z::syncToken());
    ASSERT_TRUE(Z::storeSignIn({{"account_token", freshToken()}, {"email", "ada@example.com"}}, std::nullopt));
    EXPECT_FALSE(Z::syncToken());
    EXPECT_FALSE(hasItem("sync"));
}

TEST_F(StoreTest, SignOutDeclinesTheHandOffUntilTheNextSignIn) {
    openGates();
    auto& d = platform::Defaults::standard();
    signIn(freshToken());
    EXPECT_EQ(d.getString(Z::emailDefaultsKey), "ada@example.com");
    EXPECT_EQ(Z::signedInLine(), "Signed into your Zentrova account with ada@example.com.");
    drain(); // the sign-in's own notice
    int notices = 0;
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        Z::accountDidChange, platform::Delivery::PostingThread, [&](const platform::Notification&) { ++notices; });
    Z::signOut();
    EXPECT_EQ(notices, 0) << "posted later, on the main queue";
    drain();
    EXPECT_EQ(notices, 1);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_FALSE(hasItem("token") || hasItem("email") || hasItem("sync"));
    EXPECT_EQ(d.getBool(Z::declinedDefaultsKey), true);
    EXPECT_FALSE(d.get(Z::emailDefaultsKey));
    signIn(freshToken());
    EXPECT_FALSE(d.get(Z::declinedDefaultsKey));
}

TEST_F(StoreTest, SignedInLineWithoutAnAddress) {
    openGates();
    ASSERT_TRUE(Z::storeSignIn({{"account_token", freshToken()}}, std::nullopt));
    EXPECT_EQ(Z::signedInLine(), "Signed into your Zentrova account.");
}

} // namespace
