#include "platform/ui/ScrollView.hpp"

#include <algorithm>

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

// The overlay knob: its share of the track is the share of the document shown.
class ScrollView::Scroller : public View {
public:
    explicit Scroller(ScrollView& owner) : owner_(owner) { setIgnoresHits(true); }
    std::string className() const override { return "NSScroller"; }
    void draw(Context& ctx, const Rect&) override {
        const View* doc = owner_.documentView();
        const double total = doc ? doc->frame().height() : 0;
        const double shown = owner_.clipRect().height();
        if (total <= shown || total <= 0) return;
        const Rect b = bounds().insetBy(1.5, 2);
        const double knob = std::max(18.0, b.height() * shown / total);
        const double travel = b.height() - knob;
        const double top = b.maxY() - travel * owner_.scrollOffset() / (total - shown);
        ctx.setFillColor(Color::label().withAlpha(0.35));
        ctx.fill(Path::roundedRect({b.minX(), top - knob, b.width(), knob}, b.width() / 2));
    }

private:
    ScrollView& owner_;
};

ScrollView::ScrollView(Rect frame) : View(frame) {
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

Rect ScrollView::clipRect() const {
    const double inset = border_ == BorderType::none ? 0 : 1;
    return bounds().insetBy(inset, inset);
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

bool ScrollView::showsVerticalScroller() const { return vertical_ && maxOffset() > 0; }

void ScrollView::scrollTo(double offset) {
    offset_ = std::clamp(offset, 0.0, maxOffset());
    if (document_) document_->setFrameOrigin({0, -offset_});
    setNeedsDisplay();
    scroller_->setNeedsDisplay();
}

void ScrollView::layout() {
    const Rect c = clipRect();
    clip_->setFrame(c);
    if (document_) {
        double height = document_->frame().height();
        if (auto* table = dynamic_cast<TableView*>(document_.get())) height = std::max(table->contentHeight(), c.height());
        document_->setFrameSize({c.width(), height});
    }
    scrollTo(offset_);
    scroller_->setFrame({c.maxX() - scrollerWidth, c.minY(), scrollerWidth, c.height()});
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
