#pragma once
// The Row 1 panel: a one-line strip under the menu bar, across one screen,
// listing as tiles the other applications' items the curtain hides right now
// (and on request Row 2's). A click on a tile closes the strip and presses
// the real item; a tile dragged to the bar moves the item back. The static
// members lay the strip out from their arguments alone, so the live panel,
// the row renders and the self test draw the same strip. One shared
// controller for the life of the process, main thread only.
// `SecondRowServices` is filled in `app/Wiring.cpp`.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/TileHost.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Screen.hpp"

namespace platform::ui {
class Panel;
class View;
} // namespace platform::ui

namespace orv {

// What the panel asks of later subsystems; the app fills them at start.
// Empty, a refused press gives no feedback.
namespace SecondRowServices {
inline std::function<void()> refusal;
} // namespace SecondRowServices

class SecondRowController : public TileHost {
public:
    // ---- Layout (points)
    static constexpr double pad = 14;
    static constexpr double oneLineH = 46;
    static constexpr double titleW = 48;
    static constexpr double hintMinW = 200;
    static constexpr double closeW = 24;
    static constexpr double tileGap = 6;
    // What populate adds beside the tiles: two section labels in a row that
    // mixes Row 1 and Row 2, and the Row 2 button.
    static constexpr double sectionLabelW = 40;
    static constexpr double row2ButtonW = 62;
    // The dropdown panels' level.
    static constexpr int panelLevel = 101;
    static constexpr double liftSeconds = 20;

    inline static const std::string standingHint =
        "Click one to open it. To hide an icon, \u2318-drag it into the bar's glowing left end. Click anywhere else "
        "and these icons go back behind the curtain.";
    inline static const std::string emptyHint =
        "Nothing is hidden right now. \u2318-drag an icon into the bar's glowing left end to hide it.";

    struct Fit {
        int shown = 0;
        int overflow = 0;
        friend bool operator==(const Fit&, const Fit&) = default;
    };
    struct Fitted {
        std::vector<BucketTile> tiles;
        int overflow = 0;
    };

    // Off-screen (x < -1) or concealed tiles, input order; with Row 2, its
    // tiles first.
    static std::vector<BucketTile> rowTiles(const std::vector<BucketTile>& tiles, bool includeRow2,
                                            const std::set<std::string>& concealed);
    // macOS 27 leaves concealed items out of a bar reading; the curtain's
    // census carries them (and the logo counts them). Tiles for the carried
    // items of concealed applications that `row` lacks, by the plan's row
    // (Row 2's only with `includeRow2`).
    static std::vector<BucketTile> concealedTiles(const std::vector<BucketTile>& row,
                                                  const std::vector<PlacedItem>& carried,
                                                  const std::set<std::string>& concealed, const PlanIndex& index,
                                                  bool includeRow2);
    // Off-screen Row 2 tiles.
    static int row2Count(const std::vector<BucketTile>& tiles);
    // The count when positive, else -1 (a button over an empty Row 2).
    static int row2Held(int count);
    static double contentHeight(const std::vector<BucketTile>& tiles, double width);
    // How many widths fit one line of `containerW` beside the strip's chrome;
    // `extraChrome` is what else stands in the tile run (labels, button).
    static Fit fit(const std::vector<double>& widths, double containerW, double screenH, double extraChrome = 0);
    // The tiles that fit, laid out as populate draws them with that Row 2 value.
    static Fitted fitted(const std::vector<BucketTile>& tiles, double width, double screenH, int row2Held = 0);
    // The room populate takes beside the tiles in the run.
    static double runChrome(const std::vector<BucketTile>& tiles, int row2Held);
    static double tileRunOriginX(const std::vector<double>& widths, double containerW);
    static std::string hintText(int count, int overflow, const std::string& drop);
    // Fills an empty view (its bounds give the size) with the strip. Without
    // a host the tiles are inert; without a close target there is no close
    // control and the Row 2 button does nothing.
    static void populate(platform::ui::View& view, const std::vector<BucketTile>& tiles,
                         const std::map<std::string, std::string>& caps, std::weak_ptr<TileHost> host,
                         SecondRowController* closeTarget, int overflow, int row2Held, const std::string& noteOverride);

    // ---- The live panel
    static SecondRowController& shared();

    bool isOpen() const;
    // Window coordinates, while visible.
    std::optional<platform::Rect> rowFrame() const;
    void show(const platform::ui::Screen& on, bool includeRow2);
    void hide();
    void toggle(const platform::ui::Screen& on, bool includeRow2);
    void render();
    void refreshNote();
    void setDropHover(bool on);
    bool dropHover() const { return dropHover_; }
    bool showsRow2() const { return showsRow2_; }
    const std::string& moveNote() const { return moveNote_; }
    void setMoveNote(std::string note) { moveNote_ = std::move(note); }
    void showRow2Clicked();
    void closeClicked();
    const std::vector<BucketTile>& tiles() const { return tiles_; }
    const std::shared_ptr<platform::ui::Panel>& panel() const { return panel_; }
    bool refreshQueued() const { return refreshQueued_; }

    // TileHost
    void press(const std::string& identity) override;
    void move(const std::string& identity, PlanSide side, std::optional<int> slot) override;
    void dragBegan() override;
    void dragEnded() override;
    // A tile dropped on a menu bar goes beside the live item under the drop.
    void droppedOutside(const std::string& identity, platform::Point at) override;

    // Tests: closed, no panel, nothing remembered.
    void resetForTests();

    SecondRowController();
    ~SecondRowController() override;

private:
    void watchOutsideClicks();
    void removeOutsideMonitor();
    void pressFound(const BarItem& item, const std::string& identity, const std::string& bundle);
    void moveWith(const BucketModel::Snapshot& snap, const std::string& identity, PlanSide side,
                  std::optional<int> slot);
    // The bar walked off the main thread, then `then` with its snapshot
    // while this controller is still there.
    void withFreshSnapshot(std::function<void(const BucketModel::Snapshot&)> then);

    std::shared_ptr<platform::ui::Panel> panel_;
    std::optional<uint64_t> outsideMonitor_; // the global monitor's token
    // The app's own events never reach a global monitor: clicks in its
    // other windows come through this one.
    platform::ui::MonitorToken ownClickMonitor_;
    platform::ObserverToken glyphToken_;
    std::vector<BucketTile> tiles_;
    std::map<std::string, BarItem> live_;
    std::optional<platform::ui::Screen> screen_;
    bool showsRow2_ = false;
    bool dropHover_ = false;
    bool refreshQueued_ = false;
    std::string moveNote_;
    // Lets queued work tell whether the controller it was made for is still there.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orv
