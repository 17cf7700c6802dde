#pragma once
// The board panel: the person's menu bar as the plan sees it, one tile per
// other application's item in zones with the dividers drawn as rules. Drops,
// the inspector's buttons and tile menus all move through the one row move;
// chips flag groups of tiles; the tidy walk guides the remaining
// Command-drags one step at a time. The controller also holds the curtain
// open while a tile is dragged on any board (the editor's too), and the
// photograph refresh reads `isDragging` before it opens the curtain itself.
// Everything here runs on the main thread.
// Its hooks are filled in `app/Wiring.cpp` (`refusalFeedback`) and by the
// shell in `app/ShellSettings.cpp` (`openIconSettingsHook`).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/boards/TileHost.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace platform::ui {
class View;
class Control;
} // namespace platform::ui

namespace orv {

class EscapablePanel;

class BucketController : public TileHost {
public:
    // The default panel width.
    static constexpr double width = 560;
    // The content is never built narrower.
    static constexpr double minimumWidth = 420;
    static constexpr const char* frameAutosaveName = "orvelline.bucket";

    // One step of the tidy walk: a tile that still needs its Command-drag,
    // or letting the divider applier place the divider.
    struct TidyStep {
        enum class Kind { drag, placeDivider };
        Kind kind = Kind::placeDivider;
        std::optional<BucketTile> tile; // drag steps only
        static TidyStep drag(BucketTile t) { return {Kind::drag, std::move(t)}; }
        static TidyStep placeDivider() { return {Kind::placeDivider, std::nullopt}; }
    };
    struct Tidy {
        std::vector<TidyStep> steps;
        int index = 0;
    };

    // Made on first use, on the main thread; it listens for new photographs.
    static BucketController& shared();
    // The shared instance as the views' host (held weakly by them).
    static std::weak_ptr<TileHost> sharedHost();

    // ---- The panel
    // Opens the board under the view (the clicked status item's button), or
    // closes it when it is showing.
    void toggle(const platform::ui::View* from);
    void open(const platform::ui::View* from);
    void close();
    bool isOpen() const;
    void raise();
    // Rebuilds the content in place while the panel shows; nothing otherwise.
    void refresh(bool cachedOK);
    // Redraws at once from the tiles it has, then again once a walk of the
    // bar made off the main thread lands; nothing while the panel is hidden.
    void refreshLive();
    // The whole content for a width (never under 420).
    std::shared_ptr<platform::ui::View> buildContent(double width);
    std::shared_ptr<platform::ui::View> contentForSelfTest(double width) { return buildContent(width); }
    // The tiles a render draws; no live item is pressed through them.
    void setModelForRender(std::vector<BucketTile> tiles);
    const std::shared_ptr<EscapablePanel>& panel() const { return panel_; }

    // The rule drawn above a zone's block.
    static std::string dividerRuleText(PlanSide zone, bool evicted);
    // The line of an empty zone.
    static std::string emptyZoneText(PlanSide zone);
    // The inspector's status line for a tile.
    static std::string inspectorStatus(const BucketTile& tile, bool photographed);
    // While the board shows, the bar's photographs are taken again just
    // after each minute turns, so a clock's tile follows the bar's clock.
    static constexpr double minuteSettle = 0.5;
    // Seconds from `wall` to the next minute's turn plus minuteSettle.
    static double untilMinuteTurned(double wall);
    bool minuteWatchPending() const;

    // ---- Tile host
    void press(const std::string& identity) override;
    void singleClick(const std::string& identity) override;
    void move(const std::string& identity, PlanSide side, std::optional<int> slot) override;
    void drop(const std::string& identity, PlanSide side, const std::vector<std::string>& strip, int caret) override;
    // Saves the curtain's state and opens it; nothing while a drag is recorded.
    void dragBegan() override;
    // Puts the saved state back when it differs, once the move a drop began
    // has answered; nothing without a drag.
    void dragEnded() override;
    // A drag, or the move its drop began, holds the curtain.
    bool isDragging() const { return collapsedBeforeDrag_.has_value(); }
    std::optional<bool> collapsedBeforeDrag() const { return collapsedBeforeDrag_; }

    // ---- Buttons
    void inspOpen();
    void inspKeep();
    void inspHide();
    void inspAlways();
    void chipTapped(int tag);
    void revealAll();
    void placeDivider();

    // ---- The tidy walk
    std::vector<TidyStep> tidySteps() const;
    std::string dragInstruction(const BucketTile& tile) const;
    void tidyStart();
    // Opens the board (under no item) and starts the tidy walk on it.
    void openAndTidy();
    void tidyDo();
    void tidyNext();
    void tidyStop();
    const std::optional<Tidy>& tidy() const { return tidy_; }

    // ---- State read by tests and the self test
    const std::vector<BucketTile>& tiles() const { return tiles_; }
    const std::string& lastNote() const { return lastNote_; }
    const std::optional<std::string>& selectedIdentity() const { return selectedIdentity_; }
    const std::set<std::string>& flaggedIdentities() const { return flaggedIdentities_; }
    struct Chip {
        std::string text, tip;
        std::set<std::string> ids;
    };
    const std::vector<Chip>& chipSpecs() const { return chipSpecs_; }

    // The refusal feedback for a press with no live item (the panels'
    // one feedback, wired by the app; empty does nothing).
    static inline std::function<void()> refusalFeedback;
    // Opens Settings on its Menu Bar Items pane; empty until the Settings
    // window exists (the button then only closes the board).
    static inline std::function<void()> openIconSettingsHook;

    // Lets the photograph refresh see the drag flag; the shell calls it at launch.
    static void sharePhotographsHook();

    // Tests: forget a drag, the panel, the walk and every choice.
    void resetForTests();

private:
    BucketController() = default;
    void observePhotographs();
    void takeSnapshot(bool cachedOK);
    double contentWidth() const;
    void setHostContent(bool keepTop);
    void releaseCurtain();
    // Rebuilds the content from the tiles already read, while the panel shows.
    void redraw();
    void advance();
    void openIconSettings();

    std::shared_ptr<platform::ui::View> header(double w) const;
    std::shared_ptr<platform::ui::View> zoneBlock(const std::string& title, PlanSide side,
                                                  const std::vector<BucketTile>& tiles, double w, bool accent);
    std::shared_ptr<platform::ui::View> dividerRule(PlanSide above, double w) const;
    std::shared_ptr<platform::ui::View> inspector(const BucketTile& tile, double w);
    std::shared_ptr<platform::ui::View> chipsBlock(double w);
    std::shared_ptr<platform::ui::View> noteBlock(double w) const;
    std::shared_ptr<platform::ui::View> tidyCard(double w);
    std::shared_ptr<platform::ui::View> footer(double w);

    std::shared_ptr<EscapablePanel> panel_;
    bool placingProgrammatically_ = false;
    // A frame this panel had in an earlier run (the preferences keep it).
    bool frameRestored_ = false;
    std::vector<BucketTile> tiles_;
    std::map<std::string, BarItem> liveItems_;
    // The tiles come from a reading made since the board opened (or one
    // that needed no walk): until then nothing on them is judged.
    bool readingFresh_ = true;
    std::string lastNote_;
    platform::ObserverToken glyphToken_;
    std::optional<std::string> selectedIdentity_;
    std::set<std::string> flaggedIdentities_;
    std::optional<Tidy> tidy_;
    // Counts walks started, so a late divider answer moves only its own walk.
    int tidySerial_ = 0;
    bool dividerPending_ = false;
    // Photographs landed during a tile drag; the drag's end redraws.
    bool refreshOwed_ = false;
    std::optional<platform::TimerId> reflowTimer_;
    std::optional<platform::TimerId> minuteTimer_;
    void watchTheMinute();
    std::optional<bool> collapsedBeforeDrag_;
    bool dragActive_ = false;
    bool releaseAwaited_ = false; // the curtain goes back once the move under way answers
    std::vector<Chip> chipSpecs_;
};

} // namespace orv
