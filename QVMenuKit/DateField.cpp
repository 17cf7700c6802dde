#include "QVMenuKit/DateField.hpp"

#include <algorithm>
#include <cmath>

#include "platform/graphics/Context.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

using platform::Context;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::intl::CalendarField;
using platform::ui::Event;
using platform::ui::View;

// ---- The divider

QVDivider::QVDivider() : View(Rect{}) {
    setFlipped(true);
    setIgnoresHits(true);
    setAccessibilityHidden(true);
}

double QVDivider::width() const { return qvEnvironment(*this).resolved().lineWidth(); }

void QVDivider::draw(Context& ctx, const Rect&) {
    const QVResolved r = qvEnvironment(*this).resolved();
    ctx.setFillColor(r.line());
    ctx.fillRect(Rect(0, 0, r.lineWidth(), bounds().height()));
}

// ---- The popup

namespace {

constexpr double kSideCalendarWidth = 264;
constexpr double kTimeWidth = 218;
constexpr double kSideListWidth = 150;

} // namespace

QVDatePopup::QVDatePopup(Inputs inputs) : View(Rect{}), in_(std::move(inputs)) {
    setFlipped(true);
    if (!in_.stage) in_.stage = std::make_shared<QVDateStage>();
    if (in_.components == QVDateComponents::dateTime) {
        divider_ = std::make_shared<QVDivider>();
        addSubview(divider_);
    }
    build();
}

std::optional<double> QVDatePopup::shownValue() const {
    if (staged_) return QVTime::keepTime(in_.value, *staged_, in_.calendar);
    return in_.value;
}

std::shared_ptr<QVTimeListView> QVDatePopup::makeList(std::optional<double> selection, double maxHeight) {
    QVTimeListView::Inputs t;
    t.selection = selection;
    t.day = selection ? *selection : platform::Clock::wall();
    t.calendar = in_.calendar;
    t.step = in_.step;
    t.lo = in_.lo;
    t.hi = in_.hi;
    t.range = in_.range;
    t.maxHeight = maxHeight;
    t.onPick = [this](double d) {
        auto keep = shared_from_this();
        if (in_.commit) in_.commit(d);
    };
    t.onCancel = [this] {
        auto keep = shared_from_this();
        if (in_.cancel) in_.cancel();
    };
    auto list = std::make_shared<QVTimeListView>(std::move(t));
    list->onResize = [this] { resized(); };
    return list;
}

void QVDatePopup::build() {
    const Calendar& cal = in_.calendar;
    auto cancel = [this] {
        auto keep = shared_from_this();
        if (in_.cancel) in_.cancel();
    };
    auto clear = [this] {
        auto keep = shared_from_this();
        if (in_.commit) in_.commit(std::nullopt);
    };
    switch (in_.components) {
    case QVDateComponents::date: {
        QVCalendarView::Inputs c{in_.value, cal, in_.range, in_.allowsClear, nullptr, clear, cancel, in_.now,
                                 !in_.sheet};
        c.onPick = [this](double day) {
            auto keep = shared_from_this();
            if (in_.commit) in_.commit(QVTime::keepTime(in_.value, day, in_.calendar));
        };
        calendar_ = std::make_shared<QVCalendarView>(std::move(c));
        calendar_->onResize = [this] { resized(); };
        addSubview(calendar_);
        break;
    }
    case QVDateComponents::time:
        list_ = makeList(in_.value, 264);
        addSubview(list_);
        break;
    case QVDateComponents::dateTime: {
        const auto shown = shownValue();
        QVCalendarView::Inputs c{shown, cal, in_.range, in_.allowsClear, nullptr, clear, cancel, in_.now, false};
        c.onPick = [this](double day) { stageDay(day); };
        if (calendar_) {
            calendar_->update(std::move(c));
        } else {
            calendar_ = std::make_shared<QVCalendarView>(std::move(c));
            calendar_->onResize = [this] { resized(); };
            addSubview(calendar_);
        }
        // The list starts afresh whenever the shown day changes.
        std::optional<double> day;
        if (shown) day = cal.startOfDay(*shown);
        if (!list_ || day != listDay_) {
            if (list_) list_->removeFromSuperview();
            list_ = makeList(shown, in_.sheet ? 170 : 300);
            listDay_ = day;
            addSubview(list_);
        }
        break;
    }
    }
    setNeedsLayout();
}

void QVDatePopup::stageDay(double day) {
    staged_ = day;
    in_.stage->day = day;
    auto keep = shared_from_this();
    build();
    resized();
}

void QVDatePopup::resized() {
    setNeedsLayout();
    auto& presenter = QVPopupPresenter::shared();
    if (presenter.contentView() == this) presenter.refit();
}

Size QVDatePopup::intrinsicContentSize() const {
    switch (in_.components) {
    case QVDateComponents::date: return calendar_->fittingSize();
    case QVDateComponents::time: {
        const Size s = list_->fittingSize();
        return {in_.sheet ? s.width : kTimeWidth, s.height};
    }
    case QVDateComponents::dateTime: {
        const Size c = calendar_->fittingSize(), l = list_->fittingSize();
        if (in_.sheet) return {std::max(c.width, l.width), c.height + 8 + l.height};
        return {kSideCalendarWidth + 12 + divider_->width() + 10 + kSideListWidth, std::max(c.height, l.height)};
    }
    }
    return {};
}

void QVDatePopup::layout() {
    const Rect b = bounds();
    switch (in_.components) {
    case QVDateComponents::date: {
        const Size s = calendar_->fittingSize();
        calendar_->setFrame(Rect((b.width() - (in_.sheet ? b.width() : s.width)) / 2, 0,
                                 in_.sheet ? b.width() : s.width, s.height));
        break;
    }
    case QVDateComponents::time: list_->setFrame(Rect(0, 0, in_.sheet ? b.width() : kTimeWidth, b.height())); break;
    case QVDateComponents::dateTime: {
        const Size c = calendar_->fittingSize(), l = list_->fittingSize();
        if (in_.sheet) {
            calendar_->setFrame(Rect(0, 0, b.width(), c.height));
            list_->setFrame(Rect(0, c.height + 8, b.width(), l.height));
        } else {
            calendar_->setFrame(Rect(0, 0, kSideCalendarWidth, c.height));
            const double dw = divider_->width();
            divider_->setFrame(Rect(kSideCalendarWidth + 12, 0, dw, b.height()));
            list_->setFrame(Rect(kSideCalendarWidth + 12 + dw + 10, 0, kSideListWidth, l.height));
        }
        break;
    }
    }
    View::layout();
}

// ---- The field

QVDateField::QVDateField(std::string label, QVBinding<std::optional<double>> selection, QVDateComponents components,
                         std::optional<QVDateRange> in, int step, Calendar calendar)
    : QVDateField(std::move(label), std::move(selection.get), std::move(selection.set), true, components, in, step,
                  std::move(calendar)) {}

QVDateField::QVDateField(std::string label, QVBinding<double> selection, QVDateComponents components,
                         std::optional<QVDateRange> in, int step, Calendar calendar)
    : QVDateField(
          std::move(label),
          [get = selection.get]() -> std::optional<double> {
              if (!get) return std::nullopt;
              return get();
          },
          [set = selection.set](std::optional<double> v) {
              if (v && set) set(*v); // a field that always holds a date never stores none
          },
          false, components, in, step, std::move(calendar)) {}

QVDateField::QVDateField(std::string label, std::function<std::optional<double>()> get,
                         std::function<void(std::optional<double>)> set, bool allowsClear,
                         QVDateComponents components, std::optional<QVDateRange> in, int step, Calendar calendar)
    : label(std::move(label)), components(components), range(in), step(step), calendar(std::move(calendar)),
      allowsClear(allowsClear), get_(std::move(get)), set_(std::move(set)) {
    stage_ = std::make_shared<QVDateStage>();
    setAccessibilityLabel(this->label);
    refreshFace();
}

std::optional<double> QVDateField::value() const { return get_ ? get_() : std::nullopt; }

void QVDateField::write(std::optional<double> v) {
    if (set_) set_(v);
    refreshFace();
}

std::string QVDateField::placeholder() const {
    switch (components) {
    case QVDateComponents::date: return "Pick a date";
    case QVDateComponents::time: return "Pick a time";
    case QVDateComponents::dateTime: return "Pick a date and time";
    }
    return {};
}

std::string QVDateField::timeLabel(double v) const {
    const int m = calendar.component(CalendarField::hour, v).value_or(0) * 60 +
                  calendar.component(CalendarField::minute, v).value_or(0);
    std::string text = QVTime::format(m);
    // Only a reading that occurs twice that day names its zone offset.
    auto first = QVTime::combine(v, m, calendar, false), later = QVTime::combine(v, m, calendar, true);
    if (first && later && *first != *later)
        if (auto abbr = calendar.timeZoneAbbreviation(v)) text += " " + *abbr;
    return text;
}

std::optional<std::string> QVDateField::faceText() const {
    const auto v = value();
    if (!v) return std::nullopt;
    switch (components) {
    case QVDateComponents::date: return QVTime::formatDate(*v, calendar);
    case QVDateComponents::time: return timeLabel(*v);
    case QVDateComponents::dateTime: return QVTime::formatDate(*v, calendar) + " \u00b7 " + timeLabel(*v);
    }
    return std::nullopt;
}

std::string QVDateField::spokenValue() const {
    const auto v = value();
    if (!v) return "None";
    switch (components) {
    case QVDateComponents::date: return QVCalendarView::spoken(*v, calendar);
    case QVDateComponents::time: return timeLabel(*v);
    case QVDateComponents::dateTime: return QVCalendarView::spoken(*v, calendar) + ", " + timeLabel(*v);
    }
    return {};
}

std::string QVDateField::accessibilityHint() const {
    return components == QVDateComponents::time ? "Shows the times" : "Shows the calendar";
}

std::optional<double> QVDateField::clamp(std::optional<double> date) const {
    if (!date || !range) return date;
    return std::min(std::max(*date, range->lower), range->upper);
}

void QVDateField::updateFace(QVFieldFace& face) const {
    const auto text = faceText();
    face.text = text ? *text : placeholder();
    face.placeholder = !text;
    face.leading = components == QVDateComponents::time ? QVGlyph::clock : QVGlyph::calendar;
    face.trailing.reset();
}

std::shared_ptr<QVDatePopup> QVDateField::content(bool sheet) {
    std::weak_ptr<View> weak = weak_from_this();
    auto self = [weak]() { return std::static_pointer_cast<QVDateField>(weak.lock()); };
    QVDatePopup::Inputs p;
    p.components = components;
    p.value = value();
    p.calendar = calendar;
    p.range = range;
    p.step = step;
    p.allowsClear = allowsClear;
    p.sheet = sheet;
    p.stage = stage_;
    p.commit = [self](std::optional<double> d) {
        auto f = self();
        if (!f) return;
        f->stage_->reset();
        f->write(f->clamp(d));
        f->setOpen(false);
    };
    p.cancel = [self] {
        auto f = self();
        if (!f) return;
        f->stage_->day.reset();
        f->stage_->escaped = true;
        f->setOpen(false);
    };
    return std::make_shared<QVDatePopup>(std::move(p));
}

void QVDateField::setOpen(bool on) {
    if (open_ == on) return;
    open_ = on;
    refreshFace();
    auto& presenter = QVPopupPresenter::shared();
    if (!on) {
        presenter.dismiss(popup_);
        return;
    }
    stage_->reset();
    std::weak_ptr<View> weak = weak_from_this();
    const QVEnvironmentValues env = qvEnvironment(*this);
    auto keep = shared_from_this();
    popup_ = presenter.present(
        *anchor(), env.qvMenuStyle, env.colorScheme, QVDatePopup::minWidth,
        [weak](QVPopupClose reason) {
            if (auto f = std::static_pointer_cast<QVDateField>(weak.lock())) f->closed(reason);
        },
        [weak]() -> std::shared_ptr<View> {
            auto f = std::static_pointer_cast<QVDateField>(weak.lock());
            if (!f) return std::make_shared<View>();
            return f->content(false);
        });
}

void QVDateField::settle(bool commit) {
    if (commit && stage_->day) write(clamp(QVTime::keepTime(value(), *stage_->day, calendar)));
    stage_->reset();
}

void QVDateField::closed(QVPopupClose reason) {
    settle(QVPopupCloses::commitsStagedDay(reason, stage_->escaped));
    afterClose(reason);
}

void QVDateField::adjust(bool increment) {
    if (!isEnabled()) return;
    const auto v = value();
    const double base = v ? *v : calendar.startOfDay(platform::Clock::wall());
    const int sign = increment ? 1 : -1;
    const auto moved = components == QVDateComponents::time
                           ? calendar.adding(CalendarField::minute, step * sign, base)
                           : calendar.adding(CalendarField::day, sign, base);
    if (!moved || (range && !range->contains(*moved))) return;
    write(*moved);
}

} // namespace orv
