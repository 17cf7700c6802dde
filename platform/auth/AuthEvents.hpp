#pragma once
// How the person's answers reach the app that shows a sheet: as events on
// the app's own socket (never broadcast), or straight to this process.
#include <optional>
#include <string>

namespace platform::auth {

inline constexpr const char* kSheetEvent = "com.apple.AuthenticationServices.webAuthenticationSession";
inline constexpr const char* kPasskeyEvent = "com.apple.AuthenticationServices.passkey";

// Listens for both events on the app's socket, once, when this process
// holds one.
void armAuthEvents();
void deliverSheetAnswer(const std::string& session, const std::optional<std::string>& address);
void deliverPasskeyAnswer(const std::string& request, const std::string& answer);

} // namespace platform::auth
