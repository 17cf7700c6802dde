// The dialog buttons: their style (plain, primary, danger, focus ring) and the
// button that answers through the card's latch.
#include "QVMenuKit/DialogButton.hpp"

#include <algorithm>
#include <cmath>

#include "QVMenuKit/DialogCard.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"

namespace orv {

using platform::Color;
using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::Rect;
using platform::Size;
using platform::ui::Event;
namespace keycode = platform::ui::keycode;

namespace {

// Brightness (HSB) of a colour changed by `delta`, hue and saturation kept.
Color shiftedBrightness(const Color& c, double delta) {
    auto rgba = c.srgbComponents();
    if (!rgba) return c;
    const double mx = std::max({rgba->r, rgba->g, rgba->b});
    if (mx <= 0) return c;
    const double v = std::clamp(mx + delta, 0.0, 1.0);
    // Scaling every channel by v / mx keeps hue and saturation.
    const double k = v / mx;
    return Color::srgb(rgba->r * k, rgba->g * k, rgba->b * k, rgba->a);
}


// A button title: centred, wrapping when the row is too narrow for it.
platform::TextLayout wrapped(const std::string& s, const Font& f, const Color& c, double width) {
    platform::TextAttributes a;
    a.font = f;
    a.color = c;
    platform::ParagraphStyle ps;
    ps.alignment = platform::TextAlignment::Center;
    const double natural = platform::text::width(s, f);
    return platform::TextLayout(platform::AttributedString(s, a),
                                natural <= width + 0.5 ? std::optional<double>() : std::optional<double>(width), ps);
}

} // namespace

// ---- Button style

Size QVDialogButtonStyle::labelSize(const std::string& title) const {
    const Font f = Font::system(size, FontWeight::Semibold);
    const double w = platform::text::width(title, f) + 32;
    return {std::ceil(w), std::max(minHeight, std::ceil(f.lineHeight()) + 18)};
}

void QVDialogButtonStyle::draw(Context& ctx, const Rect& rect, const std::string& title, bool pressed) const {
    const QVMenuTheme& t = r.t;
    Color text = t.ink, fill = t.panel, border = r.line();
    switch (kind) {
    case QVDialogButton::Kind::plain: break;
    case QVDialogButton::Kind::primary:
        text = t.onAccent;
        fill = t.accent;
        border = Color::clear();
        break;
    case QVDialogButton::Kind::danger:
        text = t.onDanger;
        fill = t.danger;
        border = Color::clear();
        break;
    }
    if (pressed) fill = shiftedBrightness(fill, -0.06);
    ctx.setFillColor(fill);
    ctx.fill(Path::roundedRect(rect, t.radius));
    const double lw = r.lineWidth();
    ctx.setStrokeColor(border);
    ctx.setLineWidth(lw);
    ctx.stroke(Path::roundedRect(rect.insetBy(lw / 2, lw / 2), std::max(0.0, t.radius - lw / 2)));
    if (focused) {
        ctx.setStrokeColor(t.accent);
        ctx.setLineWidth(2);
        ctx.stroke(Path::roundedRect(rect.insetBy(-3, -3), t.radius + 3));
    }
    const Font f = Font::system(size, FontWeight::Semibold);
    const double room = std::max(1.0, rect.width() - 32);
    auto layout = wrapped(title, f, text, room);
    const Size s = layout.size();
    // A wrapped title is centred inside its own width.
    const bool wraps = platform::text::width(title, f) > room + 0.5;
    layout.draw(ctx, {wraps ? rect.minX() + 16 : rect.midX() - s.width / 2, rect.midY() - s.height / 2});
}

Size QVDialogButtonStyle::sizeAt(const std::string& title, double width) const {
    auto layout = wrapped(title, Font::system(size, FontWeight::Semibold), Color::black(), std::max(1.0, width - 32));
    return {width, std::max(minHeight, std::ceil(layout.size().height) + 18)};
}

// ---- Buttons

QVDialogButton::QVDialogButton(QVDialogCard& card, std::string title, Kind kind,
                               std::function<QVDialogResult()> result)
    : Button(Rect{}), kind(kind), card_(card), result_(std::move(result)) {
    setTitle(std::move(title));
    setBordered(false);
    setFlipped(true);
    setAccessibilityLabel(this->title());
}

void QVDialogButton::performClick() {
    if (!isEnabled() || card_.fired()) return;
    auto keep = card_.shared_from_this();
    card_.fire(result_());
}

bool QVDialogButton::mouseDown(const Event&) {
    pressed_ = isEnabled() && !card_.fired();
    setNeedsDisplay();
    return true;
}

bool QVDialogButton::mouseUp(const Event& e) {
    const bool was = pressed_;
    pressed_ = false;
    setNeedsDisplay();
    if (was && bounds().contains(convertFromWindow(e.location))) performClick();
    return true;
}

bool QVDialogButton::keyDown(const Event& e) {
    // Space presses the focused button; Return and Escape are the card's.
    if (e.keyCode == keycode::space) {
        performClick();
        return true;
    }
    return false;
}

Size QVDialogButton::intrinsicContentSize() const {
    QVDialogButtonStyle s{{QVMenuTheme::quelmarLight()}, kind, false, card_.buttonSize(), card_.buttonMinHeight()};
    return s.labelSize(title());
}

void QVDialogButton::draw(Context& ctx, const Rect&) {
    const QVResolved r = card_.env().resolved();
    const auto f = card_.focus();
    const bool focused = f && card_.button(*f) == this;
    QVDialogButtonStyle s{r, kind, focused, card_.buttonSize(), card_.buttonMinHeight()};
    s.draw(ctx, bounds(), title(), pressed_);
}

} // namespace orv
