#include "QVMenuKit/TimeList.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

using platform::AttributedString;
using platform::Context;
using platform::Font;
using platform::Path;
using platform::Rect;
using platform::Size;
using platform::TextAttributes;
using platform::TextLayout;
using platform::ui::Event;
using platform::ui::View;
namespace keycode = platform::ui::keycode;

namespace {

const std::string kPlaceholder = "Type a time";

TextAttributes adviceAttrs(const platform::Color& c) {
    TextAttributes a;
    a.font = Font::system(QVTimeListView::boxFont);
    a.color = c;
    return a;
}

} // namespace

// ---- The box

QVTimeTypeBox::QVTimeTypeBox(QVTimeListView& list) : TextField(Rect{}), list_(list) {
    setFlipped(true);
    setEditable(true);
    setPlaceholder(kPlaceholder);
    setFont(Font::system(QVTimeListView::boxFont));
    setAccessibilityLabel(kPlaceholder);
}

bool QVTimeTypeBox::acceptsFirstResponder() const { return !list_.staticRender(); }

bool QVTimeTypeBox::looksFocused() const { return isFirstResponder(); }

bool QVTimeTypeBox::becomeFirstResponder() {
    setNeedsDisplay();
    return TextField::becomeFirstResponder();
}

bool QVTimeTypeBox::resignFirstResponder() {
    setNeedsDisplay();
    return TextField::resignFirstResponder();
}

bool QVTimeTypeBox::keyDown(const Event& e) {
    auto keep = list_.shared_from_this();
    switch (e.keyCode) {
    case keycode::returnKey:
    case keycode::enter: list_.commitTyped(); return true;
    case keycode::escape: list_.cancel(); return true;
    default: return TextField::keyDown(e);
    }
}

void QVTimeTypeBox::draw(Context& ctx, const Rect&) {
    const QVResolved r = qvEnvironment(*this).resolved();
    const Rect b = bounds();
    ctx.setFillColor(r.t.bg);
    ctx.fill(Path::roundedRect(b, 8));
    const double lw = r.lineWidth();
    ctx.setStrokeColor(looksFocused() ? r.t.accent : r.line());
    ctx.setLineWidth(lw);
    ctx.stroke(Path::roundedRect(b.insetBy(lw / 2, lw / 2), 8 - lw / 2));
    std::string shown = list_.staticRender() ? list_.inputs().previewTyped.value_or("") : text();
    const bool placeholder = shown.empty();
    TextAttributes a;
    a.font = Font::system(QVTimeListView::boxFont);
    a.color = placeholder ? r.t.muted : r.t.ink;
    platform::ParagraphStyle ps;
    ps.lineBreak = platform::LineBreakMode::TruncateHead;
    ps.maximumLines = 1;
    TextLayout(AttributedString(placeholder ? kPlaceholder : shown, a), std::max(1.0, b.width() - 20), ps)
        .draw(ctx, {10, 8});
}

// ---- The list of times

QVTimeListView::QVTimeListView(Inputs inputs) : View(Rect{}), in_(std::move(inputs)) {
    setFlipped(true);
    setAccessibilityLabel("Times");
    slots_ = QVTime::slots(in_.day, in_.calendar, in_.step, in_.lo, in_.hi, in_.range);
    box_ = std::make_shared<QVTimeTypeBox>(*this);
    addSubview(box_);
    listClip_ = std::make_shared<View>();
    listClip_->setFlipped(true);
    listClip_->layer().masksToBounds = true;
    addSubview(listClip_);
    makeList(false);
}

void QVTimeListView::makeList(bool still) {
    std::vector<QVMenuOption<double>> options;
    options.reserve(slots_.size());
    for (const auto& s : slots_) options.emplace_back(s.label, s.date);
    const auto match = matchingRow();
    if (list_) list_->removeFromSuperview();
    list_ = std::make_shared<QVMenuList<double>>(
        options, match, "Times",
        [this](double d) {
            auto keep = shared_from_this();
            if (in_.onPick) in_.onPick(d);
        },
        [this] { cancel(); }, false, INT_MAX, std::nullopt, still ? match : std::nullopt);
    listClip_->addSubview(list_);
    listStill_ = still;
}

QVTimeListView::~QVTimeListView() = default;

bool QVTimeListView::staticRender() const { return qvEnvironment(*this).qvStaticRender; }

std::optional<double> QVTimeListView::matchingRow() const {
    if (!in_.selection) return std::nullopt;
    for (const auto& s : slots_)
        if (std::abs(s.date - *in_.selection) < 30) return s.date;
    return std::nullopt;
}

const std::string& QVTimeListView::typed() const { return box_->text(); }

bool QVTimeListView::typing() const { return box_->isFirstResponder(); }

void QVTimeListView::cancel() {
    auto keep = shared_from_this();
    if (in_.onCancel) in_.onCancel();
}

void QVTimeListView::commitTyped() {
    auto keep = shared_from_this();
    const bool hadAdvice = bad_.has_value();
    auto say = [&](std::string text) {
        bad_ = std::move(text);
        setNeedsLayout();
        setNeedsDisplay();
        if (onResize) onResize();
    };
    const auto m = QVTime::parse(typed());
    if (!m) return say("Try a time like 9:30pm");
    if (*m < in_.lo || *m > in_.hi)
        return say("Pick a time between " + QVTime::format(in_.lo) + " and " + QVTime::format(in_.hi));
    const auto date = QVTime::combine(in_.day, *m, in_.calendar, false);
    if (!date) return say(QVTime::format(*m) + " is skipped that day (the clocks move forward)");
    if (in_.range && !in_.range->contains(*date))
        return say("Pick a time between " + QVTime::describe(in_.range->lower, in_.calendar) + " and " +
                   QVTime::describe(in_.range->upper, in_.calendar));
    bad_.reset();
    if (hadAdvice) {
        setNeedsLayout();
        setNeedsDisplay();
        if (onResize) onResize();
    }
    if (in_.onPick) in_.onPick(*date);
}

double QVTimeListView::boxHeight() const { return Font::system(boxFont).lineHeight() + 16; }

double QVTimeListView::adviceHeight(double width) const {
    if (!bad_) return 0;
    const Size s = TextLayout(AttributedString(*bad_, adviceAttrs(platform::Color::black())), std::max(1.0, width - 24))
                       .size();
    return std::ceil(s.height) + 12;
}

double QVTimeListView::listHeight() const {
    return std::min(in_.maxHeight, std::ceil(list_->intrinsicContentSize().height));
}

Size QVTimeListView::intrinsicContentSize() const {
    const double w = std::max(list_->intrinsicContentSize().width,
                              std::ceil(platform::text::width(kPlaceholder, Font::system(boxFont))) + 24);
    const double width = bounds().width() > 0 ? bounds().width() : w;
    return {w, 2 + boxHeight() + 6 + adviceHeight(width) + listHeight()};
}

void QVTimeListView::layout() {
    // A still render shows the matching row as the list's highlight.
    if (staticRender() && !listStill_) makeList(true);
    const double w = bounds().width();
    box_->setFrame(Rect(2, 2, std::max(0.0, w - 4), boxHeight()));
    double y = 2 + boxHeight() + 6 + adviceHeight(w);
    const double h = std::max(0.0, std::min(listHeight(), bounds().height() - y));
    listClip_->setFrame(Rect(0, y, w, h));
    list_->setFrame(Rect(0, 0, w, h));
    View::layout();
}

void QVTimeListView::draw(Context& ctx, const Rect&) {
    if (!bad_) return;
    const QVResolved r = qvEnvironment(*this).resolved();
    const double w = bounds().width();
    TextLayout(AttributedString(*bad_, adviceAttrs(r.t.muted)), std::max(1.0, w - 24)).draw(ctx, {12, 2 + boxHeight() + 6 + 6});
}

} // namespace orv
