// The loopback return of a browser sign-in: the sign-in page sends the code
// back to a one-shot listener on 127.0.0.1 instead of the app's URL scheme.
// Before the first such sign-in for a service and product, one preflight
// request that follows no redirect asks whether the service accepts a
// loopback callback; anything short of a clear yes falls back to the other
// browser flow. The allowance lives in memory for this process only.
#include "Orvelline/account/ZentrovaLoopback.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Orvelline/account/ZentrovaAccountGate.hpp"
#include "Orvelline/account/ZentrovaKit.hpp"
#include "Orvelline/account/ZentrovaLoopbackReturn.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/net/HttpClient.hpp"
#include "platform/net/Url.hpp"
#include "platform/net/UrlQuery.hpp"
#include "platform/ui/Feedback.hpp"

namespace orv::ZentrovaPro {
namespace {

constexpr double kLoopbackLifetime = 600;
constexpr double kPreflightTimeout = 4;

std::string allowanceKey(const std::string& hub, const std::string& product) { return hub + " " + product; }

void registerLoopbackPending() {
    static std::once_flag once;
    std::call_once(once, [] { registerPendingSignIn([] { return ZentrovaLoopbackReturn::anyWaiting(); }); });
}

// Whether the listener may still act for this sign-in: current and not done.
bool stillOurs(const std::weak_ptr<ZentrovaLoopbackReturn>& weak) {
    const auto l = weak.lock();
    return l && l->isCurrent();
}

} // namespace

bool loopbackReturn() {
    std::lock_guard lk(kit().configLock);
    return kit().loopbackReturn;
}

void setLoopbackReturn(bool on) {
    std::lock_guard lk(kit().configLock);
    kit().loopbackReturn = on;
}

const char* loopbackPreflightName(LoopbackPreflight verdict) {
    switch (verdict) {
    case LoopbackPreflight::allowed: return "allowed";
    case LoopbackPreflight::refused: return "refused";
    case LoopbackPreflight::unknown: return "unknown";
    }
    return "unknown";
}

bool loopbackHubAllows(const std::string& hub, const std::string& product) {
    std::lock_guard lk(kit().configLock);
    return kit().loopbackAllowedKeys.count(allowanceKey(hub, product)) > 0;
}

void rememberLoopbackAllowed(const std::string& hub, const std::string& product) {
    std::lock_guard lk(kit().configLock);
    kit().loopbackAllowedKeys.insert(allowanceKey(hub, product));
}

void forgetLoopbackAllowed() {
    std::lock_guard lk(kit().configLock);
    kit().loopbackAllowedKeys.clear();
}

void setLoopbackPreflightHook(LoopbackPreflightHook hook) {
    std::lock_guard lk(kit().configLock);
    kit().loopbackPreflightHook = std::move(hook);
}

void setLoopbackOpenHook(std::function<bool(const std::string&)> hook) {
    std::lock_guard lk(kit().configLock);
    kit().loopbackOpenHook = std::move(hook);
}

void resetLoopback() {
    ZentrovaLoopbackReturn::retireCurrent();
    std::lock_guard lk(kit().configLock);
    kit().loopbackReturn = false;
    kit().loopbackAllowedKeys.clear();
    kit().loopbackPreflightHook = nullptr;
    kit().loopbackOpenHook = nullptr;
}

void withBorrowedProduct(const std::string& name, const std::function<void()>& body) {
    std::optional<std::string> product, scheme;
    {
        std::lock_guard lk(kit().configLock);
        product = kit().product;
        scheme = kit().urlScheme;
        kit().product = name;
        kit().urlScheme = name;
    }
    struct Restore {
        std::optional<std::string> product, scheme;
        ~Restore() {
            std::lock_guard lk(kit().configLock);
            kit().product = product;
            kit().urlScheme = scheme;
        }
    } restore{product, scheme};
    body();
}

std::string loopbackAppName() {
    if (auto name = platform::host::infoString("CFBundleDisplayName")) return *name;
    if (auto name = platform::host::infoString("CFBundleName")) return *name;
    return "the app";
}

LoopbackPreflight loopbackPreflightVerdict(long status, const std::optional<std::string>& location,
                                           const std::string& hub, const std::string& callback) {
    if (status == 400) return LoopbackPreflight::refused;
    if (status < 300 || status > 399 || !location) return LoopbackPreflight::unknown;
    const auto hubUrl = platform::net::Url::parse(hub);
    if (!hubUrl) return LoopbackPreflight::unknown;
    const auto target = platform::net::resolved(hub, *location);
    if (!target) return LoopbackPreflight::unknown;
    if (target->rfind(callback + "?", 0) == 0) return LoopbackPreflight::allowed;
    const auto url = platform::net::Url::parse(*target);
    if (!url) return LoopbackPreflight::unknown;
    // The service's own sign-in page: same origin as written, path "/login".
    if (url->scheme == hubUrl->scheme && url->host == hubUrl->host && url->port == hubUrl->port &&
        url->path == "/login")
        return LoopbackPreflight::allowed;
    return LoopbackPreflight::unknown;
}

void loopbackPreflight(const std::string& authorizeAddress, const std::string& callback,
                       std::function<void(LoopbackPreflight)> completion) {
    // The HTTP client follows no redirect, keeps no cookie and sends no
    // credentials: the 3xx and its Location come back as they are.
    platform::net::HttpRequest request;
    request.url = authorizeAddress;
    request.timeout = kPreflightTimeout;
    request.maxBodyBytes = 64 * 1024;
    send(std::move(request), [callback, completion = std::move(completion)](platform::net::HttpResult r) {
        const long status = r.response ? r.response->status : 0;
        const auto location = r.response ? r.response->header("Location") : std::nullopt;
        if (completion) completion(loopbackPreflightVerdict(status, location, hub(), callback));
    });
}

void signInViaLoopback(std::optional<ZentrovaSignInMethod> method, SignInCompletion completion,
                       std::function<void()> otherwise, std::function<bool()> gate) {
    const bool admitted = gate ? gate() : ZentrovaAccountGate::admit([] { return std::string("browser sign-in"); });
    if (!admitted) {
        onMain([completion] {
            if (completion) completion(std::nullopt, std::string(ZentrovaAccountGate::closedMessage));
        });
        return;
    }
    registerLoopbackPending();
    retireBrowserAttempt();
    const uint64_t attempt = beginAuthAttempt();
    const std::string state = platform::host::newUUID();
    const auto verifier = pkceVerifier();

    // The listener calls from its queue; the exchange starts from the main
    // thread as every other flow's does.
    auto onCode = [verifier, attempt, completion](const std::string& code, ZentrovaLoopbackReturn::Reply reply) {
        onMain([code, verifier, attempt, completion, reply] {
            exchange(code, verifier, attempt,
                     [reply, completion](std::optional<std::string> token, std::optional<std::string> message) {
                         reply(token.has_value());
                         if (completion) completion(std::move(token), std::move(message));
                     });
        });
    };
    auto answer = [completion](std::optional<std::string> token, std::optional<std::string> error) {
        onMain([completion, token = std::move(token), error = std::move(error)] {
            if (completion) completion(token, error);
        });
    };
    const auto listener =
        ZentrovaLoopbackReturn::make(state, loopbackAppName(), kLoopbackLifetime, std::move(onCode), std::move(answer));
    std::weak_ptr<ZentrovaLoopbackReturn> weak = listener;

    // Only while the listener is still this sign-in's does the fallback run.
    auto fallback = [weak, otherwise] {
        onMain([weak, otherwise] {
            const auto l = weak.lock();
            if (!l || !l->isCurrent() || !l->markDone()) return;
            l->close();
            if (otherwise) otherwise();
        });
    };
    auto openBrowser = [weak](const std::string& address) {
        onMain([weak, address] {
            if (!stillOurs(weak)) return;
            std::function<bool(const std::string&)> hook;
            {
                std::lock_guard lk(kit().configLock);
                hook = kit().loopbackOpenHook;
            }
            const bool opened = hook ? hook(address) : platform::ui::feedback::openURL(address);
            if (!opened)
                if (const auto l = weak.lock()) l->finish(std::nullopt, std::string("Could not open your browser"));
        });
    };

    listener->start([state, verifier, method, fallback, openBrowser](std::optional<std::string> address) {
        onMain([state, verifier, method, fallback, openBrowser, address] {
            // Never a predictable verifier: without random bytes, the other flow.
            const auto authorize =
                address && verifier ? authorizeURL(state, *verifier, method, *address) : std::nullopt;
            if (!authorize) return fallback();
            const std::string key = allowanceKey(hub(), product());
            {
                std::lock_guard lk(kit().configLock);
                if (kit().loopbackAllowedKeys.count(key)) return openBrowser(*authorize);
            }
            LoopbackPreflightHook hook;
            {
                std::lock_guard lk(kit().configLock);
                hook = kit().loopbackPreflightHook;
            }
            auto verdict = [key, authorize = *authorize, fallback, openBrowser](LoopbackPreflight v) {
                if (v != LoopbackPreflight::allowed) return fallback();
                {
                    std::lock_guard lk(kit().configLock);
                    kit().loopbackAllowedKeys.insert(key);
                }
                openBrowser(authorize);
            };
            if (hook)
                hook(*authorize, *address, std::move(verdict));
            else
                loopbackPreflight(*authorize, *address, std::move(verdict));
        });
    });
}

std::vector<std::string> loopbackReturnSelftest() {
    using L = ZentrovaLoopbackReturn;
    using K = L::Request::Kind;
    std::vector<std::string> failures;
    const std::string host = "127.0.0.1:50123";
    const auto head = [&](const std::string& line, const std::string& hostLine = "Host: 127.0.0.1:50123") {
        return line + "\r\n" + hostLine + "\r\nAccept: */*";
    };
    const auto judge = [&](const std::string& h) { return L::verdict(h, "S1", host); };

    if (judge(head("GET /zentrova-auth?state=S1&code=c HTTP/1.1")) != L::Request{K::code, "c"})
        failures.emplace_back("the real return trip was not taken");
    if (judge(head("GET /zentrova-auth?state=S2&code=c HTTP/1.1")).kind != K::wrongState)
        failures.emplace_back("a return trip with another sign-in's state was not refused");
    if (judge(head("GET /zentrova-auth?state=S1&code=c HTTP/1.1", "Host: rebind.example:50123")).kind != K::other)
        failures.emplace_back("a request addressed to another host (DNS rebinding) was taken");
    if (judge(head("POST /zentrova-auth?state=S1&code=c HTTP/1.1")).kind != K::other)
        failures.emplace_back("a POST was taken as the return trip");
    if (judge(head("GET /zentrova-authx?state=S1&code=c HTTP/1.1")).kind != K::other)
        failures.emplace_back("a look-alike path was taken as the return trip");
    if (judge(head("GET /zentrova-auth?state=S1&error=access_denied HTTP/1.1")).kind != K::hubError)
        failures.emplace_back("a hub error on the return trip was not reported");

    struct Row {
        long status;
        std::optional<std::string> location;
        LoopbackPreflight expected;
        const char* name;
    };
    const std::string hubBase = "https://accounts.selftest.example";
    const std::string callback = "http://127.0.0.1:50123/zentrova-auth";
    const Row rows[] = {
        {302, "/login?callbackURL=%2Fnative%2Fauthorize", LoopbackPreflight::allowed, "the hub's own sign-in page"},
        {302, "http://127.0.0.1:50123/zentrova-auth?code=c&state=S1", LoopbackPreflight::allowed,
         "straight back to this callback"},
        {302, "https://elsewhere.example/login", LoopbackPreflight::unknown, "a redirect somewhere else"},
        {302, hubBase + "/maintenance", LoopbackPreflight::unknown, "a redirect to another page on the hub"},
        {302, std::nullopt, LoopbackPreflight::unknown, "a redirect with no Location"},
        {400, std::nullopt, LoopbackPreflight::refused, "the hub refusing the callback"},
        {200, std::nullopt, LoopbackPreflight::unknown, "a page instead of a redirect"},
        {503, std::nullopt, LoopbackPreflight::unknown, "an outage"},
        {0, std::nullopt, LoopbackPreflight::unknown, "no answer"},
    };
    for (const auto& row : rows) {
        const auto got = loopbackPreflightVerdict(row.status, row.location, hubBase, callback);
        if (got != row.expected)
            failures.push_back(std::string("the hub preflight read") + " " + row.name + " (" +
                               std::to_string(row.status) + ") is " + loopbackPreflightName(got) + ", not " +
                               loopbackPreflightName(row.expected));
    }

    if (judge(head("GET /zentrova-auth?state=S1 HTTP/1.1")).kind != K::other)
        failures.emplace_back("a request with this state but no code or error ended the sign-in");
    if (judge(head("GET "
                   "/zentrova-auth?state=S1&error=x&error_description=The+user+"
                   "said+no HTTP/1.1")) != L::Request{K::hubError, "The user said no"})
        failures.emplace_back("a form-encoded hub error was not read as words");
    if (L::page(L::Page::signedIn, "<b>x</b>").find("<b>") != std::string::npos)
        failures.emplace_back("the app name reached the page unescaped");
    return failures;
}

std::vector<std::string> loopbackLiveSelftest(double timeout) {
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        std::optional<std::optional<std::string>> address; // set once ready was called
        std::vector<std::string> codes;
        int answers = 0;
    };
    auto shared = std::make_shared<Shared>();
    const auto listener = ZentrovaLoopbackReturn::make(
        "LIVE-SELFTEST", "selftest", timeout + 5,
        [shared](const std::string& code, ZentrovaLoopbackReturn::Reply reply) {
            {
                std::lock_guard lk(shared->lock);
                shared->codes.push_back(code);
            }
            reply(true);
            shared->changed.notify_all();
        },
        [shared](auto, auto) {
            std::lock_guard lk(shared->lock);
            ++shared->answers;
        });
    const auto wait = std::chrono::duration<double>(timeout);
    std::vector<std::string> failures;
    const auto end = [&] {
        listener->abandon();
        return failures;
    };

    listener->start([shared](std::optional<std::string> address) {
        {
            std::lock_guard lk(shared->lock);
            shared->address = std::move(address);
        }
        shared->changed.notify_all();
    });
    std::string address;
    {
        std::unique_lock lk(shared->lock);
        shared->changed.wait_for(lk, wait, [&] { return shared->address.has_value(); });
        if (!shared->address || !*shared->address) {
            failures = {"the listener did not start on 127.0.0.1 in this process"};
            lk.unlock();
            return end();
        }
        address = **shared->address;
    }
    const auto get = [&](const std::string& query) -> long {
        platform::net::HttpRequest request;
        request.url = address + query;
        request.timeout = timeout + 1;
        request.maxBodyBytes = 64 * 1024;
        const auto r = platform::net::HttpClient::perform(request);
        return r.response ? r.response->status : 0;
    };
    if (get("?state=SOMEONE-ELSE&code=x") != 400)
        failures.emplace_back("a hand-back carrying another sign-in's state was not refused");
    if (const long status = get("?state=LIVE-SELFTEST&code=live-code"); status != 200)
        failures.push_back("the real hand-back got " + std::to_string(status) +
                           ", not 200: the listener does not answer inside this process");
    std::unique_lock lk(shared->lock);
    if (!shared->changed.wait_for(lk, wait, [&] { return !shared->codes.empty(); }))
        failures.emplace_back("the code never reached the sign-in");
    if (shared->codes != std::vector<std::string>{"live-code"}) {
        std::string list = "[";
        for (size_t i = 0; i < shared->codes.size(); ++i) list += (i ? ", \"" : "\"") + shared->codes[i] + "\"";
        failures.push_back("the sign-in received " + list + "], not exactly the one code");
    }
    if (shared->answers > 0) failures.emplace_back("a successful hand-back also answered as a cancel");
    lk.unlock();
    return end();
}

} // namespace orv::ZentrovaPro
