#include "platform/ui/SearchField.hpp"

#include <algorithm>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"

namespace platform::ui {

namespace {
constexpr double kSearchIconSide = 13;
constexpr double kSearchIconLeft = 6;
constexpr double kSearchTextLeft = 24;
constexpr double kSearchClearSide = 14;
} // namespace

SearchField::SearchField(Rect frame) : TextField(frame) {
    setEditable(true);
    setSelectable(true);
    setBezeled(true);
    setBackgroundColor(Color::controlBackground());
    setLineBreakMode(LineBreakMode::Clip);
}

SearchField::~SearchField() { cancelPending(); }

void SearchField::cancelPending() {
    if (pending_) MainLoop::cancel(pending_);
    pending_ = 0;
}

bool SearchField::isActionPending() const { return pending_ && MainLoop::isPending(pending_); }

void SearchField::sendNow() {
    cancelPending();
    sendAction();
}

Rect SearchField::clearButtonRect() const {
    const Rect b = bounds();
    return {b.maxX() - kSearchClearSide - 5, b.midY() - kSearchClearSide / 2, kSearchClearSide, kSearchClearSide};
}

Size SearchField::intrinsicContentSize() const {
    Size s = TextField::intrinsicContentSize();
    s.width += kSearchTextLeft + kSearchClearSide;
    return s;
}

bool SearchField::mouseDown(const Event& e) {
    if (!text().empty() && isEnabled() && clearButtonRect().contains(convertFromWindow(e.location))) {
        setText("");
        sendNow();
        return true;
    }
    return TextField::mouseDown(e);
}

bool SearchField::keyDown(const Event& e) {
    if (!isEditable() || !isEnabled()) return TextField::keyDown(e);
    if (e.keyCode == keycode::returnKey || e.keyCode == keycode::enter) {
        sendNow();
        return true;
    }
    if (e.keyCode == keycode::escape && !text().empty()) {
        setText("");
        if (onTextChange) onTextChange(*this);
        sendNow();
        return true;
    }
    const std::string before = text();
    const bool taken = TextField::keyDown(e);
    if (text() == before) return taken;
    if (text().empty()) {
        sendNow();
        return taken;
    }
    cancelPending();
    std::weak_ptr<View> self = weak_from_this();
    pending_ = MainLoop::postAfter(typingPause, [self] {
        auto keep = self.lock();
        auto* field = static_cast<SearchField*>(keep.get());
        if (!field) return;
        field->pending_ = 0;
        field->sendAction();
    });
    return taken;
}

void SearchField::draw(Context& ctx, const Rect&) {
    const Rect b = bounds();
    const double radius = std::min(b.height() / 2, 7.0);
    if (backgroundColor()) {
        ctx.setFillColor(*backgroundColor());
        ctx.fill(Path::roundedRect(b, radius));
    }
    ctx.setStrokeColor(Color::separator());
    ctx.setLineWidth(1);
    ctx.stroke(Path::roundedRect(b.insetBy(0.5, 0.5), radius));

    symbols::Configuration look;
    look.pointSize = 11;
    look.paletteColor = Color::secondaryLabel();
    if (auto glass = symbols::symbol("magnifyingglass", look))
        ctx.drawImage(*glass, {kSearchIconLeft, b.midY() - kSearchIconSide / 2, kSearchIconSide, kSearchIconSide});

    AttributedString shown = displayedText();
    if (shown.empty() && !placeholder().empty()) {
        TextAttributes a;
        a.font = font();
        a.color = Color::tertiaryLabel();
        shown = AttributedString(placeholder(), a);
    }
    const double right = text().empty() ? b.maxX() - 6 : clearButtonRect().minX() - 4;
    if (!shown.empty()) {
        Context::Saved s(ctx);
        const Rect r{kSearchTextLeft, 0, std::max(0.0, right - kSearchTextLeft), b.height()};
        ctx.clipToRect(r);
        ParagraphStyle p;
        p.lineBreak = LineBreakMode::Clip;
        p.maximumLines = 1;
        TextLayout layout(shown, r.width(), p);
        const double pad = std::max(0.0, (r.height() - layout.size().height) / 2);
        layout.draw(ctx, {r.minX(), isFlipped() ? r.minY() + pad : r.maxY() - pad});
    }
    if (!text().empty()) {
        symbols::Configuration clear;
        clear.pointSize = 11;
        clear.paletteColor = Color::tertiaryLabel();
        if (auto x = symbols::symbol("xmark.circle.fill", clear)) ctx.drawImage(*x, clearButtonRect());
    }
}

} // namespace platform::ui
