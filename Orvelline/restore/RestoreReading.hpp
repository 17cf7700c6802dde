#pragma once
// Inside the restore library: one census with its owners' bundle
// identifiers, and the readings the pass and the armed decision take of it.
#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/barstate/OwnItemNames.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/restore/StrandedItems.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::LayoutRestore {

// One census with its owners' bundle identifiers.
struct Reading {
    std::vector<BarItem> items;
    std::map<int, std::string> bundles;

    static Reading take(std::optional<std::vector<BarItem>> given = std::nullopt) {
        Reading r;
        for (const auto& a : platform::ws::WindowServer::shared().runningApps())
            if (a.bundleId) r.bundles[a.pid] = *a.bundleId;
        r.items = given ? std::move(*given) : Census::menuBarItems();
        return r;
    }
    std::string bundleOf(const BarItem& i) const {
        auto it = bundles.find(i.pid);
        return it == bundles.end() ? std::string() : it->second;
    }
    std::optional<double> buttonX() const {
        std::optional<double> best;
        for (const auto& i : items)
            if (i.label == CurtainState::logoLabel && OwnItems::onABar(i.frame) && i.x() > 2 &&
                bundleOf(i) == ORVELLINE_BUNDLE() && (!best || i.x() < *best))
                best = i.x();
        return best;
    }
    std::optional<double> curtainX() const {
        auto lower = [](std::string s) {
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            return s;
        };
        for (const auto& i : items) {
            const std::string l = lower(i.label);
            if (l.find("divider") != std::string::npos && l.find("always") == std::string::npos &&
                bundleOf(i) == ORVELLINE_BUNDLE())
                return i.x();
        }
        return std::nullopt;
    }
    std::vector<StrandRow> rows() const { return StrandedItems::rows(items); }
    int onBarCount() const {
        return int(std::count_if(items.begin(), items.end(), [](const BarItem& i) { return OwnItems::onABar(i.frame); }));
    }
};

inline std::optional<double> curtainRank() {
    const auto seats = OwnItems::currentSeats();
    auto it = seats.find(OwnItems::separatorName);
    if (it == seats.end()) return std::nullopt;
    return it->second;
}

inline std::vector<MainStageOrder::Fix> orderFixes(const Reading& r, bool concealing) {
    auto rows = r.rows();
    if (concealing) {
        const auto concealed = Concealer27::shared().concealed();
        std::erase_if(rows, [&](const StrandRow& row) { return concealed.count(row.bundle) > 0; });
    }
    return MainStageOrder::fixes(r.buttonX(), curtainRank(), rows, MainStageOrder::domainRank);
}

} // namespace orv::LayoutRestore
