#include "Orvelline/permissions/LegacyIdentity.hpp"

#include "platform/fs/Fs.hpp"

namespace orv::LegacyIdentity {

std::string supportDir() {
    return platform::fs::home() + "/Library/Application Support/Orvelline";
}

std::vector<std::string> runAtLaunchIfNeeded() { return {}; }

const std::vector<std::string>& formerBundleIds() {
    static const std::vector<std::string> ids = {"app.zentrova.trovanel", "app.zentrova.trovanel2"};
    return ids;
}

} // namespace orv::LegacyIdentity
