#include "Orvelline/foundation/ProcessValues.hpp"

#include "platform/host/Host.hpp"

namespace orv {

std::string APP_NAME;
std::string APP_VERSION;
std::string SUPPORT_DIR;
std::vector<std::string> LEGACY_CARRY;
platform::Color presenceOnGold = platform::Color::whiteColor();

const std::string& ORVELLINE_BUNDLE() {
    static const std::string id =
        platform::host::infoString("CFBundleIdentifier").value_or(ORVELLINE_BUNDLE_ID);
    return id;
}

} // namespace orv
