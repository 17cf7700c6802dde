#include "Orvelline/permissions/LegacyIdentity.hpp"

#include "platform/fs/Fs.hpp"

namespace orv::LegacyIdentity {

std::string supportDir() {
    return platform::fs::home() + "/Library/Application Support/Orvelline";
}

std::vector<std::string> runAtLaunchIfNeeded() { return {}; }

} // namespace orv::LegacyIdentity
