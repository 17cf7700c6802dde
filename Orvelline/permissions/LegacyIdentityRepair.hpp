#pragma once
// The privacy service behind each System Settings pane, as the grant reset
// of older copies names it.
#include <optional>
#include <string>

namespace orv::QVLegacyIdentityRepair {

// "ScreenCapture", "Accessibility", "ListenEvent", "SystemPolicyAllFiles",
// "Microphone", "Camera", "AppleEvents"; none for any other pane (Login
// Items and Location among them).
std::optional<std::string> tccService(const std::string& paneURL);

} // namespace orv::QVLegacyIdentityRepair
