#include "tests/account/AccountTestSupport.hpp"

#include "platform/defaults/Defaults.hpp"
#include "platform/keychain/Keychain.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/Application.hpp"

namespace {

using namespace accounttest;
namespace kc = platform::keychain;

constexpr const char* kGroup = "R8XKQ3TNV5.app.zentrova.keyring";

void putKeyring(const std::string& token) {
    (void)kc::removeItems("app.zentrova.keyring", "keyring");
    kc::Item it{"app.zentrova.keyring", "keyring", kGroup, "Zentrova account"};
    it.synchronizable = true;
    it.dataProtection = true;
    it.data = token;
    ASSERT_EQ(kc::addAsOtherApp(it), kc::kSuccess);
}

class KeyringTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        Z::testing::setAccessGroupSetting(kGroup);
    }
    std::string handoffAnswer() const {
        return nlohmann::json{{"account_token", freshToken()}, {"email", "ada@example.com"}, {"sync_token", "s"}}.dump();
    }
    // Opens the gates and lets the launch check start.
    void launch() {
        openGates();
        drain();
    }
};

TEST_F(KeyringTest, AccessGroupFromTheBundleOrTheProbe) {
    openGates();
    EXPECT_EQ(Z::keyringAccessGroup(), kGroup);

    Z::testing::setAccessGroupSetting("$(TeamIdentifierPrefix)app.zentrova.keyring");
    EXPECT_EQ(Z::keyringAccessGroup(), kGroup) << "an unexpanded setting falls back to the probe";
    EXPECT_EQ(Z::keyringAccessGroup(), kGroup);

    platform::host::setEntitlementsForTests(R"({"keychain-access-groups": ["nodot"]})");
    Z::testing::setAccessGroupSetting("");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Z::keyringAccessGroup()) << "a probe group without a dot";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "and no log line";
    EXPECT_FALSE(Z::keyringLoad());
}

TEST_F(KeyringTest, OnlyPrefixedValuesCount) {
    openGates();
    putKeyring("abc_not-ours");
    EXPECT_FALSE(Z::keyringAvailable());
    putKeyring("zkr_ours");
    EXPECT_TRUE(Z::keyringAvailable());
}

TEST_F(KeyringTest, LaunchHandOffSignsInWithoutAClick) {
    putKeyring("zkr_handoff");
    launch();
    ASSERT_EQ(transport.held.size(), 1u);
    const auto& r = transport.held.front().request;
    EXPECT_EQ(r.url, "https://accounts.zentrova.com/native/handoff");
    const auto body = nlohmann::json::parse(r.body);
    EXPECT_EQ(body["app"], "trovanel");
    EXPECT_EQ(body["platform"], "macos");
    EXPECT_TRUE(body["device_label"].is_string() && !body["device_label"].get<std::string>().empty());
    transport.answer(200, handoffAnswer());
    drain();
    EXPECT_TRUE(Z::signedIn());
    EXPECT_EQ(Z::email(), "ada@example.com");
}

TEST_F(KeyringTest, ActivationsWhileAHandOffRunsStartNoSecond) {
    putKeyring("zkr_handoff");
    launch();
    for (int i = 0; i < 2; ++i)
        platform::NotificationCenter::defaultCenter().post(platform::ui::note::appDidBecomeActive);
    drain();
    EXPECT_EQ(transport.held.size(), 1u);
    transport.fail("offline");
    drain();
    platform::NotificationCenter::defaultCenter().post(platform::ui::note::appDidBecomeActive);
    drain();
    EXPECT_EQ(transport.held.size(), 1u) << "the next activation tries again";
}

TEST_F(KeyringTest, DeclinedOrPendingSignInSendsNoHandOff) {
    putKeyring("zkr_handoff");
    platform::Defaults::standard().set(Z::declinedDefaultsKey, platform::Value(true));
    launch();
    EXPECT_TRUE(transport.held.empty());
    (void)platform::Defaults::standard().remove(Z::declinedDefaultsKey);
    static bool pending; // registered for the process
    pending = true;
    Z::registerPendingSignIn([] { return pending; });
    platform::NotificationCenter::defaultCenter().post(platform::ui::note::appDidBecomeActive);
    drain();
    EXPECT_TRUE(transport.held.empty()) << "the person's own sign-in goes first";
    pending = false;
}

TEST_F(KeyringTest, RevokedTokenIsDeletedOnlyWhileItIsStillTheSame) {
    launch();
    for (bool replaced : {false, true}) {
        putKeyring("zkr_sent");
        bool done = false, result = true;
        Z::signInFromKeyring([&](bool ok) { done = true, result = ok; });
        ASSERT_EQ(transport.held.size(), 1u);
        if (replaced) putKeyring("zkr_newer");
        transport.answer(401, R"({"reason":"revoked"})");
        drain();
        EXPECT_TRUE(done);
        EXPECT_FALSE(result);
        EXPECT_EQ(Z::keyringLoad(), replaced ? std::optional<std::string>("zkr_newer") : std::nullopt);
    }
}

TEST_F(KeyringTest, AHandOffAnsweredAfterAnotherSignInStoresNothing) {
    launch();
    putKeyring("zkr_sent");
    std::optional<bool> result;
    Z::signInFromKeyring([&](bool ok) { result = ok; });
    ASSERT_EQ(transport.held.size(), 1u);
    // The person's own sign-in lands while the hand-off is on the wire.
    const std::string mine = freshToken(0, "bWluZQ");
    ASSERT_TRUE(Z::storeSignIn({{"account_token", mine}}, Z::beginAuthAttempt()));
    transport.answer(200, handoffAnswer());
    drain();
    EXPECT_EQ(result, false);
    EXPECT_EQ(digest(Z::token().value_or("")), digest(mine));
}

TEST_F(KeyringTest, AHandOffNeverVoidsAPersonsSignIn) {
    launch();
    putKeyring("zkr_sent");
    const uint64_t attempt = Z::beginAuthAttempt(); // the person's browser sign-in
    Z::signInFromKeyring([](bool) {});
    transport.answer(500, "{}");
    drain();
    EXPECT_TRUE(Z::storeSignIn({{"account_token", freshToken()}}, attempt));
}

TEST_F(KeyringTest, ABrowserTabLeftAloneHoldsBackTheHandOffOnlyForTheCodesLife) {
    launch();
    Outcome o;
    Z::signInInBrowserByScheme(std::nullopt, into(o));
    putKeyring("zkr_handoff");
    std::optional<bool> result;
    Z::signInFromKeyring([&](bool ok) { result = ok; });
    drain();
    EXPECT_EQ(result, false);
    EXPECT_TRUE(transport.held.empty()) << "the person's tab may still come back";
    EXPECT_EQ(o.calls, 0);
    platform::Clock::advance(Z::authorizeCodeLifeSeconds + 1);
    EXPECT_FALSE(Z::personSignInPending());
    // The attempt ended with the code's life, so its line is no longer "Opening…".
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.message, "expired_token");
    EXPECT_FALSE(o.token);
    Z::signInFromKeyring([&](bool ok) { result = ok; });
    ASSERT_EQ(transport.held.size(), 1u);
    EXPECT_EQ(transport.held.front().request.url, "https://accounts.zentrova.com/native/handoff");
    transport.answer(200, handoffAnswer());
    drain();
    EXPECT_EQ(result, true);
    EXPECT_TRUE(Z::signedIn());
    Z::retireBrowserAttempt();
    drain();
}

TEST_F(KeyringTest, AnExchangeOnItsWayHoldsBackTheHandOffUntilItAnswers) {
    launch();
    Outcome o;
    Z::signInInBrowserByScheme(std::nullopt, into(o));
    const auto attempt = Z::testing::pendingBrowserAttempt();
    ASSERT_TRUE(attempt);
    ASSERT_TRUE(Z::handleBrowserCallback("orvelline://auth?state=" + attempt->state + "&code=c"));
    ASSERT_EQ(transport.held.size(), 1u);
    putKeyring("zkr_handoff");
    EXPECT_TRUE(Z::personSignInPending());
    std::optional<bool> result;
    Z::signInFromKeyring([&](bool ok) { result = ok; });
    drain();
    EXPECT_EQ(result, false);
    EXPECT_EQ(transport.held.size(), 1u) << "no hand-off races the person's own exchange";
    // Had one gone out and landed first, the person's exchange would end empty.
    if (transport.held.size() == 2) {
        auto handoff = std::move(transport.held.back());
        transport.held.pop_back();
        platform::net::HttpResponse r;
        r.status = 200;
        r.body = handoffAnswer();
        handoff.done({std::move(r), {}});
        drain();
    }
    const std::string mine = freshToken(0, "bWluZQ");
    transport.answer(200, nlohmann::json{{"account_token", mine}, {"email", "ada@example.com"}}.dump());
    drain();
    EXPECT_EQ(digest(o.token.value_or("")), digest(mine));
    EXPECT_EQ(digest(Z::token().value_or("")), digest(mine));
    EXPECT_FALSE(Z::personSignInPending());
}

TEST_F(KeyringTest, SavingCreatesThenUpdatesTheSharedItem) {
    openGates();
    Z::keyringSave("zkr_one");
    Z::keyringSave("zkr_two");
    EXPECT_EQ(Z::keyringLoad(), "zkr_two");
    int shared = 0;
    for (const auto& it : kc::listItems())
        if (it.service == "app.zentrova.keyring") {
            ++shared;
            EXPECT_EQ(it.accessGroup, kGroup);
            EXPECT_TRUE(it.synchronizable);
            EXPECT_EQ(it.label, "Zentrova account");
        }
    EXPECT_EQ(shared, 1);
}

TEST_F(KeyringTest, ACommandLineRunNeverReachesTheKeychain) {
    putKeyring("zkr_handoff");
    drain(); // configure's launch check, gate shut
    Z::signInFromKeyring([](bool) {});
    Z::keyringSave("zkr_x");
    Z::keepSignInFresh();
    drain();
    EXPECT_TRUE(transport.held.empty());
    EXPECT_EQ(orv::ZentrovaAccountGate::keychainCalls(), 0);
}

} // namespace
