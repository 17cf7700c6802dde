#pragma once
// Window animations on the main loop's timers (so the virtual clock drives
// them in tests): a fade of a window's alpha over a duration in steps of
// one display frame (1/60 s). A newer fade of the same window replaces the
// older one; a window that goes away ends its fade.
#include <functional>
#include <memory>

namespace platform::ui {

class Window;

namespace Animation {
constexpr double frameInterval = 1.0 / 60;
// Animates the window's alpha from its current value to `to`; `done` runs
// once when the fade finished (not when it was replaced).
void fadeWindow(const std::shared_ptr<Window>& window, double to, double duration,
                std::function<void()> done = {});
// Fades still running (tests).
size_t runningFades();
} // namespace Animation

} // namespace platform::ui
