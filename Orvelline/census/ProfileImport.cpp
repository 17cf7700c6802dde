#include "Orvelline/census/ProfileImport.hpp"

#include <vector>

#include "platform/windowserver/WindowServer.hpp"

namespace orv::ProfileImport {

InstalledTest installedNow() {
    auto state = platform::ws::WindowServer::shared().state();
    return [state](const std::string& bundleId) { return state->installedApp(bundleId) != nullptr; };
}

std::optional<Split> split(const std::string& id) { return split(id, installedNow()); }

std::optional<Split> split(const std::string& id, const InstalledTest& installed) {
    // Cut points: every hyphen, then the end of the id (k = n pieces).
    std::vector<size_t> cuts;
    for (size_t at = id.find('-'); at != std::string::npos; at = id.find('-', at + 1)) cuts.push_back(at);
    cuts.push_back(id.size());
    for (size_t k = cuts.size(); k-- > 0;) {
        const size_t end = cuts[k];
        std::string bundle = id.substr(0, end);
        if (!installed(bundle)) continue;
        return Split{std::move(bundle), end < id.size() ? id.substr(end + 1) : std::string()};
    }
    return std::nullopt;
}

} // namespace orv::ProfileImport
