#pragma once
// The one edit of the saved plan when the person moves an item to another
// side: the item's plan ids move to the target side's list. The caller saves.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/ProfileImport.hpp"

namespace orv::IconPlanEditor {

struct Result {
    std::vector<std::string> ids; // the plan ids moved
    bool wholeApp = false;        // every id of the application moved together
    bool synthesised = false;     // the plan had no id for the item; one was made up
    friend bool operator==(const Result&, const Result&) = default;
};

// Inserts at `index` (clamped) in the target list, else at its end. The
// unknown side, or an item with neither entry nor bundle id, changes nothing.
Result setSide(const PlacedItem& item, PlanSide to, std::optional<int> index, IconPlan& plan);
Result setSide(const PlacedItem& item, PlanSide to, std::optional<int> index, IconPlan& plan, bool twoDividers,
               const ProfileImport::InstalledTest& installed);

} // namespace orv::IconPlanEditor
