#include "platform/ui/Button.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {

namespace {

constexpr double kImageTitleGap = 4;          // between image and title
constexpr double kBoxSize = 14;     // check box and radio circle
constexpr double kBoxGap = 6;
constexpr double kPushPad = 12;     // each side of a push button's content
constexpr double kPushHeight = 22;

bool isChoice(ButtonType t) { return t == ButtonType::Switch || t == ButtonType::Radio; }

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

Button::Button(Rect frame) : Control(frame) { alignment_ = TextAlignment::Center; }

std::shared_ptr<Button> Button::push(const std::string& title, std::function<void(Control&)> action) {
    auto b = std::make_shared<Button>();
    b->setTitle(title);
    b->action = std::move(action);
    b->sizeToFit();
    return b;
}

std::shared_ptr<Button> Button::withImage(const Image& image, std::function<void(Control&)> action) {
    auto b = std::make_shared<Button>();
    b->setBordered(false);
    b->setImage(image);
    b->setImagePosition(ImagePosition::ImageOnly);
    if (!image.accessibilityDescription().empty()) b->setAccessibilityLabel(image.accessibilityDescription());
    b->action = std::move(action);
    b->sizeToFit();
    return b;
}

std::shared_ptr<Button> Button::checkbox(const std::string& title, std::function<void(Control&)> action) {
    auto b = std::make_shared<Button>();
    b->setButtonType(ButtonType::Switch);
    b->setBordered(false);
    b->setAlignment(TextAlignment::Left);
    b->setTitle(title);
    b->action = std::move(action);
    b->sizeToFit();
    return b;
}

std::shared_ptr<Button> Button::radio(const std::string& title, std::function<void(Control&)> action) {
    auto b = checkbox(title, std::move(action));
    b->setButtonType(ButtonType::Radio);
    return b;
}

void Button::setTitle(std::string t) {
    title_ = std::move(t);
    attributedTitle_.reset();
    setNeedsDisplay();
    attributesChanged();
}

void Button::setAttributedTitle(std::optional<AttributedString> s) {
    attributedTitle_ = std::move(s);
    if (attributedTitle_) title_ = attributedTitle_->string();
    setNeedsDisplay();
    attributesChanged();
}

void Button::setImage(std::optional<Image> img) {
    image_ = std::move(img);
    if (image_ && imagePosition_ == ImagePosition::NoImage)
        imagePosition_ = title_.empty() ? ImagePosition::ImageOnly : ImagePosition::ImageLeading;
    setNeedsDisplay();
    attributesChanged();
}

void Button::setImagePosition(ImagePosition p) {
    imagePosition_ = p;
    setNeedsDisplay();
    attributesChanged();
}

void Button::setBordered(bool on) {
    bordered_ = on;
    setNeedsDisplay();
}

void Button::setBezelStyle(BezelStyle s) {
    bezel_ = s;
    setNeedsDisplay();
}

void Button::setButtonType(ButtonType t) {
    type_ = t;
    setNeedsDisplay();
}

void Button::setState(ControlState s) {
    if (s == state_) return;
    state_ = s;
    setNeedsDisplay();
    attributesChanged();
}

void Button::setContentTintColor(std::optional<Color> c) {
    tint_ = std::move(c);
    setNeedsDisplay();
    attributesChanged();
}

std::string Button::accessibilityRole() const {
    if (type_ == ButtonType::Switch) return "AXCheckBox";
    if (type_ == ButtonType::Radio) return "AXRadioButton";
    return "AXButton";
}

std::string Button::accessibilityValue() const { return title_; }

AttributedString Button::titleText(const Color& ink) const {
    if (attributedTitle_) return *attributedTitle_;
    TextAttributes a;
    a.font = font_;
    a.color = ink;
    return AttributedString(title_, a);
}

Size Button::contentSize() const {
    const bool showImage = image_ && imagePosition_ != ImagePosition::NoImage;
    const bool showTitle = !title_.empty() && imagePosition_ != ImagePosition::ImageOnly;
    Size img = showImage ? image_->size() : Size{};
    Size txt = showTitle ? text::size(titleText(Color::label())) : Size{};
    if (!showImage) return txt;
    if (!showTitle) return img;
    switch (imagePosition_) {
    case ImagePosition::ImageAbove:
    case ImagePosition::ImageBelow:
        return {std::max(img.width, txt.width), img.height + kImageTitleGap + txt.height};
    case ImagePosition::ImageOverlaps: return {std::max(img.width, txt.width), std::max(img.height, txt.height)};
    default: return {img.width + kImageTitleGap + txt.width, std::max(img.height, txt.height)};
    }
}

Size Button::intrinsicContentSize() const {
    Size c = contentSize();
    if (isChoice(type_))
        return {kBoxSize + (title_.empty() ? 0 : kBoxGap + c.width + 2), std::max(kBoxSize + 2, c.height)};
    if (bordered_) return {std::ceil(c.width + 2 * kPushPad), std::max(kPushHeight, std::ceil(c.height + 6))};
    return c;
}

void Button::drawContent(Context& ctx, const Rect& r, const Color& ink) const {
    const bool showImage = image_ && imagePosition_ != ImagePosition::NoImage;
    const bool showTitle = !title_.empty() && imagePosition_ != ImagePosition::ImageOnly;
    const Size total = contentSize();
    const Size img = showImage ? image_->size() : Size{};
    std::optional<TextLayout> layout;
    Size txt{};
    if (showTitle) {
        layout.emplace(titleText(ink));
        txt = layout->size();
    }
    // Content box, aligned in r (centred unless the alignment says left).
    double x0 = alignment_ == TextAlignment::Left || (alignment_ == TextAlignment::Natural && isChoice(type_))
                    ? r.minX()
                    : r.midX() - total.width / 2;
    if (alignment_ == TextAlignment::Right) x0 = r.maxX() - total.width;
    const double midY = r.midY();
    Rect imageRect, textRect;
    switch (showImage && showTitle ? imagePosition_ : ImagePosition::NoImage) {
    case ImagePosition::ImageTrailing:
        textRect = {x0, midY - txt.height / 2, txt.width, txt.height};
        imageRect = {x0 + txt.width + kImageTitleGap, midY - img.height / 2, img.width, img.height};
        break;
    case ImagePosition::ImageAbove:
    case ImagePosition::ImageBelow: {
        // "Above" in screen sense; flip when the view is flipped.
        const bool imageOnTop = (imagePosition_ == ImagePosition::ImageAbove) != isFlipped();
        const double top = midY + total.height / 2, bottom = midY - total.height / 2;
        if (imageOnTop) {
            imageRect = {r.midX() - img.width / 2, top - img.height, img.width, img.height};
            textRect = {r.midX() - txt.width / 2, bottom, txt.width, txt.height};
        } else {
            textRect = {r.midX() - txt.width / 2, top - txt.height, txt.width, txt.height};
            imageRect = {r.midX() - img.width / 2, bottom, img.width, img.height};
        }
        break;
    }
    case ImagePosition::ImageOverlaps:
        imageRect = {r.midX() - img.width / 2, midY - img.height / 2, img.width, img.height};
        textRect = {r.midX() - txt.width / 2, midY - txt.height / 2, txt.width, txt.height};
        break;
    default:
        imageRect = {x0, midY - img.height / 2, img.width, img.height};
        textRect = {showImage ? x0 + img.width + kImageTitleGap : x0, midY - txt.height / 2, txt.width, txt.height};
        break;
    }
    if (showImage) {
        if (!showTitle) imageRect = {r.midX() - img.width / 2, midY - img.height / 2, img.width, img.height};
        Image shown = image_->isTemplate() ? image_->tinted(ink) : *image_;
        ctx.drawImage(shown, imageRect, enabled_ ? 1.0 : 0.5);
    }
    if (layout) layout->draw(ctx, {textRect.minX(), isFlipped() ? textRect.minY() : textRect.maxY()});
}

void Button::draw(Context& ctx, const Rect&) {
    const Rect b = bounds();
    const bool isDefault = keyEquivalent == "\r";
    Color ink = enabled_ ? Color::label() : Color::tertiaryLabel();
    if (tint_ && enabled_ && (!bordered_ || isChoice(type_))) ink = *tint_;
    if (isChoice(type_)) {
        const Rect box{0, b.midY() - kBoxSize / 2, kBoxSize, kBoxSize};
        const bool on = state_ != ControlState::Off;
        Path shape = type_ == ButtonType::Radio ? Path::ellipse(box) : Path::roundedRect(box, 3);
        ctx.setFillColor(on ? Color::controlAccent() : Color::controlBackground());
        ctx.fill(shape);
        if (!on) {
            ctx.setStrokeColor(Color::tertiaryLabel());
            ctx.setLineWidth(1);
            ctx.stroke(type_ == ButtonType::Radio ? Path::ellipse(box.insetBy(0.5, 0.5))
                                                  : Path::roundedRect(box.insetBy(0.5, 0.5), 2.5));
        } else if (type_ == ButtonType::Radio) {
            ctx.setFillColor(Color::whiteColor());
            ctx.fill(Path::ellipse(box.insetBy(4.5, 4.5)));
        } else {
            ctx.setStrokeColor(Color::whiteColor());
            ctx.setLineWidth(2);
            ctx.setLineCap(LineCap::Round);
            Path mark;
            if (state_ == ControlState::Mixed) {
                mark.moveTo({box.minX() + 3.5, box.midY()}).lineTo({box.maxX() - 3.5, box.midY()});
            } else {
                const double s = isFlipped() ? -1 : 1; // y of the tick's low point
                mark.moveTo({box.minX() + 3.5, box.midY()})
                    .lineTo({box.minX() + 6, box.midY() - s * 3})
                    .lineTo({box.maxX() - 3, box.midY() + s * 3.5});
            }
            ctx.stroke(mark);
        }
        drawContent(ctx, {kBoxSize + kBoxGap, 0, std::max(0.0, b.width() - kBoxSize - kBoxGap), b.height()}, ink);
        return;
    }
    if (bordered_) {
        const Rect bezel = b.insetBy(0.5, 0.5);
        const bool lit = (highlighted_ || (state_ == ControlState::On && type_ != ButtonType::MomentaryPushIn));
        Color fill = isDefault && enabled_ ? Color::controlAccent() : Color::controlBackground();
        ctx.setFillColor(fill);
        ctx.fill(Path::roundedRect(bezel, 5));
        if (lit) {
            ctx.setFillColor(Color::srgb(0, 0, 0, 0.12));
            ctx.fill(Path::roundedRect(bezel, 5));
        }
        if (!isDefault || !enabled_) {
            ctx.setStrokeColor(Color::separator());
            ctx.setLineWidth(1);
            ctx.stroke(Path::roundedRect(bezel, 5));
        }
        if (isDefault && enabled_) ink = Color::whiteColor();
    } else if (highlighted_) {
        ctx.setFillColor(Color::quaternaryLabel());
        ctx.fill(Path::roundedRect(b, 4));
    }
    drawContent(ctx, b, ink);
}

void Button::click() {
    auto keep = weak_from_this().lock();
    switch (type_) {
    case ButtonType::Toggle:
    case ButtonType::PushOnPushOff:
    case ButtonType::Switch: setState(state_ == ControlState::On ? ControlState::Off : ControlState::On); break;
    case ButtonType::Radio:
        setState(ControlState::On);
        if (auto* parent = superview())
            for (auto& s : parent->subviews()) {
                auto other = dynamic_cast<Button*>(s.get());
                if (other && other != this && other->type_ == ButtonType::Radio) other->setState(ControlState::Off);
            }
        break;
    default: break;
    }
    sendAction();
}

void Button::performClick() {
    if (enabled_) click();
}

bool Button::performKeyEquivalent(const Event& e) {
    if (keyEquivalent.empty() || !enabled_ || e.type != EventType::KeyDown) return false;
    const uint64_t relevant = modifier::command | modifier::control | modifier::option | modifier::shift;
    if ((e.modifierFlags & relevant) != (keyEquivalentModifierMask & relevant)) return false;
    if (lower(e.charactersIgnoringModifiers) != lower(keyEquivalent)) return false;
    performClick();
    return true;
}

bool Button::mouseDown(const Event& e) {
    if (!enabled_) return true;
    if (sendActionOn & mask::leftMouseDown) {
        click();
        return true;
    }
    setHighlighted(true);
    return true;
}

bool Button::mouseDragged(const Event& e) {
    if (!enabled_ || (sendActionOn & mask::leftMouseDown)) return true;
    auto w = e.windowPtr();
    Point p = w ? convertFromWindow(e.location) : e.location;
    setHighlighted(bounds().contains(p));
    return true;
}

bool Button::mouseUp(const Event& e) {
    if (!enabled_) return true;
    if (!highlighted_) return true;
    setHighlighted(false);
    Point p = convertFromWindow(e.location);
    if (bounds().contains(p)) click();
    return true;
}

bool Button::rightMouseDown(const Event& e) {
    if (enabled_ && (sendActionOn & mask::rightMouseDown)) {
        click();
        return true;
    }
    return Control::rightMouseDown(e);
}

bool Button::otherMouseDown(const Event& e) {
    if (enabled_ && (sendActionOn & mask::otherMouseDown)) {
        click();
        return true;
    }
    return Control::otherMouseDown(e);
}

} // namespace platform::ui
