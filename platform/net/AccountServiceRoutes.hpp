#pragma once
// The service's web answers shared by its sources: the sign-in page's
// request as the authorize address carries it, and plain pages.
#include <optional>
#include <string>

#include "platform/net/HttpClient.hpp"

namespace platform::net::accountservice {

// A one-time code's life in seconds.
inline constexpr long long kCodeLife = 600;

// The authorize request's own items, checked; a sentence when refused.
struct Authorize {
    std::string app, callback, state, challenge;
};
std::optional<Authorize> readAuthorize(const std::string& query, std::string* why);
// A page titled `title`.
HttpResult page(long status, const std::string& title);

} // namespace platform::net::accountservice
