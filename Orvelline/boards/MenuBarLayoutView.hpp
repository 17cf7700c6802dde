#pragma once
// The Menu Bar Items editor: the plan as one strip of tiles per zone, in
// the board's tile language, as a view a Settings pane (or a render) hosts
// at its width and the height it asks for. A drag between strips is a row
// move (plan saved, the real item Command-dragged); a click opens the item's
// menu. On a notched main display the Main Stage strip shows where the
// camera housing hides items. Redraws from a fresh board snapshot when
// photographs land, debounced and never mid-drag. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/barstate/SettingsKit.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/TileHost.hpp"
#include "Orvelline/boards/TileView.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/View.hpp"

namespace orv {

class MenuBarLayoutView : public platform::ui::View, public TileHost {
public:
    struct Section {
        std::string title;
        std::string hint;
        PlanSide side;
        friend bool operator==(const Section&, const Section&) = default;
    };
    // (the first tile right of the housing, the tiles under it)
    using NotchSplit = std::pair<int, std::set<int>>;

    static constexpr platform::Size tile = TileView::size;
    static constexpr const char* snapshotProbe = "bucketSnapshot";
    static constexpr const char* housingTip =
        "The camera housing. macOS draws no menu bar here, so an icon seated under it is invisible.";
    static constexpr const char* underNotchTip = "Under the notch right now, so it cannot be seen or clicked.";
    static constexpr double underNotchAlpha = 0.35;
    // Photograph-driven rebuilds wait this long after the last notice.
    static constexpr double refreshDelay = 0.4;

    // Builds its subviews at that width from the last reading of the bar
    // (none before the first), and reads the bar afresh off the main thread
    // (reload). Without a walk allowed, from what can be known without one.
    // `loaded` is called once the fresh reading is shown; the view is held
    // until then.
    static std::shared_ptr<MenuBarLayoutView> create(double width,
                                                     std::function<void(MenuBarLayoutView&)> loaded = {});
    // Use create(): the view must be shared before it can host tiles.
    explicit MenuBarLayoutView(double width);
    ~MenuBarLayoutView() override;

    std::vector<BucketTile> tiles;
    std::map<std::string, BarItem> live;
    // After a move and after a photograph-driven rebuild.
    std::function<void()> onChange = [] {};
    // The sentence of the last move; empty when it landed.
    std::string lastNote;
    double gap = SettingsKit::cardPadX;
    double rowPad = gap;
    double labelH = 22;
    double stripH = 44;
    bool dragging = false;
    bool refreshOwed = false;
    std::optional<platform::TimerId> refreshTimer;

    std::vector<Section> sections() const;
    // Reads the bar off the main thread (joining a walk under way), then
    // rebuilds and tells onChange; at once when no walk may run. A drag under
    // way when it lands owes the rebuild to its end. `then` follows either.
    void reload(std::function<void()> then = {});
    double neededHeight(double width) const;
    void rebuildViews();
    int itemCount() const { return int(tiles.size()); }
    std::vector<BucketTile> pending() const { return BucketModel::pendingInstructions(tiles); }
    std::map<std::string, std::string> captions() const { return BucketModel::captions(tiles); }
    void glyphsLanded();

    static std::string emptyCopy(PlanSide side);
    // `xs` ascending, `widths` of the same length; the housing from gapMinX to gapMaxX.
    static std::optional<NotchSplit> notchSplit(const std::vector<double>& xs, const std::vector<double>& widths,
                                                double gapMinX, double gapMaxX);

    // Tile host: a click opens the item's menu; a drop is a row move.
    void press(const std::string& identity) override;
    void move(const std::string& identity, PlanSide side, std::optional<int> slot) override;
    void drop(const std::string& identity, PlanSide side, const std::vector<std::string>& strip, int caret) override;
    void dragBegan() override;
    void dragEnded() override;

private:
    void load(const std::function<BucketModel::Snapshot()>& read);
    // reload(); `fresh`: a walk begun before this call is not joined.
    void refreshOffMain(bool fresh, std::function<void()> then);
    std::vector<BucketTile> sectionTiles(PlanSide side) const;
    platform::ObserverToken glyphToken_;
};

// The camera housing drawn into the Main Stage strip: square top corners,
// rounded bottom corners, filled black.
class NotchMarkView : public platform::ui::View {
public:
    using View::View;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
};

} // namespace orv
