#pragma once
// Facts about this process the simulated Mac reports.

#include <string>

namespace platform::host {

// Whether this process carries the application-sandbox entitlement (here:
// APP_SANDBOX_CONTAINER_ID is set, as the system sets it for sandboxed apps).
bool sandboxed();

// The short name of the user running this process (NSUserName); empty when
// the user database has none.
std::string userShortName();

} // namespace platform::host
