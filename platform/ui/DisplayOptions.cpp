#include "platform/ui/DisplayOptions.hpp"

#include <atomic>

#include "platform/notify/NotificationCenter.hpp"

namespace platform::ui::DisplayOptions {

namespace {
std::atomic<bool> gContrast{false};
std::atomic<bool> gReduceMotion{false};

void set(std::atomic<bool>& slot, bool on) {
    if (slot.exchange(on) != on) NotificationCenter::workspace().post(note::displayOptionsDidChange);
}
} // namespace

bool shouldIncreaseContrast() { return gContrast.load(); }
bool shouldReduceMotion() { return gReduceMotion.load(); }
void setIncreaseContrast(bool on) { set(gContrast, on); }
void setReduceMotion(bool on) { set(gReduceMotion, on); }

void resetForTests() {
    gContrast = false;
    gReduceMotion = false;
}

} // namespace platform::ui::DisplayOptions
