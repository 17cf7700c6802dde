#pragma once
// Carrying a person's edit: the moves a publishing save of the live plan
// holds are applied to every other stored display setup's plan, after a
// one-time backup of all plan files, so the next change of setup does not
// bring an icon back where the person no longer wants it.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlacedItem.hpp"

namespace orv::DisplayProfiles {

struct Move {
    std::string id;
    PlanSide side = PlanSide::unknown;
    std::optional<std::string> after; // the entry before it in its row; none when first
    friend bool operator==(const Move&, const Move&) = default;
};

std::string beforeCarryDir();

// The entries that changed rows or were newly named, in the new plan's order.
std::vector<Move> personMoves(const IconPlan& old, const IconPlan& now);
IconPlan applying(const std::vector<Move>& moves, IconPlan plan);
// Given the folder's file names; whether a complete backup exists afterwards.
bool backUpSetupsOnce(const std::vector<std::string>& names);
// The running app, once as it starts: the backup made on the write-behind
// queue, so the first carry (on the main thread) finds it made or on its way.
void backUpAhead();
// The running app alone, and never while a test path replaces the live plan.
void carryPersonEdit(const IconPlan& previous, const IconPlan& now);
// How many other setups the last completed carry rewrote.
int lastCarryUpdated();
void setLastCarryUpdated(int count);

} // namespace orv::DisplayProfiles
