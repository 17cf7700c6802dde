#include "platform/ui/Switch.hpp"

#include <algorithm>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"

namespace platform::ui {

Switch::Switch(Rect frame) : Control(frame) {}

std::shared_ptr<Switch> Switch::make(bool on, std::function<void(Control&)> action) {
    auto s = std::make_shared<Switch>(Rect({0, 0}, naturalSize));
    s->setState(on ? ControlState::On : ControlState::Off);
    s->action = std::move(action);
    return s;
}

void Switch::setState(ControlState s) {
    if (s == state_) return;
    state_ = s;
    setNeedsDisplay();
    attributesChanged();
}

void Switch::performClick() {
    if (!enabled_) return;
    setState(isOn() ? ControlState::Off : ControlState::On);
    sendAction();
}

bool Switch::mouseDown(const Event&) {
    if (enabled_) setHighlighted(true);
    return true;
}

bool Switch::mouseUp(const Event& e) {
    if (!highlighted_) return true;
    setHighlighted(false);
    if (bounds().contains(convertFromWindow(e.location))) performClick();
    return true;
}

void Switch::setTintColor(std::optional<Color> tint) {
    tint_ = std::move(tint);
    setNeedsDisplay();
}

void Switch::draw(Context& ctx, const Rect&) {
    const Rect b = bounds();
    const double h = std::min(b.height(), b.width() * naturalSize.height / naturalSize.width);
    const double w = h * naturalSize.width / naturalSize.height;
    const Rect track{b.midX() - w / 2, b.midY() - h / 2, w, h};
    ctx.setAlpha(enabled_ ? 1.0 : 0.5);
    ctx.setFillColor(isOn() ? tint_.value_or(Color::controlAccent())
                            : Color::dynamic(Color::srgb(0, 0, 0, 0.09), Color::srgb(1, 1, 1, 0.15)));
    ctx.fill(Path::roundedRect(track, h / 2));
    const double inset = 1.5;
    const double d = h - 2 * inset;
    const double x = isOn() ? track.maxX() - inset - d : track.minX() + inset;
    const Rect knob{x, track.minY() + inset, d, d};
    ctx.setFillColor(Color::whiteColor());
    ctx.fill(Path::ellipse(knob));
    ctx.setStrokeColor(Color::srgb(0, 0, 0, 0.12));
    ctx.setLineWidth(0.5);
    ctx.stroke(Path::ellipse(knob.insetBy(0.25, 0.25)));
}

} // namespace platform::ui
