#pragma once
// The map from a screen x to the number the system stores as a status item's
// preferred position ("NSStatusItem Preferred Position " + autosave name; a
// larger number sits further left), measured from the app's own items: their
// x is in the census and their stored position in the seat store.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/census/PlacedItem.hpp"

namespace orv::PositionScale {

struct Anchor {
    double x = 0;   // left edge of an own item on screen
    double pos = 0; // the position stored for it
    friend bool operator==(const Anchor&, const Anchor&) = default;
};

// Every stored position in a preference suite: (name, value), the key
// without its prefix; empty when the suite cannot be opened.
std::vector<std::pair<std::string, double>> positions(const std::string& domain);

// Anchors from the census: own items by identifier, then the curtain's items
// by label, then the combined item as the one own item left; unsorted.
std::vector<Anchor> ownAnchors(const std::vector<PlacedItem>& census);
// Anchors from other applications' items: every application that shows
// exactly one item on a bar and stores exactly one position (items macOS
// pins ignore theirs); `read` gives an application's stored positions.
std::vector<Anchor> otherAnchors(
    const std::vector<PlacedItem>& census,
    const std::function<std::vector<std::pair<std::string, double>>(const std::string& domain)>& read = positions);
// Sorted by x, positions strictly falling; anchors breaking the fall dropped.
std::vector<Anchor> monotone(std::vector<Anchor> anchors);
std::vector<Anchor> anchors(const std::vector<PlacedItem>& census);
// The own anchors, then the other applications' where the own ones alone
// cannot reach `x` (they sit together beside the divider).
std::vector<Anchor> anchorsReaching(double x, const std::vector<PlacedItem>& census);
// The interpolated position, strictly inside the anchors; never extrapolated.
std::optional<double> position(double x, const std::vector<Anchor>& anchors);

} // namespace orv::PositionScale
