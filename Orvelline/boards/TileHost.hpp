#pragma once
// The owner of a board's tile and zone views (the board panel, the Menu Bar
// Items editor, the row panel): the views report what the person did, and
// the host carries it out. Views hold their host weakly; a host that is
// gone makes clicks, menu moves, drops and drag notices do nothing.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/PlacedItem.hpp"
#include "platform/graphics/Geometry.hpp"

namespace orv {

class TileHost {
public:
    virtual ~TileHost() = default;
    // A double click (click count 2 or more) without a drag.
    virtual void press(const std::string& identity) = 0;
    // Move the item to a zone, at a slot among the zone's tiles or without one.
    virtual void move(const std::string& identity, PlanSide side, std::optional<int> slot) = 0;
    // A tile dropped on a zone, the caret at `caret` among the tiles that
    // zone draws (`strip`, identities in drawn order, the dragged one
    // included). By default a move at that slot; a host whose zones draw
    // only part of a row translates the caret into its own slot.
    virtual void drop(const std::string& identity, PlanSide side, const std::vector<std::string>& strip, int caret) {
        (void)strip;
        move(identity, side, caret);
    }
    virtual void dragBegan() = 0;
    // The tile drag ended, wherever it ended.
    virtual void dragEnded() = 0;
    // A single click without a drag; by default what a double click does.
    virtual void singleClick(const std::string& identity) { press(identity); }
    // The tile's drag ended where no zone took it, at that point (window
    // coordinates), after dragEnded(); by default nothing happens.
    virtual void droppedOutside(const std::string& identity, platform::Point at) {}
};

} // namespace orv
