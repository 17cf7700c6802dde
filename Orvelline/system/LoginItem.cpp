#include "Orvelline/system/LoginItem.hpp"

#include <algorithm>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/system/LoginItemGate.hpp"
#include "platform/host/Account.hpp"
#include "platform/host/Host.hpp"

namespace orv::LoginItem {

const std::vector<std::string>& installedPaths() {
    static const std::vector<std::string> paths = {"/Applications/Orvelline.app",
                                                   platform::host::accountHome() + "/Applications/Orvelline.app"};
    return paths;
}

bool isRegistrableIdentity() {
    const auto& paths = installedPaths();
    const std::string path = LoginItemGate::runningPath();
    return std::find(paths.begin(), paths.end(), path) != paths.end() &&
           platform::host::infoString("CFBundleIdentifier") == std::optional<std::string>(canonicalBundleID);
}

std::string installedPath() {
    const auto& paths = installedPaths();
    const std::string path = LoginItemGate::runningPath();
    auto it = std::find(paths.begin(), paths.end(), path);
    return it != paths.end() ? *it : paths.front();
}

std::optional<std::string> pickDatabase(const std::vector<std::string>& names,
                                        const std::optional<std::string>& userUUID) {
    auto upper = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return s;
    };
    std::vector<std::string> kept;
    for (const auto& n : names)
        if (n.size() >= 4 && n.compare(n.size() - 4, 4, ".btm") == 0) kept.push_back(n);
    if (userUUID)
        for (const auto& n : kept)
            if (upper(n).find(upper(*userUUID)) != std::string::npos) return n;
    if (kept.empty()) return std::nullopt;
    std::sort(kept.begin(), kept.end());
    return kept.back();
}

RecordVerdict recordVerdict(const std::string& path, bool exists) {
    const auto& paths = installedPaths();
    const bool installed = std::find(paths.begin(), paths.end(), path) != paths.end();
    if (!exists) return {RecordVerdict::Kind::dangling, path};
    if (installed) return {RecordVerdict::Kind::healthy, {}};
    return {RecordVerdict::Kind::foreign, path};
}

std::optional<BTMRecord> legacyDuplicate(const std::vector<BTMRecord>& records) {
    const auto& paths = installedPaths();
    const std::string former = FORMER_BUNDLE_ID;
    for (const auto& r : records)
        if (r.enabled && r.bundleID != canonicalBundleID && r.bundleID.rfind(former, 0) == 0 &&
            std::find(paths.begin(), paths.end(), r.path) != paths.end())
            return r;
    return std::nullopt;
}

} // namespace orv::LoginItem
