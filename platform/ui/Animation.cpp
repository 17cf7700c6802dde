#include "platform/ui/Animation.hpp"

#include <algorithm>
#include <map>

#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui::Animation {

namespace {

struct Fade {
    std::weak_ptr<Window> window;
    double from = 0, to = 1, start = 0, duration = 0;
    std::function<void()> done;
    TimerId timer = 0;
};

std::map<const Window*, Fade>& fades() {
    static std::map<const Window*, Fade> f;
    return f;
}

void step(const Window* key) {
    auto it = fades().find(key);
    if (it == fades().end()) return;
    Fade& f = it->second;
    auto w = f.window.lock();
    if (!w) {
        MainLoop::cancel(f.timer);
        fades().erase(it);
        return;
    }
    const double t = f.duration > 0 ? std::clamp((Clock::uptime() - f.start) / f.duration, 0.0, 1.0) : 1.0;
    w->setAlphaValue(f.from + (f.to - f.from) * t);
    if (t < 1) return;
    MainLoop::cancel(f.timer);
    auto done = std::move(f.done);
    fades().erase(it);
    if (done) done();
}

} // namespace

void fadeWindow(const std::shared_ptr<Window>& window, double to, double duration,
                std::function<void()> done) {
    assertMain("Animation::fadeWindow");
    if (!window) return;
    const Window* key = window.get();
    if (auto old = fades().find(key); old != fades().end()) {
        MainLoop::cancel(old->second.timer);
        fades().erase(old);
    }
    Fade f{window, window->alphaValue(), to, Clock::uptime(), duration, std::move(done), 0};
    f.timer = MainLoop::repeating(frameInterval, [key] { step(key); }, TimerModes::Common);
    fades()[key] = std::move(f);
    if (duration <= 0) step(key);
}

size_t runningFades() { return fades().size(); }

} // namespace platform::ui::Animation
