#include "platform/net/AccountServiceHost.hpp"
#include "platform/net/AccountServiceShare.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "platform/fs/Fs.hpp"
#include "platform/net/AccountRecordsHost.hpp"
#include "platform/net/AccountSettingsHost.hpp"
#include "platform/net/BuiltInHosts.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/signing/Digest.hpp"
#include "platform/simstate/StateFile.hpp"

namespace platform::net::accountservice {
namespace {

using nlohmann::json;

constexpr long long kDefaultLife = 30LL * 24 * 3600;
constexpr size_t kMaxBody = 64 * 1024;
constexpr size_t kMaxLabel = 64;

struct Account {
    std::string email, state = "active", cid;
};
struct Session {
    std::string sid, email, device;
    bool live = true;
};
struct Keyring {
    std::string digest, email;
    bool revoked = false;
};
// A one-time code the sign-in page minted: only its digest is kept.
struct Code {
    std::string digest, challenge, callback, app, email;
    long long expires = 0;
    bool used = false;
};
// A device-code sign-in: only the device code's digest is kept; the user
// code is what the person types on the other device.
struct DeviceGrant {
    std::string digest, userCode, app, email;
    std::string state = "pending"; // "approved", "denied", "used"
    long long expires = 0;
    double lastPoll = 0;
};
// A passkey the person added on the website: its public key (DER, base64url).
struct PasskeyCred {
    std::string id, email, publicKey;
    long long counter = 0;
};
// A passkey challenge handed out: the relay value's digest and the bytes
// (base64url) the passkey must sign; spent at its first use.
struct PasskeyChallenge {
    std::string digest, challenge;
    long long expires = 0;
};
struct Scripted {
    std::string path;
    long status = 200;
    std::string body;
};
struct ServiceState {
    std::string key; // the service's signing key (raw bytes; empty until first use)
    std::vector<Account> accounts;
    std::vector<Session> sessions;
    std::vector<Keyring> keyrings;
    std::vector<Code> codes;
    std::vector<DeviceGrant> grants;
    std::optional<long long> life, age;
    std::vector<Scripted> next;
    std::string loopback = "allow"; // how the authorize page treats a loopback callback
    std::vector<PasskeyCred> passkeys;
    std::vector<PasskeyChallenge> passkeyChallenges;
};

// base64url without padding; the same alphabet both ways.
std::string b64url(const std::string& bytes) {
    return digest::base64url(bytes);
}

std::optional<std::string> fromB64url(std::string text) {
    return digest::fromBase64url(text);
}

std::string random(size_t n) {
    return digest::randomBytes(n);
}

std::string sha256hex(const std::string& text) {
    return digest::sha256Hex(text);
}

std::string hmac(const std::string& key, const std::string& text) {
    return digest::hmacSha256(key, text);
}

simstate::Parsed<ServiceState> parse(const std::string& text) {
    using P = simstate::Parsed<ServiceState>;
    std::string unread;
    const json j = jsonio::parseBounded(text, &unread);
    if (j.is_discarded()) return P::failure(unread);
    if (!j.is_object()) return P::failure("expected an object");
    try {
        ServiceState s;
        if (auto k = fromB64url(j.value("key", std::string()))) s.key = *k;
        for (const json& a : j.value("accounts", json::array()))
            s.accounts.push_back({a.at("email").get<std::string>(), a.at("state").get<std::string>(),
                                  a.at("cid").get<std::string>()});
        for (const json& e : j.value("sessions", json::array()))
            s.sessions.push_back({e.at("sid").get<std::string>(), e.at("email").get<std::string>(),
                                  e.value("device", std::string()), e.at("live").get<bool>()});
        for (const json& e : j.value("keyrings", json::array()))
            s.keyrings.push_back(
                {e.at("digest").get<std::string>(), e.at("email").get<std::string>(), e.at("revoked").get<bool>()});
        for (const json& e : j.value("codes", json::array()))
            s.codes.push_back({e.at("digest").get<std::string>(), e.at("challenge").get<std::string>(),
                               e.at("callback").get<std::string>(), e.at("app").get<std::string>(),
                               e.at("email").get<std::string>(), e.at("expires").get<long long>(),
                               e.at("used").get<bool>()});
        for (const json& e : j.value("grants", json::array()))
            s.grants.push_back({e.at("digest").get<std::string>(), e.at("userCode").get<std::string>(),
                                e.at("app").get<std::string>(), e.value("email", std::string()),
                                e.at("state").get<std::string>(), e.at("expires").get<long long>(),
                                e.value("lastPoll", 0.0)});
        if (j.contains("tokenLife") && !j["tokenLife"].is_null()) s.life = j["tokenLife"].get<long long>();
        if (j.contains("tokenAge") && !j["tokenAge"].is_null()) s.age = j["tokenAge"].get<long long>();
        for (const json& e : j.value("next", json::array()))
            s.next.push_back({e.at("path").get<std::string>(), e.at("status").get<long>(), e.at("body").get<std::string>()});
        s.loopback = j.value("loopback", std::string("allow"));
        for (const json& e : j.value("passkeys", json::array()))
            s.passkeys.push_back({e.at("id").get<std::string>(), e.at("email").get<std::string>(),
                                  e.at("publicKey").get<std::string>(), e.value("counter", 0LL)});
        for (const json& e : j.value("passkeyChallenges", json::array()))
            s.passkeyChallenges.push_back({e.at("digest").get<std::string>(), e.at("challenge").get<std::string>(),
                                           e.at("expires").get<long long>()});
        return P::success(std::move(s));
    } catch (const json::exception& e) {
        return P::failure(e.what());
    }
}

std::string serialize(const ServiceState& s) {
    json j{{"key", b64url(s.key)}};
    j["accounts"] = json::array();
    for (const auto& a : s.accounts) j["accounts"].push_back({{"email", a.email}, {"state", a.state}, {"cid", a.cid}});
    j["sessions"] = json::array();
    for (const auto& e : s.sessions)
        j["sessions"].push_back({{"sid", e.sid}, {"email", e.email}, {"device", e.device}, {"live", e.live}});
    j["keyrings"] = json::array();
    for (const auto& k : s.keyrings)
        j["keyrings"].push_back({{"digest", k.digest}, {"email", k.email}, {"revoked", k.revoked}});
    j["codes"] = json::array();
    for (const auto& c : s.codes)
        j["codes"].push_back({{"digest", c.digest}, {"challenge", c.challenge}, {"callback", c.callback},
                              {"app", c.app}, {"email", c.email}, {"expires", c.expires}, {"used", c.used}});
    j["grants"] = json::array();
    for (const auto& g : s.grants)
        j["grants"].push_back({{"digest", g.digest}, {"userCode", g.userCode}, {"app", g.app}, {"email", g.email},
                               {"state", g.state}, {"expires", g.expires}, {"lastPoll", g.lastPoll}});
    j["tokenLife"] = s.life ? json(*s.life) : json(nullptr);
    j["tokenAge"] = s.age ? json(*s.age) : json(nullptr);
    j["next"] = json::array();
    for (const auto& n : s.next) j["next"].push_back({{"path", n.path}, {"status", n.status}, {"body", n.body}});
    j["loopback"] = s.loopback;
    j["passkeys"] = json::array();
    for (const auto& p : s.passkeys)
        j["passkeys"].push_back({{"id", p.id}, {"email", p.email}, {"publicKey", p.publicKey}, {"counter", p.counter}});
    j["passkeyChallenges"] = json::array();
    for (const auto& c : s.passkeyChallenges)
        j["passkeyChallenges"].push_back({{"digest", c.digest}, {"challenge", c.challenge}, {"expires", c.expires}});
    return j.dump(1);
}

Account fixture() { return {kFixtureAccount, "active", "ada-0001-fixture"}; }

simstate::StateFile<ServiceState>& file() {
    static simstate::StateFile<ServiceState> f(
        std::string("services/") + kHost + "/state.json", parse, serialize,
        [] {
            ServiceState s;
            s.accounts.push_back(fixture());
            return s;
        },
        {}, &serviceRoot);
    return f;
}

// Runs `change` under the lock between processes, the folder made first.
bool change(const std::function<bool(ServiceState&)>& work) {
    if (serviceFolder().empty()) return false;
    return file().mutate([&](ServiceState& s) {
        if (s.key.empty()) s.key = random(32);
        if (s.key.empty()) return false;
        return work(s);
    });
}

Account* findAccount(ServiceState& s, const std::string& email) {
    for (auto& a : s.accounts)
        if (a.email == email) return &a;
    return nullptr;
}

// The session a token's "sid" names while it and its account stand; else
// nothing, with why: "unknown_session", "account_deleted" or "session_revoked".
template <class State>
auto standingSession(State& s, const std::string& sid, std::string* why) -> decltype(&s.sessions.front()) {
    const auto session =
        std::find_if(s.sessions.begin(), s.sessions.end(), [&](const Session& e) { return e.sid == sid; });
    if (session == s.sessions.end()) return *why = "unknown_session", nullptr;
    const bool accountStands = std::any_of(s.accounts.begin(), s.accounts.end(), [&](const Account& a) {
        return a.email == session->email && a.state != "deleted";
    });
    if (!accountStands) return *why = "account_deleted", nullptr;
    if (!session->live) return *why = "session_revoked", nullptr;
    return &*session;
}

std::string mint(const ServiceState& s, json claims) {
    const std::string body = b64url(claims.dump());
    return body + "." + b64url(hmac(s.key, body));
}

// An account token of the session, and with `withSync` (a sign-in) a sync
// token. The scripted age sets back the "iat" of a sign-in's tokens; a
// renewal's token is issued now.
json signInAnswer(ServiceState& s, const Session& session, const Account& account, bool withSync) {
    const long long now = (long long)std::floor(Clock::wall());
    const long long iat = now - (withSync ? s.age.value_or(0) : 0);
    json answer{{"account_token", mint(s, {{"exp", now + s.life.value_or(kDefaultLife)},
                                           {"iat", iat},
                                           {"cid", account.cid},
                                           {"login_email", account.email},
                                           {"sid", session.sid}})},
                {"email", account.email}};
    if (withSync) answer["sync_token"] = mint(s, {{"use", "sync"}, {"sid", session.sid}, {"iat", iat}});
    return answer;
}

// The claims of a token this service issued, or nothing.
std::optional<json> verified(const ServiceState& s, const std::string& token) {
    const size_t dot = token.rfind('.');
    if (s.key.empty() || dot == std::string::npos || dot == 0) return std::nullopt;
    const std::string body = token.substr(0, dot);
    const auto mac = fromB64url(token.substr(dot + 1));
    const std::string want = hmac(s.key, body);
    if (!mac || mac->size() != want.size() || CRYPTO_memcmp(mac->data(), want.data(), want.size()) != 0)
        return std::nullopt;
    const auto text = fromB64url(body);
    if (!text) return std::nullopt;
    json claims = json::parse(*text, nullptr, false);
    if (!claims.is_object()) return std::nullopt;
    return claims;
}

std::optional<std::string> bearer(const HttpRequest& r) {
    for (const auto& [name, value] : r.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (lower == "authorization" && value.rfind("Bearer ", 0) == 0 && value.size() > 7) return value.substr(7);
    }
    return std::nullopt;
}

HttpResult page(long status, const std::string& title) {
    HttpResponse r;
    r.status = status;
    r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    r.body = "<!doctype html><html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>";
    return {std::move(r), {}};
}

HttpResult renew(const HttpRequest& request) {
    const auto token = bearer(request);
    json out;
    long status = 500;
    (void)change([&](ServiceState& s) {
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
    (void)change([&](ServiceState& s) {
        const std::string digest = token && token->rfind(kKeyringPrefix, 0) == 0 ? sha256hex(*token) : std::string();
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
        s.sessions.push_back({b64url(random(12)), account->email, device, true});
        status = 200, out = signInAnswer(s, s.sessions.back(), *account, true);
        return true;
    });
    return siminternet::jsonAnswer(status, out.dump());
}

HttpResult revokeKeyring(const HttpRequest& request) {
    const auto token = bearer(request);
    (void)change([&](ServiceState& s) {
        bool any = false;
        if (token)
            for (auto& k : s.keyrings)
                if (k.digest == sha256hex(*token)) any = k.revoked = true;
        return any;
    });
    return siminternet::jsonAnswer(200, "{}");
}

constexpr long long kCodeLife = 600;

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

HttpResult authorize(const Url& url) {
    std::string why;
    const auto request = readAuthorize(url.query, &why);
    if (!request) return page(400, "Sign-in refused: " + why);
    if (request->callback.rfind("http://", 0) == 0) {
        const auto state = file().read();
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
    (void)change([&](ServiceState& s) {
        const std::string digest = code.empty() ? std::string() : sha256hex(code);
        auto c = std::find_if(s.codes.begin(), s.codes.end(),
                              [&](const Code& e) { return !digest.empty() && e.digest == digest; });
        if (c == s.codes.end() || c->used) return false;
        // Spent at its first use, right or wrong.
        c->used = true;
        const std::string challenge = b64url(digest::sha256(verifier));
        Account* account = findAccount(s, c->email);
        if (c->expires <= (long long)Clock::wall() || c->app != body.value("app", std::string()) ||
            verifier.empty() || challenge != c->challenge || !account || account->state != "active")
            return true;
        s.sessions.push_back({b64url(random(12)), account->email, body.value("device_label", std::string("Mac")), true});
        out = signInAnswer(s, s.sessions.back(), *account, true);
        const std::string keyring = kKeyringPrefix + b64url(random(32));
        s.keyrings.push_back({sha256hex(keyring), account->email, false});
        out["keyring_token"] = keyring;
        return true;
    });
    if (out.is_null()) return siminternet::jsonAnswer(400, R"({"error":"invalid_grant"})");
    return siminternet::jsonAnswer(200, out.dump());
}

constexpr long long kPasskeyChallengeLife = 300;
const std::string kPasskeyOrigin = std::string("https://") + kHost;

std::string sha256raw(const std::string& text) {
    return digest::sha256(text);
}

HttpResult passkeyOptions() {
    json out;
    (void)change([&](ServiceState& s) {
        const std::string relay = random(32), challenge = random(32);
        if (relay.empty() || challenge.empty()) return false;
        const long long now = (long long)Clock::wall();
        std::erase_if(s.passkeyChallenges, [&](const PasskeyChallenge& c) { return c.expires <= now; });
        s.passkeyChallenges.push_back({sha256hex(b64url(relay)), b64url(challenge), now + kPasskeyChallengeLife});
        out = {{"challenge", b64url(relay)}, {"options", {{"rpId", kHost}, {"challenge", b64url(challenge)}}}};
        return true;
    });
    if (out.is_null()) return siminternet::jsonAnswer(500, R"({"error":"unavailable"})");
    return siminternet::jsonAnswer(200, out.dump());
}

// ES256: a DER signature over `message` by the DER public key.
bool es256Verified(const std::string& publicKeyDer, const std::string& message, const std::string& signature) {
    const auto* p = reinterpret_cast<const unsigned char*>(publicKeyDer.data());
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, long(publicKeyDer.size()));
    if (!key) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = ctx && EVP_PKEY_get_base_id(key) == EVP_PKEY_EC &&
                    EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

std::string textAt(const json& j, const char* key) {
    const auto it = j.is_object() ? j.find(key) : j.end();
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The assertion is trusted only as far as these checks go: the relay value
// once, the credential's account, the client data's type, challenge and
// origin, the relying party's hash, the user-present flag, a counter that
// moved on, and the signature.
HttpResult passkeyToken(const json& body) {
    const std::string relay = textAt(body, "challenge");
    const json credential = body.contains("response") ? body["response"] : json();
    const json response = credential.is_object() && credential.contains("response") ? credential["response"] : json();
    const std::string id = textAt(credential, "id");
    const auto clientData = fromB64url(textAt(response, "clientDataJSON"));
    const auto authData = fromB64url(textAt(response, "authenticatorData"));
    const auto signature = fromB64url(textAt(response, "signature"));
    json out;
    (void)change([&](ServiceState& s) {
        const long long now = (long long)Clock::wall();
        const std::string digest = relay.empty() ? std::string() : sha256hex(relay);
        auto c = std::find_if(s.passkeyChallenges.begin(), s.passkeyChallenges.end(),
                              [&](const PasskeyChallenge& e) { return !digest.empty() && e.digest == digest; });
        if (c == s.passkeyChallenges.end()) return false;
        const PasskeyChallenge challenge = *c;
        s.passkeyChallenges.erase(c); // spent at its first use, right or wrong
        if (challenge.expires <= now || id.empty() || textAt(credential, "rawId") != id ||
            textAt(credential, "type") != "public-key" || !clientData || !authData || !signature)
            return true;
        auto cred = std::find_if(s.passkeys.begin(), s.passkeys.end(), [&](const PasskeyCred& p) { return p.id == id; });
        Account* account = cred == s.passkeys.end() ? nullptr : findAccount(s, cred->email);
        if (!account || account->state != "active") return true;
        const json client = json::parse(*clientData, nullptr, false);
        if (textAt(client, "type") != "webauthn.get" || textAt(client, "challenge") != challenge.challenge ||
            textAt(client, "origin") != kPasskeyOrigin)
            return true;
        if (authData->size() < 37 || authData->compare(0, 32, sha256raw(kHost)) != 0 || !((*authData)[32] & 0x01))
            return true;
        long long counter = 0;
        for (size_t i = 33; i < 37; ++i) counter = counter * 256 + static_cast<unsigned char>((*authData)[i]);
        const auto key = fromB64url(cred->publicKey);
        if (!key || !es256Verified(*key, *authData + sha256raw(*clientData), *signature)) return true;
        if ((counter != 0 || cred->counter != 0) && counter <= cred->counter) return true; // a copied key
        cred->counter = counter;
        std::string device = textAt(body, "device_label");
        if (device.empty()) device = "Mac";
        s.sessions.push_back({b64url(random(12)), account->email, device.substr(0, kMaxLabel), true});
        out = signInAnswer(s, s.sessions.back(), *account, true);
        const std::string keyring = kKeyringPrefix + b64url(random(32));
        s.keyrings.push_back({sha256hex(keyring), account->email, false});
        out["keyring_token"] = keyring;
        return true;
    });
    if (out.is_null()) return siminternet::jsonAnswer(400, R"({"error":"passkey_refused"})");
    return siminternet::jsonAnswer(200, out.dump());
}

constexpr long long kGrantLife = 600;
constexpr int kGrantInterval = 5;

HttpResult deviceStart() {
    // Letters no one mistakes for another: no vowels, no I, O, U, Y.
    static const char alphabet[] = "BCDFGHJKLMNPQRSTVWXZ";
    json out;
    (void)change([&](ServiceState& s) {
        const std::string bytes = random(32), pick = random(8);
        if (bytes.empty() || pick.size() != 8) return false;
        const std::string deviceCode = b64url(bytes);
        std::string user;
        for (size_t i = 0; i < 8; ++i) {
            if (i == 4) user += '-';
            user += alphabet[static_cast<unsigned char>(pick[i]) % 20];
        }
        std::erase_if(s.grants, [](const DeviceGrant& g) { return g.state == "used" || g.expires <= (long long)Clock::wall(); });
        s.grants.push_back({sha256hex(deviceCode), user, kApp, "", "pending", (long long)Clock::wall() + kGrantLife, 0});
        out = {{"device_code", deviceCode}, {"user_code", user}, {"verification_url", "https://accounts.zentrova.com/device"},
               {"interval", kGrantInterval}, {"expires_in", kGrantLife}};
        return true;
    });
    if (out.is_null()) return siminternet::jsonAnswer(500, R"({"error":"unavailable"})");
    return siminternet::jsonAnswer(200, out.dump());
}

HttpResult deviceToken(const json& body) {
    const std::string code = body.value("device_code", std::string());
    const std::string digest = code.empty() ? std::string() : sha256hex(code);
    long status = 400;
    json out = {{"error", "invalid_grant"}};
    (void)change([&](ServiceState& s) {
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
        s.sessions.push_back({b64url(random(12)), account->email, body.value("device_label", std::string("Mac")), true});
        out = signInAnswer(s, s.sessions.back(), *account, true);
        const std::string keyring = kKeyringPrefix + b64url(random(32));
        s.keyrings.push_back({sha256hex(keyring), account->email, false});
        out["keyring_token"] = keyring;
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
    (void)change([&](ServiceState& s) {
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

std::vector<AccountRow> accounts() {
    const auto s = file().read();
    ServiceState state;
    if (s) state = *s;
    else state.accounts.push_back(fixture());
    std::vector<AccountRow> rows;
    for (const auto& a : state.accounts) {
        AccountRow row{a.email, a.state, 0, 0};
        for (const auto& e : state.sessions)
            if (e.email == a.email) (e.live ? row.liveSessions : row.endedSessions)++;
        rows.push_back(row);
    }
    return rows;
}

namespace {

bool changeAccount(const std::string& email, std::string* why, const std::function<void(ServiceState&, Account&)>& f) {
    bool found = false;
    const bool ok = change([&](ServiceState& s) {
        Account* a = findAccount(s, email);
        if (!a) return false;
        found = true;
        f(s, *a);
        return true;
    });
    if (!ok && why) *why = found ? file().lastProblem() : "no account " + email;
    return ok;
}

} // namespace

bool addAccount(const std::string& email, std::string* why) {
    const bool plausible = email.size() <= 254 && email.find('@') != std::string::npos &&
                           email.find_first_of(" \t\r\n\"<>") == std::string::npos;
    if (!plausible) {
        if (why) *why = "not an e-mail address: " + email;
        return false;
    }
    bool exists = false;
    const bool ok = change([&](ServiceState& s) {
        if (Account* a = findAccount(s, email)) {
            exists = a->state == "active";
            if (exists) return false;
            a->state = "active";
            return true;
        }
        s.accounts.push_back({email, "active", b64url(random(12))});
        return true;
    });
    if (!ok && why) *why = exists ? email + " exists" : file().lastProblem();
    return ok;
}

bool revokeAccount(const std::string& email, std::string* why) {
    return changeAccount(email, why, [&](ServiceState& s, Account&) {
        for (auto& e : s.sessions)
            if (e.email == email) e.live = false;
    });
}

bool deleteAccount(const std::string& email, std::string* why) {
    return changeAccount(email, why, [&](ServiceState& s, Account& a) {
        a.state = "deleted";
        for (auto& e : s.sessions)
            if (e.email == email) e.live = false;
        for (auto& k : s.keyrings)
            if (k.email == email) k.revoked = true;
    });
}

bool setTokenLife(std::optional<long long> seconds, std::string* why) {
    const bool ok = change([&](ServiceState& s) { return s.life = seconds, true; });
    if (!ok && why) *why = file().lastProblem();
    return ok;
}

bool setTokenAge(std::optional<long long> seconds, std::string* why) {
    const bool ok = change([&](ServiceState& s) { return s.age = seconds, true; });
    if (!ok && why) *why = file().lastProblem();
    return ok;
}

bool setLoopbackCallbacks(const std::string& mode, std::string* why) {
    if (mode != "allow" && mode != "refuse" && mode != "elsewhere") {
        if (why) *why = "loopback: expected allow, refuse or elsewhere";
        return false;
    }
    const bool ok = change([&](ServiceState& s) { return s.loopback = mode, true; });
    if (!ok && why) *why = file().lastProblem();
    return ok;
}

bool scriptNext(const std::string& path, long status, const std::string& body, std::string* why) {
    const bool ok = change([&](ServiceState& s) { return s.next.push_back({path, status, body}), true; });
    if (!ok && why) *why = file().lastProblem();
    return ok;
}

std::optional<std::string> issueKeyringToken(const std::string& email, std::string* why) {
    std::string token;
    bool usable = false;
    const bool ok = change([&](ServiceState& s) {
        Account* a = findAccount(s, email);
        if (!a || a->state != "active") return false;
        usable = true;
        const std::string bytes = random(32);
        if (bytes.empty()) return false;
        token = kKeyringPrefix + b64url(bytes);
        s.keyrings.push_back({sha256hex(token), email, false});
        return true;
    });
    if (!ok) {
        if (why) *why = usable ? file().lastProblem() : "no active account " + email;
        return std::nullopt;
    }
    return token;
}

std::optional<SyncCaller> syncCaller(const HttpRequest& request, std::string* refusal) {
    const auto token = bearer(request);
    const auto state = file().read();
    const auto claims = token && state ? verified(*state, *token) : std::nullopt;
    const auto refuse = [&](const char* body) -> std::optional<SyncCaller> {
        if (refusal) *refusal = body;
        return std::nullopt;
    };
    if (!claims || claims->value("use", std::string()) != "sync" || claims->contains("exp"))
        return refuse(R"({"error":"invalid_token"})");
    std::string why;
    const Session* session = standingSession(*state, claims->value("sid", std::string()), &why);
    if (!session)
        return refuse(why == "unknown_session" ? R"({"error":"invalid_token"})"
                      : why == "account_deleted" ? R"({"reason":"account_deleted"})"
                                                 : R"({"reason":"session_revoked"})");
    return SyncCaller{session->email, session->device};
}

std::optional<std::string> accountCaller(const HttpRequest& request, std::string* refusal) {
    const auto token = bearer(request);
    const auto state = file().read();
    const auto claims = token && state ? verified(*state, *token) : std::nullopt;
    const auto refuse = [&](const char* body) -> std::optional<std::string> {
        if (refusal) *refusal = body;
        return std::nullopt;
    };
    if (!claims || claims->contains("use") || !claims->contains("sid") || claims->value("exp", 0.0) <= Clock::wall())
        return refuse(R"({"error":"invalid_token"})");
    std::string why;
    const Session* session = standingSession(*state, claims->value("sid", std::string()), &why);
    if (!session)
        return refuse(why == "unknown_session" ? R"({"error":"invalid_token"})"
                      : why == "account_deleted" ? R"({"reason":"account_deleted"})"
                                                 : R"({"reason":"session_revoked"})");
    return session->email;
}

namespace {

// A fresh session for an active account, and one token of its sign-in answer.
std::optional<std::string> issueSessionToken(const std::string& email, const std::string& device, bool sync,
                                      const char* key, std::string* why) {
    std::string token;
    bool usable = false;
    const bool ok = change([&](ServiceState& s) {
        Account* a = findAccount(s, email);
        if (!a || a->state != "active") return false;
        usable = true;
        s.sessions.push_back({b64url(random(12)), email, device.substr(0, kMaxLabel), true});
        token = signInAnswer(s, s.sessions.back(), *a, sync)[key].get<std::string>();
        return true;
    });
    if (!ok) {
        if (why) *why = usable ? file().lastProblem() : "no active account " + email;
        return std::nullopt;
    }
    return token;
}

} // namespace

std::optional<std::string> issueAccountToken(const std::string& email, const std::string& device, std::string* why) {
    return issueSessionToken(email, device, false, "account_token", why);
}

std::optional<std::string> issueSyncToken(const std::string& email, const std::string& device, std::string* why) {
    return issueSessionToken(email, device, true, "sync_token", why);
}

} // namespace platform::net::accountservice

namespace platform::net::accountservice {

std::optional<std::string> signInOnPage(const std::string& pageAddress, const std::string& email, std::string* why) {
    const auto url = Url::parse(pageAddress);
    std::string refused;
    const auto a = url && url->lowerHost() == kHost ? readAuthorize(url->query, &refused) : std::nullopt;
    if (!a) {
        if (why) *why = refused.empty() ? "not a sign-in page of " + std::string(kHost) : "the page refused: " + refused;
        return std::nullopt;
    }
    std::string code;
    bool known = false;
    const bool ok = change([&](ServiceState& s) {
        Account* account = findAccount(s, email);
        if (!account || account->state != "active") return false;
        known = true;
        const std::string bytes = random(32);
        if (bytes.empty()) return false;
        code = b64url(bytes);
        s.codes.push_back({sha256hex(code), a->challenge, a->callback, a->app, email,
                           (long long)Clock::wall() + kCodeLife, false});
        // Spent and expired codes are forgotten.
        std::erase_if(s.codes, [](const Code& c) { return c.used || c.expires <= (long long)Clock::wall(); });
        return true;
    });
    if (!ok) {
        if (why) *why = known ? file().lastProblem() : "no active account " + email;
        return std::nullopt;
    }
    return a->callback + "?state=" + queryEncoded(a->state) + "&code=" + code;
}

std::optional<std::string> denyOnPage(const std::string& pageAddress, std::string* why) {
    const auto url = Url::parse(pageAddress);
    std::string refused;
    const auto a = url && url->lowerHost() == kHost ? readAuthorize(url->query, &refused) : std::nullopt;
    if (!a) {
        if (why) *why = refused.empty() ? "not a sign-in page of " + std::string(kHost) : "the page refused: " + refused;
        return std::nullopt;
    }
    return a->callback + "?state=" + queryEncoded(a->state) +
           "&error=access_denied&error_description=The+user+said+no";
}

} // namespace platform::net::accountservice

namespace platform::net::accountservice {

bool registerPasskey(const std::string& email, const std::string& credentialId, const std::string& publicKeyDer,
                     std::string* why) {
    return changeAccount(email, why, [&](ServiceState& s, Account&) {
        s.passkeys.push_back({credentialId, email, b64url(publicKeyDer), 0});
    });
}

bool forgetPasskeys(const std::string& email, std::string* why) {
    return changeAccount(email, why, [&](ServiceState& s, Account&) {
        std::erase_if(s.passkeys, [&](const PasskeyCred& p) { return p.email == email; });
    });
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

std::vector<DeviceCodeRow> deviceCodes() {
    std::vector<DeviceCodeRow> rows;
    const auto s = file().read();
    if (!s) return rows;
    for (const auto& g : s->grants) {
        const bool expired = g.expires <= (long long)Clock::wall() && g.state != "used";
        rows.push_back({g.userCode, expired ? "expired" : g.state, g.email});
    }
    return rows;
}

bool decideDeviceCode(const std::string& userCode, const std::optional<std::string>& email, std::string* why) {
    std::string problem;
    const bool ok = change([&](ServiceState& s) {
        auto g = std::find_if(s.grants.begin(), s.grants.end(), [&](const DeviceGrant& e) { return e.userCode == userCode; });
        if (g == s.grants.end() || g->state != "pending" || g->expires <= (long long)Clock::wall()) {
            problem = "no waiting device code " + userCode;
            return false;
        }
        if (email) {
            Account* a = findAccount(s, *email);
            if (!a || a->state != "active") {
                problem = "no active account " + *email;
                return false;
            }
            g->email = *email, g->state = "approved";
        } else {
            g->state = "denied";
        }
        return true;
    });
    if (!ok && why) *why = problem.empty() ? file().lastProblem() : problem;
    return ok;
}

} // namespace platform::net::accountservice
