#pragma once
// Inside the restore library: one census with its owners' bundle
// identifiers, and the readings the pass and the armed decision take of it.
#include <algorithm>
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
    // One of the app's own items, by its autosave name: labels are for
    // people and change (the logo's tells the curtain's state).
    const BarItem* own(const char* autosave) const {
        for (const auto& i : items)
            if (i.identifier == autosave && bundleOf(i) == ORVELLINE_BUNDLE()) return &i;
        return nullptr;
    }
    // The leftmost copy of the logo on a bar.
    const BarItem* button() const {
        const BarItem* best = nullptr;
        for (const auto& i : items)
            if (i.identifier == OwnItems::logoName && bundleOf(i) == ORVELLINE_BUNDLE() && OwnItems::onABar(i.frame) &&
                i.x() > 2 && (!best || i.x() < best->x()))
                best = &i;
        return best;
    }
    std::optional<double> buttonX() const {
        const BarItem* b = button();
        return b ? std::optional(b->x()) : std::nullopt;
    }
    std::optional<double> curtainX() const {
        const BarItem* d = own(OwnItems::separatorName);
        return d ? std::optional(d->x()) : std::nullopt;
    }
    const BarItem* find(const std::string& bundle, const std::string& label) const {
        for (const auto& i : items)
            if (bundleOf(i) == bundle && i.label == label) return &i;
        return nullptr;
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
