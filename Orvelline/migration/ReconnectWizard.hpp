#pragma once
// The reconnect wizard's controller: notices that this Mac's data came from
// another Mac (the device record names another fingerprint), builds a page of
// rows with live statuses, and shows it when a person turns to the app. A
// page held back at a quiet launch waits for a click on one of the app's
// menu-bar items or for the app to become active; a shown page reads its
// rows every 2 s and after the Mac wakes and closes itself once every
// required row is connected. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/migration/DeviceMove.hpp"
#include "Orvelline/migration/ReconnectRules.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Event.hpp"

namespace platform::ui {
class Menu;
class Window;
} // namespace platform::ui

namespace orv::QVReconnectWizard {

inline constexpr double pollInterval = 2.0;
inline const std::string windowIdentifier = "orvelline.reconnect";

struct State {
    QVReconnectPage page = QVReconnectPage::none;
    std::shared_ptr<QVReconnectModel> model;
    std::shared_ptr<platform::ui::Window> window;
    std::vector<QVReconnectItem> items;
    QVReconnectProduct product{"App", "app"};
    std::function<platform::Color(bool dark)> accent;
    std::function<void(const std::string& event)> onEvent;
    std::optional<QVDeviceMove::Result> pendingMove;
    std::optional<std::string> currentFingerprint;
    platform::ui::MonitorToken clickMonitor;
    platform::ObserverToken menuObserver, menuEndObserver, wakeActiveObserver, activeObserver, closeObserver,
        macWokeObserver;
    std::weak_ptr<platform::ui::Menu> trackingMenu;
    platform::TimerId poll = 0;
    std::optional<double> personAskedAt; // uptime of the ask noted while checking
};
State& state();

// Stores product, accent and rows and decides whether the data moved here.
// A first run records an empty label map at once.
void configure(const QVReconnectProduct& product, std::function<platform::Color(bool dark)> accent,
               std::vector<QVReconnectItem> items);
// Acts on a pending move; true exactly when one is pending.
bool presentIfMoved(bool userInitiated);
// The page at a person's request (the General pane), with focus, whether or
// not a move is pending.
void present(bool fromPersonClick);
// A held page shown on a click on the app's logo; true when it showed.
bool showHeldIfAny();

std::pair<QVReconnectPage, QVReconnectAction> next(QVReconnectPage page, const QVReconnectTrigger& trigger,
                                                   bool allConnected);
QVReconnectAction wake(const QVReconnectTrigger& trigger);
void startWakeWatch();
void stopWakeWatch();
// Runs `action` once a tracked menu's loop has ended, cancelling the menu
// first while `only` holds; at once when no menu is tracked.
void afterMenuUnwinds(std::function<bool()> only, std::function<void()> action);
// Puts the model's page in a window (ordered front when `front`).
void show(const std::shared_ptr<QVReconnectModel>& model, bool front, bool activate);
// Reads the rows again and wakes the page with the reading.
void pollTick();
void record(const std::map<std::string, std::string>& lastConnected);
void teardown();
void finish();

// Renders the page into "<outDir>/reconnect-light.png" and "-dark.png".
int runWindowshotCLI(const std::string& outDir, std::optional<std::vector<QVReconnectItem>> items,
                     std::optional<std::string> movedFrom);

// The Mac's name the record keeps; replaceable by tests.
extern std::function<std::optional<std::string>()> hostName;
// Tests: the state a fresh process starts with (observers removed).
void resetForTests();

} // namespace orv::QVReconnectWizard
