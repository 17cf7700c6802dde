#pragma once
// The Main Stage order: item keys and their fixed values live with the
// census, where the display profiles read them too; reading the live Main
// Stage needs the boards' zones and lives here.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/StageKeys.hpp"

namespace orv::StageOrder {

struct StageItem {
    std::string key;
    BarItem item;
    std::string name; // the owning application's name
};

// Main thread. The live Main Stage from left to right: the other apps' items,
// the app's own readouts and its button in the keep zone on the bar row.
// `items` is a census already taken, or none to read the bar. None whenever
// the bar cannot be read as a whole (no Accessibility grant, an empty or
// truncated census, no main divider, an item that cannot be matched back).
std::optional<std::vector<StageItem>> liveMain(const std::optional<std::vector<BarItem>>& items = std::nullopt);

// On the Main Stage row: right of the parked edge and, when the bar row is
// known, within 30 points of it.
bool onStageRow(double x, double y, std::optional<double> barY);
// Main thread. The keys of a live reading the saved plan hides (Row 1 or
// always hidden); never the app's own.
std::set<std::string> planHidden(const std::vector<StageItem>& live);
// Main thread. The Main Stage order this Mac publishes: the live keys the
// plan does not hide, button first; none when the bar cannot be read.
// `items` is a census already taken, or none to read the bar.
std::optional<std::vector<std::string>> publishableMain(const std::optional<std::vector<BarItem>>& items = std::nullopt);

} // namespace orv::StageOrder
