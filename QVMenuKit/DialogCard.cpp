// The dialog card: lays out the words and the button row, draws the card
// and enacts its keys; the first answer wins.
#include "QVMenuKit/DialogCard.hpp"

#include <algorithm>
#include <cmath>

#include "QVMenuKit/DialogWords.hpp"
#include "QVMenuKit/MenuRules.hpp"
#include "QVMenuKit/ScrollIndicator.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"

namespace orv {

using platform::Color;
using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::Rect;
using platform::Size;
using platform::ui::Event;
using platform::ui::View;
namespace keycode = platform::ui::keycode;

QVDialogCard::QVDialogCard(QVDialogContent c, std::function<void(QVDialogResult)> onResult)
    : View(Rect{}), content(std::move(c)), onResult(std::move(onResult)) {
    setAccessibilityLabel(content.title);
    const QVDialogKeys keys = content.keys();
    text_ = content.field ? content.field->initial : "";
    words_ = std::make_shared<QVDialogWords>(*this);
    addSubview(words_);
    // The title is drawn with the words; this element gives it its heading
    // role for accessibility.
    heading_ = std::make_shared<View>(Rect{});
    heading_->setAccessibilityRole("AXHeading");
    heading_->setAccessibilityLabel(content.title);
    heading_->setIgnoresHits(true);
    words_->addSubview(heading_);
    if (content.field) {
        field_ = std::make_shared<QVDialogField>(*this);
        field_->setPlaceholder(content.field->placeholder);
        field_->setText(text_);
        field_->setAccessibilityLabel(content.field->placeholder);
        words_->addSubview(field_);
    }
    const Kind confirmKind = content.destructive ? Kind::danger : Kind::primary;
    if (keys.hasCancel) {
        cancel_ = std::make_shared<QVDialogButton>(*this, content.cancelTitle().value_or("Cancel"), Kind::plain,
                                                   [] { return QVDialogResult::canceled(); });
        cancel_->keyEquivalent = keys.returnKey == QVDialogKeys::Button::cancel ? "\r" : "\x1b";
        addSubview(cancel_);
    }
    if (content.alternate) {
        alternate_ = std::make_shared<QVDialogButton>(*this, *content.alternate, confirmKind,
                                                      [this] { return QVDialogResult::alternate(answerText()); });
        addSubview(alternate_);
    }
    confirm_ = std::make_shared<QVDialogButton>(*this, content.confirm, confirmKind,
                                                [this] { return QVDialogResult::confirmed(answerText()); });
    if (keys.returnKey == QVDialogKeys::Button::confirm) confirm_->keyEquivalent = "\r";
    addSubview(confirm_);
    if (!(keys.returnKey == QVDialogKeys::Button::confirm && keys.hasCancel)) {
        // Notices and guarded dialogs: Escape has a button of its own.
        auto esc = std::make_shared<QVDialogButton>(*this, "", Kind::plain, [this] { return this->content.keys().escape; });
        esc->keyEquivalent = "\x1b";
        esc->setAlphaValue(0);
        esc->setAccessibilityHidden(true);
        esc->setRefusesFirstResponder(true);
        escape_ = esc;
        addSubview(escape_, false, nullptr);
    }
    outline_ = std::make_shared<QVDialogOutline>(*this);
    addSubview(outline_);
}

QVEnvironmentValues QVDialogCard::env() const { return qvEnvironment(*this); }

std::optional<std::string> QVDialogCard::answerText() const {
    if (!content.field) return std::nullopt;
    return text_;
}

const std::string& QVDialogCard::text() const { return text_; }

void QVDialogCard::setText(std::string t) {
    text_ = std::move(t);
    if (field_ && field_->text() != text_) field_->setText(text_);
}

void QVDialogCard::fire(const QVDialogResult& result) {
    if (fired_) return;
    fired_ = true;
    for (auto* b : {cancel_.get(), alternate_.get(), confirm_.get()})
        if (b) b->setEnabled(false);
    if (escape_) escape_->setEnabled(false);
    setNeedsDisplay();
    auto keep = shared_from_this();
    if (onResult) onResult(result);
}

QVDialogButton* QVDialogCard::button(Slot slot) const {
    switch (slot) {
    case Slot::cancel: return cancel_.get();
    case Slot::alternate: return alternate_.get();
    case Slot::confirm: return confirm_.get();
    case Slot::field: return nullptr;
    }
    return nullptr;
}

std::optional<QVDialogCard::Slot> QVDialogCard::focus() const {
    if (!window()) return std::nullopt;
    View* fr = window()->firstResponder();
    if (!fr) return std::nullopt;
    if (field_ && fr == field_.get()) return Slot::field;
    for (Slot s : {Slot::cancel, Slot::alternate, Slot::confirm})
        if (button(s) && fr == button(s)) return s;
    return std::nullopt;
}

double QVDialogCard::titleSize() const { return 20 * (env().qvTouchMetrics ? 1.1 : 1.0); }
double QVDialogCard::bodySize() const { return env().qvTouchMetrics ? 17 : 14.5; }
double QVDialogCard::buttonSize() const { return env().qvTouchMetrics ? 15 * 1.1333333333333333 : 15; }
double QVDialogCard::fieldSize() const { return env().qvTouchMetrics ? 17 : 15; }
double QVDialogCard::brandSize() const { return env().qvTouchMetrics ? 13 : 12; }
double QVDialogCard::buttonMinHeight() const { return env().qvTouchMetrics ? 50 : 40; }

QVDialogCard::WordsLayout QVDialogCard::wordsLayout(double width) const {
    const QVEnvironmentValues e = env();
    const QVMenuStyle& style = e.qvMenuStyle;
    WordsLayout L;
    double y = 0;
    if (style.brand || style.mark) {
        y += 16;
        L.brandTop = y;
        double h = style.mark ? 20 : 0;
        if (style.brand)
            h = std::max(h, qvDialogTextLayout(QVText::upper(*style.brand),
                                               Font::system(brandSize(), FontWeight::Semibold), Color::black(),
                                               std::nullopt)
                                .size()
                                .height);
        L.brandHeight = h;
        y += h;
    }
    const double textWidth = std::max(1.0, width - 40);
    y += 10;
    L.titleTop = y;
    L.titleHeight =
        qvDialogTextLayout(content.title, Font::system(titleSize(), FontWeight::Semibold), Color::black(), textWidth)
            .size()
            .height;
    y += L.titleHeight;
    if (!content.message.empty()) {
        y += 10;
        L.messageTop = y;
        L.messageHeight =
            qvDialogTextLayout(content.message, Font::system(bodySize()), Color::black(), textWidth,
                               0.4 * (e.qvTouchMetrics ? 14.5 : bodySize()))
                .size()
                .height;
        y += L.messageHeight;
    }
    if (content.field) {
        y += 14;
        L.fieldTop = y;
        L.fieldHeight = std::ceil(Font::system(fieldSize()).lineHeight()) + 18;
        y += L.fieldHeight;
    }
    L.total = std::ceil(y);
    return L;
}

double QVDialogCard::wordsHeight(double width) const { return wordsLayout(std::min(width, maxWidth)).total; }

std::vector<Size> QVDialogCard::buttonSizes(double width) const {
    // Cancel, alternate, confirm (present ones); squeezed alike when the row is short.
    std::vector<QVDialogButton*> shown;
    for (auto* b : {cancel_.get(), alternate_.get(), confirm_.get()})
        if (b) shown.push_back(b);
    std::vector<Size> out;
    double sum = 0;
    for (auto* b : shown) {
        out.push_back(b->intrinsicContentSize());
        sum += out.back().width;
    }
    const double room = std::min(width, maxWidth) - 40 - 8 * double(shown.size() > 0 ? shown.size() - 1 : 0);
    if (sum > room && sum > 0) {
        // Only the widest buttons give way: every width is capped at the
        // level that makes the row fit, and the capped titles wrap.
        std::vector<double> widths;
        for (const Size& s : out) widths.push_back(s.width);
        std::sort(widths.begin(), widths.end());
        double cap = 0, below = 0;
        for (size_t i = 0; i < widths.size(); ++i) {
            const double level = (room - below) / double(widths.size() - i);
            if (level <= widths[i]) {
                cap = level;
                break;
            }
            below += widths[i];
        }
        QVDialogButtonStyle st{{QVMenuTheme::quelmarLight()}, Kind::plain, false, buttonSize(), buttonMinHeight()};
        for (size_t i = 0; i < shown.size(); ++i)
            if (out[i].width > cap) out[i] = st.sizeAt(shown[i]->title(), std::floor(cap));
    }
    return out;
}

double QVDialogCard::buttonRowHeight(double width) const {
    double h = buttonMinHeight();
    for (const Size& s : buttonSizes(width)) h = std::max(h, s.height);
    return h + 40;
}

double QVDialogCard::heightFor(double width) const { return wordsHeight(width) + buttonRowHeight(width); }

Size QVDialogCard::intrinsicContentSize() const {
    const double w = frame().size.width > 0 ? frame().size.width : maxWidth;
    return {w, heightFor(w)};
}

void QVDialogCard::layout() {
    const double w = std::min(bounds().width(), maxWidth);
    const double row = buttonRowHeight(w);
    const double full = wordsHeight(w);
    visibleWords_ = std::max(0.0, std::min(full, bounds().height() - row));
    offset_ = std::clamp(offset_, 0.0, std::max(0.0, full - visibleWords_));
    words_->setFrame(Rect(0, 0, w, visibleWords_));
    words_->layout();
    // Buttons at the right of the row, 8 pt apart, 20 pt in.
    double x = w - 20;
    const double top = visibleWords_ + 20;
    const std::vector<Size> sizes = buttonSizes(w);
    size_t next = sizes.size();
    for (auto* b : {confirm_.get(), alternate_.get(), cancel_.get()}) {
        if (!b) continue;
        const Size s = sizes[--next];
        x -= s.width;
        b->setFrame(Rect(x, top + (row - 40 - s.height) / 2, s.width, s.height));
        x -= 8;
    }
    if (escape_) escape_->setFrame(Rect(w - 20, top, 0, 0));
    outline_->setFrame(Rect(0, 0, w, visibleWords_ + row));
}

void QVDialogCard::draw(Context& ctx, const Rect&) {
    const QVResolved r = env().resolved();
    const double w = std::min(bounds().width(), maxWidth);
    const Rect card(0, 0, w, visibleWords_ + buttonRowHeight(w));
    const Path shape = Path::roundedRect(card, 16);
    struct Cast {
        double opacity, radius, dy;
    };
    for (const Cast& c : {Cast{0.10, 2, 1}, Cast{0.22, 18, 12}}) {
        Context::Saved s(ctx);
        ctx.setShadow(platform::Shadow{Color::srgb(0, 0, 0, c.opacity), Size{0, c.dy}, c.radius});
        ctx.setFillColor(r.t.panel);
        ctx.fill(shape);
    }
    ctx.setFillColor(r.t.panel);
    ctx.fill(shape);
}

bool QVDialogCard::keyDown(const Event& e) {
    auto keep = shared_from_this();
    if (e.keyCode == keycode::escape) {
        fire(content.keys().escape);
        return true;
    }
    if (e.keyCode == keycode::returnKey || e.keyCode == keycode::enter) {
        const bool cancels = content.keys().returnKey == QVDialogKeys::Button::cancel;
        fire(cancels ? QVDialogResult::canceled() : QVDialogResult::confirmed(answerText()));
        return true;
    }
    return false;
}

std::optional<Rect> QVDialogCard::scrollKnob() const {
    return QVScrollIndicator::knob(words_->frame(), wordsHeight(bounds().width()), offset_);
}

bool QVDialogCard::scrollWheel(const Event& e) {
    const double full = wordsHeight(bounds().width());
    if (full <= visibleWords_) return false;
    offset_ = std::clamp(offset_ - e.scrollingDeltaY, 0.0, full - visibleWords_);
    words_->layout();
    words_->setNeedsDisplay();
    return true;
}

void QVDialogCard::viewDidMoveToWindow() {
    if (!window() || appeared_) return;
    appeared_ = true;
    text_ = content.field ? content.field->initial : "";
    if (field_) field_->setText(text_);
    View* target = nullptr;
    switch (content.keys().focus) {
    case QVDialogKeys::Focus::cancel: target = cancel_.get(); break;
    case QVDialogKeys::Focus::confirm: target = confirm_.get(); break;
    case QVDialogKeys::Focus::field: target = field_.get(); break;
    }
    if (target) window()->makeFirstResponder(target);
}

} // namespace orv
