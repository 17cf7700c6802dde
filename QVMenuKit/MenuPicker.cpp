#include "QVMenuKit/MenuPicker.hpp"

#include <algorithm>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

using platform::Context;
using platform::Font;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::ui::Event;
namespace keycode = platform::ui::keycode;

// ---- The field face

QVFieldFace::QVFieldFace(std::string text, bool placeholder, std::optional<QVGlyph> leading,
                         std::optional<QVGlyph> trailing, bool open, bool focused, bool disabled)
    : View(Rect{}), text(std::move(text)), placeholder(placeholder), leading(leading), trailing(trailing),
      open(open), focused(focused), disabled(disabled) {}

Size QVFieldFace::intrinsicContentSize() const {
    const Font f = Font::system(fontSize);
    double w = 11 + platform::text::width(text, f) + 10;
    if (leading) w += 16 + 8;
    if (trailing) w += 8 + 16;
    return {std::ceil(w), std::max(minHeight, std::max(f.lineHeight(), 16.0) + 16)};
}

void QVFieldFace::draw(Context& ctx, const Rect&) {
    const QVResolved r = qvEnvironment(*this).resolved();
    const auto& t = r.t;
    const Rect b = bounds();
    const Path shape = Path::roundedRect(b, t.radius);
    if (disabled) ctx.beginTransparencyLayer(0.55, b.insetBy(-4, -4));
    ctx.setFillColor(t.panel);
    ctx.fill(shape);
    const double lw = r.lineWidth();
    ctx.setStrokeColor(isActive() ? t.accent : r.line());
    ctx.setLineWidth(lw);
    ctx.stroke(Path::roundedRect(b.insetBy(lw / 2, lw / 2), std::max(0.0, t.radius - lw / 2)));
    if (isActive()) {
        ctx.setStrokeColor(t.accentSoft);
        ctx.setLineWidth(6);
        ctx.stroke(shape);
    }
    // Row: leading glyph, text, trailing glyph, 8 pt apart, centred.
    double x = 11, right = b.width() - 10;
    const double midY = b.midY();
    if (leading) {
        QVGlyphs::stroke(ctx, *leading, Rect(x, midY - 8, 16, 16), 2, t.muted);
        x += 16 + 8;
    }
    if (trailing) {
        Context::Saved s(ctx);
        const Rect g(right - 16, midY - 8, 16, 16);
        if (open && *trailing == QVGlyph::chevronDown) {
            ctx.translate(g.midX(), g.midY());
            ctx.rotate(M_PI);
            ctx.translate(-g.midX(), -g.midY());
        }
        QVGlyphs::stroke(ctx, *trailing, g, 2, t.muted);
        right -= 16 + 8;
    }
    platform::TextAttributes a;
    a.font = Font::system(fontSize);
    a.color = placeholder ? t.muted : t.ink;
    platform::ParagraphStyle ps;
    ps.lineBreak = platform::LineBreakMode::TruncateTail;
    ps.maximumLines = 1;
    platform::TextLayout layout(platform::AttributedString(text, a), std::max(1.0, right - x), ps);
    layout.draw(ctx, {x, midY - layout.size().height / 2});
    if (disabled) ctx.endTransparencyLayer();
}

// ---- Fields that open a popup

QVPopupField::QVPopupField() : Control(Rect{}) {
    setFlipped(true);
    anchor_ = std::make_shared<QVAnchor>();
    reader_ = std::make_shared<QVAnchorReader>(anchor_);
    addSubview(reader_);
    face_ = std::make_shared<QVFieldFace>();
    face_->setIgnoresHits(true);
    face_->setAutoresizingMask(platform::ui::autoresize::fill);
    addSubview(face_);
}

QVPopupField::~QVPopupField() {
    if (swallowTimer_) platform::MainLoop::cancel(swallowTimer_);
    // A popup left open would take picks for a field that is gone.
    if (open_) QVPopupPresenter::shared().close(QVPopupClose::parentClosed, popup_);
}

void QVPopupField::viewDidMoveToWindow() {
    if (!window() && open_) {
        auto keep = weak_from_this().lock();
        QVPopupPresenter::shared().close(QVPopupClose::parentClosed, popup_);
        open_ = false;
    }
}

void QVPopupField::syncFace() {
    if (!face_) return; // not built yet
    updateFace(*face_);
    face_->open = open_;
    face_->focused = focused_;
    face_->disabled = !isEnabled();
}

void QVPopupField::refreshFace() {
    if (!face_) return;
    syncFace();
    face_->setNeedsDisplay();
    setNeedsDisplay();
}

void QVPopupField::layout() {
    reader_->setFrame(bounds());
    face_->setFrame(bounds());
    refreshFace();
    Control::layout();
}

// The face draws after this view: bring it up to date without marking
// anything dirty, or every picture of the window would ask for another.
void QVPopupField::draw(Context&, const Rect&) { syncFace(); }

Size QVPopupField::intrinsicContentSize() const {
    updateFace(*face_);
    return face_->intrinsicContentSize();
}

bool QVPopupField::becomeFirstResponder() {
    focused_ = true;
    refreshFace();
    return true;
}

bool QVPopupField::resignFirstResponder() {
    focused_ = false;
    refreshFace();
    return true;
}

void QVPopupField::press() {
    if (!isEnabled()) return;
    if (swallowTap_) {
        swallowTap_ = false;
        return;
    }
    setOpen(!open_);
}

void QVPopupField::afterClose(QVPopupClose reason) {
    open_ = false;
    refreshFace();
    if (QVPopupCloses::returnsFocus(reason) && window()) window()->makeFirstResponder(this);
    if (reason != QVPopupClose::ownField) return;
    swallowTap_ = true;
    const uint64_t generation = ++swallowGeneration_;
    if (swallowTimer_) platform::MainLoop::cancel(swallowTimer_);
    std::weak_ptr<View> weak = weak_from_this();
    swallowTimer_ = platform::MainLoop::postAfter(swallowWindow, [weak, generation]() {
        auto p = std::static_pointer_cast<QVPopupField>(weak.lock());
        if (!p || p->swallowGeneration_ != generation) return;
        p->swallowTap_ = false;
        p->swallowTimer_ = 0;
    });
}

bool QVPopupField::mouseDown(const Event&) {
    pressed_ = isEnabled();
    return true;
}

bool QVPopupField::mouseUp(const Event& e) {
    const bool was = pressed_;
    pressed_ = false;
    if (!was) return true;
    const Point local = convertFromWindow(e.location);
    if (!bounds().contains(local)) return true;
    auto keep = shared_from_this();
    press();
    return true;
}

bool QVPopupField::keyDown(const Event& e) {
    if (!isEnabled()) return false;
    // Space presses the field, as it does a button; Return stays with the
    // window's default button (a pick made with Return must not reopen it).
    if (e.keyCode == keycode::space) {
        auto keep = shared_from_this();
        press();
        return true;
    }
    return false;
}

// ---- The picker

QVMenuPickerView::QVMenuPickerView(Config config) : config_(std::move(config)) {
    setAccessibilityLabel(config_.label);
    refreshFace();
}

std::optional<size_t> QVMenuPickerView::current() const {
    auto sel = config_.selection ? config_.selection() : std::nullopt;
    if (!sel || *sel >= config_.options.size()) return std::nullopt;
    return sel;
}

std::string QVMenuPickerView::accessibilityValue() const {
    auto c = current();
    return c ? config_.options[*c].label : "None";
}

void QVMenuPickerView::updateFace(QVFieldFace& face) const {
    auto c = current();
    face.text = c ? config_.options[*c].label : config_.label;
    face.placeholder = !c;
    face.leading.reset();
    face.trailing = QVGlyph::chevronDown;
}

void QVMenuPickerView::setOpen(bool on) {
    if (open_ == on) return;
    open_ = on;
    refreshFace();
    auto& presenter = QVPopupPresenter::shared();
    if (!on) {
        if (popup_ != 0 && presenter.ledger().current == popup_) presenter.close(QVPopupClose::dismissed, popup_);
        return;
    }
    std::weak_ptr<View> weak = weak_from_this();
    auto self = [weak]() { return std::static_pointer_cast<QVMenuPickerView>(weak.lock()); };
    const QVEnvironmentValues env = qvEnvironment(*this);
    auto options = config_.options;
    const auto selection = current();
    const std::string label = config_.label;
    const int threshold = config_.searchThreshold;
    popup_ = presenter.present(
        *anchor(), env.qvMenuStyle, env.colorScheme, popupMinWidth,
        [self](QVPopupClose reason) {
            if (auto p = self()) p->closed(reason);
        },
        [self, options, selection, label, threshold]() -> std::shared_ptr<View> {
            QVMenuListView::Config c;
            c.options = options;
            c.selection = selection;
            c.label = label;
            c.searchThreshold = threshold;
            c.onPick = [self](size_t i) {
                auto p = self();
                if (!p) return;
                if (p->config_.select) p->config_.select(i);
                p->setOpen(false);
            };
            c.onCancel = [self]() {
                if (auto p = self()) p->setOpen(false);
            };
            return std::make_shared<QVMenuListView>(std::move(c));
        });
}

void QVMenuPickerView::closed(QVPopupClose reason) { afterClose(reason); }

void QVMenuPickerView::adjust(bool increment) {
    if (!isEnabled()) return;
    std::vector<size_t> candidates;
    for (size_t i = 0; i < config_.options.size(); ++i)
        if (!config_.options[i].disabled) candidates.push_back(i);
    if (candidates.empty()) return;
    auto c = current();
    auto it = c ? std::find(candidates.begin(), candidates.end(), *c) : candidates.end();
    if (it == candidates.end()) {
        if (config_.select) config_.select(candidates.front());
    } else if (increment && it + 1 != candidates.end()) {
        if (config_.select) config_.select(*(it + 1));
    } else if (!increment && it != candidates.begin()) {
        if (config_.select) config_.select(*(it - 1));
    }
    refreshFace();
}

} // namespace orv
