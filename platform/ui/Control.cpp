#include "platform/ui/Control.hpp"

namespace platform::ui {

Control::Control(Rect frame) : View(frame) {}

void Control::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    setNeedsDisplay();
    attributesChanged();
}

bool Control::sendAction() {
    if (!enabled_ || !action) return false;
    auto keep = weak_from_this().lock();
    auto run = action; // the action may replace itself
    run(*this);
    return true;
}

void Control::performClick() { sendAction(); }

void Control::setFont(Font f) {
    font_ = std::move(f);
    setNeedsDisplay();
    attributesChanged();
}

void Control::setAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void Control::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    setNeedsDisplay();
}

} // namespace platform::ui
