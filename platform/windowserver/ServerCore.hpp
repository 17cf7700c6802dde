#pragma once
// Inside the window server: the store of the shared machine state, the
// notices a change announces, and the rules several operations share. Only
// the window server's own sources include this header.
//
// Threads: `mu` guards the store and `handlerMu` the notice handlers; any
// thread may make a change.
#include <functional>
#include <memory>
#include <mutex>
#include <atomic>
#include <condition_variable>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/windowserver/InputRecord.hpp"
#include "platform/windowserver/ModelJson.hpp"
#include "platform/windowserver/ServerTime.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace platform::ws {

inline constexpr uint64_t kCommandFlag = 0x100000;
inline constexpr double kRestartDelay = 1.0;
inline constexpr double kDragAbandon = 5.0;
inline constexpr double kDockHeight = 56;
inline constexpr int kDesktopPictureLayer = -2147483623;
inline constexpr int kDesktopIconLayer = -2147483603;

// What a change should announce once it is written.
struct Notes {
    bool screens = false;
    bool apps = false;
    bool appearance = false; // appearance, contrast or motion
    bool displayOptions = false; // contrast or motion
    std::vector<std::pair<int, std::optional<std::string>>> launched, terminated;
    std::optional<std::pair<int, std::optional<std::string>>> activated, deactivated;
    bool pendingLaunch = false;
    std::vector<PressRecord> ownPresses;
    std::vector<WindowEventRecord> windowEvents;
    bool dropped = false; // an app left: its pictures are swept after the write
    std::vector<int> gone; // the processes that left: their open prompts go after the write
    bool any() const { return screens || apps || appearance || activated || !ownPresses.empty(); }
};

// Rules shared by the operations; all run under the state file's lock
// unless they only read.
namespace core {

// System Settings' privacy panes: the address's id, the list's title and
// the privacy service it lists.
struct PrivacyPane {
    const char* id;
    const char* title;
    const char* service;
};
const std::vector<PrivacyPane>& privacyPanes();
inline constexpr const char* kSettingsBundle = "com.apple.systempreferences";
// A click on a row's switch in System Settings: the change it asks for,
// made outside the window server's lock (the grants are a file of their own).
struct SettingsToggle {
    std::string service, client;
    bool on = false;
    bool prompt = false; // the answer to the open permission prompt, not a switch
};
std::optional<SettingsToggle> settingsSwitchAt(const State& s, Point at);
void applySettingsToggle(const SettingsToggle& toggle);
// The name System Settings and the prompts give a privacy client: the
// app's name, else its executable's file name.
std::string privacyClientName(const State& s, const std::string& client);
// A click at `at` on the permission prompt window `w`: the answer of the
// button there, if any.
std::optional<SettingsToggle> promptButtonAt(const State& s, const Window& w, Point at);
void answerPromptToggle(const SettingsToggle& toggle);
// The permission prompt window on screen, if any.
const Window* shownPrompt(const State& s);
// What a key press on the prompt `w` answers: Return (and Enter) its
// default button, Escape "Don't Allow"; none for any other key.
std::optional<SettingsToggle> promptKeyAnswer(const State& s, const Window& w, int keyCode);
bool isPromptKey(int keyCode);
// The open requests of processes that ended, dropped unanswered, and the
// prompt windows brought in line. Called outside the lock.
void dropPromptsOf(const std::vector<int>& pids);

bool pidAlive(int pid);
bool isPressType(int t);
bool isMouseType(int t);
int counterIndex(int type);
bool requireNumbers(const State& s);
AppInfo infoOf(const State& s, const RunningApp& a);
ItemInfo itemInfo(const State& s, const StatusItem& it, const LaidItem* li);
LengthKind kindOf(double length, double& fixed);

// Apps.
void dropApp(State& s, int pid, double now, Notes& notes, bool keepAlive);
std::optional<int> launchLocked(State& s, const std::string& key, double now, Notes& notes, std::string* error);
// Makes `pid` the front app (the notes tell of it) and raises its windows
// above the other apps' at their levels, in the order they had; false when
// it already was in front.
bool bringForward(State& s, int pid, Notes& notes);
// Drops dead processes of the product and runs launches that fell due.
bool materialize(State& s, double now, Notes& notes);
bool needsMaterialize(const State& s, double now);
// The machine as the embedded defaults describe it, preferences seeded.
State bootState(bool overwritePrefs);

// Status items.
double largestCarried(const State& s, uint64_t except);
uint64_t createItemLocked(State& s, RunningApp& app, const ItemSpec& spec, double now);
void storeSeat(State& s, StatusItem& it, double value);
// A press on an item: the press log, the item's menu or its own process.
void pressLocked(State& s, const StatusItem& it, int callerPid, double now, Notes& notes, const BarLayout& L,
                 int button = 0, uint64_t flags = 0, int clickCount = 1);

// A press on the agent's overflow button (macOS 27): logged, and the agent's
// menu of the overflowed items opens under the button.
void pressOverflowLocked(State& s, int callerPid, double now, const BarLayout& L);

// The app window a person's pointer input at `at` goes to (0: none): the
// press's window (`grabWindow`, which a press sets and a release clears)
// while a drag lasts, else the frontmost app window there.
uint32_t windowForInput(const State& s, uint32_t& grabWindow, const BarLayout& L, int type, Point at);
// The frontmost window at `at` that takes the pointer: the product's own or
// another app's normal window; none over the bar's band.
const Window* pointerWindowAt(const State& s, const BarLayout& L, Point at);

// The Command-drag's drop; true when the item moved or left the bar.
bool dropItem(State& s, uint64_t serial, Point at, double now, DeliveryResult& r);

} // namespace core

struct WindowServer::Impl {
    // Called by the file under its own lock, so one write at a time.
    StateEncoder encoder;
    StateFile<State> file{"windowserver.json", parseState, serializeState,
                          [this] { return core::bootState(seedOverwrite); },
                          [this](const State& s) { return encoder(s); }};
    bool seedOverwrite = false;
    // An event that changes only the input fields keeps them here, not in
    // the file; `withInput` gives the state a reader sees.
    InputRecord input;
    struct Overlay {
        std::shared_ptr<const State> base; // as read from the file
        uint64_t sequence = 0;             // of the record
        std::shared_ptr<const State> state;
    };
    std::mutex overlayMu;
    Overlay overlay;
    // `mayRead`: a record that continues another text of the file sends
    // the caller to the file (false: the base as it is).
    std::shared_ptr<const State> withInput(std::shared_ptr<const State> base, bool mayRead = true);
    std::mutex mu;
    // The layout of the last state read, with lookups by serial.
    struct View {
        std::shared_ptr<const State> state;
        BarLayout layout;
        std::unordered_map<uint64_t, size_t> laid; // serial -> index in layout.items
    };
    std::shared_ptr<const View> view_;
    // Set on the main thread, read by whichever thread makes a change.
    std::mutex handlerMu;
    std::function<void(const PressRecord&)> pressHandler;
    std::function<void(const WindowEventRecord&)> windowHandler;
    std::function<void(const PressRecord&)> handler() {
        std::lock_guard lk(handlerMu);
        return pressHandler;
    }
    std::function<void(const WindowEventRecord&)> windowEventHandler() {
        std::lock_guard lk(handlerMu);
        return windowHandler;
    }
    std::atomic<bool> noticesStarted = false;
    // Main-thread reads take the last state read while a worker reads
    // another process's change (see WindowServer::readChangesOffMain).
    std::atomic<bool> readsAhead = false;
    std::mutex catchUpMu;
    std::condition_variable catchUpCv;
    bool catchUpWanted = false;
    bool catchUpEnded = false;   // the process is ending
    bool catchUpRunning = false; // the catch-up thread is under way
    std::once_flag workerStarted;
    // Off the main thread: reads the file if another process changed it,
    // and lays out the bar of what it read.
    void catchUp();
    void requestCatchUp();
    // The worker's thread, for as long as the process lives (as the window
    // server does): a catch-up each time one is asked for.
    void catchUpLoop();
    ObserverToken changedToken, pressToken, windowEventToken;

    std::shared_ptr<const State> current();
    // The stored state current() lays the record over; `mayRead` as withInput takes it.
    std::shared_ptr<const State> currentBase(bool& mayRead);
    // What current() answers for the input fields, with the state they go
    // with, copying no state.
    std::pair<std::shared_ptr<const State>, InputFields> currentInput();
    std::shared_ptr<const View> view(const std::shared_ptr<const State>& s, double now);
    std::shared_ptr<const View> view() { return view(current(), Clock::wall()); }
    bool change(const std::function<bool(State&, double, Notes&)>& f);
    // The same, answering why a change `f` made could not be kept (the
    // simulated Mac's folder refused, a failed write); empty when it was
    // kept or there was nothing to change.
    std::string changeOrWhyLost(const std::function<bool(State&, double, Notes&)>& f);
    std::string apply(const std::function<bool(State&, double, Notes&)>& f, bool& wrote);
    // A change of the input fields alone, made on the stored state without
    // a copy of it: `f` answers whether it changed them, or none when it
    // would change more. False when the change must be made by change()
    // instead (so `f` must have no effect outside its arguments).
    bool changeInput(const std::function<std::optional<bool>(const State&, InputFields&, double, Notes&)>& f);
    void announce(const Notes& notes, bool local);
    void postLocal(const Notes& notes);
};

} // namespace platform::ws
