#pragma once
// The application object: activation policy, activation and active state,
// the window list in front-to-back order, key and main window, event
// dispatch (local monitors, transient popovers, then the window), the
// current event and pointer location, modal sessions, the main menu, the
// app-wide appearance and termination with its will-terminate hooks.
//
// Activation goes through a replaceable table of calls, so a guard can
// intercept every activation before it reaches the window server.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/ui/Event.hpp"

namespace platform::ui {

class Window;
class Menu;

enum class ActivationPolicy { Regular = 0, Accessory = 1, Prohibited = 2 };

// Notification names (object: the application, `Application::noteObject()`).
namespace note {
inline const std::string appWillBecomeActive = "NSApplicationWillBecomeActiveNotification";
inline const std::string appDidBecomeActive = "NSApplicationDidBecomeActiveNotification";
inline const std::string appWillResignActive = "NSApplicationWillResignActiveNotification";
inline const std::string appDidResignActive = "NSApplicationDidResignActiveNotification";
inline const std::string appWillTerminate = "NSApplicationWillTerminateNotification";
inline const std::string appDidHide = "NSApplicationDidHideNotification";
inline const std::string appDidUnhide = "NSApplicationDidUnhideNotification";
inline const std::string appDidChangeScreenParameters = notices::screenParametersDidChange;
inline const std::string appDidChangeEffectiveAppearance = "NSApplicationDidChangeEffectiveAppearance";
} // namespace note

// Modal session answers (the platform's numbers).
namespace modal {
constexpr int stop = -1000;
constexpr int abort = -1001;
constexpr int cont = -1002;
constexpr int ok = 1;
constexpr int cancel = 0;
constexpr int firstButton = 1000;
} // namespace modal

// The three ways code asks for activation. A guard swaps the table; each
// call goes through whatever table is in place.
struct ActivationCalls {
    std::function<void(bool ignoringOtherApps)> activateIgnoringOtherApps;
    std::function<void()> activate;
    // Another running application (or this one, by pid) asked to activate;
    // returns whether it was activated.
    std::function<bool(int pid, uint64_t options)> activateRunningApplication;
    // A modal session is about to make `window` key and take the keyboard;
    // false refuses it (the session ends at once with abort).
    std::function<bool(Window& window)> beginModal;
};

// The window server's view of this application's windows and activation.
// The default does nothing; the simulated Mac's window server installs one.
class WindowServerLink {
public:
    virtual ~WindowServerLink() = default;
    virtual void windowChanged(const Window& window) {}
    virtual void windowClosed(int windowNumber) {}
    // Something in the window's content asked to be drawn again.
    virtual void windowNeedsDisplay(const Window& window) {}
    virtual void becameActive() {}
    virtual void resignedActive() {}
    virtual void policyChanged(ActivationPolicy policy) {}
    // The main menu was set or changed (null: none).
    virtual void mainMenuChanged(const std::shared_ptr<Menu>& menu) {}
    // Activation of another application by pid; false when unknown.
    virtual bool activateOther(int pid, uint64_t options) { return false; }
    // The app is about to end: its windows go with it, published or not.
    virtual void willTerminate() {}
};

// The event the system opened this process with: "oapp" (open application)
// and, for a login item, the 'prdt' property "lgit". A process started from
// a shell has none.
struct LaunchEvent {
    std::string eventID;
    std::optional<std::string> launchedAs;
};
// What a launch by the simulated Mac hands the process (read and removed from
// the environment once, so children do not take it for theirs).
inline constexpr const char* kLaunchEventVariable = "ORV_SIMMAC_LAUNCH_EVENT";
// Set by a person's open (not `open -g`): the app comes to the front once it
// has joined the window server.
inline constexpr const char* kLaunchFrontVariable = "ORV_SIMMAC_LAUNCH_FRONT";

class Application {
public:
    static Application& shared();
    static const std::optional<LaunchEvent>& launchEvent();
    static bool launchedToFront();
    // The object notifications of the application carry.
    static const void* noteObject() { return &shared(); }

    // ---- Activation
    ActivationPolicy activationPolicy() const { return policy_; }
    // Returns false when the change is refused (never, here; kept for callers).
    bool setActivationPolicy(ActivationPolicy p);
    bool isActive() const { return active_; }
    // Through the table.
    void activate(bool ignoringOtherApps);
    void activate();
    bool activateRunningApplication(int pid, uint64_t options = 0);
    // Another application became frontmost (the window server, tests).
    void deactivate();
    // The platform's own behaviour, what the default table calls.
    static ActivationCalls platformActivationCalls();
    const ActivationCalls& activationCalls() const { return calls_; }
    // Installs a table; returns the one it replaced.
    ActivationCalls exchangeActivationCalls(ActivationCalls replacement);
    bool isHidden() const { return hidden_; }
    void hide();
    void unhide();
    // The system made this the front app (a person's click in the Dock,
    // Command-Tab, an open): active, with will- and did-become-active.
    void activatedBySystem();

    // ---- Reopen
    // Asked when the system reopens the running app (a Dock click, a second
    // open), with whether any of its windows is visible.
    std::function<bool(bool hasVisibleWindows)> shouldHandleReopen;
    void reopen();

    // ---- Windows
    // Visible windows of this app, front to back.
    std::vector<std::shared_ptr<Window>> orderedWindows() const;
    // Every live window, visible or not, in creation order.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const;
    std::shared_ptr<Window> mainWindow() const;
    // The frontmost visible window holding the screen point that takes
    // mouse events.
    std::shared_ptr<Window> windowAt(Point screenPoint) const;

    // ---- Events
    // Dispatches one event: local monitors, transient popovers, then the
    // window (the event's, else the one under the location).
    void sendEvent(const Event& e);
    // Queues an event for this dispatch (local monitors included) on a later
    // turn of the main loop: at the front of the queue or at its end.
    void postEvent(const Event& e, bool atStart);
    // The event being dispatched; absent outside dispatch.
    const std::optional<Event>& currentEvent() const { return current_; }
    // The pointer in screen coordinates (updated by mouse events; the window
    // server may set it).
    Point mouseLocation() const { return mouse_; }
    void setMouseLocation(Point p) { mouse_ = p; }
    // Pressed modifier flags.
    uint64_t modifierFlags() const { return modifiers_; }
    void setModifierFlags(uint64_t f) { modifiers_ = f; }

    // ---- Modal sessions
    // Shows the window, runs the loop in tracking mode until stopModal,
    // abortModal or (virtual time, nothing left to happen) an abort.
    int runModal(const std::shared_ptr<Window>& window);
    void stopModal(int response = modal::stop);
    void abortModal() { stopModal(modal::abort); }
    std::shared_ptr<Window> modalWindow() const;

    // ---- Standard actions
    // Sends a standard action ("undo:", "copy:", "paste:", "selectAll:",
    // "performClose:", "performMiniaturize:", "hide:", "cancelOperation:",
    // ...) along the key window's responder chain: its first responder, that
    // view's superviews, the window, then the application. The first that
    // performs it takes it; false when none does.
    bool sendAction(const std::string& action);
    // Whether something along the chain would perform it now (what a menu's
    // validation asks of an item that only names its action).
    bool canSendAction(const std::string& action) const;

    // ---- Menus
    std::shared_ptr<Menu> mainMenu() const { return mainMenu_; }
    // Published to the window server, which shows its titles on the bar
    // while the app is in front.
    void setMainMenu(std::shared_ptr<Menu> m);
    // Publishes the main menu again on the next turn of the main queue (its
    // items changed).
    void mainMenuChanged();
    std::shared_ptr<Menu> helpMenu() const { return helpMenu_; }
    void setHelpMenu(std::shared_ptr<Menu> m) { helpMenu_ = std::move(m); }
    std::shared_ptr<Menu> windowsMenu() const { return windowsMenu_; }
    void setWindowsMenu(std::shared_ptr<Menu> m) { windowsMenu_ = std::move(m); }

    // ---- Appearance
    const std::optional<Appearance>& appearance() const { return appearance_; }
    void setAppearance(std::optional<Appearance> a);
    // Own, else the simulated Mac's (the graphics default).
    Appearance effectiveAppearance() const;

    // ---- Termination
    // Runs `shouldTerminate`; when it allows: posts will-terminate, runs
    // the hooks in order, then stops the main loop. Returns whether it did.
    bool terminate();
    bool isTerminating() const { return terminating_; }
    std::function<bool()> shouldTerminate;
    uint64_t addWillTerminateHook(std::function<void()> hook);
    void removeWillTerminateHook(uint64_t id);

    // ---- Window server
    void setWindowServerLink(std::shared_ptr<WindowServerLink> link);
    WindowServerLink& windowServer() const { return *link_; }

    // Back to a fresh state (test set-up): no windows kept, inactive,
    // regular policy, default table, no modal session.
    void resetForTests();

    // Window bookkeeping (Window calls these).
    void windowRegistered(Window* w);
    void windowGone(Window* w);
    void windowOrderedFront(Window* w);
    void windowOrderedBack(Window* w);
    void windowOrderedOut(Window* w);
    void windowOrdered(Window* w, bool above, Window* relativeTo);
    void setKeyWindow(Window* w);
    void setMainWindow(Window* w);
    Window* findRegistered(int number) const;
    Window* findRegisteredAddress(const void* address) const;

private:
    Application();
    void platformActivate();

    ActivationPolicy policy_ = ActivationPolicy::Regular;
    bool active_ = false, hidden_ = false, terminating_ = false;
    ActivationCalls calls_;
    std::vector<Window*> registry_;              // every live window
    std::vector<std::shared_ptr<Window>> order_; // visible, front first (before level sort)
    Window* key_ = nullptr;
    Window* main_ = nullptr;
    std::optional<Event> current_;
    std::deque<Event> posted_;
    bool postedDrainScheduled_ = false;
    Point mouse_{};
    uint64_t modifiers_ = 0;
    struct ModalSession {
        std::shared_ptr<Window> window;
        std::optional<int> response;
    };
    std::vector<ModalSession> modal_;
    std::shared_ptr<Menu> mainMenu_, helpMenu_, windowsMenu_;
    bool mainMenuPosted_ = false;
    std::optional<Appearance> appearance_;
    std::vector<std::pair<uint64_t, std::function<void()>>> terminateHooks_;
    uint64_t nextHook_ = 1;
    std::shared_ptr<WindowServerLink> link_;
    std::vector<std::weak_ptr<Window>> hiddenOnDeactivate_, hiddenByHide_;
};

} // namespace platform::ui
