#include "platform/events/SyntheticDrag.hpp"

#include <algorithm>
#include <utility>

#include "platform/runloop/MainLoop.hpp"

namespace platform::events {

Point dragPoint(Point from, Point to, int64_t i, int64_t n) {
    if (n <= 0 || i >= n) return to;
    const double f = double(i) / double(n);
    return {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
}

int64_t cappedSteps(int64_t asked) { return std::clamp<int64_t>(asked, 1, kMaxDragSteps); }

SyntheticDrag::SyntheticDrag(std::shared_ptr<EventSource> source, Point from, Point to, DragStyle style, Hooks hooks)
    : source_(std::move(source)), from_(from), to_(to), last_(from), style_(style), hooks_(std::move(hooks)),
      steps_(cappedSteps(style.steps)) {}

SyntheticDrag::~SyntheticDrag() { abandon(); }

void SyntheticDrag::postMouse(EventType type, Point at, uint64_t flags) {
    Event e = Event::mouse(source_.get(), type, at);
    if (hooks_.prepare) hooks_.prepare(e);
    e.flags = flags;
    if (style_.clickStateOnSteps && type != EventType::MouseMoved) e.setIntegerField(Field::ClickState, 1);
    post(TapLocation::HID, e);
    last_ = at;
    if (hooks_.posted) hooks_.posted(e);
}

void SyntheticDrag::postCommand(bool down) {
    Event e = Event::keyboard(source_.get(), kKeyCodeCommand, down);
    e.type = EventType::FlagsChanged;
    e.flags = down ? kFlagCommand : 0;
    if (hooks_.prepare) hooks_.prepare(e);
    post(TapLocation::HID, e);
    commandDown_ = down;
    if (hooks_.posted) hooks_.posted(e);
}

std::optional<double> SyntheticDrag::advance() {
    switch (stage_) {
    case Stage::Approach:
        postMouse(EventType::MouseMoved, from_, style_.commandOnApproach ? kFlagCommand : 0);
        stage_ = style_.holdCommandKey ? Stage::CommandDown : Stage::Press;
        return style_.approachPause;
    case Stage::CommandDown:
        postCommand(true);
        stage_ = Stage::Press;
        return style_.commandPause;
    case Stage::Press:
        postMouse(EventType::LeftMouseDown, from_, kFlagCommand);
        pressed_ = true;
        stage_ = Stage::Step;
        return style_.holdPause;
    case Stage::Step: {
        const bool extra = step_ == steps_;
        postMouse(EventType::LeftMouseDragged, extra ? to_ : dragPoint(from_, to_, step_ + 1, steps_), kFlagCommand);
        step_ += 1;
        if (extra) {
            stage_ = Stage::Release;
            return style_.settlePause;
        }
        if (step_ < steps_) return style_.stepPause;
        if (style_.stepOntoTarget) return style_.stepPause;
        stage_ = Stage::Release;
        return style_.stepPause + style_.settlePause;
    }
    case Stage::Release:
        postMouse(EventType::LeftMouseUp, to_, kFlagCommand);
        pressed_ = false;
        stage_ = commandDown_ ? Stage::CommandUp : Stage::Done;
        return style_.releasePause;
    case Stage::CommandUp:
        postCommand(false);
        stage_ = Stage::Done;
        return 0.0;
    case Stage::Done: return std::nullopt;
    }
    return std::nullopt;
}

void SyntheticDrag::abandon() {
    if (pressed_) {
        postMouse(EventType::LeftMouseUp, last_, kFlagCommand);
        pressed_ = false;
    }
    if (commandDown_) postCommand(false);
    stage_ = Stage::Done;
}

void SyntheticDrag::run(const std::function<void(double)>& pause, const std::function<void(Stage)>& before) {
    while (!done()) {
        // A process that is ending lets go of the button where it is.
        if (MainLoop::exitRequested()) {
            abandon();
            return;
        }
        if (before) before(stage_);
        const std::optional<double> wait = advance();
        if (wait && pause) pause(*wait);
    }
}

} // namespace platform::events
