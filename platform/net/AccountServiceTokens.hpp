#pragma once
// The service's tokens: account and sync tokens are
// base64url(claims).base64url(HMAC-SHA256) under the service's key, checked
// in constant time; keyring tokens are kept as SHA-256 digests. For the
// service's own sources only.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/net/AccountServiceState.hpp"
#include "platform/net/HttpClient.hpp"

namespace platform::net::accountservice {

std::string mint(const ServiceState& s, nlohmann::json claims);
// An account token of the session, and with `withSync` (a sign-in) a sync
// token. The scripted age sets back the "iat" of a sign-in's tokens; a
// renewal's token is issued now.
nlohmann::json signInAnswer(ServiceState& s, const Session& session, const Account& account, bool withSync);
// A sign-in's whole answer: a fresh session of the account on `device`, its
// tokens and a new keyring token.
nlohmann::json signInWithKeyring(ServiceState& s, const Account& account, const std::string& device);
// The claims of a token this service issued, or nothing.
std::optional<nlohmann::json> verified(const ServiceState& s, const std::string& token);
// The request's bearer token, if any.
std::optional<std::string> bearer(const HttpRequest& r);

} // namespace platform::net::accountservice
