#pragma once
// How the app shows itself to the system: as a menu-bar app that gets a Dock
// tile and a place in Command-Tab only while one of its windows is open
// ("Menu bar"), or as an ordinary Dock app without the logo item ("Dock
// only"). The choice becomes the activation policy, follows the app's
// windows, and gives the menus through which it is changed. The shell hands
// in how to open a window, open settings and show or hide the logo item.
// Main thread only.
// `helpMenuSource` is filled in `app/Wiring.cpp`.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace platform {
class Defaults;
}
namespace platform::ui {
class Menu;
class MenuItem;
} // namespace platform::ui

namespace orv {

enum class PresenceChoice : int { menuBar = 0, dockOnly = 1 };

inline constexpr std::array<PresenceChoice, 2> allPresenceChoices{PresenceChoice::menuBar, PresenceChoice::dockOnly};

// "Menu bar", "Dock only".
std::string title(PresenceChoice choice);
bool showsDock(PresenceChoice choice);
bool showsMenuBar(PresenceChoice choice);
// No choice for any other raw value.
std::optional<PresenceChoice> presenceChoice(int64_t raw);

namespace PresenceRules {

inline constexpr const char* key = "appPresence";
inline constexpr const char* migratedKey = "appPresenceDockDefault20261018";
inline constexpr const char* launchedKey = "appPresenceHasLaunched";
inline constexpr double loginRaceSeconds = 30.0;

struct Resolved {
    PresenceChoice choice = PresenceChoice::menuBar;
    bool writeMarker = false;
};
// Every store is moved to "Menu bar" once (the marker absent); after that a
// stored Dock only is honoured.
Resolved resolve(std::optional<int64_t> stored, bool migrated);
bool wantsRegular(PresenceChoice choice, int visibleWindows);
// A reopen inside the login race while inactive is part of the login launch.
bool acceptsReopen(double processAge, bool isActive);

} // namespace PresenceRules

// The store of the three presence keys: the suite named by
// QUELMAR_CAPTURE_DEFAULTS_SUITE when it opens, else the standard defaults.
// Chosen once.
platform::Defaults& presenceStore();

// Posted on the default centre, with no object, after every change of the choice.
inline constexpr const char* appPresenceChangedNotice = "AppPresenceChanged";

class AppPresence : public std::enable_shared_from_this<AppPresence> {
public:
    static AppPresence& shared();
    // A presence of its own on `store` (tests).
    static std::shared_ptr<AppPresence> make(platform::Defaults& store);
    // Tests: the shared presence and its store are made afresh on next use.
    static void resetSharedForTests();

    std::function<void()> openMainWindow;
    // The Help menu the fallback main menu hangs last (the shell's own).
    static inline std::function<std::shared_ptr<platform::ui::Menu>()> helpMenuSource;
    std::function<void()> openSettings;
    std::function<void(bool visible)> setStatusItemVisible;
    std::string appName;
    bool openWindowOnFirstRun = true;

    PresenceChoice choice() const { return choice_; }
    double launchedAt() const { return launchedAt_; } // uptime
    bool watching() const { return watching_; }

    // Once, from the shell's will-finish: the policy, a fallback main menu
    // when there is none, then window watching.
    void launch();
    void applyPolicy();
    // Titled, non-panel windows that are visible or miniaturized.
    int visibleWindowCount() const;
    // Windows are not restored at the next launch; the policy follows on the
    // next turn of the main queue.
    void windowsChanged();
    void installMainMenu();
    std::shared_ptr<platform::ui::MenuItem> showInMenuItem();
    std::shared_ptr<platform::ui::MenuItem> openWindowMenuItem();
    // `mainWindow` false: the launch shows windows of its own (the relaunch
    // after an update shows those open before it).
    void didFinishLaunching(bool mainWindow = true);
    // The presence's own reopen rule (the shell applies the same one itself).
    void reopen();
    void showWindowNow();
    void set(PresenceChoice choice);

    explicit AppPresence(platform::Defaults& store);

private:
    platform::Defaults& store_;
    PresenceChoice choice_ = PresenceChoice::menuBar;
    double launchedAt_ = 0;
    bool watching_ = false;
};

// The target of the presence menu items and the delegate of "Show In".
class PresenceMenuTarget {
public:
    static PresenceMenuTarget& shared();
    // Tag 0 or 1 sets that choice; any other tag does nothing.
    void pick(const platform::ui::MenuItem& sender);
    void openWindow();
    void openSettings();
    // Check marks follow the current choice.
    void menuNeedsUpdate(platform::ui::Menu& menu);
};

} // namespace orv
