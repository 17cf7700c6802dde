#include "platform/ui/Box.hpp"

#include <algorithm>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"

namespace platform::ui {

namespace {
constexpr double kTitleBand = 18;
constexpr double kPrimaryRadius = 6;
} // namespace

Box::Box(Rect frame, BoxType type) : View(frame), type_(type) {}

std::shared_ptr<Box> Box::separator(Rect frame) { return std::make_shared<Box>(frame, BoxType::Separator); }

std::shared_ptr<Box> Box::card(Rect frame, Color fill, double radius) {
    auto b = std::make_shared<Box>(frame, BoxType::Custom);
    b->fillColor = std::move(fill);
    b->cornerRadius = radius;
    return b;
}

void Box::setBoxType(BoxType t) {
    type_ = t;
    setNeedsLayout();
    setNeedsDisplay();
}

void Box::setTitle(std::string t) {
    title_ = std::move(t);
    setNeedsLayout();
    setNeedsDisplay();
}

Rect Box::contentRect() const {
    Rect b = bounds();
    double top = (type_ == BoxType::Primary && !title_.empty()) ? kTitleBand : 0;
    Rect r{contentViewMargins.width, contentViewMargins.height,
           std::max(0.0, b.width() - 2 * contentViewMargins.width),
           std::max(0.0, b.height() - 2 * contentViewMargins.height - top)};
    if (isFlipped()) r.origin.y += top;
    return r;
}

std::shared_ptr<View> Box::contentView() {
    if (!content_) {
        content_ = std::make_shared<View>(contentRect());
        content_->setAutoresizingMask(autoresize::fill);
        addSubview(content_);
    }
    return content_;
}

void Box::setContentView(std::shared_ptr<View> v) {
    if (content_) content_->removeFromSuperview();
    content_ = std::move(v);
    if (!content_) return;
    content_->setFrame(contentRect());
    content_->setAutoresizingMask(autoresize::fill);
    addSubview(content_);
}

void Box::layout() {
    if (content_) content_->setFrame(contentRect());
    View::layout();
}

void Box::draw(Context& ctx, const Rect&) {
    const Rect b = bounds();
    switch (type_) {
    case BoxType::Separator:
        ctx.setFillColor(Color::separator());
        if (b.width() >= b.height())
            ctx.fillRect({0, b.midY() - 0.5, b.width(), 1});
        else
            ctx.fillRect({b.midX() - 0.5, 0, 1, b.height()});
        return;
    case BoxType::Custom: {
        if (fillColor) {
            ctx.setFillColor(*fillColor);
            ctx.fill(Path::roundedRect(b, cornerRadius));
        }
        if (borderWidth > 0 && borderColor) {
            ctx.setStrokeColor(*borderColor);
            ctx.setLineWidth(borderWidth);
            ctx.stroke(Path::roundedRect(b.insetBy(borderWidth / 2, borderWidth / 2),
                                         std::max(0.0, cornerRadius - borderWidth / 2)));
        }
        return;
    }
    case BoxType::Primary: {
        Rect body = b;
        if (!title_.empty()) {
            body.size.height = std::max(0.0, b.height() - kTitleBand);
            if (isFlipped()) body.origin.y = kTitleBand;
            TextAttributes a;
            a.font = Font::system(11);
            a.color = Color::secondaryLabel();
            TextLayout t(AttributedString(title_, a), b.width() - 8,
                         ParagraphStyle{TextAlignment::Left, LineBreakMode::TruncateTail, 1, 0});
            t.draw(ctx, {4, isFlipped() ? 2.0 : b.height() - 2});
        }
        ctx.setFillColor(Color::dynamic(Color::srgb(0, 0, 0, 0.04), Color::srgb(1, 1, 1, 0.05)));
        ctx.fill(Path::roundedRect(body, kPrimaryRadius));
        ctx.setStrokeColor(Color::separator());
        ctx.setLineWidth(1);
        ctx.stroke(Path::roundedRect(body.insetBy(0.5, 0.5), kPrimaryRadius - 0.5));
        return;
    }
    }
}

} // namespace platform::ui
