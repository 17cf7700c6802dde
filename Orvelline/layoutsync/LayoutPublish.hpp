#pragma once
// Publishing: this Mac's plan edits and hand reorders of the Main Stage
// written into the layout it follows, with a move record per placement, and
// the stamps of the layouts this Mac has applied. Main thread unless said.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/layoutsync/LayoutRecords.hpp"

namespace orv::DisplayProfiles {
struct Move;
}

namespace orv::LayoutSync {

// The settings vault's queue (layout sync's own serial queue while unwired),
// whether the vault syncs, and an upload at once.
void onVaultQueue(std::function<void()> block);
bool syncing();
void backupNow();

using Placements = std::vector<DisplayProfiles::Move>;
void noteEdit(const IconPlan& plan, double now, const std::optional<std::vector<std::string>>& order,
              bool byRequest, const Placements& moves);
Placements everyPlacement(const IconPlan& plan);
MoveRecords recording(const Placements& moves, double at, MoveRecords into);
IconPlan applyingRecords(const std::optional<MoveRecords>& records, const IconPlan& plan);
void noteReorder(const std::set<std::string>& domains);
bool publishThisMac();
// Why publishThisMac queued nothing: the first cause that holds, as the end of a sentence.
std::string publishRefusal();
void forgetAccount();

std::string appliedSlot(const std::string& configID);
void markApplied(double stamp, const std::string& configID);
double applied(const std::string& configID);

} // namespace orv::LayoutSync
