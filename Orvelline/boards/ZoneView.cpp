#include "Orvelline/boards/ZoneView.hpp"

#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/Dragging.hpp"

namespace orv {

using platform::Color;
using platform::Path;
using platform::Rect;
namespace ui = platform::ui;

ZoneView::ZoneView(PlanSide side, std::weak_ptr<TileHost> host) : side_(side), host_(std::move(host)) {
    registerForDraggedTypes({PasteboardType::orvellineTile});
}

void ZoneView::followPointer(const ui::DraggingInfo& info) {
    const int slot = BucketLayout::dropIndex(convertFromWindow(info.location), tileFrames);
    if (caret_ != slot) {
        caret_ = slot;
        setNeedsDisplay();
    }
}

void ZoneView::clearTarget() {
    isTarget_ = false;
    caret_.reset();
    setNeedsDisplay();
}

unsigned ZoneView::draggingEntered(const ui::DraggingInfo& info) {
    isTarget_ = true;
    followPointer(info);
    return ui::dragOperation::move;
}

unsigned ZoneView::draggingUpdated(const ui::DraggingInfo& info) {
    followPointer(info);
    return ui::dragOperation::move;
}

void ZoneView::draggingExited(const ui::DraggingInfo&) { clearTarget(); }

bool ZoneView::performDragOperation(const ui::DraggingInfo& info) {
    const int slot = caret_.value_or(int(tileFrames.size()));
    clearTarget();
    const auto identity = info.draggingPasteboard().string(PasteboardType::orvellineTile);
    if (!identity) return false;
    if (auto host = host_.lock()) host->drop(*identity, side_, tileIdentities, slot);
    return true;
}

void ZoneView::draw(platform::Context& ctx, const Rect&) {
    const Rect b = bounds();
    if (drawsTray) {
        const Path tray = Path::roundedRect(b.insetBy(0.5, 0.5), 10);
        ctx.setFillColor(Color::controlBackground());
        ctx.fill(tray);
        ctx.setStrokeColor(Color::separator());
        ctx.setLineWidth(1);
        ctx.stroke(tray);
    }
    if (!isTarget_) return;
    const Path glow = Path::roundedRect(b.insetBy(4, 2), 10);
    ctx.setFillColor(Theme::gold().withAlpha(0.14));
    ctx.fill(glow);
    ctx.setStrokeColor(Theme::gold().withAlpha(0.5));
    ctx.setLineWidth(1.5);
    ctx.stroke(glow);
    if (!caret_ || tileFrames.empty()) return;
    const size_t n = tileFrames.size();
    const bool past = size_t(*caret_) >= n;
    const Rect& f = tileFrames[past ? n - 1 : size_t(*caret_)];
    const double x = past ? f.maxX() : f.minX();
    ctx.setFillColor(Theme::gold());
    ctx.fill(Path::roundedRect(Rect(x - 1, f.minY() + 4, 3, f.height() - 8), 1.5));
}

} // namespace orv
