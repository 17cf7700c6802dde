#pragma once
// An error of the system's authentication services, as its completion
// handlers hand it over.
#include <string>

namespace platform::auth {

struct AuthError {
    std::string domain;
    long code = 0;
    std::string description;
};

// The web-authentication sheet's errors; 1: the person closed the sheet.
inline constexpr const char* webAuthErrorDomain = "com.apple.AuthenticationServices.WebAuthenticationSession";
inline constexpr long webAuthCanceledLogin = 1;
// The passkey sheet's errors; 1001: the person cancelled, 1004: it failed.
inline constexpr const char* authorizationErrorDomain = "com.apple.AuthenticationServices.AuthorizationError";
inline constexpr long authorizationCanceled = 1001;
inline constexpr long authorizationFailed = 1004;

} // namespace platform::auth
