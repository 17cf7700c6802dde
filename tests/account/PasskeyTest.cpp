// Passkey sign-in: the options, the passkey sheet of this Mac's
// authenticator, the token request's shape, the fall back to the browser,
// and the service's checks of the signed assertion.
#include "tests/account/AccountTestSupport.hpp"

#include <sys/stat.h>

#include "platform/auth/Passkeys.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/net/AccountServiceHost.hpp"
#include "platform/net/Url.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/Window.hpp"

namespace {

using namespace accounttest;
namespace as = platform::net::accountservice;
namespace pk = platform::auth::passkeys;
using nlohmann::json;

class PasskeyTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        platform::ui::feedback::resetForTests();
        Z::setBrowserReturnWired(true);
        Z::testing::setRegisteredSchemes(std::vector<std::string>{"orvelline"});
        window = platform::ui::Window::make({100, 100, 600, 400});
        openGates();
    }
    void TearDown() override {
        Z::testing::reset();
        window.reset();
        AccountTest::TearDown();
    }
    // A passkey on this Mac whose public key the service knows.
    void addPasskey(const std::string& email = "ada@example.com") {
        std::string why;
        const auto made = pk::add(as::kHost, email, &why);
        ASSERT_TRUE(made) << why;
        ASSERT_TRUE(as::registerPasskey(email, made->passkey.credentialId, made->publicKeyDer, &why)) << why;
    }
    // Hands the oldest held request to the simulated service.
    void forward() {
        ASSERT_FALSE(transport.held.empty());
        auto h = std::move(transport.held.front());
        transport.held.pop_front();
        h.done(as::answer(h.request, *platform::net::Url::parse(h.request.url)));
    }
    void approve() {
        std::string why;
        ASSERT_TRUE(pk::answer("approve", &why)) << why;
        drain();
    }
    bool browserOpened() {
        for (const auto& act : platform::ui::feedback::recorded())
            if (act.find("/native/authorize?") != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<platform::ui::Window> window;
};

TEST_F(PasskeyTest, AnApprovedPasskeySignsInWithoutABrowser) {
    addPasskey();
    // The keys stay private to the person.
    struct stat folder{}, state{};
    const std::string root = platform::fs::join(platform::fs::simmacRoot(), "passkeys");
    ASSERT_EQ(::stat(root.c_str(), &folder), 0);
    ASSERT_EQ(::stat(platform::fs::join(root, "state.json").c_str(), &state), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(state.st_mode & 0777, 0600u);
    ASSERT_EQ(pk::list().size(), 1u);
    EXPECT_EQ(pk::list().front().account, "ada@example.com");
    Outcome o;
    Z::signInPreferringPasskey(window.get(), into(o));
    ASSERT_EQ(transport.held.size(), 1u);
    EXPECT_EQ(transport.held.front().request.url, "https://accounts.zentrova.com/native/passkey/options");
    EXPECT_EQ(json::parse(transport.held.front().request.body), (json{{"app", "trovanel"}}));
    forward();
    drain();
    ASSERT_TRUE(window->attachedSheet());
    EXPECT_EQ(window->attachedSheet()->title(), "Sign in with a passkey");
    EXPECT_TRUE(Z::personSignInPending());
    approve();
    EXPECT_FALSE(window->attachedSheet());
    ASSERT_EQ(transport.held.size(), 1u);
    const json body = json::parse(transport.held.front().request.body);
    EXPECT_EQ(transport.held.front().request.url, "https://accounts.zentrova.com/native/passkey/token");
    EXPECT_EQ(body["platform"], "macos");
    EXPECT_FALSE(body["device_label"].get<std::string>().empty()) << "the Mac's name, else \"Mac\"";
    const json& credential = body["response"];
    EXPECT_EQ(credential["id"], credential["rawId"]);
    EXPECT_EQ(credential["type"], "public-key");
    EXPECT_TRUE(credential["response"].contains("userHandle"));
    const auto clientData = Z::base64urlDecoded(credential["response"]["clientDataJSON"].get<std::string>());
    ASSERT_TRUE(clientData);
    EXPECT_EQ(json::parse(*clientData)["origin"], "https://accounts.zentrova.com");
    forward();
    drain();
    EXPECT_EQ(o.calls, 1);
    EXPECT_FALSE(o.message) << *o.message;
    EXPECT_TRUE(o.token);
    EXPECT_EQ(Z::email(), "ada@example.com");
    EXPECT_FALSE(browserOpened());
    EXPECT_FALSE(Z::personSignInPending());
}

TEST_F(PasskeyTest, TheServiceTrustsOnlyAFreshSignedAssertion) {
    addPasskey();
    Outcome o;
    Z::signInWithPasskey(window.get(), into(o));
    forward();
    drain();
    approve();
    ASSERT_EQ(transport.held.size(), 1u);
    const json body = json::parse(transport.held.front().request.body);
    transport.held.clear();
    const auto post = [](const json& b) {
        platform::net::HttpRequest r;
        r.method = "POST";
        r.url = "https://accounts.zentrova.com/native/passkey/token";
        r.body = b.dump();
        return as::answer(r, *platform::net::Url::parse(r.url)).response->status;
    };
    const auto tampered = [&](const std::function<void(json&)>& change) {
        json b = body;
        change(b);
        return b;
    };
    json otherOrigin = json::parse(*Z::base64urlDecoded(body["response"]["response"]["clientDataJSON"].get<std::string>()));
    otherOrigin["origin"] = "https://evil.example";
    const std::string forgedClient = otherOrigin.dump();
    std::string encoded;
    {
        std::string out(4 * ((forgedClient.size() + 2) / 3) + 1, '\0');
        out.resize(size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                          reinterpret_cast<const unsigned char*>(forgedClient.data()),
                                          int(forgedClient.size()))));
        while (!out.empty() && out.back() == '=') out.pop_back();
        for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
        encoded = out;
    }
    EXPECT_EQ(post(tampered([&](json& b) { b["response"]["response"]["clientDataJSON"] = encoded; })), 400)
        << "another origin";
    // The forgery spent the relay value: the genuine assertion is refused too.
    EXPECT_EQ(post(body), 400) << "a relay value works once";

    // A fresh ceremony: the genuine answer signs in once, its replay is refused.
    Outcome p;
    Z::signInWithPasskey(window.get(), into(p));
    forward();
    drain();
    approve();
    const json fresh = json::parse(transport.held.front().request.body);
    transport.held.clear();
    EXPECT_EQ(post(tampered([&](json& b) {
                  b["challenge"] = fresh["challenge"];
                  b["response"] = fresh["response"];
                  b["response"]["response"]["signature"] = body["response"]["response"]["signature"];
              })),
              400)
        << "a signature over other data";
    Outcome q;
    Z::signInWithPasskey(window.get(), into(q));
    forward();
    drain();
    approve();
    const json third = json::parse(transport.held.front().request.body);
    transport.held.clear();
    EXPECT_EQ(post(third), 200);
    EXPECT_EQ(post(third), 400) << "a replay";
}

TEST_F(PasskeyTest, CancellingEndsQuietlyAndEveryFailureGoesToTheBrowser) {
    addPasskey();
    Outcome cancelled;
    Z::signInPreferringPasskey(window.get(), into(cancelled));
    forward();
    drain();
    std::string why;
    ASSERT_TRUE(pk::answer("cancel", &why)) << why;
    drain();
    EXPECT_EQ(cancelled.calls, 1);
    EXPECT_FALSE(cancelled.token);
    EXPECT_FALSE(cancelled.message);
    EXPECT_FALSE(browserOpened());
    EXPECT_FALSE(Z::signedIn());

    // A refused assertion: on to the browser, with no method.
    ASSERT_TRUE(as::scriptNext("/native/passkey/token", 400, R"({"error":"passkey_refused"})", &why)) << why;
    Outcome refused;
    Z::signInPreferringPasskey(window.get(), into(refused));
    forward();
    drain();
    approve();
    forward();
    drain();
    EXPECT_EQ(refused.calls, 0) << "the browser sign-in now waits";
    EXPECT_TRUE(browserOpened());
    EXPECT_TRUE(Z::testing::pendingBrowserAttempt());

    // No passkey for the account service on this Mac: fails at once.
    ASSERT_TRUE(pk::remove(as::kHost, "ada@example.com", &why)) << why;
    Outcome none;
    Z::signInWithPasskey(window.get(), into(none));
    forward();
    drain();
    EXPECT_FALSE(window->attachedSheet());
    EXPECT_EQ(none.calls, 1);
    EXPECT_EQ(none.message, "The operation couldn’t be completed. (no credentials)");
}

TEST_F(PasskeyTest, OptionsAnswersAndTheirChallenges) {
    EXPECT_EQ(Z::base64urlDecoded("QUJD"), "ABC") << "4 characters, nothing appended";
    EXPECT_EQ(Z::base64urlDecoded("QUJDRA"), "ABCD") << "6 characters, two = appended";
    EXPECT_EQ(Z::base64urlDecoded("-_8"), std::string("\xfb\xff", 2));
    EXPECT_FALSE(Z::base64urlDecoded("QU+D"));
    EXPECT_FALSE(Z::base64urlDecoded("QUJDR"));
    struct Row {
        std::string body;
        std::string message;
    };
    const Row rows[] = {
        // A good challenge reaches the authenticator, which has no passkey here.
        {R"({"challenge":"r","options":{"rpId":"accounts.zentrova.com","challenge":"QUJD"}})",
         "The operation couldn’t be completed. (no credentials)"},
        {R"({"challenge":"r","options":{"rpId":"accounts.zentrova.com","challenge":"QU*D"}})",
         "Could not start the passkey sign-in"},
        {R"({"options":{"rpId":"accounts.zentrova.com","challenge":"QUJD"}})", "Could not start the passkey sign-in"},
        {R"({"challenge":"r","options":{"challenge":"QUJD"}})", "Could not start the passkey sign-in"},
        {"[]", "Could not start the passkey sign-in"},
    };
    for (const Row& r : rows) {
        Outcome o;
        Z::signInWithPasskey(window.get(), into(o));
        transport.answer(200, r.body);
        drain();
        drain();
        EXPECT_EQ(o.calls, 1) << r.body;
        EXPECT_EQ(o.message, r.message) << r.body;
    }
    Outcome failed;
    Z::signInWithPasskey(window.get(), into(failed));
    transport.fail("The Internet connection appears to be offline.");
    drain();
    EXPECT_EQ(failed.message, "The Internet connection appears to be offline.");
}

TEST_F(PasskeyTest, TheTokenRequestAndItsAnswers) {
    // Bytes whose standard Base64 holds "+" and "/" and needs padding.
    const pk::Assertion withUser{std::string("\xfb\xef\xff", 3), "{}", std::string("\xfb\xff", 2), "s", "u"};
    pk::Assertion noUser = withUser;
    noUser.userId.clear();
    struct Row {
        long status;
        std::string body;
        bool signsIn;
        std::optional<std::string> message;
    };
    const Row rows[] = {
        {500, json{{"account_token", freshToken()}, {"email", "ada@example.com"}}.dump(), true, std::nullopt},
        {200, R"({"account_token":"","error":"passkey_refused"})", false, "passkey_refused"},
        {200, R"({"account_token":""})", false, "The account service refused the passkey sign-in"},
        {200, "", false, "The account service returned an unreadable response"},
    };
    for (const Row& r : rows) {
        Z::signOut();
        Outcome o;
        Z::exchangePasskeyAssertion(r.signsIn ? withUser : noUser, "relay", Z::beginAuthAttempt(), into(o));
        ASSERT_EQ(transport.held.size(), 1u);
        const json body = json::parse(transport.held.front().request.body);
        EXPECT_EQ(body["challenge"], "relay");
        const json& credential = body["response"];
        EXPECT_EQ(credential["id"], "--__");
        EXPECT_EQ(credential["rawId"], credential["id"]);
        EXPECT_EQ(credential["response"]["authenticatorData"], "-_8");
        EXPECT_EQ(credential["response"].contains("userHandle"), r.signsIn);
        transport.answer(r.status, r.body);
        drain();
        EXPECT_EQ(o.calls, 1) << r.body;
        EXPECT_EQ(o.token.has_value(), r.signsIn) << r.body;
        EXPECT_EQ(o.message, r.message) << r.body;
        EXPECT_EQ(Z::signedIn(), r.signsIn) << r.body;
    }
}

TEST_F(PasskeyTest, ABrowserSignInDuringTheExchangeMakesThePasskeyAnswerFallAway) {
    addPasskey();
    Outcome passkey, browser;
    Z::signInWithPasskey(window.get(), into(passkey));
    forward();
    drain();
    approve();
    ASSERT_EQ(transport.held.size(), 1u);
    Z::signInInBrowserByScheme(std::nullopt, into(browser));
    forward();
    drain();
    EXPECT_EQ(passkey.calls, 1);
    EXPECT_FALSE(passkey.token);
    EXPECT_FALSE(passkey.message);
    EXPECT_FALSE(Z::signedIn()) << "nothing of the passkey's answer is stored";
    EXPECT_EQ(browser.calls, 0);
}

TEST_F(PasskeyTest, ACredentialOfAnotherKindIsAnError) {
    addPasskey();
    Outcome o;
    Z::signInWithPasskey(window.get(), into(o));
    forward();
    drain();
    std::string why;
    ASSERT_TRUE(pk::answer("other", &why)) << why;
    drain();
    EXPECT_EQ(o.message, "Unexpected credential type from the passkey ceremony");
    EXPECT_FALSE(Z::testing::passkeyLive());
}

} // namespace
