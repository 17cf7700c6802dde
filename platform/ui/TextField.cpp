#include "platform/ui/TextField.hpp"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/ui/Pasteboard.hpp"

namespace platform::ui {

namespace {

constexpr double kBezelInset = 4;

bool wraps(LineBreakMode m) { return m == LineBreakMode::WordWrap || m == LineBreakMode::CharWrap; }

// Drops the last UTF-8 code point.
void dropLastCodePoint(std::string& s) {
    if (s.empty()) return;
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    s.erase(i);
}

} // namespace

TextField::TextField(Rect frame) : Control(frame) {}

std::shared_ptr<TextField> TextField::label(const std::string& text) {
    auto f = std::make_shared<TextField>();
    f->setText(text);
    f->sizeToFit();
    return f;
}

std::shared_ptr<TextField> TextField::label(const AttributedString& text) {
    auto f = std::make_shared<TextField>();
    f->setAttributedText(text);
    f->sizeToFit();
    return f;
}

std::shared_ptr<TextField> TextField::wrappingLabel(const std::string& text) {
    auto f = std::make_shared<TextField>();
    f->setText(text);
    f->setLineBreakMode(LineBreakMode::WordWrap);
    f->setMaximumNumberOfLines(0);
    f->sizeToFit();
    return f;
}

std::shared_ptr<TextField> TextField::field(const std::string& text, const std::string& placeholder) {
    auto f = std::make_shared<TextField>();
    f->setText(text);
    f->setPlaceholder(placeholder);
    f->setEditable(true);
    f->setSelectable(true);
    f->setBezeled(true);
    f->setBackgroundColor(Color::controlBackground());
    f->setLineBreakMode(LineBreakMode::Clip);
    f->sizeToFit();
    return f;
}

void TextField::setText(std::string t) {
    if (t == text_ && !attributed_) return;
    text_ = std::move(t);
    attributed_.reset();
    ++generation_;
    setNeedsDisplay();
    attributesChanged();
}

void TextField::setAttributedText(std::optional<AttributedString> s) {
    attributed_ = std::move(s);
    if (attributed_) text_ = attributed_->string();
    ++generation_;
    setNeedsDisplay();
    attributesChanged();
}

void TextField::setPlaceholder(std::string p) {
    placeholder_ = std::move(p);
    ++generation_;
    setNeedsDisplay();
}

void TextField::setTextColor(Color c) {
    textColor_ = std::move(c);
    ++generation_;
    setNeedsDisplay();
}

void TextField::setBackgroundColor(std::optional<Color> c) {
    background_ = std::move(c);
    setNeedsDisplay();
}

void TextField::setBezeled(bool on) {
    bezeled_ = on;
    setNeedsDisplay();
}

void TextField::setLineBreakMode(LineBreakMode m) {
    lineBreak_ = m;
    setNeedsDisplay();
}

void TextField::setMaximumNumberOfLines(int n) {
    maxLines_ = std::max(0, n);
    setNeedsDisplay();
}

void TextField::setPreferredMaxLayoutWidth(double w) {
    preferredWidth_ = std::max(0.0, w);
    setNeedsDisplay();
}

AttributedString TextField::displayedText() const {
    if (attributed_) return *attributed_;
    TextAttributes a;
    a.font = font_;
    a.color = enabled_ ? textColor_ : Color::tertiaryLabel();
    return AttributedString(text_, a);
}

ParagraphStyle TextField::paragraph() const {
    ParagraphStyle p;
    p.alignment = alignment_;
    p.lineBreak = lineBreak_;
    p.maximumLines = maxLines_;
    return p;
}

Rect TextField::textRect() const {
    const double inset = bezeled_ ? kBezelInset : textInset;
    Rect b = bounds();
    return {inset, 0, std::max(0.0, b.width() - 2 * inset), b.height()};
}

std::string TextField::layoutKey(double width) const {
    std::string key;
    const auto put = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
    key += font_.family();
    put(font_.pointSize());
    put(font_.weight());
    put(font_.design());
    put(font_.hasMonospacedDigits());
    put(enabled_);
    put(alignment_);
    put(lineBreak_);
    put(maxLines_);
    put(width);
    return key;
}

std::string TextField::accessibilityRole() const { return editable_ ? "AXTextField" : "AXStaticText"; }

Size TextField::intrinsicContentSize() const {
    const double inset = bezeled_ ? kBezelInset : textInset;
    AttributedString s = displayedText();
    std::optional<double> width;
    if (wraps(lineBreak_) && maxLines_ != 1 && preferredWidth_ > 0) width = preferredWidth_ - 2 * inset;
    Size sz = s.empty() ? Size{0, font_.lineHeight()} : text::size(s, width, paragraph());
    if (sz.height <= 0) sz.height = font_.lineHeight();
    Size out{sz.width + 2 * inset, sz.height};
    if (width) out.width = preferredWidth_;
    if (bezeled_) out.height = std::max(22.0, std::ceil(sz.height + 6));
    return out;
}

bool TextField::isTruncated() const {
    Rect r = textRect();
    TextLayout layout(displayedText(), r.width(), paragraph());
    return layout.isTruncated() || layout.size().height > r.height() + 0.5;
}

void TextField::draw(Context& ctx, const Rect&) {
    const Rect b = bounds();
    if (background_) {
        ctx.setFillColor(*background_);
        ctx.fillRect(b);
    }
    if (bezeled_) {
        ctx.setStrokeColor(Color::separator());
        ctx.setLineWidth(1);
        ctx.strokeRect(b.insetBy(0.5, 0.5));
    }
    const Rect r = textRect();
    std::string key = layoutKey(r.width());
    if (!drawn_ || drawn_->generation != generation_ || drawn_->key != key) {
        AttributedString shown = displayedText();
        if (shown.empty() && !placeholder_.empty()) {
            TextAttributes a;
            a.font = font_;
            a.color = Color::tertiaryLabel();
            shown = AttributedString(placeholder_, a);
        }
        auto made = std::make_shared<Drawn>();
        if (!shown.empty()) made->layout.emplace(shown, r.width(), paragraph());
        made->generation = generation_;
        made->key = std::move(key);
        drawn_ = std::move(made);
    }
    if (!drawn_->layout) return;
    const TextLayout& layout = *drawn_->layout;
    Context::Saved s(ctx);
    ctx.clipToRect(b);
    double top = isFlipped() ? r.minY() : r.maxY();
    if (bezeled_) {
        const double pad = std::max(0.0, (r.height() - layout.size().height) / 2);
        top = isFlipped() ? r.minY() + pad : r.maxY() - pad;
    }
    layout.draw(ctx, {r.minX(), top});
}

bool TextField::mouseDown(const Event& e) {
    if (!editable_ && !selectable_) return Control::mouseDown(e);
    return true;
}

bool TextField::validatesAction(const std::string& action) const {
    if (action == "paste:" && editable_ && enabled_ && isFirstResponder())
        if (Pasteboard::general().string(Pasteboard::stringType)) return true;
    return Control::validatesAction(action);
}

bool TextField::performAction(const std::string& action) {
    if (action != "paste:" || !editable_ || !enabled_) return Control::performAction(action);
    auto text = Pasteboard::general().string(Pasteboard::stringType);
    if (!text) return false;
    std::string line = text->substr(0, text->find_first_of("\r\n"));
    setTypedText(typedText() + line);
    if (onTextChange) onTextChange(*this);
    return true;
}

bool TextField::command(const std::string& name) { return doCommand && doCommand(*this, name); }

bool TextField::keyDown(const Event& e) {
    if (!editable_ || !enabled_) return Control::keyDown(e);
    if (e.modifierFlags & (modifier::command | modifier::control)) return false;
    switch (e.keyCode) {
    case keycode::returnKey:
    case keycode::enter:
        if (!command("insertNewline:")) sendAction();
        return true;
    case keycode::escape: return command("cancelOperation:");
    case keycode::tab: return command("insertTab:");
    case keycode::deleteBackward:
        if (std::string t = typedText(); !t.empty()) {
            dropLastCodePoint(t);
            setTypedText(std::move(t));
            if (onTextChange) onTextChange(*this);
        }
        return true;
    case keycode::leftArrow:
    case keycode::rightArrow:
    case keycode::upArrow:
    case keycode::downArrow: return true;
    default: break;
    }
    if (e.characters.empty() || static_cast<unsigned char>(e.characters[0]) < 0x20) return false;
    setTypedText(typedText() + e.characters);
    if (onTextChange) onTextChange(*this);
    return true;
}

} // namespace platform::ui
