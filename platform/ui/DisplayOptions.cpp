#include "platform/ui/DisplayOptions.hpp"

#include <atomic>

#include "platform/notify/NotificationCenter.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace platform::ui::DisplayOptions {

namespace {
// -1: follow the machine; 0 or 1: held for this process.
std::atomic<int> gContrast{-1};
std::atomic<int> gReduceMotion{-1};

bool read(const std::atomic<int>& slot, bool (ws::WindowServer::*machine)()) {
    const int held = slot.load();
    return held >= 0 ? held == 1 : (ws::WindowServer::shared().*machine)();
}

void hold(std::atomic<int>& slot, bool on, bool (ws::WindowServer::*machine)()) {
    const bool before = read(slot, machine);
    slot = on ? 1 : 0;
    if (before != on) NotificationCenter::workspace().post(note::displayOptionsDidChange);
}
} // namespace

bool shouldIncreaseContrast() { return read(gContrast, &ws::WindowServer::increaseContrast); }
bool shouldReduceMotion() { return read(gReduceMotion, &ws::WindowServer::reduceMotion); }
void setIncreaseContrast(bool on) { hold(gContrast, on, &ws::WindowServer::increaseContrast); }
void setReduceMotion(bool on) { hold(gReduceMotion, on, &ws::WindowServer::reduceMotion); }

void resetForTests() {
    gContrast = -1;
    gReduceMotion = -1;
}

} // namespace platform::ui::DisplayOptions
