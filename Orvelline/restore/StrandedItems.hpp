#pragma once
// The judges of the live bar that restore passes and the boot reports use:
// other applications' items stranded at the screen's left edge or parked
// off every bar, items seated between the curtain and the app's button, and
// items on the hidden side whose saved rank belongs on the main stage. They
// describe; none of them moves anything.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/Census.hpp"

namespace orv {

struct StrandRow {
    std::string bundle; // "" when the process has none
    std::string label;
    double x = 0;
    bool ours = false;
    bool onBar = true;
    // Wholly inside the camera housing's dead zone: macOS placed it there, so
    // it is neither stranded nor lost, only not drawn.
    bool underNotch = false;
    // Just past the bar's left end while the front app's menus leave the bar
    // no room for it: macOS does not show it, but it is on the bar, not lost.
    bool besideMenus = false;
    friend bool operator==(const StrandRow&, const StrandRow&) = default;
};

namespace StrandedItems {
inline constexpr double edgeFloor = -100.0;
inline constexpr double edgeCeiling = 2.0;
std::vector<StrandRow> classify(const std::vector<StrandRow>& rows);
// The rows of a bar reading (none: a fresh census).
std::vector<StrandRow> rows(const std::vector<BarItem>& items);
std::vector<StrandRow> live(const std::optional<std::vector<BarItem>>& items = std::nullopt);
// Other apps' rows of the reading that macOS does not show for lack of room
// beside the front app's menus.
std::vector<StrandRow> besideMenus(const std::vector<StrandRow>& rows);
std::vector<StrandRow> liveBesideMenus(const std::optional<std::vector<BarItem>>& items = std::nullopt);
} // namespace StrandedItems

namespace StageBoundary {
std::vector<StrandRow> intruders(std::optional<double> curtainX, std::optional<double> buttonX,
                                 const std::vector<StrandRow>& rows);
} // namespace StageBoundary

namespace MainStageOrder {
struct Fix {
    std::string bundle;
    std::string label;
    double fromX = 0;
    double savedRank = 0;
    friend bool operator==(const Fix&, const Fix&) = default;
};
std::vector<Fix> fixes(std::optional<double> pivotX, std::optional<double> curtainRank,
                       const std::vector<StrandRow>& rows,
                       const std::function<std::optional<double>(const std::string& bundle)>& rank);
// The smallest stored position of the domain; none when it has none.
std::optional<double> domainRank(const std::string& domain);
} // namespace MainStageOrder

} // namespace orv
