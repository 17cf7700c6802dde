#include "platform/ui/TextView.hpp"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/graphics/TextCaret.hpp"
#include "platform/ui/Pasteboard.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {
namespace {

bool tvContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t tvPreviousBoundary(const std::string& s, size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && tvContinuation(s[i])) --i;
    return i;
}

size_t tvNextBoundary(const std::string& s, size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && tvContinuation(s[i])) ++i;
    return i;
}

// The longest prefix of at most `bytes` bytes that ends on a character boundary.
std::string tvCutAt(std::string s, size_t bytes) {
    if (bytes == 0 || s.size() <= bytes) return s;
    size_t end = bytes;
    while (end > 0 && tvContinuation(s[end])) --end;
    s.resize(end);
    return s;
}

// The length of the well-formed UTF-8 sequence at `i`, 0 when there is none.
size_t tvSequence(const std::string& s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if (!tvContinuation(s[i + k])) return 0;
    if (n == 2 && b < 0xC2) return 0; // overlong
    return n;
}

// Control characters other than line breaks and tabs never go into the
// text; bytes that are no UTF-8 become U+FFFD.
std::string tvCleaned(const std::string& typed) {
    std::string out;
    out.reserve(typed.size());
    for (size_t i = 0; i < typed.size();) {
        const size_t n = tvSequence(typed, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(typed, i, n);
            i += n;
        }
    }
    std::string kept;
    kept.reserve(out.size());
    for (char c : out) {
        if (c == '\r') c = '\n';
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') continue;
        if (c == 0x7f) continue;
        kept += c;
    }
    return kept;
}

} // namespace

TextView::TextView(Rect frame) : Control(frame) {
    font_ = Font::system(Font::systemFontSize);
    showsFocusRing = false;
}

std::shared_ptr<ScrollView> TextView::scrollable(Rect frame) {
    auto scroll = std::make_shared<ScrollView>(frame);
    scroll->setHasVerticalScroller(true);
    auto view = std::make_shared<TextView>(Rect{0, 0, frame.width(), frame.height()});
    scroll->setDocumentView(view);
    view->fitToText();
    return scroll;
}

std::shared_ptr<TextView> TextView::in(const ScrollView& scroll) {
    auto* doc = scroll.documentView();
    return doc ? std::dynamic_pointer_cast<TextView>(doc->shared_from_this()) : nullptr;
}

ScrollView* TextView::enclosingScrollView() const {
    for (View* v = superview(); v; v = v->superview())
        if (auto* s = dynamic_cast<ScrollView*>(v)) return s;
    return nullptr;
}

void TextView::setText(std::string t) {
    text_ = tvCutAt(tvCleaned(t), maxLength_);
    anchor_ = caret_ = text_.size();
    fitToText();
    setNeedsDisplay();
}

void TextView::setMaximumLength(size_t bytes) {
    maxLength_ = bytes;
    if (bytes && text_.size() > bytes) setText(text_);
}

void TextView::setTextInset(Size s) {
    inset_ = s;
    fitToText();
    setNeedsDisplay();
}

void TextView::setTextColor(Color c) {
    textColor_ = std::move(c);
    setNeedsDisplay();
}

void TextView::setSelection(size_t anchor, size_t caret) {
    anchor_ = std::min(anchor, text_.size());
    caret_ = std::min(caret, text_.size());
    while (anchor_ > 0 && anchor_ < text_.size() && tvContinuation(text_[anchor_])) --anchor_;
    while (caret_ > 0 && caret_ < text_.size() && tvContinuation(text_[caret_])) --caret_;
    setNeedsDisplay();
}

std::string TextView::selectedText() const {
    return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

void TextView::insertText(const std::string& s) {
    std::string add = tvCleaned(s);
    const size_t start = selectionStart(), end = selectionEnd();
    const size_t kept = text_.size() - (end - start);
    if (maxLength_) {
        if (kept >= maxLength_) add.clear();
        else add = tvCutAt(std::move(add), maxLength_ - kept);
    }
    if (add.empty() && start == end) return;
    text_.replace(start, end - start, add);
    anchor_ = caret_ = start + add.size();
    changed();
}

void TextView::changed() {
    fitToText();
    setNeedsDisplay();
    scrollToCaret();
    if (onTextChange) onTextChange(*this);
}

namespace {
AttributedString tvShownText(const std::string& text, const Font& font, const Color& color) {
    TextAttributes a;
    a.font = font;
    a.color = color;
    // An empty last line still takes a caret: measure it with a space.
    std::string s = text;
    if (s.empty() || s.back() == '\n') s += ' ';
    return AttributedString(s, a);
}
} // namespace

double TextView::textHeight() const {
    const double width = std::max(1.0, bounds().width() - 2 * inset_.width);
    TextLayout layout(tvShownText(text_, font_, textColor_), width);
    return std::max(font_.lineHeight(), layout.size().height) + 2 * inset_.height;
}

void TextView::fitToText() {
    auto* scroll = enclosingScrollView();
    if (!scroll) return;
    const Rect clip = scroll->clipRect();
    setFrameSize({clip.width(), frame().height()}); // the height is measured at this width
    setFrameSize({clip.width(), std::max(clip.height(), textHeight())});
    scroll->setNeedsLayout();
}

void TextView::scrollToCaret() {
    auto* scroll = enclosingScrollView();
    if (!scroll) return;
    const double width = std::max(1.0, bounds().width() - 2 * inset_.width);
    const Rect c = text::caretRect(tvShownText(text_, font_, textColor_), width, caret_)
                       .offsetBy(inset_.width, inset_.height);
    const double visible = scroll->clipRect().height();
    const double top = scroll->scrollOffset();
    if (c.minY() < top) scroll->scrollTo(c.minY());
    else if (c.maxY() > top + visible) scroll->scrollTo(c.maxY() - visible);
}

bool TextView::becomeFirstResponder() {
    setNeedsDisplay();
    if (onFocusChange) onFocusChange(*this, true);
    return true;
}

bool TextView::resignFirstResponder() {
    setNeedsDisplay();
    if (onFocusChange) onFocusChange(*this, false);
    return true;
}

void TextView::draw(Context& ctx, const Rect&) {
    const double width = std::max(1.0, bounds().width() - 2 * inset_.width);
    const Color ink = enabled_ ? textColor_ : Color::tertiaryLabel();
    TextLayout layout(tvShownText(text_, font_, ink), width);
    const bool focused = isFirstResponder();
    if (selectionStart() != selectionEnd()) {
        // One band per line the selection touches.
        ctx.setFillColor(Color::controlAccent().withAlpha(focused ? 0.3 : 0.15));
        const auto shown = tvShownText(text_, font_, ink);
        const Rect a = text::caretRect(shown, width, selectionStart()), b = text::caretRect(shown, width, selectionEnd());
        const double right = width;
        if (std::abs(a.minY() - b.minY()) < 0.5) {
            ctx.fillRect(Rect{a.minX(), a.minY(), b.minX() - a.minX(), a.height()}.offsetBy(inset_.width, inset_.height));
        } else {
            ctx.fillRect(Rect{a.minX(), a.minY(), right - a.minX(), a.height()}.offsetBy(inset_.width, inset_.height));
            ctx.fillRect(Rect{0, a.maxY(), right, b.minY() - a.maxY()}.offsetBy(inset_.width, inset_.height));
            ctx.fillRect(Rect{0, b.minY(), b.minX(), b.height()}.offsetBy(inset_.width, inset_.height));
        }
    }
    if (!text_.empty()) layout.draw(ctx, {inset_.width, inset_.height});
    if (focused && selectionStart() == selectionEnd()) {
        const Rect c = text::caretRect(tvShownText(text_, font_, ink), width, caret_).offsetBy(inset_.width, inset_.height);
        ctx.setFillColor(Color::label());
        ctx.fillRect({std::round(c.minX()), c.minY(), 1, c.height()});
    }
}

size_t TextView::indexAt(Point p) const {
    if (text_.empty()) return 0;
    const double width = std::max(1.0, bounds().width() - 2 * inset_.width);
    return std::min(text::indexAt(tvShownText(text_, font_, textColor_), width, {p.x - inset_.width, p.y - inset_.height}),
                    text_.size());
}

bool TextView::mouseDown(const Event& e) {
    if (!enabled_) return Control::mouseDown(e);
    if (auto* w = window(); w && !isFirstResponder()) w->makeFirstResponder(this);
    const size_t at = indexAt(convertFromWindow(e.location));
    const bool extend = e.modifierFlags & modifier::shift;
    moveCaret(at, extend);
    return true;
}

bool TextView::mouseDragged(const Event& e) {
    if (!enabled_) return false;
    moveCaret(indexAt(convertFromWindow(e.location)), true);
    return true;
}

void TextView::moveCaret(size_t to, bool extend) {
    caret_ = std::min(to, text_.size());
    if (!extend) anchor_ = caret_;
    setNeedsDisplay();
    scrollToCaret();
}

size_t TextView::lineMove(bool down) const {
    const double width = std::max(1.0, bounds().width() - 2 * inset_.width);
    const auto shown = tvShownText(text_, font_, textColor_);
    const Rect c = text::caretRect(shown, width, caret_);
    const double y = down ? c.maxY() + c.height() / 2 : c.minY() - c.height() / 2;
    if (y < 0) return 0;
    if (y > TextLayout(shown, width).size().height) return text_.size();
    return std::min(text::indexAt(shown, width, {c.minX(), y}), text_.size());
}

bool TextView::keyDown(const Event& e) {
    if (!editable_ || !enabled_) return Control::keyDown(e);
    if (e.modifierFlags & (modifier::command | modifier::control)) return false;
    const bool shift = e.modifierFlags & modifier::shift;
    const bool collapsed = selectionStart() == selectionEnd();
    switch (e.keyCode) {
    case keycode::returnKey:
    case keycode::enter: insertText("\n"); return true;
    case keycode::tab: return false; // leaves the text for the next control
    case keycode::escape: return false;
    case keycode::deleteBackward:
        if (collapsed) anchor_ = tvPreviousBoundary(text_, caret_);
        if (selectionStart() != selectionEnd()) {
            text_.erase(selectionStart(), selectionEnd() - selectionStart());
            anchor_ = caret_ = selectionStart();
            changed();
        }
        return true;
    case keycode::leftArrow:
        moveCaret(!shift && !collapsed ? selectionStart() : tvPreviousBoundary(text_, caret_), shift);
        return true;
    case keycode::rightArrow:
        moveCaret(!shift && !collapsed ? selectionEnd() : tvNextBoundary(text_, caret_), shift);
        return true;
    case keycode::upArrow: moveCaret(lineMove(false), shift); return true;
    case keycode::downArrow: moveCaret(lineMove(true), shift); return true;
    case keycode::home: moveCaret(0, shift); return true;
    case keycode::end: moveCaret(text_.size(), shift); return true;
    default: break;
    }
    if (e.characters.empty() || static_cast<unsigned char>(e.characters[0]) < 0x20) return false;
    insertText(e.characters);
    return true;
}

bool TextView::validatesAction(const std::string& action) const {
    if (enabled_ && isFirstResponder()) {
        if (action == "selectAll:") return !text_.empty();
        if (action == "copy:") return selectionStart() != selectionEnd();
        if (editable_ && action == "cut:") return selectionStart() != selectionEnd();
        if (editable_ && action == "paste:")
            return Pasteboard::general().string(Pasteboard::stringType).has_value();
    }
    return Control::validatesAction(action);
}

bool TextView::performAction(const std::string& action) {
    if (!validatesAction(action)) return Control::performAction(action);
    if (action == "selectAll:") {
        setSelection(0, text_.size());
        return true;
    }
    if (action == "copy:" || action == "cut:") {
        PasteboardItem item;
        item.setString(selectedText(), Pasteboard::stringType);
        Pasteboard::general().clearContents();
        Pasteboard::general().writeItems({item});
        if (action == "cut:") insertText({});
        return true;
    }
    if (action == "paste:") {
        if (auto s = Pasteboard::general().string(Pasteboard::stringType)) insertText(*s);
        return true;
    }
    return false;
}

} // namespace platform::ui
