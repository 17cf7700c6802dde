#include "Orvelline/battery/BTFrameworkLevels.hpp"

#include <utility>

namespace orv::BTFrameworkLevels {
namespace {

std::string& lastAuthField() {
    static std::string text = "not checked";
    return text;
}

} // namespace

std::mutex& lock() {
    static std::mutex m;
    return m;
}

std::string lastAuth() {
    std::lock_guard hold(lock());
    return lastAuthField();
}

std::optional<std::string> rowHint() {
    const std::string auth = lastAuth();
    if (auth == "not asked yet") return "open this panel to let Orvelline ask the device over Bluetooth";
    if (auth == "denied" || auth == "restricted") return "Bluetooth access for Orvelline is off in Privacy & Security";
    return std::nullopt;
}

std::string setLastAuthForTesting(const std::string& text) {
    std::lock_guard hold(lock());
    return std::exchange(lastAuthField(), text);
}

} // namespace orv::BTFrameworkLevels
