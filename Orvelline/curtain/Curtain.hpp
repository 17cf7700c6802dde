#pragma once
// The curtain: the divider scheme that hides other applications' status
// items. Items left of the divider leave the bar when the curtain is
// collapsed (the divider grows to 10000 points) and come back when it is
// expanded; an optional always-hidden divider keeps a further group hidden
// while the curtain is open.
//
// The state lives in CurtainState so that every part of the program (the
// logo click, reveal gestures, remote verbs, self tests, the census) reads it
// without the instance; the one instance, owned by the shell, holds the status
// items and answers their clicks. Everything runs on the main thread.
// `openSettingsHook` is filled by the shell in `app/ShellSettings.cpp`.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/conceal27/ConcealPlan27.hpp"
#include "Orvelline/conceal27/HideRoom.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/barstate/RevealLevel27.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace platform {
class Defaults;
namespace ui {
class StatusItem;
class Menu;
class MenuItem;
} // namespace ui
} // namespace platform

namespace orv {

struct IconPlan;
struct BarItem;

// One application's item as the concealment sees it: its owner and the
// side the saved plan gives it.
using ConcealRow = ConcealPlan27::Row;

// The state and settings come from CurtainState, so every library reads
// them without the curtain; the room on the built-in display (macOS 27) is
// HideRoom's, which the curtain calls.
class Curtain : public std::enable_shared_from_this<Curtain>, public CurtainState {
public:
    // ---- Settings ----------------------------------------------------------
    static const std::vector<std::string> expandLadder;   // "chevron.compact.left", "chevron.left"
    static const std::vector<std::string> collapseLadder; // "chevron.compact.right", "chevron.right"

    static void registerTwoDividerDefault(const IconPlan& plan);

    // The first symbol of the ladder that exists, as a template image.
    static std::optional<platform::Image> resolve(const std::vector<std::string>& ladder);

    // ---- Status items and apply ------------------------------------------
    static constexpr const char* toggleToolTip =
        "Orvelline: click to show or hide the icons left of the divider. Right-click for the menu.";
    static constexpr const char* dividerToolTip =
        "Orvelline divider: Cmd-drag icons to the LEFT of this line to make them hideable";
    static constexpr const char* markerToolTip =
        "Orvelline always-hidden line. Command-drag an icon to the LEFT of this dashed mark and it stays hidden "
        "even when you reveal the bar.";
    static constexpr const char* divider2ToolTip =
        "Orvelline always-hidden divider: icons to the LEFT of this line stay hidden even when you reveal the bar";

    Curtain();
    ~Curtain();
    Curtain(const Curtain&) = delete;
    Curtain& operator=(const Curtain&) = delete;

    void sync();
    void syncMain();
    void syncAlways();
    void teardown();
    void rebuild();
    void apply();

    std::optional<platform::Rect> separatorFrame() const;
    std::optional<platform::Rect> separator2Frame() const;
    const std::shared_ptr<platform::ui::StatusItem>& toggle() const { return toggle_; }
    const std::shared_ptr<platform::ui::StatusItem>& separator() const { return separator_; }
    const std::shared_ptr<platform::ui::StatusItem>& separator2() const { return separator2_; }
    const std::shared_ptr<platform::ui::StatusItem>& marker2() const { return marker2_; }
    bool collapseTimerArmed() const { return collapseTimer_ != 0; }

    static platform::Image alwaysHiddenCaret();
    static bool shouldRememberSeat(std::optional<bool> was, bool now);
    static bool shouldRestoreSeat(std::optional<bool> was, bool now);
    static std::optional<double> seatAfterExpand(std::optional<double> remembered, std::optional<double> current);

    // ---- Clicks and menus ------------------------------------------------
    void toggleClicked();
    void toggleCollapseFromLogo();
    void expandInline();
    // Auto close's way in; other closers name themselves.
    void closeCurtainIfOpen(StageCause cause = StageCause::autoClose);
    void revealAlwaysHidden();
    void alwaysHiddenStripClicked();
    void dividerRightClicked();
    void pressItem(const platform::ui::MenuItem& sender);
    void revealEverything();
    void openSettingsFromMenu();
    void quitApp();
    // The hidden items are read off the main thread; the menu opens when
    // they land.
    void showToggleMenu();
    void openToggleMenu(const std::vector<BarItem>& hidden);
    // Filled by the shell once the settings window exists.
    static inline std::function<void()> openSettingsHook;

    struct StripResult {
        bool expanded = false;
        bool collapsed = false;
        friend bool operator==(const StripResult&, const StripResult&) = default;
    };
    static StripResult afterStripClick(bool expanded, bool collapsed);

    // ---- Concealment rows and census cache ---------------------------------
    static void refreshConcealment(bool force);
    static void applyConcealment27(Curtain* item);
    static std::optional<std::vector<ConcealRow>> concealRows(bool force);
    static std::optional<std::vector<ConcealRow>> concealRowsIfRead();
    // Outside macOS 27 every other app's row takes the side its place on the
    // bar gives it, whatever the plan wants: off screen or left of the divider
    // is hidden, left of the always-hidden divider is Row 2. The logo counts
    // what the bar hides, as the Row 1 strip lists it.
    static std::vector<ConcealRow> sidedByPlace(const std::vector<PlacedItem>& items, std::vector<ConcealRow> rows);
    static constexpr double censusCacheAge = 5;

    struct CensusCache {
        double at = 0; // wall seconds
        std::set<std::string> running;
        std::vector<PlacedItem> items;
    };
    // Tests and benchmarks: the cache as it stands, and setting it.
    static const std::optional<CensusCache>& censusCache();
    static void setCensusCacheForTests(std::optional<CensusCache> cache);
    static bool censusWalking();
    static void resetForTests();

private:
    // The process's guards against rebuilding a stranded divider or
    // re-welding a pair twice in a row, forgotten as a fresh process has them.
    static void forgetRebuildGuards();
    friend class CurtainTestAccess;
    friend struct HideSelfTestAccess;
    static std::vector<ConcealRow> rows(const std::vector<PlacedItem>& items);
    static void refreshCensusInBackground(bool force);

    void startMain();
    void stopMain();
    void startAlways();
    void stopAlways();
    void guardSeparatorSeat();
    void flip(StageCause cause);
    void popUp(const std::shared_ptr<platform::ui::Menu>& menu,
               const std::shared_ptr<platform::ui::StatusItem>& anchor);
    void cancelCollapseTimer();

    std::optional<bool> lastAppliedCollapsed_;
    std::shared_ptr<platform::ui::StatusItem> separator_;
    std::shared_ptr<platform::ui::StatusItem> separator2_;
    std::shared_ptr<platform::ui::StatusItem> marker2_;
    std::shared_ptr<platform::ui::StatusItem> toggle_;
    platform::TimerId collapseTimer_ = 0;
    uint64_t applies_ = 0; // how many applies ran (the self test's sync check)
    // The self test's items set their lengths as on this system but never
    // hand the state to the menu-bar agent: that is the running app's.
    static inline bool concealmentHeldBack_ = false;
};

} // namespace orv
