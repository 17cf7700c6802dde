#pragma once
// One zone of a board: it takes dropped tiles (the tile pasteboard type
// only), shows a caret where the drop would land and hands the drop to its
// host as a move to its side at that slot. The host lays the tiles out and
// tells the zone their frames. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/boards/TileHost.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/View.hpp"

namespace orv {

class ZoneView : public platform::ui::View {
public:
    ZoneView(PlanSide side, std::weak_ptr<TileHost> host);

    PlanSide side() const { return side_; }
    bool isTarget() const { return isTarget_; }
    std::optional<int> caret() const { return caret_; }
    // The zone's tile frames in its own coordinates, in tile order.
    std::vector<platform::Rect> tileFrames;
    // The identities of those tiles, in the same order.
    std::vector<std::string> tileIdentities;
    bool drawsTray = false;

    unsigned draggingEntered(const platform::ui::DraggingInfo& info) override;
    unsigned draggingUpdated(const platform::ui::DraggingInfo& info) override;
    void draggingExited(const platform::ui::DraggingInfo& info) override;
    bool performDragOperation(const platform::ui::DraggingInfo& info) override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    void followPointer(const platform::ui::DraggingInfo& info);
    void clearTarget();

    PlanSide side_;
    std::weak_ptr<TileHost> host_;
    bool isTarget_ = false;
    std::optional<int> caret_;
};

} // namespace orv
