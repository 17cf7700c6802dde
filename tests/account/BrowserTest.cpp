// Browser sign-in: the authorize address, the return through the app's URL
// scheme, the token exchange, PKCE, and the flow's choice; against the
// hand-released client, and end to end against the simulated service.
#include "tests/account/AccountTestSupport.hpp"

#include <set>

#include "platform/host/Uuid.hpp"
#include "platform/keychain/Keychain.hpp"
#include "platform/net/AccountServiceHost.hpp"
#include "platform/net/Url.hpp"
#include "platform/net/UrlQuery.hpp"
#include "platform/ui/Feedback.hpp"

namespace {

using namespace accounttest;
namespace as = platform::net::accountservice;

class BrowserTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        platform::ui::feedback::resetForTests();
        Z::setBrowserReturnWired(true);
        Z::testing::setRegisteredSchemes(std::vector<std::string>{"orvelline"});
    }
    void TearDown() override {
        Z::testing::reset();
        AccountTest::TearDown();
    }
    // The address the browser was sent to, the last one.
    std::string opened() {
        std::string last;
        for (const auto& act : platform::ui::feedback::recorded())
            if (act.rfind("open ", 0) == 0) last = act.substr(5);
        return last;
    }
    std::string pendingState() {
        const auto a = Z::testing::pendingBrowserAttempt();
        return a ? a->state : std::string();
    }
    std::string tokenAnswer(const std::string& token) {
        return nlohmann::json{{"account_token", token}, {"email", "ada@example.com"}, {"sync_token", "s"}}.dump();
    }
};

TEST_F(BrowserTest, TheAuthorizeAddressCarriesTheChallengeAndTheReturnCompletesIt) {
    openGates();
    Outcome o;
    Z::signInInBrowserByScheme(std::nullopt, into(o));
    const auto url = platform::net::Url::parse(opened());
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString.substr(0, url->absoluteString.find('?')),
              "https://accounts.zentrova.com/native/authorize");
    const auto items = platform::net::queryItems(url->query);
    std::vector<std::string> names;
    for (const auto& i : items) names.push_back(i.name);
    EXPECT_EQ(names, (std::vector<std::string>{"app", "callback", "state", "code_challenge", "code_challenge_method"}));
    EXPECT_EQ(items[0].value, "trovanel");
    EXPECT_EQ(items[1].value, "orvelline://auth");
    EXPECT_TRUE(platform::host::isUUID(*items[2].value));
    const auto attempt = Z::testing::pendingBrowserAttempt();
    ASSERT_TRUE(attempt);
    EXPECT_EQ(items[3].value, Z::pkceChallenge(attempt->verifier));
    EXPECT_TRUE(Z::personSignInPending());

    const std::string state = *items[2].value;
    // Capitals in scheme and host are taken; the state compares exactly.
    EXPECT_TRUE(Z::handleBrowserCallback("ORVELLINE://AUTH?state=" + Z::testing::pendingBrowserAttempt()->state +
                                         "x&code=c"));
    ASSERT_TRUE(Z::testing::pendingBrowserAttempt()) << "a wrong state leaves the attempt waiting";
    EXPECT_TRUE(Z::handleBrowserCallback("OrVeLLine://Auth?state=" + state + "&code=the-code"));
    EXPECT_FALSE(Z::testing::pendingBrowserAttempt());
    ASSERT_EQ(transport.held.size(), 1u);
    const auto body = nlohmann::json::parse(transport.held.front().request.body);
    EXPECT_EQ(transport.held.front().request.url, "https://accounts.zentrova.com/native/token");
    EXPECT_EQ(body["code"], "the-code");
    EXPECT_EQ(body["app"], "trovanel");
    EXPECT_EQ(digest(body["code_verifier"].get<std::string>()), digest(attempt->verifier));
    const std::string token = freshToken();
    transport.answer(200, tokenAnswer(token));
    drain();
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(digest(o.token.value_or("")), digest(token));
    EXPECT_EQ(digest(Z::token().value_or("")), digest(token));
    EXPECT_FALSE(Z::personSignInPending());
}

TEST_F(BrowserTest, ReturnsThatAreNotTheAttemptsAreConsumedAndIgnored) {
    openGates();
    Outcome o;
    Z::signInInBrowserByScheme(std::nullopt, into(o));
    const std::string state = pendingState();
    struct Row {
        std::string url;
        bool taken;
    };
    const Row rows[] = {
        {"https://accounts.zentrova.com/auth?state=" + state + "&code=c", false},
        {"orvelline://open?state=" + state + "&code=c", false},
        {"orvelline:auth?state=" + state + "&code=c", false},
        {"orvelline://auth?code=c", true},
        {"orvelline://auth?state=" + state, true},
        {"orvelline://auth?state=" + state + "&code=", true},
        {"orvelline://auth?state=" + state + "x&error=access_denied&error_description=The+user+said+no", true},
        {"orvelline://auth?state=" + state + "x&code=c", true},
        {"orvelline://auth?state=%ZZ&code=c", true},
    };
    for (const Row& r : rows) EXPECT_EQ(Z::handleBrowserCallback(r.url), r.taken) << r.url;
    drain();
    EXPECT_EQ(o.calls, 0);
    EXPECT_TRUE(transport.held.empty()) << "nothing exchanged";
    ASSERT_EQ(pendingState(), state) << "still waiting";
    // The right return afterwards still completes it; a repeat is stale.
    EXPECT_TRUE(Z::handleBrowserCallback("orvelline://auth?state=" + state + "&code=c&state=other"));
    EXPECT_TRUE(Z::handleBrowserCallback("orvelline://auth?state=" + state + "&code=c"));
    EXPECT_EQ(transport.held.size(), 1u);
}

TEST_F(BrowserTest, ARefusedReturnOfTheAttemptEndsItWithTheServicesWords) {
    openGates();
    struct Row {
        std::string items, message;
    };
    const Row rows[] = {
        {"error=access_denied&error_description=The+user+said+no", "The user said no"},
        {"error=access_denied", "Sign-in was declined in the browser. Choose Sign In\u2026 to try again."},
        {"error=server_error&error_description=%01%20", "The browser sign-in did not finish. Choose Sign In\u2026 to try again."},
        {"error=x&error_description=" + std::string(400, 'w'), std::string(300, 'w')},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.items);
        Outcome o;
        Z::signInInBrowserByScheme(std::nullopt, into(o));
        const std::string state = pendingState();
        // Another attempt's refusal is not this one's.
        EXPECT_TRUE(Z::handleBrowserCallback("orvelline://auth?state=" + state + "x&" + r.items));
        drain();
        EXPECT_EQ(o.calls, 0);
        ASSERT_EQ(pendingState(), state);
        EXPECT_TRUE(Z::handleBrowserCallback("orvelline://auth?state=" + state + "&" + r.items));
        drain();
        EXPECT_EQ(o.calls, 1);
        EXPECT_FALSE(o.token);
        EXPECT_EQ(o.message, r.message);
        EXPECT_FALSE(Z::testing::pendingBrowserAttempt());
        EXPECT_FALSE(Z::personSignInPending()) << "the keyring hand-off may run again";
        EXPECT_TRUE(transport.held.empty());
    }
}

TEST_F(BrowserTest, ASecondSignInEndsTheFirstAndItsLateReturnIsIgnored) {
    openGates();
    Outcome first, second;
    Z::signInInBrowserByScheme(std::nullopt, into(first));
    const std::string firstState = pendingState();
    Z::signInInBrowserByScheme(orv::ZentrovaSignInMethod::google, into(second));
    EXPECT_NE(opened().find("&provider=google"), std::string::npos);
    drain();
    EXPECT_EQ(first.calls, 1);
    EXPECT_FALSE(first.token);
    EXPECT_FALSE(first.message);
    EXPECT_TRUE(Z::handleBrowserCallback("orvelline://auth?state=" + firstState + "&code=c"));
    EXPECT_TRUE(transport.held.empty());
    EXPECT_EQ(second.calls, 0);
}

TEST_F(BrowserTest, TheExchangeAnswerIsDecidedByItsBody) {
    openGates();
    struct Row {
        const char* what;
        std::function<void(HeldTransport&)> answer;
        bool signedIn;
        std::optional<std::string> message;
    };
    const std::string token = freshToken();
    const Row rows[] = {
        {"500 with a token", [&](HeldTransport& t) { t.answer(500, tokenAnswer(token)); }, true, std::nullopt},
        {"200 with only an error", [](HeldTransport& t) { t.answer(200, R"({"error":"invalid_grant"})"); }, false,
         "invalid_grant"},
        {"an empty token", [](HeldTransport& t) { t.answer(200, R"({"account_token":""})"); }, false,
         "The account service refused the sign-in"},
        {"an empty body", [](HeldTransport& t) { t.answer(200, ""); }, false,
         "The account service returned an unreadable response"},
        {"a list", [](HeldTransport& t) { t.answer(200, "[1]"); }, false,
         "The account service returned an unreadable response"},
        {"a transport error", [](HeldTransport& t) { t.fail("The request timed out."); }, false,
         "The request timed out."},
    };
    for (const Row& r : rows) {
        Z::signOut();
        Outcome o;
        Z::signInInBrowserByScheme(std::nullopt, into(o));
        ASSERT_TRUE(Z::handleBrowserCallback("orvelline://auth?state=" + pendingState() + "&code=c")) << r.what;
        r.answer(transport);
        drain();
        EXPECT_EQ(o.calls, 1) << r.what;
        EXPECT_EQ(o.token.has_value(), r.signedIn) << r.what;
        EXPECT_EQ(o.message, r.message) << r.what;
        EXPECT_EQ(Z::signedIn(), r.signedIn) << r.what;
    }
}

TEST_F(BrowserTest, AnExchangeOvertakenByANewerSignInStoresNothing) {
    openGates();
    Outcome o;
    Z::signInInBrowserByScheme(std::nullopt, into(o));
    ASSERT_TRUE(Z::handleBrowserCallback("orvelline://auth?state=" + pendingState() + "&code=c"));
    Outcome newer;
    Z::signInInBrowserByScheme(std::nullopt, into(newer));
    transport.answer(200, tokenAnswer(freshToken()));
    drain();
    EXPECT_EQ(o.calls, 1);
    EXPECT_FALSE(o.token);
    EXPECT_FALSE(o.message);
    EXPECT_FALSE(Z::signedIn());
}

TEST_F(BrowserTest, TheFlowFollowsTheWiringAndTheScheme) {
    openGates();
    struct Row {
        bool wired;
        std::vector<std::string> schemes;
        bool browser;
    };
    const Row rows[] = {
        {true, {"ORVELLINE"}, true},
        {true, {"other"}, false},
        {false, {"orvelline"}, false},
        {true, {}, false},
    };
    for (const Row& r : rows) {
        platform::ui::feedback::resetForTests();
        Z::setBrowserReturnWired(r.wired);
        Z::testing::setRegisteredSchemes(r.schemes);
        Outcome o;
        Z::signIn(nullptr, std::nullopt, into(o));
        drain();
        EXPECT_EQ(!opened().empty(), r.browser);
        if (!r.browser) {
            EXPECT_EQ(o.message, "Could not open the sign-in window"); // no sheet on this Mac
        }
        Z::retireBrowserAttempt();
        drain();
    }
    EXPECT_FALSE(Z::loopbackReturn());
}

TEST_F(BrowserTest, AShutGateOrNoRandomBytesStartsNothing) {
    Outcome shut;
    Z::signInInBrowserByScheme(std::nullopt, into(shut));
    EXPECT_EQ(shut.calls, 0) << "never before it returns";
    drain();
    EXPECT_EQ(shut.message, "Sign-in is only available in the running app.");

    openGates();
    Z::testing::setRandomSource([](unsigned char*, size_t) { return false; });
    Outcome noRandom;
    Z::signInInBrowserByScheme(std::nullopt, into(noRandom));
    drain();
    EXPECT_EQ(noRandom.message, "Could not build the sign-in URL");
    EXPECT_TRUE(opened().empty());
    EXPECT_FALSE(Z::personSignInPending());
}

TEST(Pkce, VerifierAndChallengeUseTheUnpaddedUrlAlphabet) {
    // RFC 7636, appendix B.
    EXPECT_EQ(Z::pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const auto v = Z::pkceVerifier();
        ASSERT_TRUE(v);
        EXPECT_EQ(v->size(), 43u);
        EXPECT_EQ(v->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        seen.insert(*v);
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST_F(BrowserTest, TheReturnSelfCheckPassesAndPutsEverythingBack) {
    openGates();
    Outcome o;
    Z::signInInBrowserByScheme(std::nullopt, into(o));
    const std::string state = pendingState();
    EXPECT_EQ(Z::browserCallbackSelftest(), std::vector<std::string>{});
    EXPECT_EQ(pendingState(), state);
    EXPECT_EQ(Z::urlScheme(), "orvelline");
    drain();
    EXPECT_EQ(o.calls, 0);

    Z::testing::reset(); // unconfigured: it borrows a scheme and gives it back
    EXPECT_EQ(Z::browserCallbackSelftest(), std::vector<std::string>{});
    EXPECT_FALSE(Z::isConfigured());
}

TEST_F(BrowserTest, OneClickProblemsNameWhatIsMissing) {
    Z::testing::reset();
    platform::host::setEntitlementsForTests(R"({"keychain-access-groups": ["R8XKQ3TNV5.com.zentrova.orvelline"]})");
    EXPECT_EQ(Z::macOneClickProblems(std::nullopt),
              (std::vector<std::string>{
                  "browserReturnWired is false: Continue with Zentrova opens Apple's signed-out sheet",
                  "no callback scheme: call configure(...) first or pass scheme:",
                  "the signature lacks the app.zentrova.keyring access group: no zero-click sign-in from the keyring"}));
    Z::configure("trovanel", "orvelline");
    Z::setBrowserReturnWired(true);
    Z::testing::setRegisteredSchemes(std::vector<std::string>{"Orvelline"});
    platform::host::setEntitlementsForTests(
        R"({"keychain-access-groups": ["R8XKQ3TNV5.com.zentrova.orvelline", "R8XKQ3TNV5.app.zentrova.keyring"]})");
    EXPECT_EQ(Z::macOneClickProblems(std::nullopt), std::vector<std::string>{});
    EXPECT_EQ(Z::macOneClickProblems(std::string("other")),
              std::vector<std::string>{"Info.plist does not claim other://, so the browser cannot hand the code back"});
}

TEST_F(BrowserTest, TheDataPagesAddressesAndTheirGate) {
    EXPECT_EQ(Z::yourDataURL(), "https://accounts.zentrova.com/account?app=trovanel#data");
    EXPECT_EQ(Z::yourDataBrowserURL(), "https://accounts.zentrova.com/account#data");
    EXPECT_FALSE(Z::openDownloadMyData()) << "the gate is shut";
    EXPECT_TRUE(opened().empty());
    openGates();
    EXPECT_TRUE(Z::openDownloadMyData());
    EXPECT_EQ(opened(), "https://accounts.zentrova.com/account#data");
}

// The simulated service end to end: the page mints a code bound to the
// attempt's challenge; the code works once and only with its verifier.
class BrowserServiceTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        Z::testing::setTransport(nullptr);
    }
    void settle() { ASSERT_TRUE(orvtest::settleOffMainWork()); }
};

TEST_F(BrowserServiceTest, ThePersonSignsInOnThePageAndTheCodeWorksOnce) {
    openGates();
    Outcome o;
    Z::signInInBrowserByScheme(std::nullopt, into(o));
    std::string why;
    const auto returned = as::signInOnPage(opened(), "ada@example.com", &why);
    ASSERT_TRUE(returned) << why;
    EXPECT_EQ(returned->rfind("orvelline://auth?state=", 0), 0u);
    ASSERT_TRUE(Z::handleBrowserCallback(*returned));
    settle();
    EXPECT_EQ(o.calls, 1);
    EXPECT_FALSE(o.message) << *o.message;
    EXPECT_EQ(Z::email(), "ada@example.com");
    EXPECT_TRUE(Z::syncToken());
    EXPECT_EQ(as::accounts().front().liveSessions, 1);

    // The same code replayed with a fresh attempt: refused.
    const std::string code = *platform::net::queryValue(platform::net::Url::parse(*returned)->query, "code");
    Z::signOut();
    Outcome replay;
    Z::signInInBrowserByScheme(std::nullopt, into(replay));
    ASSERT_TRUE(Z::handleBrowserCallback("orvelline://auth?state=" + pendingState() + "&code=" + code));
    settle();
    EXPECT_EQ(replay.message, "invalid_grant");
    EXPECT_FALSE(Z::signedIn());
}

TEST_F(BrowserServiceTest, ACodeForAnotherVerifierSignsNothingIn) {
    openGates();
    Outcome first;
    Z::signInInBrowserByScheme(std::nullopt, into(first));
    const auto returned = as::signInOnPage(opened(), "ada@example.com", nullptr);
    ASSERT_TRUE(returned);
    const std::string code = *platform::net::queryValue(platform::net::Url::parse(*returned)->query, "code");
    Outcome fresh;
    Z::signInInBrowserByScheme(std::nullopt, into(fresh));
    ASSERT_TRUE(Z::handleBrowserCallback("orvelline://auth?state=" + pendingState() + "&code=" + code));
    settle();
    EXPECT_EQ(fresh.message, "invalid_grant");
    EXPECT_FALSE(Z::signedIn());
    // The service refuses a page it did not ask for.
    std::string why;
    EXPECT_FALSE(as::signInOnPage("https://accounts.zentrova.com/native/authorize?app=trovanel&callback="
                                  "https://evil.example/&state=S&code_challenge=" + std::string(43, 'a') +
                                      "&code_challenge_method=S256",
                                  "ada@example.com", &why));
    EXPECT_EQ(why, "the page refused: callback not allowed");
}

} // namespace
