#pragma once
// Hardware facts of the simulated Mac that identify the machine itself.
#include <optional>
#include <string>

namespace platform::host {

// The model identifier ("hw.model"): a laptop's unless machine.json under the
// simulated Mac's folder names another as "model"; absent when that entry is
// not a non-empty string (an unreadable value).
std::optional<std::string> modelIdentifier();
// The laptop identifier the simulated Mac reports by default.
inline constexpr const char* kDefaultModelIdentifier = "Mac16,7";

// Whether this process carries the application-sandbox entitlement (here:
// APP_SANDBOX_CONTAINER_ID is set, as the system sets it for sandboxed apps).
bool sandboxed();

} // namespace platform::host
