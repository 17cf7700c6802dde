#include "Orvelline/foundation/ChromeHost.hpp"

#include <algorithm>

#include "Orvelline/foundation/Chrome.hpp"
#include "platform/graphics/Context.hpp"

namespace orv {

using platform::Path;
using platform::Point;
using platform::Rect;

ChromeHost::ChromeHost(Rect frame) : View(frame), container_(std::make_shared<platform::ui::View>()) {
    container_->layer().cornerRadius = Chrome::cornerRadius;
    container_->layer().masksToBounds = true;
    addSubview(container_);
    layout();
}

void ChromeHost::setCaretX(std::optional<double> x) {
    caretX_ = x;
    setNeedsLayout();
    setNeedsDisplay();
}

double ChromeHost::bandHeight() const { return caretX_ ? Chrome::caretHeight : 0; }

double ChromeHost::bodyHeight() const { return std::max(0.0, frame().height() - bandHeight()); }

void ChromeHost::setContent(std::shared_ptr<platform::ui::View> view) {
    container_->removeAllSubviews();
    if (view) container_->addSubview(std::move(view));
    layout();
}

void ChromeHost::layout() {
    View::layout();
    const double w = frame().width(), h = bodyHeight();
    container_->setFrame({0, 0, w, h});
    if (!container_->subviews().empty()) {
        auto& content = container_->subviews().front();
        const double s = content->frame().height();
        // Pinned to the top of the body, spanning its width.
        content->setFrame({0, std::max(h - s, 0.0), w, s});
        content->setAutoresizingMask(platform::ui::autoresize::widthSizable |
                                     platform::ui::autoresize::minYMargin);
    }
}

void ChromeHost::draw(platform::Context& ctx, const Rect&) {
    const double w = frame().width(), h = bodyHeight();
    Path body = Path::roundedRect({0, 0, w, h}, Chrome::cornerRadius);
    ctx.setFillColor(Chrome::surface());
    ctx.fill(body);
    ctx.setStrokeColor(Chrome::line());
    ctx.setLineWidth(1);
    ctx.stroke(body);
    if (!caretX_) return;

    const double x = Chrome::clampCaret(*caretX_, w);
    const double top = h, base = top - 1, apex = top + 12, hw = Chrome::caretHalfWidth;
    Path outline;
    outline.moveTo({x - hw, base});
    outline.curveTo({x - 7, top}, {x - 4, apex - 2}, {x, apex});
    outline.curveTo({x + 4, apex - 2}, {x + 7, top}, {x + hw, base});
    Path filled = outline;
    filled.close();
    // The fill covers the body's top border under the caret so the two join.
    ctx.setFillColor(Chrome::surface());
    ctx.fill(filled);
    ctx.stroke(outline);
}

} // namespace orv
