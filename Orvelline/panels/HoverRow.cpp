#include "Orvelline/panels/HoverRow.hpp"

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

using namespace platform;

HoverRow::HoverRow(Rect frame) : View(frame) { updateTrackingAreas(); }

void HoverRow::updateTrackingAreas() {
    View::updateTrackingAreas();
    if (tracking_) removeTrackingArea(*tracking_);
    tracking_ = addTrackingArea(bounds(), ui::tracking::mouseEnteredAndExited | ui::tracking::activeAlways);
}

void HoverRow::mouseEntered(const ui::Event&) {
    hovered_ = true;
    setNeedsDisplay();
}

void HoverRow::mouseExited(const ui::Event&) {
    hovered_ = false;
    setNeedsDisplay();
}

bool HoverRow::mouseDown(const ui::Event&) {
    assertMain("HoverRow::mouseDown");
    if (onClick) {
        onClick();
    } else if (action) {
        if (auto t = target.lock()) action(t, *this);
    }
    return true;
}

void HoverRow::draw(Context& ctx, const Rect&) {
    if (!hovered_) return;
    const Rect r = bounds().insetBy(6, 1);
    const Path p = Path::roundedRect(r, 7);
    ctx.setFillColor(Color::quaternaryLabel());
    ctx.fill(p);
    ctx.setStrokeColor(Color::separator());
    ctx.setLineWidth(1);
    ctx.stroke(p);
}

} // namespace orv
