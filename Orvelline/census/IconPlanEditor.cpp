#include "Orvelline/census/IconPlanEditor.hpp"

#include <algorithm>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/census/PlanIndex.hpp"

namespace orv::IconPlanEditor {

Result setSide(const PlacedItem& item, PlanSide to, std::optional<int> index, IconPlan& plan) {
    return setSide(item, to, index, plan, CurtainState::twoDividers(), ProfileImport::installedNow());
}

Result setSide(const PlacedItem& item, PlanSide to, std::optional<int> index, IconPlan& plan, bool twoDividers,
               const ProfileImport::InstalledTest& installed) {
    if (to == PlanSide::unknown) return {};
    const PlanIndex planIndex(plan, twoDividers, installed);
    Result result;
    if (auto entry = planIndex.entry(item)) {
        std::vector<std::string> gathered;
        for (const auto* list : {&plan.show, &plan.hide, &plan.alwaysHide})
            for (const auto& id : *list)
                if (auto split = ProfileImport::split(id, installed); split && split->bundle == item.bundle)
                    gathered.push_back(id);
        result.ids = {entry->first};
        if (gathered.size() > 1) {
            // Does the entry stand for the whole application? Ask for an item
            // of the same application that carries no name at all: only an
            // application-wide entry can answer for it.
            PlacedItem probe(item.bundle, item.app, "", "", item.x);
            auto probed = planIndex.entry(probe);
            if (probed && probed->first == entry->first) {
                result.ids = gathered;
                result.wholeApp = true;
            }
        }
    } else if (!item.bundle.empty()) {
        result.ids = {item.bundle + "-Item-0"};
        result.synthesised = true;
    } else {
        return {};
    }

    for (auto* list : {&plan.show, &plan.hide, &plan.alwaysHide})
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [&](const std::string& id) {
                                       return std::find(result.ids.begin(), result.ids.end(), id) != result.ids.end();
                                   }),
                    list->end());
    std::vector<std::string>& target =
        to == PlanSide::keep ? plan.show : to == PlanSide::hide ? plan.hide : plan.alwaysHide;
    const size_t at = index ? size_t(std::clamp<long>(*index, 0, long(target.size()))) : target.size();
    target.insert(target.begin() + long(at), result.ids.begin(), result.ids.end());
    if (plan.source.empty()) plan.source = "Edited here";
    return result;
}

} // namespace orv::IconPlanEditor
