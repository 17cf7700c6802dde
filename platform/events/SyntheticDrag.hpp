#pragma once
// One synthetic left-button drag posted at the HID tap: the pointer moves to
// the grab point, Command goes down (when the style holds the key), the
// button is pressed, the pointer steps along a straight line to the target,
// the button is released, Command comes up. Each call to advance() posts one
// event and answers the pause before the next, so a caller may run it on its
// own thread (run) or as a chain of timed blocks on a queue.
//
// Whatever ends the drag, the button and Command are let go: abandon() at
// the last point reached, and the destructor does the same for a drag left
// half done. Not shared between threads: one caller drives a drag.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/events/Events.hpp"

namespace platform::events {

// The most steps a drag takes, whatever it is asked for (a knob from the
// environment can ask for any number).
inline constexpr int64_t kMaxDragSteps = 1000;

// How a drag is paced (seconds) and shaped.
struct DragStyle {
    double approachPause = 0;   // after the pointer reaches the grab point
    double commandPause = 0;    // after Command goes down (holdCommandKey only)
    double holdPause = 0;       // after the press, before the first step
    double stepPause = 0;       // after each step
    double settlePause = 0;     // after the path, before the release
    double releasePause = 0;    // after the release
    int64_t steps = 1;          // capped to 1...kMaxDragSteps
    bool holdCommandKey = false;    // Command goes down as a key before the press and up after the release
    bool commandOnApproach = false; // the approach move carries the Command flag too
    bool stepOntoTarget = false;    // one more step exactly onto the target after the path
    bool clickStateOnSteps = false; // drags carry a click count of one, as presses do
};

// The i-th of n points from `from` to `to`, the start left out, the n-th exactly `to`.
Point dragPoint(Point from, Point to, int64_t i, int64_t n);
// The steps a style takes: at least one, at most kMaxDragSteps.
int64_t cappedSteps(int64_t asked);

class SyntheticDrag {
public:
    enum class Stage { Approach, CommandDown, Press, Step, Release, CommandUp, Done };

    struct Hooks {
        std::function<void(Event&)> prepare;      // before each post (numbering)
        std::function<void(const Event&)> posted; // after each post
    };

    SyntheticDrag(std::shared_ptr<EventSource> source, Point from, Point to, DragStyle style, Hooks hooks = {});
    ~SyntheticDrag();
    SyntheticDrag(const SyntheticDrag&) = delete;
    SyntheticDrag& operator=(const SyntheticDrag&) = delete;

    // Posts the next event and answers the pause to take after it; absent
    // when the drag was already done.
    std::optional<double> advance();
    // Lets go at the last point reached: the button when pressed, Command
    // when down. The drag is done.
    void abandon();
    // Runs the rest on the calling thread; `before` sees each stage before
    // its event is posted.
    void run(const std::function<void(double)>& pause, const std::function<void(Stage)>& before = {});

    Stage stage() const { return stage_; }
    bool done() const { return stage_ == Stage::Done; }
    bool pressed() const { return pressed_; }
    Point last() const { return last_; }
    int64_t steps() const { return steps_; }

private:
    void postMouse(EventType type, Point at, uint64_t flags);
    void postCommand(bool down);

    std::shared_ptr<EventSource> source_;
    Point from_, to_, last_;
    DragStyle style_;
    Hooks hooks_;
    int64_t steps_ = 1;
    int64_t step_ = 0; // steps posted so far
    Stage stage_ = Stage::Approach;
    bool pressed_ = false;
    bool commandDown_ = false;
};

} // namespace platform::events
