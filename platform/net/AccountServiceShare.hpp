#pragma once
// Two simulated Macs on one account service: a Mac that shares another's
// keeps no service state of its own; its sessions, settings record and
// failure records are the other Mac's, under that Mac's locks and change
// counters. The choice is "services/accounts.zentrova.com.share" in this
// Mac's folder: the other Mac's folder, absolute, on one line.
#include <optional>
#include <string>

namespace platform::net::accountservice {

inline constexpr const char* kShareFile = "accounts.zentrova.com.share";

// The simulated Mac's folder whose account service this one uses: the
// shared one while it is usable (a private folder of this user), else this
// Mac's own.
std::string serviceRoot();
// The service's folder under that root, made when missing; empty when it
// could not be made.
std::string serviceFolder();
// Uses the account service of the simulated Mac at `otherRoot` (none: this
// Mac's own again). Refused: this Mac's own folder, a relative path, a
// folder that is not a private folder of this user, or one that shares a
// third Mac's service itself.
bool shareWith(const std::optional<std::string>& otherRoot, std::string* why);
// The folder named by the choice, usable or not.
std::optional<std::string> sharedWith();

} // namespace platform::net::accountservice
