#include "Orvelline/restore/BarFit.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/barstate/OwnItemNames.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/census/PlanIndex.hpp"

namespace orv::BarFit {

std::string Report::sentence() const {
    const size_t n = evicted.size();
    if (n == 0) return {};
    std::string names;
    for (size_t i = 0; i < std::min<size_t>(3, n); ++i) names += (i ? ", " : "") + evicted[i];
    if (n >= 4) names += ", and others";
    const bool one = n == 1;
    return "Your menu bar is too full for this screen. " + std::to_string(n) + " icon" + (one ? "" : "s") +
           " you asked to keep (" + names + ") " + (one ? "is" : "are") +
           " being pushed off by macOS, not hidden by Orvelline. "
           "Turning off a readout for this display setup is usually enough to bring " +
           (one ? "it" : "them") + " back.";
}

Report report(const std::set<std::string>& keep, const std::vector<std::pair<std::string, double>>& items,
              std::optional<double> curtainX) {
    Report r;
    for (const auto& [app, x] : items) {
        if (!(x < -1)) continue; // a number at -1 or more, or not a number
        if (curtainX && x < *curtainX) continue;
        if (!keep.count(app)) continue;
        if (std::find(r.evicted.begin(), r.evicted.end(), app) == r.evicted.end()) r.evicted.push_back(app);
    }
    std::sort(r.evicted.begin(), r.evicted.end());
    return r;
}

Report live() {
    if (!Permissions::canListIcons()) return {};
    return of(Census::menuBarItems());
}

Report of(const std::vector<BarItem>& reading) {
    const IconPlan plan = IconPlan::load();
    if (plan.show.empty()) return {};
    const PlanIndex index(plan);
    std::set<std::string> keep;
    std::vector<std::pair<std::string, double>> items;
    std::optional<double> curtainX;
    for (const auto& item : Census::placed(reading)) {
        if (item.ours && item.identifier == OwnItems::separatorName) curtainX = item.x;
        if (item.ours) continue;
        items.emplace_back(item.app, item.x);
        if (index.side(item) == PlanSide::keep) keep.insert(item.app);
    }
    return report(keep, items, curtainX);
}

} // namespace orv::BarFit
