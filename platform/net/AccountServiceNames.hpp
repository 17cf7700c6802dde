#pragma once
// The account service's names: its host, the fixture account, the keyring
// token's prefix and the app it serves.

namespace platform::net::accountservice {

inline constexpr const char* kHost = "accounts.zentrova.com";
inline constexpr const char* kFixtureAccount = "ada@example.com";
inline constexpr const char* kKeyringPrefix = "zkr_";
inline constexpr const char* kApp = "trovanel";

} // namespace platform::net::accountservice
