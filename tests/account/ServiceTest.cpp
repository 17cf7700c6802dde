// The kit against the simulated account service, through the simulated
// internet: real token checks, and only digests kept by the service.
#include "tests/account/AccountTestSupport.hpp"

#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/keychain/Keychain.hpp"
#include "platform/net/AccountServiceHost.hpp"

namespace {

using namespace accounttest;
namespace as = platform::net::accountservice;
namespace kc = platform::keychain;
using Kind = Z::RenewResult::Kind;

class ServiceTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        Z::testing::setTransport(nullptr); // the real client, the simulated service
        Z::testing::setAccessGroupSetting("R8XKQ3TNV5.app.zentrova.keyring");
    }
    void settle() { ASSERT_TRUE(orvtest::settleOffMainWork()); }
    // The maker's other app signs in on this Mac.
    void putKeyring(const std::string& email) {
        const auto token = as::issueKeyringToken(email, nullptr);
        ASSERT_TRUE(token);
        kc::Item it{"app.zentrova.keyring", "keyring", "R8XKQ3TNV5.app.zentrova.keyring", "Zentrova account"};
        it.synchronizable = it.dataProtection = true;
        it.data = *token;
        ASSERT_EQ(kc::addAsOtherApp(it), kc::kSuccess);
    }
    Z::RenewResult renew() {
        std::optional<Z::RenewResult> got;
        Z::renewToken([&](const Z::RenewResult& r) { got = r; });
        settle();
        EXPECT_TRUE(got);
        return got.value_or(Z::RenewResult{});
    }
};

TEST_F(ServiceTest, HandOffRenewalAndRevocation) {
    as::setTokenAge(700000, nullptr);
    putKeyring("ada@example.com");
    openGates();
    drain();
    settle();
    ASSERT_TRUE(Z::signedIn());
    EXPECT_EQ(Z::email(), "ada@example.com");
    EXPECT_TRUE(Z::syncToken());
    EXPECT_EQ(Z::loginEmail(*Z::token()), "ada@example.com");
    EXPECT_EQ(platform::Defaults::standard().getString(Z::emailDefaultsKey), "ada@example.com");
    ASSERT_EQ(as::accounts().front().liveSessions, 1);

    // No token in the clear anywhere under the simulated Mac.
    const std::string token = *Z::token();
    const std::string signature = token.substr(token.rfind('.') + 1);
    for (const char* file : {"keychain/items.json", "services/accounts.zentrova.com/state.json"}) {
        const auto text = platform::fs::readFile(platform::fs::join(platform::fs::simmacRoot(), file));
        ASSERT_TRUE(text) << file;
        EXPECT_EQ(text->find(signature), std::string::npos) << file << " holds token " << digest(token);
    }

    as::setTokenAge(std::nullopt, nullptr);
    EXPECT_EQ(renew(), (Z::RenewResult{Kind::renewed, {}}));
    EXPECT_NE(digest(*Z::token()), digest(token));

    ASSERT_TRUE(as::revokeAccount("ada@example.com", nullptr));
    EXPECT_EQ(renew(), (Z::RenewResult{Kind::refused, "session_revoked"}));
    EXPECT_FALSE(Z::signedIn());
    EXPECT_EQ(platform::Defaults::standard().getBool(Z::declinedDefaultsKey), true);
}

TEST_F(ServiceTest, TheServiceRefusesWhatItDidNotIssue) {
    openGates();
    drain();
    signIn(freshToken()); // a token no service signed
    EXPECT_EQ(renew(), (Z::RenewResult{Kind::refused, "invalid_token"}));

    kc::Item it{"app.zentrova.keyring", "keyring", "R8XKQ3TNV5.app.zentrova.keyring", "Zentrova account"};
    it.dataProtection = true;
    it.data = "zkr_forged";
    ASSERT_EQ(kc::addAsOtherApp(it), kc::kSuccess);
    std::optional<bool> handed;
    Z::signInFromKeyring([&](bool ok) { handed = ok; });
    settle();
    EXPECT_EQ(handed, false);
    EXPECT_FALSE(Z::keyringLoad()) << "a token the service calls revoked is deleted";
}

TEST_F(ServiceTest, ScriptedAnswersComeOnceInOrder) {
    ASSERT_TRUE(as::scriptNext("/native/renew", 503, R"({"error":"first"})", nullptr));
    ASSERT_TRUE(as::scriptNext("/native/renew", 503, R"({"error":"second"})", nullptr));
    openGates();
    drain();
    signIn(freshToken());
    EXPECT_EQ(renew(), (Z::RenewResult{Kind::failed, "first"}));
    EXPECT_EQ(renew(), (Z::RenewResult{Kind::failed, "second"}));
    EXPECT_EQ(renew(), (Z::RenewResult{Kind::refused, "invalid_token"}));
}

} // namespace
