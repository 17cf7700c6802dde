#include "Orvelline/app/ProcessValues.hpp"

#include "Orvelline/permissions/LegacyIdentity.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"

namespace orv {

std::string APP_NAME;
std::string APP_VERSION;
std::string SUPPORT_DIR;
std::vector<std::string> LEGACY_CARRY;
platform::Color presenceOnGold = platform::Color::whiteColor();

void fixProcessValues() {
    APP_NAME = "Orvelline";
    APP_VERSION = platform::host::infoString("CFBundleShortVersionString").value_or("dev");
    LEGACY_CARRY = LegacyIdentity::runAtLaunchIfNeeded();
    SUPPORT_DIR = LegacyIdentity::supportDir();
    // Ours, private, not a link; a refusal is logged and the writers refuse too.
    if (std::string why; !platform::fs::makePrivateDir(SUPPORT_DIR, &why))
        platform::host::systemLog("Orvelline: the support folder is not used: " + why);
    presenceOnGold = platform::Color::dynamic(platform::Color::whiteColor(),
                                                        platform::Color::srgb(0.082, 0.078, 0.059));
}

} // namespace orv
