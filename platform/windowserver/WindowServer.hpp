#pragma once
// The window server of the simulated Mac: displays, the menu bar with every
// app's status items, running applications, the window list, the pointer,
// input counters and idle time. Every process of the user sees the same
// machine ($ORV_SIMMAC/windowserver.json); a change made by one process is
// seen by the next read of every other and announced to them.
// Safe from any thread; the press handler is called on the main thread.
//
// The rules it keeps (stored positions read at creation, right-to-left
// layout by carried position, the notch's dead zone, items pushed off
// screen, the Command-drag, Control Center's restart, ...) are in Layout.hpp
// and in the operations below.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/defaults/Value.hpp"
#include "platform/fs/Result.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/windowserver/Layout.hpp"
#include "platform/windowserver/Model.hpp"

namespace platform::ws {

struct AppInfo {
    int pid = 0;
    std::optional<std::string> bundleId;
    std::string name;
    std::optional<std::string> bundlePath;
    std::string executablePath;
    Policy policy = Policy::Accessory;
    std::optional<double> launchDate;
    bool active = false;
    bool simulated = false;
    bool keptAlive = false;
    std::optional<int> parentPid;
    std::optional<int> responsiblePid;
    std::string iconColor;
    std::vector<MainMenuEntry> mainMenu; // as the app published it
};

struct ItemInfo {
    uint64_t serial = 0;
    int pid = 0;
    std::optional<std::string> bundleId;
    std::string appName;
    std::string autosave;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> toolTip; // what the pointer resting on it shows
    std::optional<std::string> identifier;
    Rect axFrame;  // global
    Rect window;   // global
    uint32_t windowId = 0;
    ItemState state = ItemState::OnBar;
    bool laidOut = false; // false while hidden: no frame, no element, no window
    bool drawn = false;
    bool windowOnScreen = false;
    double width = 0;
    double content = 0; // the width of its title or image
    double carried = 0;
    double spacing = 12;
    double padding = 6;
    double alpha = 1;
    Art art;
    bool removable = false;
    int pinned = -1;
    int systemNumber = -1;
};

struct BarInfo {
    bool present = false;
    uint32_t displayId = 0;
    Rect display; // global
    double top = 0;
    double height = 0;
    std::optional<std::pair<double, double>> deadZone; // global x span
    std::vector<ItemInfo> items;       // laid-out visible items, rightmost first
    std::optional<Rect> overflowButton; // macOS 27
    // The front app's menus on this bar, the system menu first; none while the bar is hidden.
    std::vector<std::pair<std::string, Rect>> menuTitles;
};

struct ScreenInfo {
    uint32_t id = 0;
    std::optional<uint32_t> screenNumber; // "NSScreenNumber"; absent under the knob
    std::optional<std::string> uuid;
    uint32_t vendor = 0;
    std::string name; // "Unknown Display" during the handshake
    bool builtIn = false;
    Rect frame;        // window coordinates
    Rect visibleFrame; // window coordinates
    double scale = 2;
    double menuBarHeight = 0;
    std::optional<Rect> auxiliaryTopLeft;  // window coordinates
    std::optional<Rect> auxiliaryTopRight; // window coordinates
    double safeAreaTop = 0;
    bool primary = false;
    std::optional<uint32_t> mirrorOf;
};

struct WindowInfo {
    uint32_t number = 0;
    int ownerPid = 0;
    std::string ownerName;
    int layer = 0;
    Rect bounds; // global
    double alpha = 1;
    bool onScreen = true;
    std::string title;
    std::string kind;          // "app", "menu", "overlay"; empty for the system's own windows
    uint32_t clientNumber = 0; // the owner's own number for an app window it published
    bool drawn = false;        // a picture of its content is on the machine
};

// What a process tells the window server about one of its windows.
struct WindowPublication {
    int pid = 0;
    uint32_t clientNumber = 0; // the process's own number for the window
    Rect bounds;               // global
    int layer = 0;
    double alpha = 1;
    std::string title;
    std::string kind = "app";  // "app" or "menu"
    bool raise = false;        // to the front of its layer
    bool ignoresMouse = false; // the pointer passes through it
};

// A person's pointer input over an app's window, for the process owning it.
struct WindowEventRecord {
    uint32_t number = 0;       // the window server's number
    uint32_t clientNumber = 0; // the owner's
    int ownerPid = 0;
    int type = 0;   // event type number
    Point location; // global
    uint64_t flags = 0;
    int64_t clickCount = 1;
    double scrollX = 0, scrollY = 0;
    int keyCode = 0; // key events
    int subtype = 0; // mouse: 0 mouse, 1 tablet point, 3 touch
    bool autorepeat = false;
    std::string characters; // what the key press types; empty: the key's own
};

// One row of a System Settings privacy list.
struct SettingsRow {
    std::string client; // bundle id or executable path
    std::string name;
    bool on = false;
    Rect switchFrame; // global
};

struct SettingsPane {
    uint32_t window = 0;
    Rect bounds; // global
    std::string title;
    std::optional<std::string> service; // the privacy service's name; none for other panes
    std::vector<SettingsRow> rows;
};

// The system's permission prompt (Location, Bluetooth, Calendars): a small
// window the system owns over every app's, laid out as it is drawn.
struct PromptButton {
    std::string title;
    Rect frame; // global
    bool allows = false;
    bool isDefault = false; // drawn in the accent colour
};

struct PermissionPrompt {
    uint32_t window = 0;
    Rect bounds; // global
    std::string service, client; // the privacy service's name, the asking client
    int pid = 0;                  // the asking process
    std::string appName;
    std::string title, message; // the headline, and the reason the app gives (may be empty)
    Rect iconFrame, titleFrame, messageFrame; // global
    std::vector<PromptButton> buttons;
};
// The owner name the prompt windows are listed under.
inline constexpr const char* kPromptOwner = "UserNotificationCenter";

// Window levels the product compares with.
inline constexpr int kStatusWindowLayer = 25;
inline constexpr int kMainMenuWindowLayer = 24;
inline constexpr int kPopUpMenuWindowLayer = 101;
// The title of the menu-bar agent's overflow button (macOS 27).
inline constexpr const char* kOverflowButtonTitle = "Show Hidden";

// What an app gives when it makes a status item (its own items, or `simmac add`).
struct ItemRequest {
    std::string autosave; // empty: "Item-<n>"
    double length = kVariableLength; // -1 variable, -2 square, else fixed points
    double content = 0;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> identifier;
    Art art;
    bool removable = false;
};

struct ItemChanges {
    std::optional<double> length;
    std::optional<double> content;
    std::optional<std::optional<std::string>> title;
    std::optional<std::optional<std::string>> description;
    std::optional<std::optional<std::string>> identifier;
    std::optional<std::optional<std::string>> toolTip;
    std::optional<Art> art;
    std::optional<double> alpha;
    std::optional<bool> disabledLook;
};

using Outcome = Result<>;

// One input event as it reaches the window server. A post to a process
// (Pid) reaches it only when the knob landingRoutes names "pid".
enum class Route { Person, HIDTap, SessionTap, Pid };
// One typed character is a few code points at most (an emoji with its joiners).
inline constexpr size_t kMaxKeyCharacters = 64;

struct InputEvent {
    int type = 0; // event type number (1 left down, 2 left up, 6 left dragged, 10 key down, 12 flags, ...)
    Point location; // global
    uint64_t flags = 0;
    int64_t mouseEventNumber = 0;
    int posterPid = 0;
    Route route = Route::Person;
    int keyCode = 0;
    std::string characters; // a key press's text when not its key's own, at most kMaxKeyCharacters bytes
    uint32_t windowNumber = 0; // the window-under-pointer field (taken only under landingRoutes "window")
    int64_t clickCount = 1;
    double scrollX = 0, scrollY = 0; // points, for a scroll-wheel event
    int subtype = 0;        // mouse: 0 mouse, 1 tablet point, 3 touch
    bool autorepeat = false; // key down: a held key's repeat
};
struct DeliveryResult {
    bool reached = false;  // acted on the window server
    bool counted = false;  // counted as a press
    bool dropped = false;  // a press dropped (asleep, knob)
    std::optional<uint64_t> lifted;  // a drag of this item started
    std::optional<uint64_t> pressed; // this item was clicked
    bool moved = false;    // a drop moved an item
    std::optional<uint32_t> window; // the app window it was routed to
    std::string note;
};

// The kCGWindowListOption bits the product uses.
inline constexpr uint32_t kWindowListOnScreenOnly = 1 << 0;
inline constexpr uint32_t kWindowListExcludeDesktopElements = 1 << 4;

class WindowServer {
public:
    static WindowServer& shared();

    // Reads -----------------------------------------------------------
    std::shared_ptr<const State> state();
    BarInfo bar();
    std::vector<ScreenInfo> screens();
    struct OnlineDisplay {
        uint32_t id;
        uint32_t vendor;
    };
    std::vector<OnlineDisplay> onlineDisplays();
    std::optional<std::string> displayUUID(uint32_t id);
    uint32_t displayVendor(uint32_t id); // 0 when unknown
    uint32_t mainDisplayId();            // 0 when headless
    bool anyDisplayMirrored();
    bool displaysAsleep();
    std::vector<AppInfo> runningApps();
    std::optional<AppInfo> app(int pid);
    std::optional<AppInfo> frontmostApp();
    std::vector<AppSpec> installedApps();
    std::optional<AppSpec> installedApp(const std::string& bundleId);
    // The Dock's tiles: Finder (running or not), then every running app of
    // regular policy in launch order.
    struct DockTile {
        std::string name, bundleId, iconColor;
        std::optional<AppInfo> app; // absent for a tile whose app is not running
    };
    std::vector<DockTile> dockTiles();
    std::optional<std::string> appForURLScheme(const std::string& scheme);
    bool isRunning(int pid);
    std::optional<ItemInfo> item(uint64_t serial);
    // The same in a state the caller has just read (one read serves a request).
    std::optional<ItemInfo> item(uint64_t serial, const std::shared_ptr<const State>& at);
    // Visible items of one app in creation order (what its extras bar lists).
    std::vector<ItemInfo> itemsOf(int pid);
    std::vector<ItemInfo> itemsOf(int pid, const std::shared_ptr<const State>& at);
    // Windows front to back. `namesFor` decides whether a window's title is
    // shown to the asker (owner, or Screen Recording seen).
    std::vector<WindowInfo> windows(uint32_t options = 0);
    // The list as dictionaries with the kCGWindow* keys; names follow the
    // privacy rule for this process; the garbage knob adds broken entries.
    std::vector<Value> windowList(uint32_t options = 0);
    Point pointer();                // global
    double secondsSinceLastEvent(uint32_t type); // 0xFFFFFFFF: any input
    // The Mac has had no input for `seconds`: every last-input time is set
    // back to then (the next event moves its type's time again).
    bool setIdle(double seconds);
    uint32_t pressCounter(int type); // 1 left, 3 right, 25 other downs
    uint64_t modifierFlags();
    bool screenLocked();
    bool onConsole();
    // The session dictionary: "kCGSSessionOnConsoleKey" (bool) and, while
    // locked, "CGSSessionScreenIsLocked" true.
    Value sessionDictionary();
    std::vector<PressRecord> pressLog();
    int osMajor();
    std::string osVersion();
    std::string appearance();
    // The person's Increase Contrast and Reduce Motion settings.
    bool increaseContrast();
    bool reduceMotion();
    double bootTime();
    double loginTime();

    // Apps --------------------------------------------------------------
    // Launches an installed app by bundle id (or executable path); an app
    // that already runs is left alone and its pid returned.
    std::optional<int> launch(const std::string& key, std::string* error = nullptr);
    Outcome quit(int pid);
    Outcome quitApp(const std::string& key);
    std::optional<int> relaunch(const std::string& key, std::string* error = nullptr);
    // Signals to simulated pids: SIGTERM/SIGKILL quit, 0 answers alive.
    bool signal(int pid, int sig);
    Outcome restartControlCenter();
    Outcome activate(int pid);
    // Opens an address: a System Settings address ("x-apple.systempreferences:
    // <pane>") launches or brings forward System Settings with a window titled
    // for the pane. The pid of System Settings; nothing for another scheme.
    std::optional<int> openURL(const std::string& url, std::string* error = nullptr);

    // The product's own processes register themselves with their real pid.
    struct ProcessInfo {
        int pid = 0;
        std::optional<std::string> bundleId;
        std::string name;
        std::optional<std::string> bundlePath;
        std::string executablePath;
        Policy policy = Policy::Accessory;
    };
    Outcome registerProcess(const ProcessInfo& info);
    Outcome setPolicy(int pid, Policy policy);
    // The app's main menu, as the bar shows it while the app is in front;
    // an empty list withdraws it (the bar shows the standard menus).
    Outcome setMainMenu(int pid, std::vector<MainMenuEntry> entries);
    Outcome unregisterProcess(int pid); // its items vanish; keys stay
    // Removes the pictures of items and windows that no longer exist.
    void sweepArt();

    // Status items ------------------------------------------------------
    // An app makes an item: it reads its stored position and visibility from
    // the owner's domain, takes the spacing current now, and lays out.
    std::optional<uint64_t> createItem(int pid, const ItemRequest& request, std::string* error = nullptr);
    Outcome updateItem(uint64_t serial, const ItemChanges& changes);
    // Several items' changes, laid out and written once.
    Outcome updateItems(const std::vector<std::pair<uint64_t, ItemChanges>>& changes);
    // The app hides or shows its item; stores "NSStatusItem Visible <name>".
    Outcome setItemVisible(uint64_t serial, bool visible);
    // The app removes its item (the seat is dropped under dropSeatOnRemove).
    Outcome removeItem(uint64_t serial);
    // The image a capture draws for an own item (PNG, scale 2).
    Outcome setItemImage(uint64_t serial, const std::string& png);
    // Only the picture's file: the art to hand in with the item's next
    // change (several items' pictures then reach the bar in one write).
    Result<Art> storeItemImage(uint64_t serial, const std::string& png);
    std::optional<std::string> itemImagePath(uint64_t serial);
    // A press on an item (Accessibility or a click): logged; a simulated app
    // opens its menu, an own item's process gets its button action (button
    // 0 left, 1 right; flags as the click carried them).
    Outcome press(uint64_t serial, int callerPid, int button = 0, uint64_t flags = 0);
    void closeMenus();
    // macOS 27: a press on the agent's overflow button ("Show Hidden"), by
    // Accessibility or a click. It is logged (serial 0) and opens the agent's
    // menu under the button, a layer-101 window titled "Show Hidden" with one
    // row per overflowed item, closed like any item menu. The items stay in
    // the overflow. Fails when no button shows.
    Outcome pressOverflowButton(int callerPid);
    // A pop-up menu of one of the product's own processes shows: a layer-101
    // menu window of that process, closed like any item menu (the next press
    // anywhere, Escape, `simmac menu close`). Returns its window number.
    std::optional<uint32_t> openMenuWindow(int pid, Rect bounds);
    bool windowExists(uint32_t number);
    void closeWindow(uint32_t number);

    // App windows -------------------------------------------------------
    // Shows or moves a window of a process, matched by its own number; the
    // window server's number for it, or nothing when the process is not
    // running.
    std::optional<uint32_t> publishWindow(const WindowPublication& window, std::string* error = nullptr);
    // Its drawn picture (PNG, at the display's scale), replacing the last.
    Outcome setWindowPicture(uint32_t number, const std::string& png);
    std::optional<std::string> windowPicturePath(uint32_t number);
    // The frontmost app window at a global point that takes a person's
    // pointer (not under the bar band, not the system's own windows).
    std::optional<WindowInfo> appWindowAt(Point global);
    // The frontmost window at a global point that takes a person's pointer,
    // a product process's or another app's (System Settings'): the window
    // order decides, as it does for a press.
    std::optional<WindowInfo> frontWindowAt(Point global);
    // System Settings' privacy lists ----------------------------------
    // What the System Settings window `number` shows: its pane's title and,
    // on a privacy pane, one row per client with a record of the pane's
    // service (the app's name, else its executable's) and its switch.
    // None for any other window.
    std::optional<SettingsPane> settingsPane(uint32_t number);
    // The system's permission prompts ------------------------------------
    // What the prompt window `number` shows; none for any other window, or
    // for a prompt whose request was answered meanwhile.
    std::optional<PermissionPrompt> permissionPrompt(uint32_t number);
    // Brings the prompt windows in line with the open permission requests:
    // the oldest open request is shown, one at a time; a window whose request
    // was answered goes. Called wherever a request is raised or answered.
    void showPermissionPrompts();
    // Moves or resizes a window the system owns (System Settings' own).
    Outcome setSystemWindowFrame(uint32_t number, Rect bounds);
    // Files dropped at a global point outside the dragging app's windows:
    // over System Settings showing a privacy list, each ".app" bundle gets
    // its row switched on, bound to that copy (no authorization dialog is
    // simulated). The bundles switched on.
    std::vector<std::string> dropFiles(Point global, const std::vector<std::string>& paths);
    // In-process handler of a person's input routed to this process's windows.
    void setWindowEventHandler(std::function<void(const WindowEventRecord& event)> handler);

    // In-process handler of presses on this process's own items.
    void setPressHandler(std::function<void(uint64_t serial, const std::string& autosave)> handler);
    // The same, with the mouse button and modifier flags of the click.
    void setOwnPressHandler(std::function<void(const PressRecord& press)> handler);

    // Input -------------------------------------------------------------
    DeliveryResult deliver(const InputEvent& event);
    void warpPointer(Point global);

    // macOS 27: the menu-bar agent's assertions.
    // Adding one takes the outcome scripted for this activation (the next
    // entry of agentOutcomes, else agentOutcome) and its answer delay.
    uint64_t addAssertion(int pid, std::vector<int> systemItems, std::vector<std::string> bundleIds,
                          std::string* outcome = nullptr, double* delay = nullptr);
    Outcome resolveAssertion(uint64_t id, bool success);
    Outcome invalidateAssertion(uint64_t id);

    // The simulator's control panel ---------------------------------------
    // What `simmac`, tests and benchmarks change about the machine. These
    // live in platform_simcontrol, which the app does not link: a call from
    // the app's code fails to link.
    // Installs (or replaces) an app in the catalog.
    Outcome install(const AppSpec& spec);
    // Puts an app of the simulated Mac's own catalog back as it came, or
    // removes it (a sibling app the person has or has not installed).
    Outcome setCatalogAppInstalled(const std::string& bundleId, bool installed);
    Outcome restartAgent();
    std::string setKnob(const std::string& name, const std::string& value); // "" when done
    // Accessibility latency of an app (bundle id or executable), one value per
    // request and the last one from then on; empty restores the app's own.
    Outcome setAxLatency(const std::string& appKey, std::vector<double> seconds);
    // Scripted position reads of one item (see Knobs::axFrames); empty clears.
    Outcome setAxFrames(const std::string& appKey, const std::string& autosave, std::vector<std::string> reads);
    Outcome setOsVersion(const std::string& version);
    Outcome setAppearance(const std::string& appearance);
    Outcome applyPreset(const std::string& name);
    Outcome connectDisplay(const Display& display);
    Outcome disconnectDisplay(uint32_t id);
    Outcome setDisplayFrame(uint32_t id, Rect frame);
    Outcome setDisplayFlag(uint32_t id, const std::string& flag, bool on); // fullScreen, noScreenNumber, noUUID
    Outcome setMirror(uint32_t id, std::optional<uint32_t> of);
    // Back to the embedded defaults, stored positions and Control Center bits included.
    Outcome reset();
    // Clears parked apps (`simmac logout`).
    Outcome logout();
    // A person logs in again (`simmac login`): the console login time becomes now.
    Outcome login();

    // Change notices in this process (the screen burst, app list, launch,
    // terminate, activate). Off until started: tests and tools that do not
    // care pay nothing.
    void startNotices();

    // For a running app: a read on the main thread never reads the state
    // file after another process changed it. It answers from the state last
    // read (this process's own changes in it at once) and a worker reads the
    // change, then wakes the main loop; a notice from another process
    // reaches the main thread only once the state it may tell of is read.
    // Reads on other threads, and all reads before this call or after it is
    // switched off (tests), read the file as before.
    void readChangesOffMain(bool on = true);

    // The last problem with the state file, a sentence naming the field.
    std::string lastProblem();
    // The file every process reads the window server's state from, and
    // what a watch that saw it replaced calls (any thread): the next read
    // looks at the file itself.
    std::string stateFilePath();
    void stateFileReplaced();
    // Drops this process's cache (tests standing for a second process).
    void forgetCache();

    struct Impl;

private:
    WindowServer();
    std::unique_ptr<Impl> impl_;
};

// Short names of event types and the text form of the bar (`simmac show`).
std::string describeBar(const BarInfo& bar);
// The title of the System Settings window a settings address shows
// ("Privacy & Security: Screen & System Audio Recording", "Battery", ...).
std::string settingsPaneTitle(const std::string& url);

} // namespace platform::ws
