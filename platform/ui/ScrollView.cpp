#include "platform/ui/ScrollView.hpp"

#include <algorithm>

#include "platform/defaults/Preferences.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/TableView.hpp"

namespace platform::ui {

// Shows the document from its top and cuts it at its bounds.
class ScrollView::Clip : public View {
public:
    std::string className() const override { return "NSClipView"; }
    Clip() {
        setFlipped(true);
        layer().masksToBounds = true;
    }
};

// The knob: its share of the track is the share of the document shown. A
// legacy scroller draws its track too, a band beside the clip.
class ScrollView::Scroller : public View {
public:
    explicit Scroller(ScrollView& owner) : owner_(owner) { setIgnoresHits(true); }
    std::string className() const override { return "NSScroller"; }
    void draw(Context& ctx, const Rect&) override {
        const View* doc = owner_.documentView();
        const double total = doc ? doc->frame().height() : 0;
        const double shown = owner_.clipRect().height();
        if (total <= shown || total <= 0) return;
        const bool legacy = owner_.scrollerStyle() == ScrollerStyle::legacy;
        if (legacy) {
            ctx.setFillColor(Color::label().withAlpha(0.04));
            ctx.fillRect(bounds());
            ctx.setFillColor(Color::separator());
            ctx.fillRect({0, 0, 1, bounds().height()});
        }
        const Rect b = legacy ? bounds().insetBy(3.5, 2) : bounds().insetBy(1.5, 2);
        const double knob = std::max(18.0, b.height() * shown / total);
        const double travel = b.height() - knob;
        const double top = b.maxY() - travel * owner_.scrollOffset() / (total - shown);
        ctx.setFillColor(Color::label().withAlpha(0.35));
        ctx.fill(Path::roundedRect({b.minX(), top - knob, b.width(), knob}, b.width() / 2));
    }

private:
    ScrollView& owner_;
};

ScrollerStyle ScrollView::preferredScrollerStyle() {
    const auto v = Preferences::copyValue("AppleShowScrollBars", Preferences::kGlobalDomain);
    const auto shown = v ? v->asString() : std::nullopt;
    return shown && *shown == "Always" ? ScrollerStyle::legacy : ScrollerStyle::overlay;
}

ScrollView::ScrollView(Rect frame) : View(frame), scrollerStyle_(preferredScrollerStyle()) {
    clip_ = std::make_shared<Clip>();
    addSubview(clip_);
    scroller_ = std::make_shared<Scroller>(*this);
    scroller_->setHidden(true);
    addSubview(scroller_);
}

void ScrollView::setDocumentView(std::shared_ptr<View> view) {
    if (document_) document_->removeFromSuperview();
    document_ = std::move(view);
    offset_ = 0;
    if (document_) clip_->addSubview(document_);
    setNeedsLayout();
}

void ScrollView::setHasVerticalScroller(bool on) {
    vertical_ = on;
    setNeedsLayout();
}

void ScrollView::setScrollerStyle(ScrollerStyle style) {
    scrollerStyle_ = style;
    setNeedsLayout();
}

void ScrollView::setDrawsBackground(bool on) {
    drawsBackground_ = on;
    setNeedsDisplay();
}

void ScrollView::setBackgroundColor(Color c) {
    background_ = std::move(c);
    setNeedsDisplay();
}

void ScrollView::setBorderType(BorderType b) {
    border_ = b;
    setNeedsLayout();
    setNeedsDisplay();
}

Rect ScrollView::insideBorder() const {
    const double inset = border_ == BorderType::none ? 0 : 1;
    return bounds().insetBy(inset, inset);
}

Rect ScrollView::clipRect() const {
    Rect c = insideBorder();
    c.size.width = std::max(0.0, c.width() - scrollerRoom_);
    return c;
}

double ScrollView::maxOffset() const {
    if (!document_) return 0;
    return std::max(0.0, document_->frame().height() - clipRect().height());
}

Point ScrollView::clipOrigin() const {
    if (!document_ || document_->isFlipped()) return {0, offset_};
    return {0, maxOffset() - offset_};
}

void ScrollView::scrollClipTo(Point origin) {
    if (!document_) return;
    scrollTo(document_->isFlipped() ? origin.y : maxOffset() - origin.y);
}

// Only a vertical scroller exists, so the clip's height never depends on it.
bool ScrollView::showsVerticalScroller() const {
    return vertical_ && document_ && document_->frame().height() > insideBorder().height();
}

void ScrollView::scrollTo(double offset) {
    offset_ = std::clamp(offset, 0.0, maxOffset());
    if (document_) document_->setFrameOrigin({0, -offset_});
    setNeedsDisplay();
    scroller_->setNeedsDisplay();
}

void ScrollView::layout() {
    const Rect inside = insideBorder();
    if (auto* table = dynamic_cast<TableView*>(document_.get()))
        table->setFrameSize({table->frame().width(), std::max(table->contentHeight(), inside.height())});
    // The document's height decides the scroller, the scroller the width
    // (until the next layout, as a scroll view tiles).
    scrollerRoom_ = scrollerStyle_ == ScrollerStyle::legacy && showsVerticalScroller() ? legacyScrollerWidth : 0;
    const Rect c = clipRect();
    clip_->setFrame(c);
    if (document_) document_->setFrameSize({c.width(), document_->frame().height()});
    scrollTo(offset_);
    const double band = scrollerStyle_ == ScrollerStyle::legacy ? legacyScrollerWidth : scrollerWidth;
    scroller_->setFrame({inside.maxX() - band, inside.minY(), band, inside.height()});
    scroller_->setHidden(!showsVerticalScroller());
    View::layout();
}

void ScrollView::draw(Context& ctx, const Rect&) {
    const Rect b = bounds();
    if (drawsBackground_) {
        ctx.setFillColor(background_);
        ctx.fillRect(b);
    }
    if (border_ != BorderType::none) {
        ctx.setStrokeColor(border_ == BorderType::line ? Color::separator() : Color::tertiaryLabel());
        ctx.setLineWidth(1);
        ctx.strokeRect(b.insetBy(0.5, 0.5));
    }
}

bool ScrollView::scrollWheel(const Event& e) {
    if (maxOffset() <= 0) return false;
    // A positive delta moves the content down, towards its top.
    scrollTo(offset_ - e.scrollingDeltaY);
    return true;
}

} // namespace platform::ui
