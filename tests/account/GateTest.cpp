#include "tests/account/AccountTestSupport.hpp"

#include "platform/defaults/Defaults.hpp"
#include "platform/keychain/Keychain.hpp"

namespace {

using namespace accounttest;
namespace G = orv::AccountGate;
namespace K = orv::ZentrovaAccountGate;
namespace kc = platform::keychain;

using GateTest = AccountTest;

TEST_F(GateTest, ShutFacadeAnswersSignedOutAndCountsOnlyItsOwnRefusals) {
    struct Row {
        const char* name;
        std::function<bool()> signedOut;
    };
    const Row rows[] = {
        {"signedIn", [] { return !G::signedIn(); }},
        {"email", [] { return G::email().empty(); }},
        {"signedInLine", [] { return G::signedInLine() == "Not signed in on this Mac."; }},
        {"syncToken", [] { return !G::syncToken(); }},
        {"handleBrowserCallback", [] { return !G::handleBrowserCallback("orvelline://auth?state=x&code=y"); }},
        {"carryPreMoveSignIn", [] { return G::carryPreMoveSignIn() == "keychain: gate shut (not the running app)"; }},
        {"signInLeftBehind", [] { return !G::signInLeftBehind(); }},
    };
    for (const Row& r : rows) {
        const int before = G::refusals();
        EXPECT_TRUE(r.signedOut()) << r.name;
        EXPECT_EQ(G::refusals(), before + 1) << r.name;
    }
    EXPECT_EQ(K::refusals(), 0);
    EXPECT_EQ(K::keychainCalls(), 0);
}

TEST_F(GateTest, ShutPasskeySignInAnswersBeforeItReturns) {
    bool called = false;
    G::signInPreferringPasskey(nullptr, [&](std::optional<std::string> token, std::optional<std::string> error) {
        called = true;
        EXPECT_FALSE(token);
        EXPECT_EQ(error, std::optional<std::string>("Sign-in is only available in the running app."));
    });
    EXPECT_TRUE(called);
}

TEST_F(GateTest, TenRefusedKitReadsWriteOneLineNamingTheFirst) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Z::signedIn());
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Z::email(), "");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(K::refusals(), 10);
    EXPECT_EQ(K::keychainCalls(), 0);
    size_t lines = 0;
    for (size_t at = 0; (at = log.find("ZentrovaAccount: the account gate is shut", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 1u);
    EXPECT_NE(log.find("\"keychain read of token\""), std::string::npos);
    EXPECT_EQ(G::refusals(), 0);
}

TEST_F(GateTest, FacadeSelfTestPassesOnAShutPathAndFailsOnceOpen) {
    int failed = 0, checks = 0;
    G::selfTest([&](const std::string& text, bool ok) {
        ++checks;
        if (!ok) ++failed;
        EXPECT_TRUE(ok) << text;
    });
    EXPECT_EQ(failed, 0);
    EXPECT_GT(checks, 20);

    openGates();
    std::vector<std::string> failures;
    EXPECT_EQ(K::selfTest([&](const std::string& text, bool ok) {
                  if (!ok) failures.push_back(text);
              }),
              2);
    EXPECT_EQ(failures.back(), "NOT MEASURED: the gate is open, so the closed-path checks were not run");
}

TEST_F(GateTest, OpeningTheFacadeOpensTheKit) {
    openGates();
    EXPECT_TRUE(orv::AccountGate::isOpen);
    EXPECT_TRUE(K::isOpen());
    EXPECT_FALSE(G::signedIn());
    EXPECT_EQ(G::refusals(), 0);
}

// The former identity's items: one readable, one the person would have to
// allow, one already carried.
TEST_F(GateTest, CarryingThePreMoveSignInNeverAsksThePerson) {
    auto former = [](const std::string& account, const std::string& data, bool needs) {
        kc::Item it;
        it.service = "app.zentrova.trovanel2.account";
        it.account = account;
        it.accessGroup = "R8XKQ3TNV5.com.zentrova.orvelline";
        it.data = data;
        it.needsInteraction = needs;
        ASSERT_EQ(kc::addAsOtherApp(it), kc::kSuccess);
    };
    former("token", "t-old", false);
    former("email", "e-old", true);
    former("sync", "s-old", false);
    ASSERT_EQ(kc::add({"com.zentrova.orvelline.account", "sync", {}, false}, "s-here", {}), kc::kSuccess);
    openGates();
    EXPECT_TRUE(G::signInLeftBehind());
    EXPECT_EQ(G::carryPreMoveSignIn(),
              "keychain: 3 pre-move items, copied 1, already present 1, not readable without asking 1 "
              "(sign in once; no dialog shown)");
    EXPECT_TRUE(kc::userInteractionAllowed());
    EXPECT_EQ(G::carryPreMoveSignIn(), "keychain: 3 pre-move items, copied 0, already present 2, not readable "
                                       "without asking 1 (sign in once; no dialog shown)");
}

TEST_F(GateTest, SignInLeftBehindIsFalseOnceSignedInHere) {
    kc::Item it{"app.zentrova.trovanel2.account", "token", "R8XKQ3TNV5.com.zentrova.orvelline"};
    it.data = "x";
    ASSERT_EQ(kc::addAsOtherApp(it), kc::kSuccess);
    openGates();
    EXPECT_TRUE(G::signInLeftBehind());
    signIn(freshToken());
    EXPECT_FALSE(G::signInLeftBehind());
}

TEST_F(GateTest, KeyringProbeAnswersByStatus) {
    struct Row {
        std::function<void()> arrange;
        int code;
        const char* line;
    };
    const Row rows[] = {
        {[] {}, 0, "keyring: reachable (not on this Mac yet)\n"},
        {[] {
             kc::Item it{"app.zentrova.keyring", "keyring", "R8XKQ3TNV5.app.zentrova.keyring"};
             it.data = "zkr_x";
             it.dataProtection = true;
             ASSERT_EQ(kc::addAsOtherApp(it), kc::kSuccess);
         },
         0, "keyring: reachable (present)\n"},
        {[] { kc::setGroupsAllowed(false); }, 1, "keyring: REFUSED by the signature (OSStatus -34018)\n"},
        {[] { kc::setInjectedStatus(-25308); }, 3, "keyring: NOT MEASURED (OSStatus -25308)\n"},
    };
    for (const Row& r : rows) {
        r.arrange();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(G::keyringSelftest(), r.code) << r.line;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), r.line);
    }
    EXPECT_EQ(K::keychainCalls(), 0);
}

TEST(SignInMethods, OrderedKeepsTheFixedOrderWithTheLastFirst) {
    using M = orv::ZentrovaSignInMethod;
    namespace S = orv::SignInMethods;
    struct Row {
        std::optional<M> last;
        std::vector<M> available, want;
    };
    const std::vector<M> all(std::begin(S::allCases), std::end(S::allCases));
    const Row rows[] = {
        {std::nullopt, all, {M::link, M::google, M::apple, M::passkey, M::password}},
        {M::passkey, all, {M::passkey, M::link, M::google, M::apple, M::password}},
        {M::apple, {M::password, M::apple}, {M::apple, M::password}},
        {M::google, {M::link, M::password}, {M::link, M::password}},
        {std::nullopt, {M::password, M::link, M::link}, {M::link, M::password}},
    };
    for (const Row& r : rows) EXPECT_EQ(S::ordered(r.last, r.available), r.want);
    EXPECT_TRUE(S::hubHint(M::passkey).empty());
    EXPECT_EQ(S::hubHint(M::link), (std::vector<std::pair<std::string, std::string>>{{"door", "link"}}));
}

TEST_F(GateTest, LastSignInMethodReadsOnlyTheExactRawValues) {
    Z::setLastSignInMethod(orv::ZentrovaSignInMethod::apple);
    EXPECT_EQ(Z::lastSignInMethod(), orv::ZentrovaSignInMethod::apple);
    platform::Defaults::standard().set("ZentrovaLastSignInMethod", platform::Value(std::string("Passkey")));
    EXPECT_FALSE(Z::lastSignInMethod());
    Z::setLastSignInMethod(std::nullopt);
    EXPECT_FALSE(platform::Defaults::standard().get("ZentrovaLastSignInMethod"));
}

} // namespace
