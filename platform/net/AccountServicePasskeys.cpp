#include "platform/net/AccountServicePasskeys.hpp"

#include <algorithm>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "platform/net/AccountServiceHost.hpp"
#include "platform/net/AccountServiceState.hpp"
#include "platform/net/AccountServiceTokens.hpp"
#include "platform/net/BuiltInHosts.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/signing/Digest.hpp"

namespace platform::net::accountservice {
namespace {

using nlohmann::json;

constexpr long long kPasskeyChallengeLife = 300;
const std::string kPasskeyOrigin = std::string("https://") + kHost;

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

} // namespace

HttpResult passkeyOptions() {
    json out;
    (void)changeState([&](ServiceState& s) {
        const std::string relay = digest::randomBytes(32), challenge = digest::randomBytes(32);
        if (relay.empty() || challenge.empty()) return false;
        const long long now = (long long)Clock::wall();
        std::erase_if(s.passkeyChallenges, [&](const PasskeyChallenge& c) { return c.expires <= now; });
        s.passkeyChallenges.push_back({digest::sha256Hex(digest::base64url(relay)), digest::base64url(challenge), now + kPasskeyChallengeLife});
        out = {{"challenge", digest::base64url(relay)}, {"options", {{"rpId", kHost}, {"challenge", digest::base64url(challenge)}}}};
        return true;
    });
    if (out.is_null()) return siminternet::jsonAnswer(500, R"({"error":"unavailable"})");
    return siminternet::jsonAnswer(200, out.dump());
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
    const auto clientData = digest::fromBase64url(textAt(response, "clientDataJSON"));
    const auto authData = digest::fromBase64url(textAt(response, "authenticatorData"));
    const auto signature = digest::fromBase64url(textAt(response, "signature"));
    json out;
    (void)changeState([&](ServiceState& s) {
        const long long now = (long long)Clock::wall();
        const std::string digest = relay.empty() ? std::string() : digest::sha256Hex(relay);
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
        if (authData->size() < 37 || authData->compare(0, 32, digest::sha256(kHost)) != 0 || !((*authData)[32] & 0x01))
            return true;
        long long counter = 0;
        for (size_t i = 33; i < 37; ++i) counter = counter * 256 + static_cast<unsigned char>((*authData)[i]);
        const auto key = digest::fromBase64url(cred->publicKey);
        if (!key || !es256Verified(*key, *authData + digest::sha256(*clientData), *signature)) return true;
        if ((counter != 0 || cred->counter != 0) && counter <= cred->counter) return true; // a copied key
        cred->counter = counter;
        std::string device = textAt(body, "device_label");
        if (device.empty()) device = "Mac";
        out = signInWithKeyring(s, *account, device.substr(0, kMaxLabel));
        return true;
    });
    if (out.is_null()) return siminternet::jsonAnswer(400, R"({"error":"passkey_refused"})");
    return siminternet::jsonAnswer(200, out.dump());
}

bool registerPasskey(const std::string& email, const std::string& credentialId, const std::string& publicKeyDer,
                     std::string* why) {
    return changeAccount(email, why, [&](ServiceState& s, Account&) {
        s.passkeys.push_back({credentialId, email, digest::base64url(publicKeyDer), 0});
    });
}

bool forgetPasskeys(const std::string& email, std::string* why) {
    return changeAccount(email, why, [&](ServiceState& s, Account&) {
        std::erase_if(s.passkeys, [&](const PasskeyCred& p) { return p.email == email; });
    });
}

} // namespace platform::net::accountservice
