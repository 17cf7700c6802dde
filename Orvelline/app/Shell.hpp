#pragma once
#include <functional>
// The application delegate of the running application: the launch sequence,
// the logo item with its menu, the main menu, the logo-visibility guard,
// the placement checks of the own items and their rebuild. Main thread only.
// Every delayed block and hook holds the shell weakly.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/Geometry.hpp"

namespace platform::ui {
class StatusItem;
class Menu;
class MenuItem;
class View;
class Window;
} // namespace platform::ui

namespace orv {

class Curtain;
class ClockItem;
class WeatherItem;
class BluetoothItem;
class WiFiItem;
namespace BatteryItem {
class Item;
}
class MetricsItem;
class CombinedItem;
class RevealWatcher;
class RulesRunner;
class CensusMenu;
struct BarItem;
struct PlacedItem;

class Shell : public std::enable_shared_from_this<Shell> {
public:
    static std::shared_ptr<Shell> make();
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // ---- Launch and termination
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // A reopen (a Dock click, a second open): a window only when a person
    // asked, and never inside the login race. Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // The presence choice hides the logo item (Dock only).
    static bool logoHiddenByChoice();
    bool launchedAtLogin() const { return launchedAtLogin_; }
    // The addresses the system asks the app to open, in order, until the
    // account kit takes one (its sign-in return); false when none was taken.
    static bool openURLs(const std::vector<std::string>& urls);
    // The launch that just migrated: the former identity's sign-in items
    // (and the login item, once that step is filled), to the migration log.
    void handOverFormerIdentity();
    void decideLaunchWindow();
    // Turns the login item on when the identity is registrable and it is
    // off; the outcome sentence, or nothing when no step was taken.
    std::function<std::optional<std::string>()> enableLoginItemAfterMove;
    // Seat hygiene and the control guard, before any own item exists.
    void cleanSeats();
    // The own items, the logo and its menus, the delayed work, the main
    // menu and the settings hooks.
    void launchOwnItems();
    // Claims the app's socket and registers the remote verbs this build answers.
    static void armRemoteVerbs();
    static void armWatchers();
    // Photographs of the bar: the live archive and a first refresh.
    static void startPhotographs();
    // Closing the last window never quits the app.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }

    // The logo and the toggle must not start behind a divider, where a
    // collapse would swallow them: they go back onto their rungs.
    static void guardControlSeats();

    // A second copy sharing the preference domain scrambles stored icon
    // positions. Only a process holding the app socket is the application;
    // a command-line run with the same bundle id never counts. Returns false
    // when this copy must end before writing anything.
    bool twinDoctor();

    // ---- Logo item and menus
    void makeLogoItem();
    void buildLogoMenu();
    void logoClicked();
    // The logo menu's "Sign in to Orvelline again…": opens Settings on its
    // Account pane through this hook, which the settings window fills.
    void signInAgainClicked();
    static inline std::function<void()> openAccountSettings;
    // "Settings…" of the logo menu and the application menu: the settings
    // window on its remembered pane.
    void openSettings();
    // Opens the board panel under the logo, or closes it when it shows.
    void openBarPanel();
    // "Restore my layout": one restore pass as the person's request.
    void restoreLayoutClicked();
    void installMainMenu();
    // The loss mark of the permissions lost now (none when `ids` is empty):
    // a "Turn on …" row at the top of the logo menu, a red dot on the logo
    // and its tooltip. Each call rebuilds the mark from nothing.
    void showPermissionLossMark(const std::set<std::string>& ids);
    void openPermissionWizardFromMark();
    // Every 3 s: the required permissions' live reading to the stale recheck.
    void startPermissionRecheck();
    // The Help menu of the main menu (both main-menu builders hang this one).
    static std::shared_ptr<platform::ui::Menu> helpMenu();
    // The updater's launch values, hooks and dialogs, then its start.
    void startUpdater();
    // The windows a person had open ("settings", "board") when the app quits
    // for an update, kept for the relaunch, which shows those and only those.
    static constexpr const char* windowsBeforeUpdateKey = "orvellineWindowsBeforeUpdate";
    void rememberWindowsForUpdate();
    void reopenWindowsAfterUpdate();
    void showAbout();
    void quit();

    // ---- Logo visibility
    static std::vector<platform::Rect> barAreas(const std::optional<platform::Rect>& auxLeft,
                                                const std::optional<platform::Rect>& auxRight,
                                                const platform::Rect& screen);
    static bool frameAtBarHeight(const platform::Rect& frame, const std::optional<platform::Rect>& auxLeft,
                                 const std::optional<platform::Rect>& auxRight, const platform::Rect& screen);
    static bool frameVisiblyOnBar(const platform::Rect& frame, const std::optional<platform::Rect>& auxLeft,
                                  const std::optional<platform::Rect>& auxRight, const platform::Rect& screen);
    static bool frameNotYetPlaced(const std::optional<platform::Rect>& frame);
    bool logoVisiblyOnBar() const;
    // The logo's window on some display's bar strip, hidden or not (not parked).
    bool logoAtBarHeight() const;
    void armLogoInvariant();
    void enforceLogoVisible();
    void settleLogoInvariant();
    struct NotchRepair {
        bool repaired = false;
        std::optional<std::string> blockedReason;
    };
    // The repairs judge a reading of the bar the caller made off the main thread.
    NotchRepair repairNotchIfNeeded(const std::vector<PlacedItem>& placed);
    // Readouts step behind the curtain so the logo fits right of the notch;
    // and come back once the laptop is no longer alone, or the reading shows
    // room for them beside the notch again. True when seats moved.
    bool giveWayForLogoIfNeeded(const std::vector<PlacedItem>& placed);
    bool putBackGivenWayIfDue(const std::vector<PlacedItem>& placed);
    // At quit: the seats of those still standing aside go back to the
    // person's, so the next launch makes room again only where it must, and
    // knows what it moved. Seats the person changed since stay.
    void returnSeatsStandingAside();
    // Right after a display change settles (and the divider placement it
    // started is done): the icons make room or come back at once, not at the
    // placement check seconds later. A reading without Control Center's
    // items (restarted for the new spacing) is taken again a little later.
    void makeRoomBesideNotchNow(int tries);
    void checkNotchLanding();
    void judgeNotchLanding(const std::vector<PlacedItem>& placed);
    bool repairCollapseSpiralIfNeeded(const std::vector<PlacedItem>& placed);

    // ---- Placement of the own items
    void verifyPlacement(int attempt);
    void judgePlacement(int attempt, const std::vector<BarItem>& items);
    void verifySwapPlacement(int attempt);
    void judgeSwapPlacement(int attempt, const std::vector<BarItem>& items);

    // ---- Settings hooks and rebuild
    void wireSettings();
    void rebuildOwnItems();
    void watchCurrentLocation();

    // ---- Rules: the runner's hooks and start, the logo menu's rules submenu
    void startRules();
    // Refills the rules submenu before it opens; other menus are left alone.
    void menuNeedsUpdate(platform::ui::Menu& menu);
    // The remote verbs that switch and list the readouts.
    static void armRulesVerbs();
    // The Bluetooth reading and connect verbs, answered by the live item.
    static void armBluetoothVerbs();
    // The verb that switches the combined item.
    static void armCombinedVerb();
    const std::shared_ptr<RulesRunner>& rules() const { return rules_; }
    const std::shared_ptr<platform::ui::Menu>& rulesMenu() const { return rulesMenu_; }

    // ---- State (read by tests)
    struct SeatWrite {
        std::string name;
        double from = 0;
        double to = 0;
    };
    const std::shared_ptr<platform::ui::StatusItem>& item() const { return item_; }
    const std::shared_ptr<Curtain>& hide() const { return hide_; }
    const std::shared_ptr<ClockItem>& clock() const { return clock_; }
    const std::shared_ptr<WeatherItem>& weather() const { return weather_; }
    const std::shared_ptr<MetricsItem>& metrics() const { return metrics_; }
    const std::shared_ptr<BluetoothItem>& bluetooth() const { return bluetooth_; }
    const std::shared_ptr<WiFiItem>& wifi() const { return wifi_; }
    const std::shared_ptr<BatteryItem::Item>& battery() const { return battery_; }
    const std::shared_ptr<CombinedItem>& combined() const { return combined_; }
    const std::shared_ptr<platform::ui::Menu>& shellMenu() const { return shellMenu_; }
    const std::shared_ptr<RevealWatcher>& reveal() const { return reveal_; }
    bool relaunchedByUpdater() const { return relaunchedByUpdater_; }
    double launchedAt() const { return launchedAt_; }
    int placementGen() const { return placementGen_; }
    int swapPlacementGen() const { return swapPlacementGen_; }
    bool logoRescueInFlight() const { return logoRescueInFlight_; }
    // A rescue could not make the logo visible: the curtain stays open
    // (no automatic close) until a placement check finds the bar sound.
    bool logoKeptOpen() const { return logoKeptOpen_; }
    int notPlacedRechecks() const { return notPlacedRechecks_; }
    bool collapseSpiralRepaired() const { return collapseSpiralRepaired_; }
    bool notchRepaired() const { return notchRepaired_; }
    const std::vector<SeatWrite>& notchWrote() const { return notchWrote_; }
    // Tests: own a curtain without running the launch.
    void adoptCurtainForTests(std::shared_ptr<Curtain> hide) { hide_ = std::move(hide); }

    // Off only in tests on the virtual clock: the main-thread watch waits in real time.
    bool watchMainThread = true;

private:
    using BarTest = bool (*)(const platform::Rect&, const std::optional<platform::Rect>&,
                             const std::optional<platform::Rect>&, const platform::Rect&);
    bool logoOnABar(BarTest test) const;
    // The logo's window meets the dead zone under a display's notch.
    bool logoUnderNotch() const;
    Shell();
    void startCurtain();
    void watchClockHandoff();
    void scheduleLaunchWork();
    void observeSettledSetups();
    // While items stand aside on the laptop alone, an app that quits may
    // leave room for them: the bar is read again then.
    void observeRunningApps();
    std::optional<platform::Rect> logoWindowFrame() const;
    // Runs `fn` on the main queue after `seconds` while the shell exists.
    void later(double seconds, void (Shell::*fn)());
    void verifyLater(int attempt);
    void verifySwapLater(int attempt);

    std::shared_ptr<platform::ui::StatusItem> item_;
    std::shared_ptr<ClockItem> clock_;
    std::shared_ptr<WeatherItem> weather_;
    std::shared_ptr<MetricsItem> metrics_;
    std::shared_ptr<BluetoothItem> bluetooth_;
    std::shared_ptr<WiFiItem> wifi_;
    std::shared_ptr<BatteryItem::Item> battery_;
    std::shared_ptr<CombinedItem> combined_;
    std::shared_ptr<Curtain> hide_;
    std::shared_ptr<CensusMenu> censusMenu_;
    std::shared_ptr<RulesRunner> rules_;
    std::shared_ptr<platform::ui::Menu> rulesMenu_;
    std::shared_ptr<platform::ui::Menu> shellMenu_;
    std::shared_ptr<platform::ui::MenuItem> signInAgainRow_; // hidden unless a sign-in was left behind
    std::shared_ptr<platform::ui::MenuItem> permissionLossRow_;
    std::shared_ptr<platform::ui::View> permissionLossDot_;
    std::optional<uint64_t> permissionRecheckTimer_;
    std::shared_ptr<RevealWatcher> reveal_;
    bool launchedAtLogin_ = false;
    bool relaunchedByUpdater_ = false;
    double launchedAt_ = 0;
    int placementGen_ = 0;
    int swapPlacementGen_ = 0;
    bool logoRescueInFlight_ = false;
    bool logoKeptOpen_ = false;
    int notPlacedRechecks_ = 0;
    bool collapseSpiralRepaired_ = false;
    bool notchRepaired_ = false;
    std::vector<SeatWrite> notchWrote_;
    // Other apps' items the curtain's seats passed, by name, for the put-back's sentence.
    std::vector<std::string> gavePassed_;
    // What gave way, by name, with the width it took on the bar then.
    std::vector<std::pair<std::string, double>> gaveWidths_;
    bool gaveWayTried_ = false;
    double setupSettledAt_ = -1e9; // uptime of the last settled display change
    std::shared_ptr<platform::ui::Window> aboutPanel_;
    uint64_t settledToken_ = 0;         // the observer of settled display changes
    uint64_t settledAsBeforeToken_ = 0; // and of those that settled as the setup in use
    uint64_t appsToken_ = 0;    // the observer of the running-application list
    bool roomCheckQueued_ = false;
};

} // namespace orv
