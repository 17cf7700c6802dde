#pragma once
// The system's events for one application (the addresses it is asked to
// open): sent to the running application's own socket only, never
// broadcast, as one message of the distributed centre's wire. The
// application hears them through its centre like any notification.
#include <string>

#include "platform/fs/Result.hpp"
#include "platform/notify/NotificationCenter.hpp"

namespace platform::appevents {

// The open-URLs event; the address under "url".
inline constexpr const char* openURLs = "com.apple.launchservices.openURLs";

// To the process holding `bundleId`'s app socket in the default folder.
// Fails when none holds it or it does not take the message now.
Result<void> send(const std::string& bundleId, const std::string& name, const UserInfo& userInfo);

} // namespace platform::appevents
