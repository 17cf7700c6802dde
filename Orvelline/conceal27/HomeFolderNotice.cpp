#include "Orvelline/conceal27/HomeFolderNotice.hpp"

#include <algorithm>

#include "Orvelline/foundation/AccountGate.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/usernotify/UserNotifications.hpp"

namespace orv::HomeFolderNotice {
namespace {

std::vector<std::string> told() {
    return platform::Defaults::standard().getStringArray(toldKey).value_or(std::vector<std::string>{});
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

} // namespace

std::string signature(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i ? "|" : "") + names[i];
    return out;
}

bool shouldPost(const std::vector<std::string>& names, const std::vector<std::string>& told) {
    return !names.empty() && std::find(told.begin(), told.end(), signature(names)) == told.end();
}

std::string title(const std::vector<std::string>& names) {
    if (names.size() == 1) return names.front() + " leaves the menu bar with the curtain";
    return std::to_string(names.size()) + " apps leave the menu bar with the curtain";
}

std::string body(const std::vector<std::string>& names) {
    return joined(names) + (names.size() == 1 ? " runs" : " run") +
           " from the Applications folder in your home folder, and macOS 27 hides those apps whenever "
           "Orvelline hides anything. Open the curtain and they come back.";
}

void post(const std::vector<std::string>& names) {
    if (!AccountGate::isOpen) return;
    if (!shouldPost(names, told())) return;
    const std::string sig = signature(names);
    const std::string t = title(names), b = body(names);
    auto center = platform::usernotify::Center::current();
    center.requestAuthorization(
        platform::usernotify::kOptionAlert | platform::usernotify::kOptionProvisional,
        [center, sig, t, b](bool granted, std::optional<std::string>) {
            if (!granted) return; // nothing recorded: the set may be offered again
            center.add(requestId, t, b, false, [sig](std::optional<std::string> error) {
                if (error) return;
                // The answer arrives on any thread; the told list is kept on the main thread.
                platform::MainLoop::post([sig] {
                    auto list = told();
                    if (std::find(list.begin(), list.end(), sig) != list.end()) return;
                    list.push_back(sig);
                    if (list.size() > maxTold) list.erase(list.begin(), list.end() - long(maxTold));
                    platform::ValueArray values;
                    for (auto& s : list) values.push_back(platform::Value(s));
                    platform::Defaults::standard().set(toldKey, platform::Value(values));
                });
            });
        });
}

} // namespace orv::HomeFolderNotice
