#pragma once
// Facts about this process the simulated Mac reports.

namespace platform::host {

// Whether this process carries the application-sandbox entitlement (here:
// APP_SANDBOX_CONTAINER_ID is set, as the system sets it for sandboxed apps).
bool sandboxed();

} // namespace platform::host
