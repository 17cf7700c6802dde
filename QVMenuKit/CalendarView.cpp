#include "QVMenuKit/CalendarView.hpp"

#include <algorithm>
#include <cmath>

#include "QVMenuKit/MenuRules.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

using platform::AttributedString;
using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::TextAttributes;
using platform::TextLayout;
using platform::intl::CalendarField;
using platform::ui::Event;
using platform::ui::View;
namespace keycode = platform::ui::keycode;

namespace {

TextAttributes attrs(const Font& f, const platform::Color& c) {
    TextAttributes a;
    a.font = f;
    a.color = c;
    return a;
}

// One line centred in `r` (y-down context).
void drawCentred(Context& ctx, const std::string& s, const TextAttributes& a, const Rect& r) {
    platform::ParagraphStyle ps;
    ps.lineBreak = platform::LineBreakMode::TruncateTail;
    ps.maximumLines = 1;
    ps.alignment = platform::TextAlignment::Center;
    TextLayout layout(AttributedString(s, a), std::max(1.0, r.width()), ps);
    layout.draw(ctx, {r.minX(), r.midY() - layout.size().height / 2});
}

bool inside(const View& v, const Event& e) { return v.bounds().contains(v.convertFromWindow(e.location)); }

const double kTitleRow = 32;
const double kTitleGap = 8;
const double kHeaderFont = 12;

double headerHeight() { return 4 + Font::system(kHeaderFont).lineHeight() + 4; }

} // namespace

// ---- The hover button

QVHoverBody::QVHoverBody(QVHoverButtonStyle style) : Control(Rect{}), style(style) { setFlipped(true); }

bool QVHoverBody::showsHoverFill() const { return style.enabled && isEnabled() && (hover_ || pressed_); }

void QVHoverBody::rebuildTracking() {
    removeAllTrackingAreas();
    namespace tr = platform::ui::tracking;
    addTrackingArea(bounds(), tr::mouseEnteredAndExited | tr::activeAlways | tr::inVisibleRect);
}

void QVHoverBody::draw(Context& ctx, const Rect&) {
    const QVResolved r = qvEnvironment(*this).resolved();
    if (showsHoverFill()) {
        ctx.setFillColor(r.t.hover);
        ctx.fill(Path::roundedRect(bounds(), style.radius));
    }
    drawLabel(ctx, r);
}

void QVHoverBody::drawLabel(Context& ctx, const QVResolved& r) {
    if (label) label(ctx, bounds(), r);
}

bool QVHoverBody::mouseDown(const Event&) {
    pressed_ = isEnabled();
    setNeedsDisplay();
    return true;
}

bool QVHoverBody::mouseDragged(const Event& e) {
    if (!isEnabled()) return true;
    const bool in = inside(*this, e);
    if (in != pressed_) {
        pressed_ = in;
        setNeedsDisplay();
    }
    return true;
}

bool QVHoverBody::mouseUp(const Event& e) {
    const bool was = pressed_;
    pressed_ = false;
    setNeedsDisplay();
    if (was && inside(*this, e)) {
        auto keep = shared_from_this();
        sendAction();
    }
    return true;
}

void QVHoverBody::mouseEntered(const Event&) {
    hover_ = true;
    setNeedsDisplay();
}

void QVHoverBody::mouseExited(const Event&) {
    hover_ = false;
    setNeedsDisplay();
}

// ---- The link button

QVLinkButton::QVLinkButton(std::string title, std::function<void()> onPress)
    : QVHoverBody({6, false}), title(std::move(title)) {
    setAccessibilityLabel(this->title);
    action = [onPress = std::move(onPress)](platform::ui::Control&) {
        if (onPress) onPress();
    };
}

Size QVLinkButton::intrinsicContentSize() const {
    const Font f = Font::system(14, FontWeight::Semibold);
    return {std::ceil(platform::text::width(title, f) + 12), std::ceil(f.lineHeight() + 8)};
}

void QVLinkButton::drawLabel(Context& ctx, const QVResolved& r) {
    // No hover fill: only a press shows.
    if (pressed()) {
        ctx.setFillColor(r.t.hover);
        ctx.fill(Path::roundedRect(bounds(), 6));
    }
    drawCentred(ctx, title, attrs(Font::system(14, FontWeight::Semibold), r.t.accentInk), bounds().insetBy(6, 4));
}

// ---- The grid

class QVDayGrid : public View {
public:
    explicit QVDayGrid(QVCalendarView& owner) : owner_(owner) {
        setFlipped(true);
        setAccessibilityLabel("Days");
    }
    bool acceptsFirstResponder() const override { return true; }
    bool becomeFirstResponder() override {
        redrawCells();
        return true;
    }
    bool resignFirstResponder() override {
        redrawCells();
        return true;
    }
    void redrawCells() {
        for (auto& c : subviews()) c->setNeedsDisplay();
    }
    bool mouseDown(const Event&) override { return true; }
    bool keyDown(const Event& e) override {
        auto keep = owner_.shared_from_this();
        switch (e.keyCode) {
        case keycode::leftArrow: owner_.step(-1); return true;
        case keycode::rightArrow: owner_.step(1); return true;
        case keycode::upArrow: owner_.step(-7); return true;
        case keycode::downArrow: owner_.step(7); return true;
        case keycode::returnKey:
        case keycode::enter: owner_.pressReturn(); return true;
        case keycode::escape:
            if (owner_.in_.onCancel) owner_.in_.onCancel();
            return true;
        default: return false;
        }
    }

private:
    QVCalendarView& owner_;
};

// ---- A day

QVDayCell::QVDayCell(QVCalendarView& owner, double date, int number)
    : QVHoverBody({9, true}), date(date), number(number), owner_(owner) {
    setAccessibilityLabel(QVCalendarView::spoken(date, owner.in_.calendar));
}

std::string QVDayCell::accessibilityHint() const { return owner_.flags(date).today ? "Today" : ""; }

bool QVDayCell::isAccessibilitySelected() const { return owner_.flags(date).selected; }

void QVDayCell::drawLabel(Context& ctx, const QVResolved& r) {
    const auto f = owner_.flags(date);
    const Path shape = Path::roundedRect(bounds(), 9);
    if (f.selected) {
        ctx.setFillColor(r.t.accent);
        ctx.fill(shape);
    } else if (f.focused && owner_.gridFocused()) {
        ctx.setFillColor(r.t.hover);
        ctx.fill(shape);
    }
    if (f.today && !f.selected) {
        const double w = r.lineWidth();
        ctx.setStrokeColor(r.line());
        ctx.setLineWidth(w);
        ctx.stroke(Path::roundedRect(bounds().insetBy(w / 2, w / 2), 9 - w / 2));
    }
    const Font font = Font::monospacedDigit(QVCalendarView::dayFont, f.selected ? FontWeight::Semibold : FontWeight::Regular);
    drawCentred(ctx, std::to_string(number), attrs(font, f.selected ? r.t.onAccent : r.t.ink), bounds());
}

// ---- The calendar

QVCalendarView::QVCalendarView(Inputs inputs) : View(Rect{}), in_(std::move(inputs)), month_(QVMenuRules::distantPast) {
    setFlipped(true);
    setAccessibilityLabel("Calendar");
    auto navButton = [this](QVGlyph glyph, const std::string& label, int delta) {
        auto b = std::make_shared<QVHoverBody>(QVHoverButtonStyle{8, true});
        b->setAccessibilityLabel(label);
        b->label = [glyph](Context& ctx, const Rect& bounds, const QVResolved& r) {
            QVGlyphs::stroke(ctx, glyph, Rect(bounds.midX() - 9, bounds.midY() - 9, 18, 18), 2, r.t.ink);
        };
        b->action = [this, delta](platform::ui::Control&) { stepMonth(delta); };
        addSubview(b);
        return b;
    };
    prev_ = navButton(QVGlyph::chevronLeft, "Previous month", -1);
    next_ = navButton(QVGlyph::chevronRight, "Next month", 1);
    titleView_ = std::make_shared<View>();
    titleView_->setFlipped(true);
    titleView_->setAccessibilityRole("AXHeading");
    titleView_->setIgnoresHits(true);
    titleView_->drawHandler = [this](View& v, Context& ctx) {
        drawCentred(ctx, titleText_, attrs(Font::system(15, FontWeight::Bold), resolved().t.ink), v.bounds());
    };
    addSubview(titleView_);
    header_ = std::make_shared<View>();
    header_->setFlipped(true);
    header_->setAccessibilityHidden(true);
    header_->setIgnoresHits(true);
    header_->drawHandler = [this](View& v, Context& ctx) {
        const double w = v.bounds().width(), col = (w - 6 * spacing) / 7;
        const auto a = attrs(Font::system(kHeaderFont), resolved().t.muted);
        for (size_t i = 0; i < symbols_.size() && i < 7; ++i)
            drawCentred(ctx, symbols_[i], a, Rect(double(i) * (col + spacing), 4, col, v.bounds().height() - 8));
    };
    addSubview(header_);
    grid_ = std::make_shared<QVDayGrid>(*this);
    addSubview(grid_);
    today_ = std::make_shared<QVLinkButton>("Today", [this] { pressToday(); });
    addSubview(today_);
    clear_ = std::make_shared<QVLinkButton>("Clear", [this] {
        auto keep = shared_from_this();
        if (in_.onClear) in_.onClear();
    });
    addSubview(clear_);
    reload();
}

QVCalendarView::~QVCalendarView() = default;

void QVCalendarView::update(Inputs inputs) {
    in_ = std::move(inputs);
    reload();
}

std::string QVCalendarView::monthTitle(double date, const Calendar& calendar) {
    return platform::intl::formatSkeleton(date, calendar, "MMMMyyyy", "en_US");
}

std::string QVCalendarView::spoken(double date, const Calendar& calendar) {
    return platform::intl::formatFullDate(date, calendar, "en_US");
}

QVResolved QVCalendarView::resolved() const { return qvEnvironment(*this).resolved(); }

double QVCalendarView::today() const {
    return in_.calendar.startOfDay(in_.now ? *in_.now : platform::Clock::wall());
}

double QVCalendarView::monthStart(double date) const {
    auto y = in_.calendar.component(CalendarField::year, date);
    auto m = in_.calendar.component(CalendarField::month, date);
    if (!y || !m) return date;
    return in_.calendar.date(*y, *m).value_or(date);
}

std::optional<double> QVCalendarView::chosenMonth() const {
    if (month_ == QVMenuRules::distantPast) return std::nullopt;
    return month_;
}

double QVCalendarView::shownMonth() const {
    if (month_ != QVMenuRules::distantPast) return month_;
    return monthStart(in_.selection ? *in_.selection : today());
}

const std::vector<std::optional<double>>& QVCalendarView::days() const {
    const double start = shownMonth();
    if (days_ && daysFor_ == start) return *days_;
    std::vector<std::optional<double>> out;
    const Calendar& cal = in_.calendar;
    const int weekday = cal.component(CalendarField::weekday, start).value_or(cal.firstWeekday());
    const int lead = (weekday - cal.firstWeekday() + 7) % 7;
    out.assign(size_t(lead), std::nullopt);
    const int n = cal.daysInMonth(start).value_or(30);
    for (int i = 0; i < n; ++i) out.push_back(cal.adding(CalendarField::day, i, start));
    while (out.size() % 7) out.push_back(std::nullopt);
    days_ = std::move(out);
    daysFor_ = start;
    return *days_;
}

bool QVCalendarView::allowed(double date) const {
    if (!in_.range) return true;
    const Calendar& cal = in_.calendar;
    const double d = cal.startOfDay(date);
    return d >= cal.startOfDay(in_.range->lower) && d <= cal.startOfDay(in_.range->upper);
}

std::vector<std::string> QVCalendarView::weekdayHeader() const {
    std::vector<std::string> s = in_.calendar.veryShortStandaloneWeekdaySymbols();
    const int first = in_.calendar.firstWeekday();
    if (s.size() != 7 || first < 1 || first > 7) return s;
    std::rotate(s.begin(), s.begin() + (first - 1), s.end());
    return s;
}

QVCalendarView::Flags QVCalendarView::flags(double day) const {
    const Calendar& cal = in_.calendar;
    Flags f;
    f.selected = in_.selection && cal.isSameDay(*in_.selection, day);
    f.today = cal.isSameDay(day, today());
    f.allowed = allowed(day);
    f.focused = focusedDay_ && cal.isSameDay(*focusedDay_, day);
    return f;
}

bool QVCalendarView::gridFocused() const { return grid_->isFirstResponder(); }

View& QVCalendarView::grid() const { return *grid_; }

QVDayCell* QVCalendarView::cell(double day) const {
    for (auto& v : grid_->subviews())
        if (auto* c = dynamic_cast<QVDayCell*>(v.get()); c && in_.calendar.isSameDay(c->date, day)) return c;
    return nullptr;
}

void QVCalendarView::reload() {
    days_.reset();
    titleText_ = monthTitle(shownMonth(), in_.calendar);
    titleView_->setAccessibilityLabel(titleText_);
    symbols_ = weekdayHeader();
    std::vector<std::shared_ptr<View>> cells;
    for (const auto& d : days()) {
        if (!d) continue;
        const int number = in_.calendar.component(CalendarField::day, *d).value_or(0);
        auto c = std::make_shared<QVDayCell>(*this, *d, number);
        const Flags f = flags(*d);
        c->style.enabled = !f.selected;
        c->setEnabled(f.allowed);
        c->setAlphaValue(f.allowed ? 1 : 0.35);
        const double date = *d;
        c->action = [this, date](platform::ui::Control&) {
            if (!allowed(date)) return;
            auto keep = shared_from_this();
            if (in_.onPick) in_.onPick(date);
        };
        cells.push_back(std::move(c));
    }
    grid_->setSubviews(std::move(cells));
    clear_->setHidden(!in_.showsClear);
    setNeedsLayout();
    setNeedsDisplay();
}

void QVCalendarView::monthChanged() {
    reload();
    if (auto* s = superview()) s->setNeedsLayout();
    if (onResize) onResize();
}

void QVCalendarView::step(int days) {
    const Calendar& cal = in_.calendar;
    const double base = focusedDay_ ? *focusedDay_ : cal.startOfDay(in_.selection ? *in_.selection : today());
    auto target = cal.adding(CalendarField::day, days, base);
    if (!target) return;
    focusedDay_ = *target;
    if (!cal.isSameMonth(*target, shownMonth())) {
        month_ = monthStart(*target);
        monthChanged();
    } else {
        grid_->redrawCells();
    }
}

void QVCalendarView::stepMonth(int delta) {
    const double shown = shownMonth();
    month_ = in_.calendar.adding(CalendarField::month, delta, shown).value_or(shown);
    monthChanged();
}

void QVCalendarView::pressReturn() {
    if (!focusedDay_ || !allowed(*focusedDay_)) return;
    auto keep = shared_from_this();
    if (in_.onPick) in_.onPick(*focusedDay_);
}

void QVCalendarView::pressToday() {
    const double t = today();
    if (allowed(t)) {
        auto keep = shared_from_this();
        if (in_.onPick) in_.onPick(t);
        return;
    }
    month_ = monthStart(t);
    monthChanged();
}

void QVCalendarView::viewDidMoveToWindow() {
    if (!window() || appeared_) return;
    appeared_ = true;
    const Calendar& cal = in_.calendar;
    focusedDay_ = cal.startOfDay(in_.selection ? *in_.selection : today());
    window()->makeFirstResponder(grid_.get());
    grid_->redrawCells();
}

double QVCalendarView::rowsHeight(size_t cells) const {
    const size_t rows = (cells + 6) / 7;
    return rows ? double(rows) * cellHeight + double(rows - 1) * spacing : 0;
}

double QVCalendarView::footerHeight() const { return 8 + 8 + today_->intrinsicContentSize().height; }

Size QVCalendarView::intrinsicContentSize() const {
    const double h = padding + kTitleRow + kTitleGap + headerHeight() + rowsHeight(days().size()) + footerHeight() +
                     padding;
    return {fixedWidth, std::ceil(h)};
}

void QVCalendarView::layout() {
    const double w = in_.fixedWidth ? fixedWidth : bounds().width();
    const double inner = std::max(0.0, w - 2 * padding);
    double y = padding;
    prev_->setFrame(Rect(padding, y, kTitleRow, kTitleRow));
    next_->setFrame(Rect(padding + inner - kTitleRow, y, kTitleRow, kTitleRow));
    titleView_->setFrame(Rect(padding + kTitleRow, y, std::max(0.0, inner - 2 * kTitleRow), kTitleRow));
    y += kTitleRow + kTitleGap;
    header_->setFrame(Rect(padding, y, inner, headerHeight()));
    y += headerHeight();
    const auto& cells = days();
    const double gridH = rowsHeight(cells.size());
    grid_->setFrame(Rect(padding, y, inner, gridH));
    const double col = (inner - 6 * spacing) / 7;
    size_t k = 0;
    const auto& views = grid_->subviews();
    for (size_t i = 0; i < cells.size(); ++i) {
        if (!cells[i]) continue;
        if (k >= views.size()) break;
        const double cx = double(i % 7) * (col + spacing), cy = double(i / 7) * (cellHeight + spacing);
        views[k++]->setFrame(Rect(cx, cy, col, cellHeight));
    }
    y += gridH + 16;
    const Size ts = today_->intrinsicContentSize();
    today_->setFrame(Rect(padding, y, ts.width, ts.height));
    const Size cs = clear_->intrinsicContentSize();
    clear_->setFrame(Rect(padding + inner - cs.width, y, cs.width, cs.height));
    View::layout();
}

void QVCalendarView::draw(Context& ctx, const Rect&) {
    // The footer's hairline, 8 under the grid.
    const QVResolved r = resolved();
    const double w = in_.fixedWidth ? fixedWidth : bounds().width();
    const double y = grid_->frame().maxY() + 8;
    ctx.setFillColor(r.line());
    ctx.fillRect(Rect(padding, y, std::max(0.0, w - 2 * padding), r.lineWidth()));
}

} // namespace orv
