#pragma once
// One tile of a board: the item's photograph, else its application's icon,
// else a placeholder square (an ellipsis while photographs are being taken),
// with marks for an item that is not where the plan wants it, hover, flag
// and selection. It is the drag source of the tile (the identity travels on
// the drag pasteboard under the tile type), offers a menu that sends the
// item to another zone, and reports clicks to its host. The caption is kept
// for the host and never drawn; the full name is the tooltip. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/TileHost.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Dragging.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {
class MenuItem;
}

namespace orv {

class TileView : public platform::ui::View, public platform::ui::DraggingSource {
public:
    static constexpr platform::Size size{34, 30};
    static constexpr double iconSide = 20;
    // An application's icon is looked up again after this long.
    static constexpr double logoMemoSeconds = 600;
    static constexpr size_t logoMemoLimit = 400;

    TileView(BucketTile tile, std::weak_ptr<TileHost> host);

    const BucketTile& tile() const { return tile_; }
    std::string identity() const { return BucketModel::identity(tile_.item); }
    std::optional<std::string> caption;
    bool selected() const { return selected_; }
    void setSelected(bool on);
    bool flagged() const { return flagged_; }
    void setFlagged(bool on);
    bool hovered() const { return hover_; }
    bool didDrag() const { return didDrag_; }
    platform::Point mouseDownAt() const { return mouseDownAt_; }

    // The tile's width: 34 without a photograph, else the photograph's
    // width plus 6, between 24 and 260.
    static double width(const BucketTile& tile);
    // The icon of the application with the bundle identifier; remembered
    // (absence too) for 600 s.
    static std::optional<platform::Image> appLogo(const std::string& bundle, std::optional<double> now = std::nullopt);
    // A copy of the image in that colour where the image is opaque.
    static platform::Image tinted(const platform::Image& image, const platform::Color& color);
    static std::string tooltip(const BucketTile& tile, bool photographed);
    // The name a screen reader and the inspector give a tile: the app's
    // name and the item's label ("Stats: CPU 12%"), the label alone when it
    // begins with the app's name already.
    static std::string spokenName(const PlacedItem& item);
    // Tests: forget the remembered icons.
    static void forgetLogos();

    // Draws the tile; the drag image is drawn dimmed (no hover, flag or selection).
    void drawContent(platform::Context& ctx, bool dimmed) const;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

    std::shared_ptr<platform::ui::Menu> menuForEvent(const platform::ui::Event& e) override;
    void moveFromMenu(const platform::ui::MenuItem& item);

    void updateTrackingAreas() override;
    void mouseEntered(const platform::ui::Event& e) override;
    void mouseExited(const platform::ui::Event& e) override;
    bool mouseDown(const platform::ui::Event& e) override;
    bool mouseUp(const platform::ui::Event& e) override;
    bool mouseDragged(const platform::ui::Event& e) override;
    // The first click into an inactive board acts at once.
    bool acceptsFirstMouse() const { return true; }

    platform::ui::DragOperation sourceOperationMask(const platform::ui::DraggingSession&) override;
    void draggingSessionWillBegin(platform::ui::DraggingSession&, platform::Point) override;
    void draggingSessionEnded(platform::ui::DraggingSession&, platform::Point, platform::ui::DragOperation) override;

private:
    BucketTile tile_;
    std::weak_ptr<TileHost> host_;
    platform::Point mouseDownAt_{};
    bool didDrag_ = false;
    bool hover_ = false;
    std::optional<uint64_t> trackingArea_;
    bool selected_ = false;
    bool flagged_ = false;
};

} // namespace orv
