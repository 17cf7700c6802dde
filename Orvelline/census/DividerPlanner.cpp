#include "Orvelline/census/DividerPlanner.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/census/PlanIndex.hpp"

namespace orv {

std::string Misplaced::instruction() const {
    const bool left = wanted == PlanSide::hide || wanted == PlanSide::alwaysHide;
    return "Command-drag " + item.label + (left ? " to the LEFT of the divider" : " to the RIGHT of the divider");
}

namespace DividerPlanner {

void noteDamagedPlan(DividerAnalysis& analysis, const IconPlan& plan, const std::string& planProblem) {
    if (analysis.refusal && plan.isEmpty() && !planProblem.empty()) analysis.refusal = damagedPlanRefusal;
}

DividerAnalysis analyse(const std::vector<PlacedItem>& census, const IconPlan& plan,
                        std::optional<double> currentSeparatorX) {
    return analyse(census, plan, currentSeparatorX, ProfileImport::installedNow());
}

DividerAnalysis analyse(const std::vector<PlacedItem>& census, const IconPlan& plan,
                        std::optional<double> currentSeparatorX, const ProfileImport::InstalledTest& installed) {
    DividerAnalysis result;
    std::vector<const PlacedItem*> others;
    for (const auto& item : census)
        if (!item.ours) others.push_back(&item);
    if (plan.isEmpty()) {
        result.refusal = "No arrangement imported yet, so there is nothing to aim for.";
        return result;
    }
    if (others.empty()) {
        result.refusal = "The census returned no other apps' items, so there is nothing to place.";
        return result;
    }
    std::vector<const PlacedItem*> readable;
    for (const PlacedItem* item : others) {
        if (item->x >= -1) readable.push_back(item);
        else result.unreadable.push_back(*item);
    }
    if (readable.empty()) {
        result.refusal = "Every icon is off-screen right now, so none of their positions can be read.";
        return result;
    }

    // Both hidden lists count as behind the divider, whatever the divider setting.
    const PlanIndex index(plan, false, installed);
    struct Scored {
        const PlacedItem* item;
        PlanSide side;
    };
    std::vector<Scored> scored;
    for (const PlacedItem* item : readable) {
        if (item->isPinnedBySystem()) continue; // nothing moves it, so it never votes
        const PlanSide side = index.side(*item);
        if (side != PlanSide::unknown) scored.push_back({item, side});
        else if (index.mentions(item->bundle)) result.ambiguous.push_back(*item); // never guessed
    }
    if (scored.empty()) {
        result.refusal = "None of the icons in the bar right now appear in the imported arrangement.";
        return result;
    }

    std::vector<double> xs;
    for (const PlacedItem* item : readable) xs.push_back(item->x);
    std::sort(xs.begin(), xs.end());
    std::vector<double> candidates = {xs.front() - 10, xs.back() + 10};
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        if (xs[i + 1] - xs[i] > 0.5) candidates.push_back((xs[i] + xs[i + 1]) / 2);

    auto wrongAt = [](const Scored& s, double c) {
        return hidesFromBar(s.side) ? c < s.item->x : s.item->x < c;
    };
    auto countWrong = [&](double c) {
        return std::count_if(scored.begin(), scored.end(), [&](const Scored& s) { return wrongAt(s, c); });
    };
    const double reference = currentSeparatorX.value_or(0);
    double best = candidates.front();
    long bestWrong = countWrong(best);
    for (size_t i = 1; i < candidates.size(); ++i) {
        const long wrong = countWrong(candidates[i]);
        if (wrong < bestWrong ||
            (wrong == bestWrong && std::fabs(candidates[i] - reference) < std::fabs(best - reference))) {
            best = candidates[i];
            bestWrong = wrong;
        }
    }

    result.targetX = best;
    result.scored = int(scored.size());
    result.agreed = result.scored - int(bestWrong);
    for (const auto& s : scored)
        if (wrongAt(s, best)) result.misplaced.emplace_back(*s.item, s.side);
    std::stable_sort(result.misplaced.begin(), result.misplaced.end(),
                     [](const Misplaced& a, const Misplaced& b) { return a.item.x < b.item.x; });
    return result;
}

std::vector<Misplaced> misplacedAt(const std::vector<PlacedItem>& census, const IconPlan& plan, double dividerX) {
    const PlanIndex index(plan, false);
    std::vector<Misplaced> out;
    for (const auto& item : census) {
        if (item.ours || item.x < -1 || item.isPinnedBySystem()) continue;
        const PlanSide side = index.side(item);
        if (side == PlanSide::unknown) continue;
        if (hidesFromBar(side) ? dividerX < item.x : item.x < dividerX) out.emplace_back(item, side);
    }
    std::stable_sort(out.begin(), out.end(), [](const Misplaced& a, const Misplaced& b) { return a.item.x < b.item.x; });
    return out;
}

} // namespace DividerPlanner

} // namespace orv
