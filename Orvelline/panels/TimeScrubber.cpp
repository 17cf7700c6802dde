#include "Orvelline/panels/TimeScrubber.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/CapCentering.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"

namespace orv {

using namespace platform;

namespace {

Font knobFont() { return Font::system(9.5, FontWeight::Bold); }

} // namespace

TimeScrubber::TimeScrubber(Rect frame) : View(frame) {
    setAccessibilityLabel("Time travel: drag to preview every city at another time");
    setToolTip("Drag to time-travel every clock at once; release to snap back");
}

std::string TimeScrubber::knobLabel(int minutes) {
    if (minutes == 0) return "now";
    const char* sign = minutes > 0 ? "+" : "\u2212";
    const int m = std::abs(minutes);
    char buf[32];
    if (m % 60 == 0) std::snprintf(buf, sizeof buf, "%s%dh", sign, m / 60);
    else std::snprintf(buf, sizeof buf, "%s%d:%02d", sign, m / 60, m % 60);
    return buf;
}

Rect TimeScrubber::travel() const { return bounds().insetBy(18, 0); }

void TimeScrubber::setOffset(double x) {
    const Rect t = travel();
    const double half = t.size.width / 2;
    const double f = half > 0 ? (x - t.midX()) / half : 0;
    const int raw = f >= 1 ? rangeMinutes : int(std::round(std::max(f, -1.0) * rangeMinutes));
    const int snapped = raw / 15 * 15; // truncates toward zero
    if (snapped == offset_) return;
    offset_ = snapped;
    setNeedsDisplay();
    if (onChange) onChange(offset_);
}

bool TimeScrubber::mouseDown(const ui::Event& e) {
    setOffset(convertFromWindow(e.location).x);
    return true;
}

bool TimeScrubber::mouseDragged(const ui::Event& e) {
    setOffset(convertFromWindow(e.location).x);
    return true;
}

bool TimeScrubber::mouseUp(const ui::Event&) {
    offset_ = 0;
    setNeedsDisplay();
    if (onChange) onChange(0);
    return true;
}

Rect TimeScrubber::knobRect() const {
    const double labelWidth = text::width(knobLabel(offset_), knobFont());
    const double w = labelWidth + 14;
    const Rect t = travel();
    const double x = t.midX() + double(offset_) / rangeMinutes * (t.size.width / 2) - w / 2;
    return {x, bounds().midY() - 9, w, 18};
}

void TimeScrubber::draw(Context& ctx, const Rect&) {
    const Rect b = bounds();
    const double inset = b.size.height / 2 - 3;
    const Rect track = {b.minX() + 16, b.minY() + inset, b.size.width - 32, b.size.height - 2 * inset};
    ctx.setFillColor(Color::quaternaryLabel());
    ctx.fill(Path::roundedRect(track, 3));

    ctx.setFillColor(Color::separator());
    ctx.fillRect({b.midX() - 0.5, track.minY() - 2, 1, track.size.height + 4});

    // The appearance the view is being drawn in (a still render may choose it).
    const Appearance appearance = ctx.appearance();
    Color knob = Theme::gold();
    if (auto c = knob.resolve(appearance)) knob = Color::srgb(c->r, c->g, c->b, 1);
    const bool dark = appearance.bestMatch({Appearance::aquaName, Appearance::darkAquaName}) ==
                      std::optional<std::string>(std::string(Appearance::darkAquaName));
    const Color ink = dark ? Color::srgb(0.082, 0.075, 0.051, 1) : Color::srgb(1, 1, 1, 1);

    const Rect k = knobRect();
    ctx.setFillColor(knob);
    ctx.fill(Path::roundedRect(k, 9));

    const Font font = knobFont();
    TextAttributes attrs;
    attrs.font = font;
    attrs.color = ink;
    const std::string label = knobLabel(offset_);
    const double w = text::width(label, font);
    const double y = CapCentering::originY(k.midY(), font.capHeight(), font.descender());
    ctx.drawText(AttributedString(label, attrs), {k.midX() - w / 2, y});
}

} // namespace orv
