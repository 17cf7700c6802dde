#pragma once
// A Command-click on another application's item opens a small menu of the
// app's own: the item's name and one "Move to" entry per row, each moving
// the item there through the one row move. Main thread only; the pop-up
// blocks until the menu closes, and a pick's move completes before show()
// returns.
#include <memory>
#include <optional>
#include <vector>

#include "Orvelline/boards/BucketModel.hpp"

namespace platform::ui {
class Menu;
class MenuItem;
} // namespace platform::ui

namespace orv {

class BarClickMenu {
public:
    static BarClickMenu& shared();

    // The click's location in global coordinates, origin top left. Nothing
    // opens when no other application's item is under the point. The bar is
    // walked off the main thread; the menu opens when that walk lands.
    void show(platform::Point at);
    // The action of the "Move to" entries; their represented object is the zone's stored name.
    void pick(const platform::ui::MenuItem& item);
    // The first tile under the point, or none.
    static std::optional<BucketTile> hit(platform::Point at, const std::vector<BucketTile>& tiles);
    // The menu for one tile: title, separator, one entry per zone.
    std::shared_ptr<platform::ui::Menu> menuFor(const BucketTile& tile, bool twoDividers);

    // The item the open (or last dismissed) menu is about, and its snapshot's tiles.
    const std::optional<BucketTile>& tile() const { return tile_; }
    const std::vector<BucketTile>& tiles() const { return tiles_; }
    void resetForTests();

private:
    void open(platform::Point at, const std::vector<BucketTile>& tiles);
    std::optional<BucketTile> tile_;
    std::vector<BucketTile> tiles_;
};

} // namespace orv
