// The service's web answers (the routes), and the pages the person meets:
// the sign-in page and the account's data page.
#include "platform/net/AccountServiceHost.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "platform/net/AccountRecordsHost.hpp"
#include "platform/net/AccountServicePasskeys.hpp"
#include "platform/net/AccountServiceState.hpp"
#include "platform/net/AccountServiceTokens.hpp"
#include "platform/net/AccountSettingsHost.hpp"
#include "platform/net/BuiltInHosts.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/signing/Digest.hpp"

namespace platform::net::accountservice {
namespace {

using nlohmann::json;

constexpr size_t kMaxBody = 64 * 1024;

HttpResult renew(const HttpRequest& request) {
    const auto token = bearer(request);
    json out;
    long status = 500;
    (void)changeState([&](ServiceState& s) {
        const auto claims = token ? verified(s, *token) : std::nullopt;
        if (!claims || !claims->contains("sid") || claims->contains("use") || !claims->contains("exp")) {
            status = 401, out = {{"error", "invalid_token"}};
            return false;
        }
        std::string why;
        Session* session = standingSession(s, claims->value("sid", std::string()), &why);
        if (!session) {
            // A session the service no longer knows went with its account.
            status = 401, out = {{"reason", why == "unknown_session" ? "account_deleted" : why}};
            return false;
        }
        Account* account = findAccount(s, session->email);
        if (claims->value("exp", 0.0) <= Clock::wall()) {
            status = 401, out = {{"reason", "token_expired"}};
            return false;
        }
        json fresh = signInAnswer(s, *session, *account, false);
        status = 200, out = {{"account_token", fresh["account_token"]}, {"email", account->email}};
        return false; // nothing stored: the token is derived from the session
    });
    return siminternet::jsonAnswer(status, out.dump());
}

HttpResult handoff(const HttpRequest& request, const json& body) {
    const auto token = bearer(request);
    json out;
    long status = 500;
    (void)changeState([&](ServiceState& s) {
        const std::string digest = token && token->rfind(kKeyringPrefix, 0) == 0 ? digest::sha256Hex(*token) : std::string();
        auto k = std::find_if(s.keyrings.begin(), s.keyrings.end(),
                              [&](const Keyring& e) { return !digest.empty() && e.digest == digest; });
        Account* account = k == s.keyrings.end() ? nullptr : findAccount(s, k->email);
        if (!account || k->revoked || account->state == "deleted") {
            status = 401, out = {{"reason", "revoked"}};
            return false;
        }
        std::string device = body.value("device_label", std::string("Mac"));
        if (device.size() > kMaxLabel) {
            size_t cut = kMaxLabel; // never inside a UTF-8 sequence
            while (cut > 0 && (static_cast<unsigned char>(device[cut]) & 0xC0) == 0x80) --cut;
            device.resize(cut);
        }
        s.sessions.push_back({digest::base64url(digest::randomBytes(12)), account->email, device, true});
        status = 200, out = signInAnswer(s, s.sessions.back(), *account, true);
        return true;
    });
    return siminternet::jsonAnswer(status, out.dump());
}

HttpResult revokeKeyring(const HttpRequest& request) {
    const auto token = bearer(request);
    (void)changeState([&](ServiceState& s) {
        bool any = false;
        if (token)
            for (auto& k : s.keyrings)
                if (k.digest == digest::sha256Hex(*token)) any = k.revoked = true;
        return any;
    });
    return siminternet::jsonAnswer(200, "{}");
}

// The callbacks a sign-in may return to: the app's scheme, or a loopback
// listener on this Mac.
bool acceptedCallback(const std::string& callback) {
    if (callback == "orvelline://auth") return true;
    const std::string head = "http://127.0.0.1:", tail = "/zentrova-auth";
    if (callback.rfind(head, 0) != 0 || callback.size() <= head.size() + tail.size() ||
        callback.compare(callback.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string port = callback.substr(head.size(), callback.size() - head.size() - tail.size());
    return port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool base64urlText(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

constexpr long long kCodeLife = 600;

// The authorize request's own items, checked; a sentence when refused.
struct Authorize {
    std::string app, callback, state, challenge;
};

std::optional<Authorize> readAuthorize(const std::string& query, std::string* why) {
    Authorize a;
    a.app = queryValue(query, "app").value_or("");
    a.callback = queryValue(query, "callback").value_or("");
    a.state = queryValue(query, "state").value_or("");
    a.challenge = queryValue(query, "code_challenge").value_or("");
    const std::string method = queryValue(query, "code_challenge_method").value_or("");
    if (a.app != kApp) *why = "unknown app";
    else if (!acceptedCallback(a.callback)) *why = "callback not allowed";
    else if (a.state.empty() || a.state.size() > 128) *why = "missing state";
    else if (a.challenge.size() != 43 || !base64urlText(a.challenge)) *why = "bad code challenge";
    else if (method != "S256") *why = "unsupported challenge method";
    else return a;
    return std::nullopt;
}

// A page titled `title`.
HttpResult page(long status, const std::string& title) {
    HttpResponse r;
    r.status = status;
    r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    r.body = "<!doctype html><html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>";
    return {std::move(r), {}};
}

// The sign-in page's request at `pageAddress`; nothing, with why, for an
// address that is no sign-in page of the service or one it refuses.
std::optional<Authorize> signInPage(const std::string& pageAddress, std::string* why) {
    const auto url = Url::parse(pageAddress);
    std::string refused;
    const auto a = url && url->lowerHost() == kHost ? readAuthorize(url->query, &refused) : std::nullopt;
    if (!a && why) *why = refused.empty() ? "not a sign-in page of " + std::string(kHost) : "the page refused: " + refused;
    return a;
}

HttpResult authorize(const Url& url) {
    std::string why;
    const auto request = readAuthorize(url.query, &why);
    if (!request) return page(400, "Sign-in refused: " + why);
    if (request->callback.rfind("http://", 0) == 0) {
        const auto state = stateFile().read();
        const std::string mode = state ? state->loopback : "allow";
        if (mode == "refuse") return page(400, "Sign-in refused: callback not allowed");
        if (mode == "elsewhere") {
            HttpResponse r;
            r.status = 302;
            r.headers = {{"Location", "/maintenance"}, {"Content-Length", "0"}};
            return {std::move(r), {}};
        }
    }
    HttpResponse r;
    r.status = 302;
    r.headers = {{"Location", "/login?" + url.query}, {"Content-Length", "0"}};
    return {std::move(r), {}};
}

HttpResult tokenExchange(const json& body) {
    const std::string code = body.value("code", std::string()), verifier = body.value("code_verifier", std::string());
    json out;
    (void)changeState([&](ServiceState& s) {
        const std::string digest = code.empty() ? std::string() : digest::sha256Hex(code);
        auto c = std::find_if(s.codes.begin(), s.codes.end(),
                              [&](const Code& e) { return !digest.empty() && e.digest == digest; });
        if (c == s.codes.end() || c->used) return false;
        // Spent at its first use, right or wrong.
        c->used = true;
        const std::string challenge = digest::base64url(digest::sha256(verifier));
        Account* account = findAccount(s, c->email);
        if (c->expires <= (long long)Clock::wall() || c->app != body.value("app", std::string()) ||
            verifier.empty() || challenge != c->challenge || !account || account->state != "active")
            return true;
        out = signInWithKeyring(s, *account, body.value("device_label", std::string("Mac")));
        return true;
    });
    if (out.is_null()) return siminternet::jsonAnswer(400, R"({"error":"invalid_grant"})");
    return siminternet::jsonAnswer(200, out.dump());
}

constexpr long long kGrantLife = 600;
constexpr int kGrantInterval = 5;

HttpResult deviceStart() {
    // Letters no one mistakes for another: no vowels, no I, O, U, Y.
    static const char alphabet[] = "BCDFGHJKLMNPQRSTVWXZ";
    json out;
    (void)changeState([&](ServiceState& s) {
        const std::string bytes = digest::randomBytes(32), pick = digest::randomBytes(8);
        if (bytes.empty() || pick.size() != 8) return false;
        const std::string deviceCode = digest::base64url(bytes);
        std::string user;
        for (size_t i = 0; i < 8; ++i) {
            if (i == 4) user += '-';
            user += alphabet[static_cast<unsigned char>(pick[i]) % 20];
        }
        std::erase_if(s.grants, [](const DeviceGrant& g) { return g.state == "used" || g.expires <= (long long)Clock::wall(); });
        s.grants.push_back({digest::sha256Hex(deviceCode), user, kApp, "", "pending", (long long)Clock::wall() + kGrantLife, 0});
        out = {{"device_code", deviceCode}, {"user_code", user}, {"verification_url", "https://accounts.zentrova.com/device"},
               {"interval", kGrantInterval}, {"expires_in", kGrantLife}};
        return true;
    });
    if (out.is_null()) return siminternet::jsonAnswer(500, R"({"error":"unavailable"})");
    return siminternet::jsonAnswer(200, out.dump());
}

HttpResult deviceToken(const json& body) {
    const std::string code = body.value("device_code", std::string());
    const std::string digest = code.empty() ? std::string() : digest::sha256Hex(code);
    long status = 400;
    json out = {{"error", "invalid_grant"}};
    (void)changeState([&](ServiceState& s) {
        auto g = std::find_if(s.grants.begin(), s.grants.end(),
                              [&](const DeviceGrant& e) { return !digest.empty() && e.digest == digest; });
        if (g == s.grants.end() || g->state == "used") return false;
        const double now = Clock::wall();
        if (g->expires <= (long long)now) {
            status = 410, out = {{"error", "expired_token"}};
            return false;
        }
        if (g->state == "denied") {
            status = 403, out = {{"error", "access_denied"}};
            return false;
        }
        // A second of slack for a poller that keeps the interval.
        const bool tooSoon = g->lastPoll > 0 && now - g->lastPoll < kGrantInterval - 1;
        g->lastPoll = now;
        if (tooSoon) {
            status = 429, out = {{"error", "slow_down"}};
            return true;
        }
        if (g->state == "pending") {
            status = 428, out = {{"error", "authorization_pending"}};
            return true;
        }
        Account* account = findAccount(s, g->email);
        if (!account || account->state != "active") {
            status = 403, out = {{"error", "access_denied"}};
            return true;
        }
        g->state = "used";
        out = signInWithKeyring(s, *account, body.value("device_label", std::string("Mac")));
        status = 200;
        return true;
    });
    HttpResult r = siminternet::jsonAnswer(status, out.dump());
    if (status == 429 && r.response) r.response->headers.push_back({"Retry-After", std::to_string(kGrantInterval)});
    return r;
}

} // namespace

HttpResult answer(const HttpRequest& request, const Url& url) {
    std::optional<Scripted> scripted;
    (void)changeState([&](ServiceState& s) {
        auto it = std::find_if(s.next.begin(), s.next.end(), [&](const Scripted& n) { return n.path == url.path; });
        if (it == s.next.end()) return false;
        scripted = *it;
        s.next.erase(it);
        return true;
    });
    if (scripted) {
        HttpResponse r;
        r.status = scripted->status;
        r.headers = {{"Content-Type", "application/json"}};
        r.body = scripted->body;
        return {std::move(r), {}};
    }
    if (url.path.rfind(kSettingsPath, 0) == 0) return settingsAnswer(request, url);
    if (url.path == kRecordsPath) return recordsAnswer(request);
    if (request.method == "GET" && url.path == "/account")
        return page(200, queryValue(url.query, "deleted") ? "Your Zentrova account is deleted" : "Your Zentrova account");
    if (request.method == "GET" && url.path == "/native/authorize") return authorize(url);
    if (request.method == "GET" && url.path == "/maintenance") return page(200, "Zentrova is down for maintenance");
    if (request.method == "GET" && url.path == "/login") {
        std::string why;
        return readAuthorize(url.query, &why) ? page(200, "Sign in to Zentrova") : page(400, "Sign-in refused: " + why);
    }
    if (request.method != "POST") return siminternet::jsonAnswer(404, R"({"error":"not_found"})");
    if (request.body.size() > kMaxBody) return siminternet::jsonAnswer(413, R"({"error":"too_large"})");
    const json body = request.body.empty() ? json::object() : json::parse(request.body, nullptr, false);
    const bool wantsApp = url.path != "/native/keyring/revoke";
    if (wantsApp && (!body.is_object() || body.value("app", std::string()) != kApp))
        return siminternet::jsonAnswer(400, R"({"error":"unknown_app"})");
    if (url.path == "/native/renew") return renew(request);
    if (url.path == "/native/handoff") return handoff(request, body);
    if (url.path == "/native/keyring/revoke") return revokeKeyring(request);
    if (url.path == "/native/token") return tokenExchange(body);
    if (url.path == "/native/device/start") return deviceStart();
    if (url.path == "/native/device/token") return deviceToken(body);
    if (url.path == "/native/passkey/options") return passkeyOptions();
    if (url.path == "/native/passkey/token") return passkeyToken(body);
    return siminternet::jsonAnswer(404, R"({"error":"not_found"})");
}

std::optional<std::string> signInOnPage(const std::string& pageAddress, const std::string& email, std::string* why) {
    const auto a = signInPage(pageAddress, why);
    if (!a) return std::nullopt;
    std::string code;
    bool known = false;
    const bool ok = changeState([&](ServiceState& s) {
        Account* account = findAccount(s, email);
        if (!account || account->state != "active") return false;
        known = true;
        const std::string bytes = digest::randomBytes(32);
        if (bytes.empty()) return false;
        code = digest::base64url(bytes);
        s.codes.push_back({digest::sha256Hex(code), a->challenge, a->callback, a->app, email,
                           (long long)Clock::wall() + kCodeLife, false});
        // Spent and expired codes are forgotten.
        std::erase_if(s.codes, [](const Code& c) { return c.used || c.expires <= (long long)Clock::wall(); });
        return true;
    });
    if (!ok) {
        if (why) *why = known ? stateFile().lastProblem() : "no active account " + email;
        return std::nullopt;
    }
    return a->callback + "?state=" + queryEncoded(a->state) + "&code=" + code;
}

std::optional<std::string> denyOnPage(const std::string& pageAddress, std::string* why) {
    const auto a = signInPage(pageAddress, why);
    if (!a) return std::nullopt;
    return a->callback + "?state=" + queryEncoded(a->state) +
           "&error=access_denied&error_description=The+user+said+no";
}

std::optional<std::string> deleteAccountOnPage(const std::string& pageAddress, const std::string& email, std::string* why) {
    const auto url = Url::parse(pageAddress);
    if (!url || url->lowerHost() != kHost || url->path != "/account") {
        if (why) *why = "not the account page of " + std::string(kHost);
        return std::nullopt;
    }
    if (!deleteAccount(email, why)) return std::nullopt;
    // The app's page sends the sheet back to the app; the plain page stays.
    if (queryValue(url->query, "app") == std::optional<std::string>(kApp)) return std::string("orvelline://account-deleted");
    return "https://" + std::string(kHost) + "/account?deleted=1";
}

} // namespace platform::net::accountservice
