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

// Another item on the bar, with the side it sits on now.
struct BarNeighbour {
    PlacedItem item;
    PlanSide where = PlanSide::unknown;
};

// Inserts at `index` (clamped) in the target list, else at its end. The
// unknown side, or an item with neither entry nor bundle id, changes nothing.
// `bar` holds the other items on the bar: when the item's application shows
// more than one there and the plan names it only as a whole, the item gets an
// id of its own and each sibling keeps its side under an id of its own; when
// they cannot be named apart the whole application moves (`wholeApp`).
Result setSide(const PlacedItem& item, PlanSide to, std::optional<int> index, IconPlan& plan,
               const std::vector<BarNeighbour>& bar = {});
Result setSide(const PlacedItem& item, PlanSide to, std::optional<int> index, IconPlan& plan, bool twoDividers,
               const ProfileImport::InstalledTest& installed, const std::vector<BarNeighbour>& bar = {});

// The plan id that names this one item of its application: the bundle id, a
// hyphen and its identifier, else its label up to the first comma (labels
// carry changing states after one). Empty without a bundle id or a name.
std::string namedId(const PlacedItem& item);

} // namespace orv::IconPlanEditor
