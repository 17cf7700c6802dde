#include "Orvelline/bar/ConcealPlan27.hpp"

#include <cmath>
#include <map>

namespace orv::ConcealPlan27 {

namespace {
std::string identity(const PlacedItem& i) { return i.bundle + "\x01" + i.label; }
} // namespace

std::vector<PlacedItem> placeable(const std::vector<PlacedItem>& census, const std::vector<PlacedItem>& carried,
                                  const std::set<std::string>& running) {
    std::set<std::string> seen;
    for (auto& i : census) seen.insert(identity(i));
    std::vector<PlacedItem> out = census;
    for (auto& i : carried)
        if (!seen.count(identity(i)) && running.count(i.bundle)) out.push_back(i);
    return out;
}

bool cacheUsable(double age, const std::set<std::string>& cachedRunning, const std::set<std::string>& running,
                 bool force) {
    return !force && !std::isnan(age) && age < 5.0 && cachedRunning == running;
}

std::set<std::string> concealed(const std::vector<ConcealRow>& rows, RevealLevel27 level,
                                const std::set<std::string>& neverConceal) {
    if (level == RevealLevel27::allShown) return {};
    auto hides = [level](PlanSide s) {
        if (level == RevealLevel27::allHidden) return s == PlanSide::hide || s == PlanSide::alwaysHide;
        return s == PlanSide::alwaysHide;
    };
    std::map<std::string, bool> all;
    for (auto& r : rows) {
        if (r.bundle.empty() || neverConceal.count(r.bundle)) continue;
        auto it = all.find(r.bundle);
        if (it != all.end() && !it->second) continue;
        all[r.bundle] = hides(r.side);
    }
    std::set<std::string> out;
    for (auto& [b, on] : all)
        if (on) out.insert(b);
    return out;
}

} // namespace orv::ConcealPlan27
