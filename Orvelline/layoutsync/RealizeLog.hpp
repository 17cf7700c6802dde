#pragma once
// The realization's event-log lines and the small text helpers its passes share.
#include <string>
#include <vector>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/restore/StageOrder.hpp"

namespace orv::LayoutSync {

inline void logRealize(const std::string& sentence) { EventLog::record("layout.realize", sentence); }
inline void logOrder(const std::string& sentence) { EventLog::record("layout.order", sentence); }

inline std::string joinedWith(const std::vector<std::string>& parts, const std::string& glue) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : glue) + p;
    return out;
}

inline std::vector<std::string> stageKeys(const std::vector<StageOrder::StageItem>& live) {
    std::vector<std::string> out;
    for (const auto& s : live) out.push_back(s.key);
    return out;
}

} // namespace orv::LayoutSync
