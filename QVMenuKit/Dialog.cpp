#include "QVMenuKit/Dialog.hpp"

#include <algorithm>
#include <cmath>

#include "QVMenuKit/MenuRules.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/DisplayOptions.hpp"
#include "platform/ui/Screen.hpp"

namespace orv {

using platform::Color;
using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::ui::Event;
using platform::ui::View;
using platform::ui::Window;
namespace keycode = platform::ui::keycode;

// ---- Content and keys

std::optional<std::string> QVDialogContent::cancelTitle() const {
    if (cancel) return cancel;
    if (destructive || cautious || alternate) return std::string("Cancel");
    return std::nullopt;
}

QVDialogKeys QVDialogContent::keys() const {
    using B = QVDialogKeys::Button;
    using F = QVDialogKeys::Focus;
    const bool notice = !cancel && !destructive && !cautious && !alternate;
    if (notice)
        return {false, B::confirm, QVDialogResult::confirmed(), field ? F::field : F::confirm, B::confirm};
    if (destructive || cautious)
        return {true, B::cancel, QVDialogResult::canceled(), field ? F::field : F::cancel, B::cancel};
    return {true, B::confirm, QVDialogResult::canceled(), field ? F::field : F::confirm, B::confirm};
}

namespace {

// Brightness (HSB) of a colour changed by `delta`, hue and saturation kept.
Color shiftedBrightness(const Color& c, double delta) {
    auto rgba = c.srgbComponents();
    if (!rgba) return c;
    const double mx = std::max({rgba->r, rgba->g, rgba->b});
    if (mx <= 0) return c;
    const double v = std::clamp(mx + delta, 0.0, 1.0);
    // Scaling every channel by v / mx keeps hue and saturation.
    const double k = v / mx;
    return Color::srgb(rgba->r * k, rgba->g * k, rgba->b * k, rgba->a);
}

platform::TextLayout textLayout(const std::string& s, const Font& f, const Color& c, std::optional<double> width,
                                double lineSpacing = 0, double kern = 0) {
    platform::TextAttributes a;
    a.font = f;
    a.color = c;
    a.kern = kern;
    platform::ParagraphStyle ps;
    ps.lineSpacing = lineSpacing;
    return platform::TextLayout(platform::AttributedString(s, a), width, ps);
}

std::string upper(const std::string& s) { return QVText::upper(s); }

// A button title: centred, wrapping when the row is too narrow for it.
platform::TextLayout wrapped(const std::string& s, const Font& f, const Color& c, double width) {
    platform::TextAttributes a;
    a.font = f;
    a.color = c;
    platform::ParagraphStyle ps;
    ps.alignment = platform::TextAlignment::Center;
    const double natural = platform::text::width(s, f);
    return platform::TextLayout(platform::AttributedString(s, a),
                                natural <= width + 0.5 ? std::optional<double>() : std::optional<double>(width), ps);
}

} // namespace

// ---- Button style

Size QVDialogButtonStyle::labelSize(const std::string& title) const {
    const Font f = Font::system(size, FontWeight::Semibold);
    const double w = platform::text::width(title, f) + 32;
    return {std::ceil(w), std::max(minHeight, std::ceil(f.lineHeight()) + 18)};
}

void QVDialogButtonStyle::draw(Context& ctx, const Rect& rect, const std::string& title, bool pressed) const {
    const QVMenuTheme& t = r.t;
    Color text = t.ink, fill = t.panel, border = r.line();
    switch (kind) {
    case QVDialogButton::Kind::plain: break;
    case QVDialogButton::Kind::primary:
        text = t.onAccent;
        fill = t.accent;
        border = Color::clear();
        break;
    case QVDialogButton::Kind::danger:
        text = t.onDanger;
        fill = t.danger;
        border = Color::clear();
        break;
    }
    if (pressed) fill = shiftedBrightness(fill, -0.06);
    ctx.setFillColor(fill);
    ctx.fill(Path::roundedRect(rect, t.radius));
    const double lw = r.lineWidth();
    ctx.setStrokeColor(border);
    ctx.setLineWidth(lw);
    ctx.stroke(Path::roundedRect(rect.insetBy(lw / 2, lw / 2), std::max(0.0, t.radius - lw / 2)));
    if (focused) {
        ctx.setStrokeColor(t.accent);
        ctx.setLineWidth(2);
        ctx.stroke(Path::roundedRect(rect.insetBy(-3, -3), t.radius + 3));
    }
    const Font f = Font::system(size, FontWeight::Semibold);
    const double room = std::max(1.0, rect.width() - 32);
    auto layout = wrapped(title, f, text, room);
    const Size s = layout.size();
    // A wrapped title is centred inside its own width.
    const bool wraps = platform::text::width(title, f) > room + 0.5;
    layout.draw(ctx, {wraps ? rect.minX() + 16 : rect.midX() - s.width / 2, rect.midY() - s.height / 2});
}

Size QVDialogButtonStyle::sizeAt(const std::string& title, double width) const {
    auto layout = wrapped(title, Font::system(size, FontWeight::Semibold), Color::black(), std::max(1.0, width - 32));
    return {width, std::max(minHeight, std::ceil(layout.size().height) + 18)};
}

// ---- Buttons

QVDialogButton::QVDialogButton(QVDialogCard& card, std::string title, Kind kind,
                               std::function<QVDialogResult()> result)
    : Button(Rect{}), kind(kind), card_(card), result_(std::move(result)) {
    setTitle(std::move(title));
    setBordered(false);
    setFlipped(true);
    setAccessibilityLabel(this->title());
}

void QVDialogButton::performClick() {
    if (!isEnabled() || card_.fired()) return;
    auto keep = card_.shared_from_this();
    card_.fire(result_());
}

bool QVDialogButton::mouseDown(const Event&) {
    pressed_ = isEnabled() && !card_.fired();
    setNeedsDisplay();
    return true;
}

bool QVDialogButton::mouseUp(const Event& e) {
    const bool was = pressed_;
    pressed_ = false;
    setNeedsDisplay();
    if (was && bounds().contains(convertFromWindow(e.location))) performClick();
    return true;
}

bool QVDialogButton::keyDown(const Event& e) {
    // Space presses the focused button; Return and Escape are the card's.
    if (e.keyCode == keycode::space) {
        performClick();
        return true;
    }
    return false;
}

Size QVDialogButton::intrinsicContentSize() const {
    QVDialogButtonStyle s{{QVMenuTheme::quelmarLight()}, kind, false, card_.buttonSize(), card_.buttonMinHeight()};
    return s.labelSize(title());
}

void QVDialogButton::draw(Context& ctx, const Rect&) {
    const QVResolved r = card_.env().resolved();
    const auto f = card_.focus();
    const bool focused = f && card_.button(*f) == this;
    QVDialogButtonStyle s{r, kind, focused, card_.buttonSize(), card_.buttonMinHeight()};
    s.draw(ctx, bounds(), title(), pressed_);
}

// ---- The field

QVDialogField::QVDialogField(QVDialogCard& card) : TextField(Rect{}), card_(card) {
    setFlipped(true);
    setEditable(true);
    setSelectable(true);
    setBezeled(false);
    onTextChange = [this](TextField& f) { card_.setText(f.text()); };
}

bool QVDialogField::keyDown(const Event& e) {
    if (e.keyCode == keycode::returnKey || e.keyCode == keycode::enter) {
        auto keep = card_.shared_from_this();
        const bool confirms = card_.content.keys().fieldReturn == QVDialogKeys::Button::confirm;
        card_.fire(confirms ? QVDialogResult::confirmed(card_.text()) : QVDialogResult::canceled());
        return true;
    }
    return TextField::keyDown(e);
}

void QVDialogField::draw(Context& ctx, const Rect&) {
    const QVEnvironmentValues env = card_.env();
    const QVMenuTheme& t = env.qvMenuStyle.theme(env.colorScheme);
    const bool still = env.qvStaticRender;
    const std::string& shown = still ? card_.content.field->initial : text();
    const std::string& placeholderText = card_.content.field->placeholder;
    const bool empty = shown.empty();
    // A live field shows its placeholder while empty; a still one in muted.
    const std::string s = empty ? placeholderText : shown;
    const Color c = empty ? t.muted : t.ink;
    platform::TextAttributes a;
    a.font = Font::system(card_.fieldSize());
    a.color = c;
    platform::ParagraphStyle ps;
    ps.lineBreak = platform::LineBreakMode::TruncateTail;
    ps.maximumLines = 1;
    platform::TextLayout layout(platform::AttributedString(s, a), std::max(1.0, bounds().width()), ps);
    layout.draw(ctx, {0, bounds().midY() - layout.size().height / 2});
    if (!still && isFirstResponder()) {
        const double x = empty ? 0 : std::min(bounds().width() - 1, layout.size().width + 1);
        ctx.setFillColor(t.ink);
        ctx.fillRect(Rect(x, bounds().midY() - card_.fieldSize() * 0.6, 1, card_.fieldSize() * 1.2));
    }
}

// ---- The words: brand row, title, message and field, scrolled as one block

class QVDialogWords : public View {
public:
    explicit QVDialogWords(QVDialogCard& card) : View(Rect{}), card_(card) { setFlipped(true); }
    void draw(Context& ctx, const Rect&) override {
        const QVEnvironmentValues env = card_.env();
        const QVResolved r = env.resolved();
        const QVMenuTheme& t = r.t;
        const double w = bounds().width();
        const auto L = card_.wordsLayout(w);
        Context::Saved saved(ctx);
        ctx.clipToRect(bounds());
        ctx.translate(0, -card_.offset_);
        const QVMenuStyle& style = env.qvMenuStyle;
        if (L.brandHeight > 0) {
            double x = 20;
            if (style.mark) {
                Context::Saved s(ctx);
                const Rect m(x, L.brandTop + (L.brandHeight - 20) / 2, 20, 20);
                ctx.clip(Path::roundedRect(m, 5));
                style.mark->drawIn(ctx, m);
                x += 20 + 8;
            }
            if (style.brand) {
                auto b = textLayout(upper(*style.brand), Font::system(card_.brandSize(), FontWeight::Semibold),
                                    t.muted, std::nullopt, 0, 0.6);
                b.draw(ctx, {x, L.brandTop + (L.brandHeight - b.size().height) / 2});
            }
        }
        textLayout(card_.content.title, Font::system(card_.titleSize(), FontWeight::Semibold), t.ink, w - 40)
            .draw(ctx, {20, L.titleTop});
        if (!card_.content.message.empty())
            textLayout(card_.content.message, Font::system(card_.bodySize()), t.muted, w - 40,
                       0.4 * card_.bodySize() / (env.qvTouchMetrics ? 17 / 14.5 : 1.0))
                .draw(ctx, {20, L.messageTop});
        if (card_.content.field) {
            const Rect box(20, L.fieldTop, w - 40, L.fieldHeight);
            const bool active = env.qvStaticRender || (card_.field_ && card_.field_->isFirstResponder());
            const Path shape = Path::roundedRect(box, t.radius);
            ctx.setFillColor(t.bg);
            ctx.fill(shape);
            const double lw = r.lineWidth();
            ctx.setStrokeColor(active ? t.accent : r.line());
            ctx.setLineWidth(lw);
            ctx.stroke(Path::roundedRect(box.insetBy(lw / 2, lw / 2), std::max(0.0, t.radius - lw / 2)));
            if (active) {
                ctx.setStrokeColor(t.accentSoft);
                ctx.setLineWidth(6);
                ctx.stroke(shape);
            }
        }
    }
    void layout() override {
        if (!card_.field_) return;
        const auto L = card_.wordsLayout(bounds().width());
        card_.field_->setFrame(Rect(20 + 11, L.fieldTop + 9 - card_.offset_, bounds().width() - 40 - 22,
                                    L.fieldHeight - 18));
    }

private:
    QVDialogCard& card_;
};

// The card's border, over its content.
class QVDialogOutline : public View {
public:
    explicit QVDialogOutline(QVDialogCard& card) : View(Rect{}), card_(card) {
        setFlipped(true);
        setIgnoresHits(true);
        setAccessibilityHidden(true);
    }
    void draw(Context& ctx, const Rect&) override {
        const QVResolved r = card_.env().resolved();
        const double lw = r.lineWidth();
        ctx.setStrokeColor(r.line());
        ctx.setLineWidth(lw);
        ctx.stroke(Path::roundedRect(bounds().insetBy(lw / 2, lw / 2), 16 - lw / 2));
    }

private:
    QVDialogCard& card_;
};

// ---- The card

QVDialogCard::QVDialogCard(QVDialogContent c, std::function<void(QVDialogResult)> onResult)
    : View(Rect{}), content(std::move(c)), onResult(std::move(onResult)) {
    setAccessibilityLabel(content.title);
    const QVDialogKeys keys = content.keys();
    text_ = content.field ? content.field->initial : "";
    words_ = std::make_shared<QVDialogWords>(*this);
    addSubview(words_);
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
            h = std::max(h, textLayout(upper(*style.brand), Font::system(brandSize(), FontWeight::Semibold),
                                       Color::black(), std::nullopt)
                                .size()
                                .height);
        L.brandHeight = h;
        y += h;
    }
    const double textWidth = std::max(1.0, width - 40);
    y += 10;
    L.titleTop = y;
    L.titleHeight = textLayout(content.title, Font::system(titleSize(), FontWeight::Semibold), Color::black(), textWidth)
                        .size()
                        .height;
    y += L.titleHeight;
    if (!content.message.empty()) {
        y += 10;
        L.messageTop = y;
        L.messageHeight =
            textLayout(content.message, Font::system(bodySize()), Color::black(), textWidth,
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

// ---- Backdrop and dim window

Color QVDialogBackdrop::color() { return Color::srgb(12.0 / 255, 17.0 / 255, 23.0 / 255, 0.52); }

void QVDialogBackdrop::draw(Context& ctx, const Rect&) {
    ctx.setFillColor(color());
    ctx.fillRect(bounds());
}

void QVDimWindow::becomeKey() {
    Window::becomeKey();
    if (keyTarget.expired()) return;
    std::weak_ptr<Window> target = keyTarget;
    platform::MainLoop::post([target] {
        if (auto w = target.lock(); w && w->isVisible()) w->makeKey();
    });
}

// ---- Hosting

namespace {

// The card in its clear margin, at 544 pt.
class QVDialogFrame : public QVEnvironmentHost {
public:
    QVDialogFrame(QVEnvironment env, std::shared_ptr<QVDialogCard> card)
        : QVEnvironmentHost(std::move(env)), card_(std::move(card)) {
        setFlipped(true);
        addSubview(card_);
    }
    Size intrinsicContentSize() const override {
        const double m = QVDialogCard::shadowRoom;
        return {544, card_->heightFor(544 - 2 * m) + 2 * m};
    }
    void layout() override {
        const double m = QVDialogCard::shadowRoom;
        card_->setFrame(bounds().insetBy(m, m));
        card_->layout();
        QVEnvironmentHost::layout();
    }

private:
    std::shared_ptr<QVDialogCard> card_;
};

} // namespace

std::shared_ptr<View> qvDialogView(const QVDialogContent& content, const QVMenuStyle& style, ColorScheme scheme,
                                   std::function<void(QVDialogResult)> onResult) {
    QVEnvironment env;
    env.qvMenuStyle = style;
    env.colorScheme = scheme;
    auto card = std::make_shared<QVDialogCard>(content, std::move(onResult));
    return std::make_shared<QVDialogFrame>(std::move(env), std::move(card));
}

namespace QVDialogWindows {

Rect usableArea(const std::shared_ptr<Window>& parent) {
    std::optional<platform::ui::Screen> s;
    if (parent) s = parent->screen();
    if (!s) {
        const Point mouse = platform::ui::Application::shared().mouseLocation();
        for (auto& sc : platform::ui::Screen::screens())
            if (sc.frame().contains(mouse)) {
                s = sc;
                break;
            }
    }
    if (!s) s = platform::ui::Screen::main();
    return s ? s->visibleFrame() : Rect(0, 0, 1200, 800);
}

Point placement(Size panel, const Rect& ref, const Rect& area) {
    double x = ref.midX() - panel.width / 2;
    x = std::max(x, area.minX());
    x = std::min(x, area.maxX() - panel.width);
    double y = ref.midY() - panel.height / 2 + 0.08 * ref.height();
    y = std::max(y, area.minY() + 20);
    y = std::min(y, area.maxY() - 20 - panel.height);
    return {x, y};
}

Mounted mount(const std::shared_ptr<View>& view, const std::shared_ptr<Window>& parent, bool childOfParent, int level) {
    const Rect area = usableArea(parent);
    Size size = view->fittingSize();
    size.height = std::min(size.height, area.height() - 40);
    auto panel = std::make_shared<QVPopupPanel>(Rect(0, 0, size.width, size.height), platform::ui::style::borderless);
    panel->setOpaque(false);
    panel->setBackgroundColor(Color::clear());
    panel->setHasShadow(false);
    panel->setReleasedWhenClosed(false);
    panel->setContentView(view);
    view->layoutSubtreeIfNeeded();
    panel->setLevel(level);
    const Rect ref = parent ? parent->frame() : area;
    panel->setFrameOrigin(placement(size, ref, area));
    Mounted m{panel, nullptr};
    if (parent) {
        auto dim = std::make_shared<QVDimWindow>(parent->frame(), platform::ui::style::borderless);
        dim->setFrame(parent->frame());
        dim->setOpaque(false);
        dim->setHasShadow(false);
        dim->setReleasedWhenClosed(false);
        dim->setBackgroundColor(QVDialogBackdrop::color());
        dim->keyTarget = panel;
        parent->addChildWindow(dim, platform::ui::WindowOrdering::Above);
        if (childOfParent) {
            parent->addChildWindow(panel, platform::ui::WindowOrdering::Above);
            panel->orderWindow(platform::ui::WindowOrdering::Above, dim->windowNumber());
        }
        m.dim = dim;
    }
    panel->makeKeyAndOrderFront();
    return m;
}

void unmount(const std::shared_ptr<QVPopupPanel>& panel, const std::shared_ptr<QVDimWindow>& dim,
             const std::shared_ptr<Window>& parent) {
    if (dim) {
        if (parent) parent->removeChildWindow(dim);
        dim->orderOut();
    }
    if (panel) {
        if (parent) parent->removeChildWindow(panel);
        panel->orderOut();
    }
    if (parent) parent->makeKey();
}

} // namespace QVDialogWindows

QVDialogResult QVDialog::runModal(const QVDialogContent& content, const QVMenuStyle& style,
                                  const std::shared_ptr<Window>& parent) {
    platform::assertMain("QVDialog::runModal");
    auto& app = platform::ui::Application::shared();
    auto result = std::make_shared<QVDialogResult>(QVDialogResult::canceled());
    const platform::Appearance appearance = parent ? parent->effectiveAppearance() : app.effectiveAppearance();
    const ColorScheme scheme = appearance.isDark() ? ColorScheme::Dark : ColorScheme::Light;
    auto view = qvDialogView(content, style, scheme, [result](QVDialogResult r) {
        *result = std::move(r);
        platform::ui::Application::shared().stopModal();
    });
    app.activate(true);
    auto mounted = QVDialogWindows::mount(view, parent, false, platform::ui::level::modalPanel);
    std::optional<platform::ObserverToken> observer;
    if (parent)
        observer = platform::NotificationCenter::defaultCenter().addObserver(
            platform::ui::note::windowWillClose, parent.get(), platform::Delivery::PostingThread,
            [](const platform::Notification&) { platform::ui::Application::shared().stopModal(); });
    app.runModal(mounted.panel);
    if (observer) platform::NotificationCenter::defaultCenter().removeObserver(*observer);
    QVDialogWindows::unmount(mounted.panel, mounted.dim, parent);
    return *result;
}

// ---- Host

QVDialogHost::~QVDialogHost() {
    for (auto t : observers) platform::NotificationCenter::defaultCenter().removeObserver(t);
}

void QVDialogHost::show(const QVDialogContent& content, const QVMenuStyle& style, ColorScheme scheme,
                        const std::shared_ptr<Window>& over, std::function<void(QVDialogResult)> done) {
    close();
    std::weak_ptr<QVDialogHost> weak = weak_from_this();
    auto view = qvDialogView(content, style, scheme, [weak, done](QVDialogResult r) {
        if (auto h = weak.lock()) h->close();
        if (done) done(r);
    });
    auto mounted = QVDialogWindows::mount(view, over, true, platform::ui::level::normal);
    panel = mounted.panel;
    dim = mounted.dim;
    parent = over;
    onResult = std::move(done);
    if (!over) return;
    auto& nc = platform::NotificationCenter::defaultCenter();
    observers.push_back(nc.addObserver(platform::ui::note::windowWillClose, over.get(),
                                       platform::Delivery::PostingThread, [weak](const platform::Notification&) {
                                           auto h = weak.lock();
                                           if (!h) return;
                                           auto cb = std::move(h->onResult);
                                           h->close();
                                           if (cb) cb(QVDialogResult::canceled());
                                       }));
    observers.push_back(nc.addObserver(platform::ui::note::windowDidResize, over.get(),
                                       platform::Delivery::PostingThread, [weak](const platform::Notification&) {
                                           auto h = weak.lock();
                                           if (!h) return;
                                           auto p = h->parent.lock();
                                           if (p && h->dim) h->dim->setFrame(p->frame(), true);
                                       }));
}

void QVDialogHost::close() {
    onResult = nullptr;
    for (auto t : observers) platform::NotificationCenter::defaultCenter().removeObserver(t);
    observers.clear();
    if (panel) {
        QVDialogWindows::unmount(panel, dim, parent.lock());
        panel.reset();
        dim.reset();
        parent.reset();
    }
}

// ---- Presenter

QVDialogPresenter::QVDialogPresenter(QVBinding<bool> flag, QVDialogContent c, std::function<void(QVDialogResult)> done)
    : isPresented(std::move(flag)), content(std::move(c)), onResult(std::move(done)) {}

std::shared_ptr<View> QVDialogPresenter::body(std::shared_ptr<View> inner) {
    auto wrap = std::make_shared<View>(inner ? inner->frame() : Rect{});
    auto reader = std::make_shared<QVAnchorReader>(anchor);
    reader->setFrame(wrap->bounds());
    reader->setAutoresizingMask(platform::ui::autoresize::fill);
    wrap->addSubview(reader);
    if (inner) {
        inner->setFrameOrigin({0, 0});
        inner->setAutoresizingMask(platform::ui::autoresize::fill);
        wrap->addSubview(inner);
    }
    wrapper_ = wrap;
    return wrap;
}

void QVDialogPresenter::presentedChanged() {
    const bool on = isPresented.get && isPresented.get();
    if (!on) {
        host->close();
        return;
    }
    auto v = anchor->view.lock();
    std::shared_ptr<Window> over = v ? v->windowPtr() : nullptr;
    QVEnvironmentValues env;
    if (v) env = qvEnvironment(*v);
    std::weak_ptr<QVDialogPresenter> weak = weak_from_this();
    host->show(content, env.qvMenuStyle, env.colorScheme, over, [weak](QVDialogResult r) {
        auto p = weak.lock();
        if (!p) return;
        if (p->isPresented.set) p->isPresented.set(false);
        if (p->onResult) p->onResult(r);
        // The flag turning false closes the host again, which does nothing now.
        p->presentedChanged();
    });
}

} // namespace orv
