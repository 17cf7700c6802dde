#include "Orvelline/permissions/LegacyIdentityRepair.hpp"

#include <map>

namespace orv::QVLegacyIdentityRepair {

std::optional<std::string> tccService(const std::string& paneURL) {
    static const std::string privacy = "x-apple.systempreferences:com.apple.preference.security?Privacy_";
    static const std::map<std::string, std::string> services{
        {privacy + "ScreenCapture", "ScreenCapture"}, {privacy + "Accessibility", "Accessibility"},
        {privacy + "ListenEvent", "ListenEvent"},     {privacy + "AllFiles", "SystemPolicyAllFiles"},
        {privacy + "Microphone", "Microphone"},       {privacy + "Camera", "Camera"},
        {privacy + "Automation", "AppleEvents"},
    };
    const auto it = services.find(paneURL);
    if (it == services.end()) return std::nullopt;
    return it->second;
}

} // namespace orv::QVLegacyIdentityRepair
