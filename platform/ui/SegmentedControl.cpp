#include "platform/ui/SegmentedControl.hpp"

#include <algorithm>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"

namespace platform::ui {

SegmentedControl::SegmentedControl(Rect frame, std::vector<std::string> labels)
    : Control(frame), labels_(std::move(labels)) {
    alignment_ = TextAlignment::Center;
}

void SegmentedControl::setSelectedSegment(int segment) {
    selected_ = segment >= 0 && segment < segmentCount() ? segment : -1;
    setNeedsDisplay();
}

Rect SegmentedControl::segmentRect(int segment) const {
    const double w = labels_.empty() ? 0 : bounds().width() / double(labels_.size());
    return {w * segment, 0, w, bounds().height()};
}

int SegmentedControl::segmentAt(Point p) const {
    for (int i = 0; i < segmentCount(); ++i)
        if (segmentRect(i).contains(p)) return i;
    return -1;
}

void SegmentedControl::pressSegment(int segment) {
    if (!enabled_ || segment < 0 || segment >= segmentCount()) return;
    setSelectedSegment(segment);
    (void)sendAction();
}

bool SegmentedControl::mouseDown(const Event& e) {
    pressSegment(segmentAt(window() ? convertFromWindow(e.location) : e.location));
    return true;
}

Size SegmentedControl::intrinsicContentSize() const {
    double widest = 0;
    for (const auto& l : labels_) widest = std::max(widest, text::width(l, font_));
    return {(widest + 20) * double(labels_.size()), 24};
}

void SegmentedControl::draw(Context& ctx, const Rect&) {
    const Rect b = bounds().insetBy(0.5, 0.5);
    ctx.setFillColor(Color::quaternaryLabel());
    ctx.fill(Path::roundedRect(b, 6));
    for (int i = 0; i < segmentCount(); ++i) {
        const Rect r = segmentRect(i);
        if (i == selected_) {
            ctx.setFillColor(Color::controlBackground());
            ctx.fill(Path::roundedRect(r.insetBy(2, 2), 5));
            ctx.setStrokeColor(Color::separator());
            ctx.setLineWidth(0.5);
            ctx.stroke(Path::roundedRect(r.insetBy(2, 2), 5));
        } else if (i > 0 && i - 1 != selected_) {
            ctx.setFillColor(Color::separator());
            ctx.fillRect({r.minX() - 0.5, r.minY() + 6, 1, r.height() - 12});
        }
        TextAttributes a;
        a.font = i == selected_ ? font_.withWeight(FontWeight::Medium) : font_;
        a.color = enabled_ ? Color::label() : Color::tertiaryLabel();
        TextLayout t(AttributedString(labels_[size_t(i)], a), std::max(0.0, r.width() - 8),
                     ParagraphStyle{TextAlignment::Center, LineBreakMode::TruncateTail, 1, 0});
        const double h = t.size().height;
        t.draw(ctx, {r.minX() + 4, isFlipped() ? r.midY() - h / 2 : r.midY() + h / 2});
    }
}

std::string SegmentedControl::accessibilityValue() const { return selected_ >= 0 ? labels_[size_t(selected_)] : ""; }

} // namespace platform::ui
