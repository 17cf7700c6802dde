#pragma once
// Passkey sign-in: the platform's passkey ceremony on an anchor window, the
// assertion traded for a token, and the fall-back to the browser sign-in.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Orvelline/account/ZentrovaBrowser.hpp"
#include "Orvelline/account/ZentrovaStore.hpp"
#include "platform/auth/Passkeys.hpp"

namespace platform::ui {
class Window;
}

namespace orv::ZentrovaPro {

// ---- Passkey sign-in ------------------------------------------------------

// The passkey first; any failure but the person cancelling goes on to the
// browser sign-in with no method.
void signInPreferringPasskey(platform::ui::Window* window, SignInCompletion completion);
void signInWithPasskey(platform::ui::Window* window, SignInCompletion completion);
void signInWithPasskeyShared(const Anchor& anchor, SignInCompletion completion);
// The token request for a signed assertion; the body decides.
void exchangePasskeyAssertion(const platform::auth::passkeys::Assertion& assertion, const std::string& relayChallenge,
                              uint64_t attempt, SignInCompletion completion);
// Receives the ceremony's outcome once: an assertion, or an error (a
// credential of another kind becomes one).
struct PasskeyDelegate {
    std::function<void(std::optional<platform::auth::passkeys::Assertion>, std::optional<platform::auth::AuthError>)>
        onResult;
    void didComplete(const platform::auth::passkeys::Result& result) const;
};
// Base64url read back: "-" and "_" to "+" and "/", "=" up to a multiple
// of 4, then strict Base64; nothing for other text.
std::optional<std::string> base64urlDecoded(const std::string& text);

namespace testing {
// Whether a passkey ceremony is up.
bool passkeyLive();
} // namespace testing

} // namespace orv::ZentrovaPro
