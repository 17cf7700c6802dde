#include "Orvelline/census/IconPlanEditor.hpp"

#include <algorithm>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/census/ItemText.hpp"
#include "Orvelline/census/PlanIndex.hpp"

namespace orv::IconPlanEditor {
namespace {

std::vector<std::string>& listOf(IconPlan& plan, PlanSide side) {
    return side == PlanSide::keep ? plan.show : side == PlanSide::hide ? plan.hide : plan.alwaysHide;
}

void removeIds(IconPlan& plan, const std::vector<std::string>& ids) {
    for (auto* list : {&plan.show, &plan.hide, &plan.alwaysHide})
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [&](const std::string& id) {
                                       return std::find(ids.begin(), ids.end(), id) != ids.end();
                                   }),
                    list->end());
}

void insertAt(std::vector<std::string>& target, std::optional<int> index, const std::vector<std::string>& ids) {
    const size_t at = index ? size_t(std::clamp<long>(*index, 0, long(target.size()))) : target.size();
    target.insert(target.begin() + long(at), ids.begin(), ids.end());
}

// The side an index answers for a side written to the plan.
PlanSide asRead(PlanSide side, bool twoDividers) {
    return side == PlanSide::alwaysHide && !twoDividers ? PlanSide::hide : side;
}

// Splits an application the plan names only as a whole: the item goes to
// `to` under its own id, every sibling keeps its side under its own. Nothing
// when the new plan would not read back exactly so.
std::optional<IconPlan> splitApplication(const PlacedItem& item, PlanSide to, std::optional<int> index,
                                         const IconPlan& plan, const std::vector<std::string>& appIds,
                                         const std::vector<BarNeighbour>& siblings, const PlanIndex& before,
                                         bool twoDividers, const ProfileImport::InstalledTest& installed) {
    const std::string own = namedId(item);
    if (own.empty()) return std::nullopt;
    IconPlan split = plan;
    removeIds(split, appIds);
    std::vector<std::pair<const PlacedItem*, PlanSide>> kept;
    for (const auto& s : siblings) {
        PlanSide side = before.side(s.item);
        if (side == PlanSide::unknown) side = s.where;
        if (side == PlanSide::unknown) continue;
        const std::string id = namedId(s.item);
        if (id.empty() || id == own) return std::nullopt;
        auto& list = listOf(split, side);
        if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
        kept.emplace_back(&s.item, side);
    }
    insertAt(listOf(split, to), index, {own});
    const PlanIndex after(split, twoDividers, installed);
    if (after.side(item) != asRead(to, twoDividers)) return std::nullopt;
    for (const auto& [sibling, side] : kept)
        if (after.side(*sibling) != asRead(side, twoDividers)) return std::nullopt;
    return split;
}

} // namespace

std::string namedId(const PlacedItem& item) {
    if (item.bundle.empty()) return "";
    std::string name = ItemText::trimmed(item.identifier);
    if (name.empty()) {
        const std::string label = item.label.substr(0, item.label.find(','));
        name = ItemText::trimmed(label);
    }
    return name.empty() ? "" : item.bundle + "-" + name;
}

Result setSide(const PlacedItem& item, PlanSide to, std::optional<int> index, IconPlan& plan,
               const std::vector<BarNeighbour>& bar) {
    return setSide(item, to, index, plan, CurtainState::twoDividers(), ProfileImport::installedNow(), bar);
}

Result setSide(const PlacedItem& item, PlanSide to, std::optional<int> index, IconPlan& plan, bool twoDividers,
               const ProfileImport::InstalledTest& installed, const std::vector<BarNeighbour>& bar) {
    if (to == PlanSide::unknown) return {};
    const PlanIndex planIndex(plan, twoDividers, installed);
    std::vector<std::string> gathered;
    for (const auto* list : {&plan.show, &plan.hide, &plan.alwaysHide})
        for (const auto& id : *list)
            if (auto split = ProfileImport::split(id, installed); split && split->bundle == item.bundle)
                gathered.push_back(id);

    Result result;
    bool appWide = false;
    if (auto entry = planIndex.entry(item)) {
        result.ids = {entry->first};
        // Does the entry stand for the whole application? Ask for an item
        // of the same application that carries no name at all: only an
        // application-wide entry can answer for it (a probe label with
        // letters could contain a short suffix and match it).
        PlacedItem probe(item.bundle, item.app, "", "", item.x);
        auto probed = planIndex.entry(probe);
        appWide = probed && probed->first == entry->first;
        if (appWide && gathered.size() > 1) {
            result.ids = gathered;
            result.wholeApp = true;
        }
    } else if (!item.bundle.empty()) {
        result.ids = {item.bundle + "-Item-0"};
        result.synthesised = true;
        appWide = true; // a lone id stands for the whole application
    } else {
        return {};
    }

    // An application-wide id would carry the item's siblings with it.
    std::vector<BarNeighbour> siblings;
    bool siblingsStay = false;
    for (const auto& n : bar)
        if (n.item.bundle == item.bundle && !n.item.ours && !(n.item == item)) {
            siblings.push_back(n);
            const PlanSide now = planIndex.side(n.item) == PlanSide::unknown ? n.where : planIndex.side(n.item);
            siblingsStay = siblingsStay || (now != PlanSide::unknown && now != asRead(to, twoDividers));
        }
    if (appWide && siblingsStay) {
        if (auto split = splitApplication(item, to, index, plan, gathered, siblings, planIndex, twoDividers,
                                          installed)) {
            plan = std::move(*split);
            if (plan.source.empty()) plan.source = "Edited here";
            return {{namedId(item)}, false, true};
        }
        result.wholeApp = true;
    }

    removeIds(plan, result.ids);
    insertAt(listOf(plan, to), index, result.ids);
    if (plan.source.empty()) plan.source = "Edited here";
    return result;
}

} // namespace orv::IconPlanEditor
