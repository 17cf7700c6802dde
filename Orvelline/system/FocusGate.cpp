#include "Orvelline/system/FocusGate.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "Orvelline/foundation/EventLog.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"

namespace orv {

namespace {

bool applicationIsActive() { return platform::ui::Application::shared().isActive(); }

void recordInEventLog(const std::string& id, const std::string& detail) { EventLog::record(id, detail); }

std::vector<FocusGate::Action>& heldList() {
    static std::vector<FocusGate::Action> held;
    return held;
}

// One wait for activation: the first of the notice and the time-out settles
// it, so `show` and `onTimeout` never both run and neither runs twice.
struct Once {
    bool settled = false;
    platform::ObserverToken token;

    void settle() {
        settled = true;
        if (token) platform::NotificationCenter::defaultCenter().removeObserver(token);
        token = {};
    }
};

void waitForActivation(bool active, const std::string& notice, FocusGate::Action show, FocusGate::Action onTimeout,
                       double window) {
    if (active) {
        if (show) show();
        return;
    }
    auto wait = std::make_shared<Once>();
    wait->token = platform::NotificationCenter::defaultCenter().addObserver(
        notice, platform::Delivery::MainQueue, [wait, show](const platform::Notification&) {
            if (wait->settled) return;
            wait->settle();
            if (show) show();
        });
    platform::MainLoop::postAfter(window, [wait, onTimeout = std::move(onTimeout)] {
        if (wait->settled) return;
        wait->settle();
        if (onTimeout) onTimeout();
    });
}

} // namespace

namespace FocusGate {

std::function<bool()> isActive = applicationIsActive;
std::function<void(const std::string&, const std::string&)> record = recordInEventLog;
std::string activationNotice = platform::ui::note::appDidBecomeActive;

void whenPersonOpened(const std::string& label, Action show, Action otherwise) {
    platform::assertMain("FocusGate::whenPersonOpened");
    const bool active = isActive && isActive();
    auto timeout = [label, otherwise = std::move(otherwise)] {
        if (record) record("focus.held", label + ": opened in the background, so no window was shown");
        if (otherwise) otherwise();
    };
    waitForActivation(active, activationNotice, std::move(show), std::move(timeout), activationWindow);
}

void holdForNextClick(Action action) { heldList().push_back(std::move(action)); }

bool runHeld() {
    if (heldList().empty()) return false;
    // Emptied first: an action held while these run waits for the click after.
    std::vector<Action> taken = std::exchange(heldList(), {});
    for (auto& action : taken)
        if (action) action();
    return true;
}

size_t heldCount() { return heldList().size(); }

void resetForTests() {
    isActive = applicationIsActive;
    record = recordInEventLog;
    activationNotice = platform::ui::note::appDidBecomeActive;
    heldList().clear();
}

} // namespace FocusGate

namespace PersonGate {

std::function<bool()> isActive = applicationIsActive;

void whenPersonOpened(FocusGate::Action show, FocusGate::Action otherwise) {
    platform::assertMain("PersonGate::whenPersonOpened");
    const bool active = isActive && isActive();
    waitForActivation(active, platform::ui::note::appDidBecomeActive, std::move(show), std::move(otherwise),
                      activationWindow);
}

void resetForTests() { isActive = applicationIsActive; }

} // namespace PersonGate

} // namespace orv
