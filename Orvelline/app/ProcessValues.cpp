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
    platform::fs::makeDirs(SUPPORT_DIR); // a failure is left to the writers
    presenceOnGold = platform::Color::dynamic(platform::Color::whiteColor(),
                                                        platform::Color::srgb(0.082, 0.078, 0.059));
}

} // namespace orv
