#pragma once
// The simulated Mac's window-server state: displays, installed and running
// applications, the status items of every app, windows, the pointer, input
// counters and the knobs. Plain values; the store keeps them in
// $ORV_SIMMAC/windowserver.json and every process of the user reads the same
// file.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/windowserver/Geometry.hpp"

namespace platform::ws {

// Simulated processes have pids at or above this; real Linux pids never do.
inline constexpr int kFirstSimulatedPid = 10'000'000;
inline bool isSimulatedPid(int pid) { return pid >= kFirstSimulatedPid; }
// The window server itself (owner of the bars and the desktop picture).
inline constexpr int kWindowServerPid = kFirstSimulatedPid;

enum class Policy : int { Regular = 0, Accessory = 1, Prohibited = 2 };

enum class LengthKind { Variable, Square, Fixed };

// Lengths a status item can be given, as the app passes them.
inline constexpr double kVariableLength = -1;
inline constexpr double kSquareLength = -2;

// What a capture draws for an item.
struct Art {
    enum class Kind { None, Symbol, Glyph, Text, Png };
    Kind kind = Kind::None;
    std::string value; // symbol or glyph name, text, or PNG path under $ORV_SIMMAC
    std::string color; // empty: template art (label colour); "#RRGGBB": its own colour
    friend bool operator==(const Art&, const Art&) = default;
};

// An item an app makes when it launches.
struct ItemSpec {
    std::string autosave; // empty: the system names it "Item-<n>"
    LengthKind lengthKind = LengthKind::Variable;
    double length = kVariableLength; // points, for fixed lengths
    double content = 0;              // content width (variable) in points
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> identifier;
    Art art;
    bool removable = false;
    int pinned = -1;            // 0 clock, 1 Control Center, 2 audio/video indicator
    std::string module;         // Control Center module whose bits decide visibility
    bool whileCameraInUse = false;
    friend bool operator==(const ItemSpec&, const ItemSpec&) = default;
};

// An app window (layer 0, 3, ...) that an app shows when it runs.
struct WindowSpec {
    std::string title;
    Rect bounds; // global coordinates
    int layer = 0;
    friend bool operator==(const WindowSpec&, const WindowSpec&) = default;
};

// An installed application.
struct AppSpec {
    std::optional<std::string> bundleId;
    std::string name;
    std::optional<std::string> bundlePath;
    std::string executablePath;
    Policy policy = Policy::Accessory;
    bool keptAlive = false;
    double axLatency = 0.0002; // seconds per Accessibility request
    bool axNotImplemented = false;
    std::string iconColor = "#808080"; // the Dock icon: a rounded square with the initial
    std::vector<std::string> urlSchemes;
    std::vector<ItemSpec> items;
    std::vector<WindowSpec> windows;
    Size menuSize{200, 120};
    bool sandboxed = false; // its preferences live in its container
    friend bool operator==(const AppSpec&, const AppSpec&) = default;
};

// The key an app is known by for knobs: its bundle id, else its executable.
std::string appKey(const AppSpec& spec);

// One row of the main menu an app published: the bar shows the rows of depth
// 0 (the first under the app's name); deeper rows are the items of their menus.
struct MainMenuEntry {
    int depth = 0;
    std::string title;
    bool separator = false;
    bool enabled = true;
    int state = 0; // 0 off, 1 on, -1 mixed
    bool operator==(const MainMenuEntry&) const = default;
};

struct RunningApp {
    int pid = 0;
    AppSpec spec;
    std::vector<MainMenuEntry> mainMenu; // empty: none published
    std::optional<double> launchDate; // wall seconds
    std::optional<int> parentPid;
    std::optional<int> responsiblePid;
    int nextUnnamed = 0; // "Item-<n>" counter of this process
    friend bool operator==(const RunningApp&, const RunningApp&) = default;
};

struct StatusItem {
    uint64_t serial = 0; // creation order over the whole machine
    int pid = 0;
    std::string autosave;
    LengthKind lengthKind = LengthKind::Variable;
    double length = kVariableLength;
    double content = 0;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> identifier;
    std::optional<std::string> toolTip;
    Art art;
    bool visible = true;
    double carried = 0; // the preferred position it was created with
    double spacing = 12;
    double padding = 6;
    bool removable = false;
    int pinned = -1;
    std::string module;
    bool whileCameraInUse = false;
    double alpha = 1;
    bool disabledLook = false;
    uint32_t windowId = 0;
    double createdAt = 0; // wall seconds
    friend bool operator==(const StatusItem&, const StatusItem&) = default;
};

// Width of an item's Accessibility frame.
double itemWidth(const StatusItem& item);

struct Display {
    uint32_t id = 1;
    std::string uuid;
    uint32_t vendor = 0x610;
    std::string name;
    bool builtIn = false;
    Rect frame; // window coordinates
    double scale = 2;
    double notchWidth = 0; // width of the camera housing's dead zone; 0 = no notch
    std::optional<uint32_t> mirrorOf;
    double connectedAt = 0;     // wall seconds
    double handshakeUntil = 0;  // wall seconds; "Unknown Display" until then
    bool fullScreen = false;
    bool noScreenNumber = false;
    bool noUUID = false;
    friend bool operator==(const Display&, const Display&) = default;
};

// A window the simulated Mac shows that is not derived from the bar:
// app windows, item menus, panels and overlays.
struct Window {
    uint32_t id = 0;
    int pid = 0;
    std::string ownerName; // empty: the owner app's name
    int layer = 0;
    Rect bounds; // global
    std::string title;
    double alpha = 1;
    bool onScreen = true;
    std::string kind = "app"; // "app", "menu", "overlay"
    uint32_t clientNumber = 0; // the owning process's own number for it; 0 for a fixture window
    uint64_t order = 0;        // within a layer, a larger order is nearer the front
    bool ignoresMouse = false; // a person's pointer passes through it to the window below
    std::string picture;       // its last drawn picture, relative to the machine's folder; "" none yet
    // A permission prompt's request: the service's name, the asking client
    // and process. The window answers that request and no other.
    std::string promptService, promptClient;
    int promptPid = 0;
    friend bool operator==(const Window&, const Window&) = default;
};

struct Knobs {
    std::optional<uint32_t> activeBarDisplay;
    bool menuBarAutoHides = false;
    bool lidClosed = false;
    bool displaysAsleep = false;
    double handshakeSeconds = 2;
    bool dropSeatOnRemove = true;
    bool rewriteSeatOnLongItem = false;
    bool strandOverflow = false;
    bool menusTakeRoom = true; // items beside the front app's menus give way to them, as on a Mac
    // Control Center writes back what its items show when it quits, so an
    // app's write of its preference does not take.
    bool controlCenterIgnoresWrites = false;
    double layoutLag = 0;
    std::set<std::string> parked; // app keys
    bool cameraInUse = false;
    bool agentRunning = true;
    std::string agentOutcome = "success"; // "success", "never", or an error text
    double agentDelay = 0.05;
    // Outcomes of the next activations, one each, taken in order; the global
    // outcome applies once they are used up. Each is "success" (after the
    // delay), "success:<seconds>", "never", or an error text.
    std::vector<std::string> agentOutcomes;
    std::optional<bool> requireEventNumbers; // absent: on from 27
    // Which posts act on the window server: "hid" and "session" taps, "pid"
    // (posts to a process, hit by location), "window" (a press that hits
    // nothing where it lies takes the status window its window field names).
    // Empty, or "none" alone: nothing posted acts.
    std::set<std::string> landingRoutes = {"hid", "session"};
    bool clicksDropped = false;
    bool pressCountersUnreadable = false;
    bool tapCreateFails = false;
    bool eventSourceFails = false;
    bool screenLocked = false;
    bool offConsole = false;
    std::string captureFails; // non-empty: captures fail with this text
    bool captureNeverReturns = false;
    bool captureBlank = false;
    // Non-empty: what Control Center's clock reads instead of the time, so a
    // picture of the bar taken in real time is the same at every run.
    std::string clockReading;
    bool windowListGarbage = false;
    std::map<std::string, std::vector<double>> axLatency; // per app key, seconds
    std::set<std::string> axHang;
    // Scripted position reads of one item ("<app key>/<autosave>"), one entry
    // per read, the last one from then on: "steady", "fail", or a shift in
    // points ("+2", "-30") of the position read.
    std::map<std::string, std::vector<std::string>> axFrames;
    std::set<std::string> axNotImplemented;
    uint64_t heldModifiers = 0;             // keys the person holds
    // The person's accessibility display settings, read by every process.
    bool increaseContrast = false;
    bool reduceMotion = false;
    // A screen-sharing viewer is connected (the netstat stand-in lists it).
    bool screenSharing = false;
    // The networksetup stand-in hangs instead of answering.
    bool networksetupHangs = false;
    // The bundle id of one simulated app that stays when asked politely to
    // quit (SIGTERM, SIGINT, SIGHUP), and of one that even a forced quit
    // does not end (a process stuck in the kernel); empty or "none": none.
    std::string ignoresPoliteQuit;
    std::string ignoresForcedQuit;
    friend bool operator==(const Knobs&, const Knobs&) = default;
};

// A Command-drag in progress.
struct Drag {
    uint64_t serial = 0;
    int pressPid = 0;
    double lastPost = 0; // wall seconds
    int64_t eventNumber = 0;
    Point start;
    friend bool operator==(const Drag&, const Drag&) = default;
};

struct PressRecord {
    double time = 0;
    int callerPid = 0;
    uint64_t serial = 0;
    int ownerPid = 0;
    std::string autosave;
    int button = 0;     // 0 left, 1 right, 2 other
    uint64_t flags = 0; // modifier flags of the click (Control asks for the menu)
    int clickCount = 1; // 2 for the second click of a double click
    friend bool operator==(const PressRecord&, const PressRecord&) = default;
};

// An assertion of the menu-bar agent's client (macOS 27).
struct Assertion {
    uint64_t id = 0;
    int pid = 0;
    std::vector<int> systemItems;
    std::vector<std::string> bundleIds;
    double activatedAt = 0; // wall; 0 while pending
    std::string state = "pending"; // pending, active, failed, invalid
    friend bool operator==(const Assertion&, const Assertion&) = default;
};

struct PendingLaunch {
    std::string key; // app key
    double at = 0;   // wall seconds
    friend bool operator==(const PendingLaunch&, const PendingLaunch&) = default;
};

struct State {
    int version = 1;
    std::string osVersion = "26.1";
    std::string appearance = "light";
    double createdAt = 0;
    double bootTime = 0;
    double loginTime = 0;
    Knobs knobs;
    std::vector<Display> displays;
    std::vector<AppSpec> installed;
    std::vector<RunningApp> running; // launch order, oldest first
    std::vector<StatusItem> items;   // creation order
    std::vector<Window> windows;
    std::vector<PendingLaunch> pending;
    std::vector<Assertion> assertions;
    std::optional<Drag> drag;
    std::vector<PressRecord> presses; // the press log, newest last
    Point pointer{756, 491};
    std::map<int, double> lastEvent; // event type -> wall seconds
    uint64_t counters[3] = {1848, 52, 0}; // left, right, other mouse downs
    int64_t lastSyntheticPress = 0;
    uint64_t flagsState = 0; // flags of the last flags-changed at the HID tap
    int frontmostPid = 0;
    int nextPid = kFirstSimulatedPid + 100;
    uint32_t nextWindowId = 100;
    uint64_t nextOrder = 1;
    uint32_t grabWindow = 0; // the app window a person's press went to, until the release
    uint64_t nextSerial = 1;
    uint64_t nextAssertion = 1;
    int agentPid = 0; // the menu-bar agent (macOS 27)
    // Names this text of the input fields (the pointer, counters, event
    // times, flags, the drag, the press's window) for the shared record that
    // carries them on between writes of the file; 0: the text's own are current.
    uint64_t inputTag = 0;

    const RunningApp* app(int pid) const;
    RunningApp* app(int pid);
    const RunningApp* appByKey(const std::string& key) const;
    const AppSpec* installedApp(const std::string& key) const;
    const Display* display(uint32_t id) const;
    int osMajor() const;
    friend bool operator==(const State&, const State&) = default;
};

} // namespace platform::ws
