// Passkey sign-in: the service's assertion options, the system's passkey
// sheet over the person's window, and the signed assertion traded for a
// token. The product decides nothing from the assertion itself: the
// service checks its signature, origin, relying party and a fresh
// challenge, and only its answer signs in.
#include "Orvelline/account/ZentrovaPasskey.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "Orvelline/account/ZentrovaAccountGate.hpp"
#include "Orvelline/account/ZentrovaKit.hpp"
#include "platform/net/Url.hpp"
#include "platform/signing/Digest.hpp"

namespace orv::ZentrovaPro {
namespace {

using nlohmann::json;
namespace pk = platform::auth::passkeys;

constexpr size_t kMaxPasskeyAnswerBytes = 64 * 1024;

// The running ceremony, its anchor and its delegate; main thread only.
struct LivePasskey {
    std::shared_ptr<pk::AssertionRequest> request;
    Anchor anchor;
    std::shared_ptr<PasskeyDelegate> delegate;
};
struct PasskeyState {
    std::optional<LivePasskey> live;
    bool pendingRegistered = false;
};
PasskeyState& passkey() {
    static auto* s = new PasskeyState();
    return *s;
}

void finishPasskey(const SignInCompletion& completion, std::optional<std::string> token, std::optional<std::string> message) {
    onMain([completion, token = std::move(token), message = std::move(message)] {
        if (completion) completion(token, message);
    });
}

std::string encodedB64url(const std::string& bytes) { return platform::digest::base64url(bytes); }

std::optional<std::string> passkeyErrorText(const std::string& body) {
    const json answer = json::parse(body, nullptr, false);
    if (!answer.is_object()) return std::nullopt;
    const auto error = answer.find("error");
    return error != answer.end() && error->is_string() ? std::optional(error->get<std::string>()) : std::nullopt;
}

// The ceremony on the main queue, once the options are read.
void runPasskeyCeremony(const Anchor& anchor, const std::string& rpId, const std::string& challenge, const std::string& relay,
                 uint64_t attempt, SignInCompletion completion) {
    auto delegate = std::make_shared<PasskeyDelegate>();
    delegate->onResult = [relay, attempt, completion](std::optional<pk::Assertion> assertion,
                                                      std::optional<platform::auth::AuthError> error) {
        passkey().live.reset();
        if (assertion) {
            exchangePasskeyAssertion(*assertion, relay, attempt, completion);
            return;
        }
        if (error && error->domain == platform::auth::authorizationErrorDomain &&
            error->code == platform::auth::authorizationCanceled) {
            finishPasskey(completion, std::nullopt, std::nullopt);
            return;
        }
        finishPasskey(completion, std::nullopt, error ? error->description : std::string("Sign-in did not complete"));
    };
    std::weak_ptr<PasskeyDelegate> weak = delegate;
    auto request = pk::AssertionRequest::make(rpId, challenge, [weak](const pk::Result& result) {
        if (const auto d = weak.lock()) d->didComplete(result);
    });
    request->setPresentationAnchor(anchor.resolve());
    passkey().live = LivePasskey{request, anchor, delegate}; // a held ceremony is released
    request->perform();
}

} // namespace

void PasskeyDelegate::didComplete(const pk::Result& result) const {
    if (!onResult) return;
    if (result.assertion)
        onResult(result.assertion, std::nullopt);
    else if (result.error)
        onResult(std::nullopt, result.error);
    else
        onResult(std::nullopt, platform::auth::AuthError{"ZentrovaAccount", -1,
                                                         "Unexpected credential type from the passkey ceremony"});
}

std::optional<std::string> base64urlDecoded(const std::string& text) {
    // Unpadded only: what the service sends.
    if (text.find('=') != std::string::npos) return std::nullopt;
    return platform::digest::fromBase64url(text);
}

void signInWithPasskey(platform::ui::Window* window, SignInCompletion completion) {
    signInWithPasskeyShared(Anchor(window), std::move(completion));
}

void signInWithPasskeyShared(const Anchor& anchor, SignInCompletion completion) {
    if (!ZentrovaAccountGate::admit([] { return std::string("passkey sign-in"); })) {
        finishPasskey(completion, std::nullopt, std::string(ZentrovaAccountGate::closedMessage));
        return;
    }
    if (!passkey().pendingRegistered) {
        passkey().pendingRegistered = true;
        registerPendingSignIn([] { return passkey().live.has_value(); });
    }
    retireBrowserAttempt();
    const std::string address = hub() + "/native/passkey/options";
    const auto parsed = platform::net::Url::parse(address);
    if (!parsed || !parsed->isPlainWebAddress()) {
        finishPasskey(completion, std::nullopt, std::string("Could not build the passkey sign-in URL"));
        return;
    }
    const uint64_t attempt = beginAuthAttempt();
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = address;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = json{{"app", product()}}.dump();
    request.timeout = 20;
    request.maxBodyBytes = kMaxPasskeyAnswerBytes;
    send(std::move(request), [anchor, attempt, completion](platform::net::HttpResult r) {
        if (!r.response) {
            finishPasskey(completion, std::nullopt, r.error.empty() ? std::string("The network connection was lost.") : r.error);
            return;
        }
        const json answer = json::parse(r.response->body, nullptr, false);
        const json* options = answer.is_object() && answer.contains("options") && answer["options"].is_object()
                                  ? &answer["options"]
                                  : nullptr;
        const bool complete_ = options && answer.contains("challenge") && answer["challenge"].is_string() &&
                               options->contains("rpId") && (*options)["rpId"].is_string() &&
                               options->contains("challenge") && (*options)["challenge"].is_string();
        const auto challenge = complete_ ? base64urlDecoded((*options)["challenge"].get<std::string>()) : std::nullopt;
        if (!challenge) {
            finishPasskey(completion, std::nullopt, std::string("Could not start the passkey sign-in"));
            return;
        }
        onMain([anchor, rpId = (*options)["rpId"].get<std::string>(), challenge = *challenge,
                relay = answer["challenge"].get<std::string>(), attempt, completion] {
            runPasskeyCeremony(anchor, rpId, challenge, relay, attempt, completion);
        });
    });
}

void exchangePasskeyAssertion(const pk::Assertion& assertion, const std::string& relayChallenge, uint64_t attempt,
                              SignInCompletion completion) {
    json response{{"clientDataJSON", encodedB64url(assertion.clientDataJSON)},
                  {"authenticatorData", encodedB64url(assertion.authenticatorData)},
                  {"signature", encodedB64url(assertion.signature)}};
    if (!assertion.userId.empty()) response["userHandle"] = encodedB64url(assertion.userId);
    const std::string id = encodedB64url(assertion.credentialId);
    const json credential{{"id", id}, {"rawId", id}, {"type", "public-key"}, {"response", response}};
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = hub() + "/native/passkey/token";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = json{{"app", product()},
                        {"challenge", relayChallenge},
                        {"response", credential},
                        {"platform", "macos"},
                        {"device_label", macDeviceLabel()}}
                       .dump();
    request.timeout = 30;
    request.maxBodyBytes = kMaxPasskeyAnswerBytes;
    send(std::move(request), [attempt, completion](platform::net::HttpResult r) {
        if (!r.response) {
            finishPasskey(completion, std::nullopt, r.error.empty() ? std::string("The network connection was lost.") : r.error);
            return;
        }
        const json answer = json::parse(r.response->body, nullptr, false);
        if (!answer.is_object()) {
            finishPasskey(completion, std::nullopt, std::string("The account service returned an unreadable response"));
            return;
        }
        const auto token = answer.find("account_token");
        if (token == answer.end() || !token->is_string() || token->get<std::string>().empty()) {
            finishPasskey(completion, std::nullopt,
                     passkeyErrorText(r.response->body).value_or("The account service refused the passkey sign-in"));
            return;
        }
        if (storeSignIn(signInAnswerFromJson(r.response->body), attempt))
            finishPasskey(completion, token->get<std::string>(), std::nullopt);
        else
            finishPasskey(completion, std::nullopt, std::nullopt); // a newer sign-in took its place
    });
}

void signInPreferringPasskey(platform::ui::Window* window, SignInCompletion completion) {
    const Anchor anchor(window);
    signInWithPasskeyShared(anchor, [window = anchor, completion](std::optional<std::string> token,
                                                                  std::optional<std::string> message) {
        if (message) {
            // Whatever failed, the browser takes over, with no method.
            std::shared_ptr<platform::ui::Window> w = window.resolve();
            signIn(w.get(), std::nullopt, completion);
            return;
        }
        if (completion) completion(token, std::nullopt);
    });
}

void resetPasskey() {
    if (passkey().live) passkey().live->request->cancel();
    passkey().live.reset();
}

namespace testing {
bool passkeyLive() { return passkey().live.has_value(); }
} // namespace testing

} // namespace orv::ZentrovaPro
