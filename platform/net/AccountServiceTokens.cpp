#include "platform/net/AccountServiceTokens.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <openssl/crypto.h>

#include "platform/net/AccountServiceHost.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/signing/Digest.hpp"

namespace platform::net::accountservice {

using nlohmann::json;

std::string mint(const ServiceState& s, json claims) {
    const std::string body = digest::base64url(claims.dump());
    return body + "." + digest::base64url(digest::hmacSha256(s.key, body));
}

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

json signInWithKeyring(ServiceState& s, const Account& account, const std::string& device) {
    s.sessions.push_back({digest::base64url(digest::randomBytes(12)), account.email, device, true});
    json out = signInAnswer(s, s.sessions.back(), account, true);
    const std::string keyring = kKeyringPrefix + digest::base64url(digest::randomBytes(32));
    s.keyrings.push_back({digest::sha256Hex(keyring), account.email, false});
    out["keyring_token"] = keyring;
    return out;
}

std::optional<json> verified(const ServiceState& s, const std::string& token) {
    const size_t dot = token.rfind('.');
    if (s.key.empty() || dot == std::string::npos || dot == 0) return std::nullopt;
    const std::string body = token.substr(0, dot);
    const auto mac = digest::fromBase64url(token.substr(dot + 1));
    const std::string want = digest::hmacSha256(s.key, body);
    if (!mac || mac->size() != want.size() || CRYPTO_memcmp(mac->data(), want.data(), want.size()) != 0)
        return std::nullopt;
    const auto text = digest::fromBase64url(body);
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

std::optional<std::string> issueKeyringToken(const std::string& email, std::string* why) {
    std::string token;
    bool usable = false;
    const bool ok = changeState([&](ServiceState& s) {
        Account* a = findAccount(s, email);
        if (!a || a->state != "active") return false;
        usable = true;
        const std::string bytes = digest::randomBytes(32);
        if (bytes.empty()) return false;
        token = kKeyringPrefix + digest::base64url(bytes);
        s.keyrings.push_back({digest::sha256Hex(token), email, false});
        return true;
    });
    if (!ok) {
        if (why) *why = usable ? stateFile().lastProblem() : "no active account " + email;
        return std::nullopt;
    }
    return token;
}

namespace {

// The 401 body for a session that no longer stands.
const char* standingRefusal(const std::string& why) {
    return why == "unknown_session"   ? R"({"error":"invalid_token"})"
           : why == "account_deleted" ? R"({"reason":"account_deleted"})"
                                      : R"({"reason":"session_revoked"})";
}

} // namespace

std::optional<SyncCaller> syncCaller(const HttpRequest& request, std::string* refusal) {
    const auto token = bearer(request);
    const auto state = stateFile().read();
    const auto claims = token && state ? verified(*state, *token) : std::nullopt;
    const auto refuse = [&](const char* body) -> std::optional<SyncCaller> {
        if (refusal) *refusal = body;
        return std::nullopt;
    };
    if (!claims || claims->value("use", std::string()) != "sync" || claims->contains("exp"))
        return refuse(R"({"error":"invalid_token"})");
    std::string why;
    const Session* session = standingSession(*state, claims->value("sid", std::string()), &why);
    if (!session) return refuse(standingRefusal(why));
    return SyncCaller{session->email, session->device};
}

std::optional<std::string> accountCaller(const HttpRequest& request, std::string* refusal) {
    const auto token = bearer(request);
    const auto state = stateFile().read();
    const auto claims = token && state ? verified(*state, *token) : std::nullopt;
    const auto refuse = [&](const char* body) -> std::optional<std::string> {
        if (refusal) *refusal = body;
        return std::nullopt;
    };
    if (!claims || claims->contains("use") || !claims->contains("sid") || claims->value("exp", 0.0) <= Clock::wall())
        return refuse(R"({"error":"invalid_token"})");
    std::string why;
    const Session* session = standingSession(*state, claims->value("sid", std::string()), &why);
    if (!session) return refuse(standingRefusal(why));
    return session->email;
}

namespace {

// A fresh session for an active account, and one token of its sign-in answer.
std::optional<std::string> issueSessionToken(const std::string& email, const std::string& device, bool sync,
                                      const char* key, std::string* why) {
    std::string token;
    bool usable = false;
    const bool ok = changeState([&](ServiceState& s) {
        Account* a = findAccount(s, email);
        if (!a || a->state != "active") return false;
        usable = true;
        s.sessions.push_back({digest::base64url(digest::randomBytes(12)), email, device.substr(0, kMaxLabel), true});
        token = signInAnswer(s, s.sessions.back(), *a, sync)[key].get<std::string>();
        return true;
    });
    if (!ok) {
        if (why) *why = usable ? stateFile().lastProblem() : "no active account " + email;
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
