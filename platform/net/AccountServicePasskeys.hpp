#pragma once
// Passkey sign-ins at the service: a challenge handed out, and an
// assertion checked against the passkeys the person added on the website
// (ES256 over P-256). For the service's own sources only.
#include <nlohmann/json.hpp>

#include "platform/net/HttpClient.hpp"

namespace platform::net::accountservice {

// POST /native/passkey/options and /native/passkey/token.
HttpResult passkeyOptions();
HttpResult passkeyToken(const nlohmann::json& body);

} // namespace platform::net::accountservice
