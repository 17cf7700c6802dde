#pragma once
// What planners, boards and editors work on: a census item with its owning
// application's bundle identifier, the facts of its place, whether it is one
// of the app's own items and whether it sits on a menu bar at all; plus the
// side of the curtain an item belongs on.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/Census.hpp"

namespace orv {

struct PlacedItem {
    std::string bundle;     // owner's bundle id; empty when it has none or no longer runs
    std::string app;        // owner's name as the census read it
    std::string label;      // Accessibility title or description (may be empty)
    std::string identifier; // own items carry their autosave name here
    double x = 0;           // left edge; below -1 when pushed off the left edge
    double y = 0;           // top edge
    double width = 0;
    bool ours = false;      // owned by this app's bundle
    bool onBar = true;      // lies on some display's menu bar

    PlacedItem() = default;
    // Arguments in the platform's order: width before y.
    PlacedItem(std::string bundle, std::string app, std::string label, std::string identifier = {}, double x = 0,
               double width = 0, double y = 0, bool ours = false, bool onBar = true);

    // The name used in sentences and tiles: the label unless it looks like a
    // bundle id, a class name, a clock or a date; else the app's name.
    std::string shortName() const;
    // "App: label", or the app alone when the label adds nothing.
    std::string fullName() const;

    // The curtain's own items, recognised by autosave name (by label only
    // for an entry that carries none).
    bool isOrvellineDivider() const;
    bool isAlwaysHiddenMarker() const;
    bool isAlwaysHiddenDivider() const;
    // Also true for the always-hidden marker (it counts as a main divider
    // where seats are named).
    bool isMainDivider() const;
    // The main divider itself, never the always-hidden marker: where the
    // divider's place is compared with other items'.
    bool isTheDivider() const;
    // Control Center's clock, its own item and its camera light: macOS keeps
    // them at the right end, so no drag and no plan moves them.
    bool isPinnedBySystem() const;

    friend bool operator==(const PlacedItem&, const PlacedItem&) = default;
};

enum class PlanSide { keep, hide, alwaysHide, unknown };

// The stored strings "keep", "hide", "alwaysHide", "unknown".
const char* rawValue(PlanSide side);
// Exactly the four stored strings, case-sensitive; nothing for any other.
std::optional<PlanSide> planSide(const std::string& raw);
bool hidesFromBar(PlanSide side);
// Where a person drags an item of this side, in words.
std::string dragTarget(PlanSide side, bool twoDividers);

// An item's identity across censuses: the bundle identifier, U+0001, then
// the label (the key of photographs, boards and the concealment).
inline std::string identityKey(const PlacedItem& item) { return item.bundle + '\x01' + item.label; }

namespace Census {
// One synchronous census, placed.
std::vector<PlacedItem> placed();
// Same length and order as the census items.
std::vector<PlacedItem> placed(const std::vector<BarItem>& items);
} // namespace Census

} // namespace orv
