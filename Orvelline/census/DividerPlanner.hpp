#pragma once
// Where the divider belongs: the screen x at which it leaves the fewest of
// the other applications' items on the wrong side of the saved plan, with
// the drags that remain and the items that could not be judged.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/ProfileImport.hpp"

namespace orv {

struct Misplaced {
    PlacedItem item;
    PlanSide wanted = PlanSide::unknown;

    Misplaced() = default;
    Misplaced(PlacedItem item, PlanSide wanted) : item(std::move(item)), wanted(wanted) {}
    // "Command-drag <label> to the RIGHT|LEFT of the divider".
    std::string instruction() const;
};

struct DividerAnalysis {
    double targetX = 0;
    int scored = 0; // on-screen items with a definite side
    int agreed = 0; // of those, on their side with the divider at targetX
    std::vector<Misplaced> misplaced;  // left to right
    std::vector<PlacedItem> ambiguous;  // split applications' unnamed items, census order
    std::vector<PlacedItem> unreadable; // pushed off screen, census order
    std::optional<std::string> refusal;

    bool perfect() const { return !refusal && misplaced.empty() && scored >= 1; }
    double agreement() const { return scored == 0 ? 0 : double(agreed) / scored; }
};

namespace DividerPlanner {

// Ties go to the candidate nearest the divider's present x (0 without one).
DividerAnalysis analyse(const std::vector<PlacedItem>& census, const IconPlan& plan,
                        std::optional<double> currentSeparatorX);
DividerAnalysis analyse(const std::vector<PlacedItem>& census, const IconPlan& plan,
                        std::optional<double> currentSeparatorX, const ProfileImport::InstalledTest& installed);

// The items on the wrong side of a divider at `dividerX`, left to right
// (items macOS pins are never counted: nothing moves them).
std::vector<Misplaced> misplacedAt(const std::vector<PlacedItem>& census, const IconPlan& plan, double dividerX);

// Said instead of the empty plan's refusal when the plan read empty because
// its file is damaged.
inline constexpr const char* damagedPlanRefusal = "The saved plan is damaged, so there is nothing to aim for.";
// Tells an empty plan's refusal as a damaged plan when reading it met a
// damaged file (`planProblem` not empty).
void noteDamagedPlan(DividerAnalysis& analysis, const IconPlan& plan, const std::string& planProblem);

} // namespace DividerPlanner

} // namespace orv
