#pragma once
// The saved plan as a lookup by bundle identifier: for one placed item, which
// plan entry is its own and on which side of the curtain it belongs. Every
// component classifies items through this one index.
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/ProfileImport.hpp"

namespace orv {

struct PlanEntry {
    std::string id;     // the full item id as stored in the plan
    std::string suffix; // the part after the bundle id and its hyphen
    PlanSide side = PlanSide::keep;
    // Matching forms: the normalised suffix and its normalised last dotted part.
    std::string normSuffix;
    std::string normLast;
};

struct PlanIndex {
    // Plan order: shown ids, then hidden, then always hidden.
    std::unordered_map<std::string, std::vector<PlanEntry>> byBundle;
    // The side of applications the plan does not mention.
    PlanSide catchAll = PlanSide::unknown;
    // Ids that name no installed application, kept as written (with their
    // side) so that they can be shown; they never classify an item.
    std::vector<std::pair<std::string, PlanSide>> unsplit;

    PlanIndex() = default;
    // Two dividers: the curtain's current setting.
    explicit PlanIndex(const IconPlan& plan);
    PlanIndex(const IconPlan& plan, bool twoDividers);
    PlanIndex(const IconPlan& plan, bool twoDividers, const ProfileImport::InstalledTest& installed);

    static std::string norm(const std::string& text);
    bool mentions(const std::string& bundle) const;
    // The plan entry that is this item's own: (id, side). Absent when the
    // application is not in the plan, or when its item cannot be told apart.
    std::optional<std::pair<std::string, PlanSide>> entry(const PlacedItem& item) const;
    PlanSide side(const PlacedItem& item) const;
};

} // namespace orv
