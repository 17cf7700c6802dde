// Browser sign-in with PKCE: the person's default browser goes to the
// service's authorize page with a challenge and a random state; the code
// comes back through the app's URL scheme and is traded for a token.
//
// The return address can be opened by any process of the person, so it is
// taken only with the pending attempt's exact state and a non-empty code;
// the service binds the code to the challenge, the app and the callback and
// accepts it once. No code, verifier or token reaches a log line or a message.
#include "Orvelline/account/ZentrovaBrowser.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>

#include <nlohmann/json.hpp>

#include "Orvelline/account/ZentrovaAccountGate.hpp"
#include "Orvelline/account/ZentrovaKit.hpp"
#include "Orvelline/account/ZentrovaLoopbackReturn.hpp"
#include "platform/auth/WebAuthSession.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/UrlSchemes.hpp"
#include "platform/signing/Digest.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/net/Url.hpp"
#include "platform/net/UrlQuery.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/Window.hpp"

namespace orv::ZentrovaPro {
namespace {

using nlohmann::json;

constexpr size_t kMaxTokenAnswerBytes = 64 * 1024;
// The service's own words about a refused return, as shown to the person.
constexpr size_t kMaxDescriptionBytes = 300;

// Token exchanges whose answer has not come back (any thread).
std::atomic<int> exchangesInFlight{0};

// The sheet on screen and its anchor, held while the sheet is up.
struct LiveSheet {
    std::shared_ptr<platform::auth::WebAuthSession> session;
    Anchor anchor;
};

// Main thread only.
struct BrowserState {
    std::optional<BrowserAttempt> attempt;
    std::optional<LiveSheet> live;
    bool pendingRegistered = false;
    std::optional<std::vector<std::string>> testSchemes;
    std::function<bool(unsigned char*, size_t)> testRandom;
};
BrowserState& browser() {
    static auto* s = new BrowserState();
    return *s;
}

std::string lowerCased(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string b64url(const unsigned char* bytes, size_t n) {
    return platform::digest::base64url(std::string_view(reinterpret_cast<const char*>(bytes), n));
}

// The system's random bytes (a test's source while it sets one); false when
// none answer.
bool randomBytes(unsigned char* out, size_t n) {
    if (browser().testRandom) return browser().testRandom(out, n);
    const std::string bytes = platform::digest::randomBytes(n);
    if (bytes.size() != n) return false;
    std::copy(bytes.begin(), bytes.end(), out);
    return true;
}

std::vector<std::string> registeredSchemes() {
    auto schemes = browser().testSchemes ? *browser().testSchemes : platform::host::infoURLSchemes();
    for (auto& s : schemes) s = lowerCased(s);
    return schemes;
}

void complete(const SignInCompletion& completion, std::optional<std::string> token, std::optional<std::string> message) {
    onMain([completion, token = std::move(token), message = std::move(message)] {
        if (completion) completion(token, message);
    });
}

std::string schemeReturn() { return urlScheme() + "://auth"; }

void registerPending() {
    if (browser().pendingRegistered) return;
    browser().pendingRegistered = true;
    registerPendingSignIn([] {
        // An attempt left alone past the code's life no longer holds back the
        // hand-off; an exchange on its way still does, until it answers.
        const auto& a = browser().attempt;
        const bool waiting = a && platform::Clock::uptime() - a->startedAt < authorizeCodeLifeSeconds;
        return waiting || browser().live.has_value() || exchangesInFlight.load() > 0;
    });
}

bool isLive(const std::weak_ptr<platform::auth::WebAuthSession>& box) {
    const auto session = box.lock();
    return session && browser().live && browser().live->session == session;
}

// Clears `live` when it still holds the boxed sheet.
void releaseLive(const std::weak_ptr<platform::auth::WebAuthSession>& box) {
    if (isLive(box)) browser().live.reset();
}

// The first query item of that name with a non-empty value.
std::optional<std::string> firstItem(const std::string& query, const std::string& name) {
    for (const auto& item : platform::net::queryItems(query))
        if (item.name == name) return item.value && !item.value->empty() ? item.value : std::nullopt;
    return std::nullopt;
}

} // namespace

std::string refusedReturnMessage(const std::optional<std::string>& description, const std::string& error) {
    // Only printable text of a bounded length: the address came from outside.
    std::string words;
    if (description)
        for (unsigned char c : *description) {
            if (words.size() >= kMaxDescriptionBytes && (c & 0xC0) != 0x80) break; // whole characters
            if (c >= 0x20 && c != 0x7f) words += char(c);
        }
    while (!words.empty() && words.back() == ' ') words.pop_back();
    while (!words.empty() && words.front() == ' ') words.erase(words.begin());
    if (!words.empty()) return words;
    return error == "access_denied" ? "Sign-in was declined in the browser. Choose Sign In\u2026 to try again."
                                    : "The browser sign-in did not finish. Choose Sign In\u2026 to try again.";
}

Anchor::Anchor(platform::ui::Window* window) {
    if (window) window_ = window->weak_from_this();
}

std::shared_ptr<platform::ui::Window> Anchor::resolve() const {
    if (auto w = window_.lock()) return w;
    auto& app = platform::ui::Application::shared();
    if (auto key = app.keyWindow()) return key;
    const auto windows = app.windows();
    if (!windows.empty()) return windows.front();
    return platform::ui::Window::make({0, 0, 480, 360}, platform::ui::style::titled);
}

void signInShared(const Anchor& anchor, std::optional<ZentrovaSignInMethod> method, SignInCompletion completion) {
    // One call at most, whichever of the sheet and a link's return ends first.
    auto finished = std::make_shared<bool>(false);
    auto finish = [finished, completion](std::optional<std::string> token, std::optional<std::string> message) {
        onMain([finished, completion, token = std::move(token), message = std::move(message)] {
            if (*finished) return;
            *finished = true;
            if (completion) completion(token, message);
        });
    };
    if (!ZentrovaAccountGate::admit([] { return std::string("web sign-in"); })) {
        finish(std::nullopt, std::string(ZentrovaAccountGate::closedMessage));
        return;
    }
    registerPending();
    retireBrowserAttempt();
    const uint64_t attempt = beginAuthAttempt();
    const std::string state = platform::host::newUUID();
    const auto verifier = pkceVerifier();
    const auto url = verifier ? authorizeURL(state, *verifier, method, std::nullopt) : std::nullopt;
    if (!url) {
        finish(std::nullopt, std::string("Could not build the sign-in URL"));
        return;
    }
    auto box = std::make_shared<std::weak_ptr<platform::auth::WebAuthSession>>();
    if (method == ZentrovaSignInMethod::link)
        // The e-mailed link comes back through the URL scheme; its return
        // closes the sheet.
        browser().attempt = BrowserAttempt{state, *verifier, attempt,
                                           [box, finish](auto token, auto message) {
                                               if (isLive(*box)) {
                                                   auto session = browser().live->session;
                                                   browser().live.reset();
                                                   session->cancel();
                                               }
                                               finish(token, message);
                                           },
                                           platform::Clock::uptime()};
    auto ended = [box, state, verifier = *verifier, attempt, finish](std::optional<std::string> address,
                                                                     std::optional<platform::auth::AuthError> error) {
        releaseLive(*box);
        if (browser().attempt && browser().attempt->state == state) browser().attempt.reset();
        if (error) {
            if (error->domain == platform::auth::webAuthErrorDomain && error->code == platform::auth::webAuthCanceledLogin)
                finish(std::nullopt, std::nullopt);
            else
                finish(std::nullopt, error->description);
            return;
        }
        const auto returned = address ? platform::net::Url::parse(*address) : std::nullopt;
        if (!returned) {
            finish(std::nullopt, std::string("Sign-in did not complete"));
            return;
        }
        const auto returnedState = firstItem(returned->query, "state"), code = firstItem(returned->query, "code");
        if (returnedState != state || !code) {
            finish(std::nullopt, std::string("Sign-in could not be verified"));
            return;
        }
        exchange(*code, verifier, attempt, finish);
    };
    auto session = platform::auth::WebAuthSession::make(*url, urlScheme(), std::move(ended));
    *box = session;
    session->setPresentationAnchor(anchor.resolve());
    session->setPrefersEphemeral(sheetIsEphemeral);
    browser().live = LiveSheet{session, anchor};
    if (!session->start()) {
        browser().live.reset();
        if (browser().attempt && browser().attempt->state == state) browser().attempt.reset();
        finish(std::nullopt, std::string("Could not open the sign-in window"));
    }
}

std::optional<std::string> pkceVerifier() {
    unsigned char bytes[32];
    if (!randomBytes(bytes, sizeof bytes)) return std::nullopt;
    return b64url(bytes, sizeof bytes);
}

std::string pkceChallenge(const std::string& verifier) {
    return platform::digest::base64url(platform::digest::sha256(verifier));
}

std::optional<std::string> authorizeURL(const std::string& state, const std::string& verifier,
                                        std::optional<ZentrovaSignInMethod> method,
                                        const std::optional<std::string>& callbackAddress) {
    const std::string base = hub() + "/native/authorize";
    const auto parsed = platform::net::Url::parse(base);
    if (!parsed || !parsed->isPlainWebAddress()) return std::nullopt;
    namespace net = platform::net;
    // The callback keeps its ":" and "/": the service compares it as written.
    std::string url = base + "?app=" + net::queryEncoded(product()) + "&callback=" + callbackAddress.value_or(schemeReturn()) +
                      "&state=" + net::queryEncoded(state) + "&code_challenge=" + pkceChallenge(verifier) +
                      "&code_challenge_method=S256";
    if (method)
        for (const auto& [name, value] : SignInMethods::hubHint(*method))
            url += "&" + net::queryEncoded(name) + "=" + net::queryEncoded(value);
    return url;
}

bool callbackSchemeRegistered() {
    if (!isConfigured()) return false;
    const auto schemes = registeredSchemes();
    return std::find(schemes.begin(), schemes.end(), lowerCased(urlScheme())) != schemes.end();
}

bool prefersBrowserTab(bool wired, bool schemeRegistered) { return wired && schemeRegistered; }

void signIn(platform::ui::Window* window, std::optional<ZentrovaSignInMethod> method, SignInCompletion completion) {
    // Decided when it runs: the loopback flow falls back to it later.
    auto byChoice = [anchor = Anchor(window), method, completion] {
        if (prefersBrowserTab(browserReturnWired(), callbackSchemeRegistered()))
            signInInBrowserByScheme(method, completion);
        else
            signInShared(anchor, method, completion);
    };
    if (loopbackReturn())
        signInViaLoopback(method, completion, byChoice);
    else
        byChoice();
}

void signInInBrowser(std::optional<ZentrovaSignInMethod> method, SignInCompletion completion) {
    if (loopbackReturn())
        signInViaLoopback(method, completion, [method, completion] { signInInBrowserByScheme(method, completion); });
    else
        signInInBrowserByScheme(method, std::move(completion));
}

void signInInBrowserByScheme(std::optional<ZentrovaSignInMethod> method, SignInCompletion completion) {
    if (!ZentrovaAccountGate::admit([] { return std::string("browser sign-in"); })) {
        complete(completion, std::nullopt, std::string(ZentrovaAccountGate::closedMessage));
        return;
    }
    registerPending();
    retireBrowserAttempt();
    const uint64_t attempt = beginAuthAttempt();
    const std::string state = platform::host::newUUID();
    // Never a predictable verifier: without random bytes there is no sign-in.
    const auto verifier = pkceVerifier();
    const auto url = verifier ? authorizeURL(state, *verifier, method, std::nullopt) : std::nullopt;
    if (!url) {
        complete(completion, std::nullopt, std::string("Could not build the sign-in URL"));
        return;
    }
    browser().attempt = BrowserAttempt{state, *verifier, attempt, completion, platform::Clock::uptime()};
    if (!platform::ui::feedback::openURL(*url)) {
        browser().attempt.reset();
        complete(completion, std::nullopt, std::string("Could not open your browser"));
        return;
    }
    // A tab left alone past the code's life can no longer sign in: the
    // attempt ends then, so the person is told instead of left waiting.
    platform::MainLoop::postAfter(authorizeCodeLifeSeconds, [state] {
        auto& pending = browser().attempt;
        if (!pending || pending->state != state) return;
        auto ended = std::move(pending->completion);
        pending.reset();
        complete(ended, std::nullopt, std::string("expired_token"));
    });
}

void exchange(const std::string& code, const std::optional<std::string>& verifier, uint64_t attempt,
              SignInCompletion completion) {
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = hub() + "/native/token";
    request.headers = {{"Content-Type", "application/json"}};
    json body{{"code", code}, {"app", product()}};
    if (verifier) body["code_verifier"] = *verifier;
    request.body = body.dump();
    request.timeout = 30;
    request.maxBodyBytes = kMaxTokenAnswerBytes;
    registerPending();
    // Pending until this answer is read and stored, or the request is dropped.
    struct InFlight {
        std::atomic<bool> ended{false};
        InFlight() { ++exchangesInFlight; }
        ~InFlight() { end(); }
        void end() {
            if (!ended.exchange(true)) --exchangesInFlight;
        }
    };
    auto inFlight = std::make_shared<InFlight>();
    send(std::move(request), [attempt, completion, inFlight](platform::net::HttpResult r) {
        struct Answered {
            InFlight& mark;
            ~Answered() { mark.end(); }
        } answered{*inFlight};
        if (!r.response) {
            complete(completion, std::nullopt, r.error.empty() ? std::string("The network connection was lost.") : r.error);
            return;
        }
        // The body decides, whatever the status.
        const json answer = json::parse(r.response->body, nullptr, false);
        if (!answer.is_object()) {
            complete(completion, std::nullopt, std::string("The account service returned an unreadable response"));
            return;
        }
        const auto token = answer.find("account_token");
        if (token == answer.end() || !token->is_string() || token->get<std::string>().empty()) {
            const auto error = answer.find("error");
            complete(completion, std::nullopt,
                   error != answer.end() && error->is_string() ? error->get<std::string>()
                                                               : std::string("The account service refused the sign-in"));
            return;
        }
        if (storeSignIn(signInAnswerFromJson(r.response->body), attempt))
            complete(completion, token->get<std::string>(), std::nullopt);
        else
            complete(completion, std::nullopt, std::nullopt); // a newer sign-in took its place
    });
}

bool handleBrowserCallback(const std::string& address) {
    if (!isConfigured()) return false;
    const auto url = platform::net::Url::parse(address);
    if (!url || !url->hasAuthority || url->scheme != lowerCased(urlScheme()) || url->lowerHost() != "auth") return false;
    // From here the address is ours and consumed, whatever follows.
    auto& pending = browser().attempt;
    if (!pending) return true;
    std::optional<std::string> state, code;
    bool sawState = false, sawCode = false;
    for (const auto& item : platform::net::queryItems(url->query)) {
        if (item.name == "state" && !sawState) sawState = true, state = item.value;
        if (item.name == "code" && !sawCode) sawCode = true, code = item.value;
    }
    if (!state || *state != pending->state) return true;
    if (!code || code->empty()) {
        // The service sent the attempt back refused (the person said no, or
        // the page gave up): that attempt is over.
        const auto error = firstItem(url->query, "error");
        if (!error) return true;
        BrowserAttempt ended = std::move(*pending);
        pending.reset();
        complete(ended.completion, std::nullopt, refusedReturnMessage(firstItem(url->query, "error_description"), *error));
        return true;
    }
    BrowserAttempt taken = std::move(*pending);
    pending.reset();
    exchange(*code, taken.verifier, taken.attempt, std::move(taken.completion));
    return true;
}

void retireBrowserAttempt() {
    ZentrovaLoopbackReturn::retireCurrent();
    auto& pending = browser().attempt;
    if (!pending) return;
    SignInCompletion completion = std::move(pending->completion);
    pending.reset();
    complete(completion, std::nullopt, std::nullopt);
}

std::vector<std::string> macOneClickProblems(const std::optional<std::string>& scheme) {
    std::vector<std::string> problems;
    if (!browserReturnWired())
        problems.emplace_back("browserReturnWired is false: Continue with Zentrova opens Apple's signed-out sheet");
    const std::string wanted = lowerCased(scheme ? *scheme : isConfigured() ? urlScheme() : std::string());
    if (wanted.empty()) {
        problems.emplace_back("no callback scheme: call configure(...) first or pass scheme:");
    } else {
        const auto schemes = registeredSchemes();
        if (std::find(schemes.begin(), schemes.end(), wanted) == schemes.end())
            problems.push_back("Info.plist does not claim " + wanted + "://, so the browser cannot hand the code back");
    }
    bool keyringGroup = false;
    if (const auto groups = platform::host::entitlement("keychain-access-groups")) {
        const json list = json::parse(*groups, nullptr, false);
        if (list.is_array())
            for (const auto& g : list) {
                const std::string suffix = ".app.zentrova.keyring";
                if (g.is_string() && g.get<std::string>().size() >= suffix.size() &&
                    g.get<std::string>().compare(g.get<std::string>().size() - suffix.size(), suffix.size(), suffix) == 0)
                    keyringGroup = true;
            }
    }
    if (!keyringGroup)
        problems.emplace_back("the signature lacks the app.zentrova.keyring access group: no zero-click sign-in from "
                              "the keyring");
    return problems;
}

std::vector<std::string> browserCallbackSelftest() {
    std::vector<std::string> failures;
    const bool borrowed = !isConfigured();
    if (borrowed) {
        std::lock_guard lk(kit().configLock);
        kit().product = kit().product.value_or("selftest");
        kit().urlScheme = kit().urlScheme.value_or("selftest");
    }
    const std::string scheme = urlScheme();
    std::optional<BrowserAttempt> setAside = std::move(browser().attempt);
    bool called = false;
    browser().attempt = BrowserAttempt{"S1", "v", 0, [&called](auto, auto) { called = true; }};

    if (handleBrowserCallback("https://example.com/auth?state=S1&code=c"))
        failures.emplace_back("an https URL was taken as the callback");
    if (handleBrowserCallback(scheme + "://open?path=/x"))
        failures.emplace_back("an ordinary app link was taken as the callback");
    if (!handleBrowserCallback(scheme + "://auth?state=WRONG&code=c"))
        failures.emplace_back("a wrong-state callback was passed on to the app");
    if (!browser().attempt || browser().attempt->state != "S1")
        failures.emplace_back("a wrong-state callback ended the real attempt");
    if (called) failures.emplace_back("a wrong-state callback answered the caller");
    browser().attempt.reset();
    // With nothing pending a return is consumed and nothing is sent.
    bool sent = false;
    testing::Transport was;
    {
        std::lock_guard lk(kit().configLock);
        was = kit().transport;
        kit().transport = [&sent](auto, auto) { sent = true; };
    }
    if (!handleBrowserCallback(scheme + "://auth?state=S1&code=c") || sent)
        failures.emplace_back("a stale callback with no attempt was passed on to the app");
    {
        std::lock_guard lk(kit().configLock);
        kit().transport = was;
    }

    browser().attempt = std::move(setAside);
    if (borrowed) {
        std::lock_guard lk(kit().configLock);
        kit().product.reset();
        kit().urlScheme.reset();
    }
    return failures;
}

std::string yourDataURL() { return hub() + "/account?app=" + platform::net::queryEncoded(product()) + "#data"; }

std::string yourDataBrowserURL() { return hub() + "/account#data"; }

bool openDownloadMyData() {
    if (!ZentrovaAccountGate::admit([] { return std::string("download my data"); })) return false;
    return platform::ui::feedback::openURL(yourDataBrowserURL());
}

void openYourData(platform::ui::Window* window, std::function<void(bool)> completion) {
    openYourDataShared(Anchor(window), std::move(completion));
}

void openYourDataShared(const Anchor& anchor, std::function<void(bool)> completion) {
    auto finish = [completion](bool deleted) {
        onMain([completion, deleted] {
            if (completion) completion(deleted);
        });
    };
    // Never over another sheet: the data page does not take the sign-in's place.
    if (!ZentrovaAccountGate::admit([] { return std::string("your data"); }) || browser().live) {
        finish(false);
        return;
    }
    registerPending();
    auto box = std::make_shared<std::weak_ptr<platform::auth::WebAuthSession>>();
    // However the sheet ends, the renewal tells whether the account is gone.
    auto ended = [box, finish](auto, auto) {
        releaseLive(*box);
        if (!token()) {
            finish(false);
            return;
        }
        renewToken([finish](const RenewResult& r) {
            finish(r.kind == RenewResult::Kind::refused && r.text == "account_deleted");
        });
    };
    auto session = platform::auth::WebAuthSession::make(yourDataURL(), urlScheme(), std::move(ended));
    *box = session;
    session->setPresentationAnchor(anchor.resolve());
    session->setPrefersEphemeral(sheetIsEphemeral);
    browser().live = LiveSheet{session, anchor};
    if (!session->start()) {
        browser().live.reset();
        finish(false);
    }
}

void resetBrowser() {
    if (browser().live) browser().live->session->cancel();
    browser().live.reset();
    browser().attempt.reset();
    browser().testSchemes.reset();
    browser().testRandom = nullptr;
}

namespace testing {
void setRegisteredSchemes(std::optional<std::vector<std::string>> schemes) { browser().testSchemes = std::move(schemes); }
void setRandomSource(std::function<bool(unsigned char*, size_t)> source) { browser().testRandom = std::move(source); }
std::optional<BrowserAttempt> pendingBrowserAttempt() { return browser().attempt; }
bool sheetLive() { return browser().live.has_value(); }
} // namespace testing

} // namespace orv::ZentrovaPro
