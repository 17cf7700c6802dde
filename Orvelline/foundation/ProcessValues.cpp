#include "Orvelline/foundation/ProcessValues.hpp"

#include "platform/host/Host.hpp"

namespace orv {

std::string& APP_NAME = *new std::string;
std::string& APP_VERSION = *new std::string;
std::string& SUPPORT_DIR = *new std::string;
std::vector<std::string>& LEGACY_CARRY = *new std::vector<std::string>;
platform::Color presenceOnGold = platform::Color::whiteColor();

const std::string& ORVELLINE_BUNDLE() {
    static const std::string& id =
        *new std::string(platform::host::infoString("CFBundleIdentifier").value_or(ORVELLINE_BUNDLE_ID));
    return id;
}

} // namespace orv
