// The month grid: its layout under Sunday-first and Monday-first calendars,
// and the cursor, range, Today and Clear driven by real key and mouse events.
#include "MenuKitTestSupport.hpp"

#include "QVMenuKit/CalendarView.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace kittest;
using namespace orv;
using namespace timetest;

namespace {

// A container that records keys nobody below it took.
class KeySink : public View {
public:
    int unhandled = 0;
    bool keyDown(const Event&) override {
        ++unhandled;
        return true;
    }
};

struct Harness {
    std::vector<double> picks;
    int clears = 0, cancels = 0;
    std::shared_ptr<KeySink> sink;
    std::shared_ptr<QVCalendarView> cal;

    QVCalendarView::Inputs inputs(std::optional<double> selection, Calendar c, std::optional<QVDateRange> range,
                                  std::optional<double> now) {
        QVCalendarView::Inputs in;
        in.selection = selection;
        in.calendar = std::move(c);
        in.range = range;
        in.now = now;
        in.onPick = [this](double d) { picks.push_back(d); };
        in.onClear = [this] { ++clears; };
        in.onCancel = [this] { ++cancels; };
        return in;
    }
    Harness(Window& parent, std::optional<double> selection, Calendar c, std::optional<QVDateRange> range = {},
            std::optional<double> now = {}) {
        sink = std::make_shared<KeySink>();
        sink->setFrame(Rect(10, 10, 300, 400));
        parent.contentView()->addSubview(sink);
        cal = std::make_shared<QVCalendarView>(inputs(selection, std::move(c), range, now));
        cal->setFrame(Rect(Point{10, 10}, cal->fittingSize()));
        sink->addSubview(cal);
        cal->layoutSubtreeIfNeeded();
    }
    Point cellPoint(double day) const {
        auto* c = cal->cell(day);
        EXPECT_TRUE(c);
        if (!c) return {};
        const Rect r = c->convertRectToScreen(c->bounds());
        return {r.midX(), r.midY()};
    }
};

size_t countDays(const std::vector<std::optional<double>>& cells) {
    return size_t(std::count_if(cells.begin(), cells.end(), [](auto& d) { return d.has_value(); }));
}

TEST(CalendarGrid, RowsAndColumnsFollowTheFirstWeekday) {
    PinnedDefaults pinned;
    const struct {
        int year, month, firstWeekday;
        size_t lead, cells;
    } cases[] = {
        {2026, 2, 1, 0, 28}, // February starting on Sunday: 4 rows
        {2026, 2, 2, 6, 35}, // the same month Monday-first: 5 rows
        {2021, 2, 2, 0, 28}, // February starting on Monday, Monday-first: 4 rows
        {2024, 3, 1, 5, 42}, // 31 days from a Friday: 6 rows
        {2024, 3, 2, 4, 35},
        {2026, 8, 1, 6, 42}, // 31 days from the last column
        {2026, 8, 2, 5, 42},
    };
    for (const auto& c : cases) {
        Calendar cal("America/New_York", "en_US");
        cal.setFirstWeekday(c.firstWeekday);
        QVCalendarView::Inputs in;
        in.selection = at(cal, c.year, c.month, 10, 15);
        in.calendar = cal;
        QVCalendarView view(in);
        const auto& days = view.days();
        ASSERT_EQ(days.size(), c.cells) << c.year << "-" << c.month << " fw " << c.firstWeekday;
        for (size_t i = 0; i < c.lead; ++i) EXPECT_FALSE(days[i]);
        ASSERT_TRUE(days[c.lead]);
        EXPECT_EQ(*days[c.lead], at(cal, c.year, c.month, 1));
        EXPECT_EQ(countDays(days), size_t(*cal.daysInMonth(*days[c.lead])));
        EXPECT_EQ(view.weekdayHeader(), c.firstWeekday == 1
                                            ? (std::vector<std::string>{"S", "M", "T", "W", "T", "F", "S"})
                                            : (std::vector<std::string>{"M", "T", "W", "T", "F", "S", "S"}));
    }
    // Six rows stand 38 points taller than five.
    Calendar ny("America/New_York", "en_US");
    QVCalendarView::Inputs five, six;
    five.calendar = six.calendar = ny;
    five.selection = at(ny, 2024, 4, 2);
    six.selection = at(ny, 2024, 3, 2);
    EXPECT_EQ(QVCalendarView(six).intrinsicContentSize().height - QVCalendarView(five).intrinsicContentSize().height, 38);
    EXPECT_EQ(QVCalendarView(five).intrinsicContentSize().width, 276);
}

TEST(CalendarGrid, TextsAreEnglishWhateverTheCalendarsLocale) {
    PinnedDefaults pinned;
    Calendar de("Europe/Berlin", "de_DE");
    const double t = at(de, 2024, 3, 5, 12);
    EXPECT_EQ(QVCalendarView::monthTitle(t, de), "March 2024");
    EXPECT_EQ(QVCalendarView::spoken(t, de), "Tuesday, March 5, 2024");
    QVCalendarView::Inputs in;
    in.calendar = de;
    in.selection = t;
    QVCalendarView view(in);
    EXPECT_EQ(view.title(), "March 2024");
    EXPECT_EQ(view.weekdayHeader(), (std::vector<std::string>{"M", "D", "M", "D", "F", "S", "S"})); // Monday-first
    EXPECT_EQ(view.cell(t)->accessibilityLabel(), "Tuesday, March 5, 2024");
}

using Calendars = KitTest;

TEST_F(Calendars, ArrowKeysMoveTheCursorAcrossMonthsAndReturnPicks) {
    const Calendar ny = newYork();
    Harness h(*parent, at(ny, 2024, 3, 5, 9, 30), ny, std::nullopt, at(ny, 2024, 3, 20, 8));
    ASSERT_TRUE(h.cal->gridFocused());
    EXPECT_EQ(h.cal->focusedDay(), at(ny, 2024, 3, 5));
    EXPECT_EQ(h.cal->title(), "March 2024");

    key(keycode::rightArrow);
    EXPECT_EQ(h.cal->focusedDay(), at(ny, 2024, 3, 6));
    key(keycode::upArrow); // out of the first week: into February
    EXPECT_EQ(h.cal->focusedDay(), at(ny, 2024, 2, 28));
    EXPECT_EQ(h.cal->title(), "February 2024");
    key(keycode::downArrow);
    key(keycode::leftArrow);
    EXPECT_EQ(h.cal->focusedDay(), at(ny, 2024, 3, 5));
    EXPECT_EQ(h.cal->title(), "March 2024");
    for (int i = 0; i < 4; ++i) key(keycode::downArrow); // across the clock change, into April
    EXPECT_EQ(h.cal->focusedDay(), at(ny, 2024, 4, 2));
    EXPECT_EQ(h.cal->title(), "April 2024");
    EXPECT_TRUE(h.cal->flags(at(ny, 2024, 4, 2, 12)).focused);

    key(keycode::returnKey);
    EXPECT_EQ(h.picks, std::vector<double>{at(ny, 2024, 4, 2)});
    key(keycode::escape);
    EXPECT_EQ(h.cancels, 1);
    key(0, "x"); // not the grid's: goes up
    EXPECT_EQ(h.sink->unhandled, 1);

    // The cursor fixed the month: a new selection no longer moves the grid.
    h.cal->update(h.inputs(at(ny, 2024, 7, 1), ny, std::nullopt, at(ny, 2024, 3, 20, 8)));
    EXPECT_EQ(h.cal->title(), "April 2024");
    EXPECT_TRUE(h.cal->cell(at(ny, 2024, 4, 2)));
}

TEST_F(Calendars, ShownMonthFollowsTheValueUntilChosen) {
    const Calendar ny = newYork();
    Harness h(*parent, std::nullopt, ny, std::nullopt, at(ny, 2024, 3, 20, 8));
    EXPECT_EQ(h.cal->title(), "March 2024");
    EXPECT_EQ(h.cal->focusedDay(), at(ny, 2024, 3, 20));
    h.cal->update(h.inputs(at(ny, 2024, 6, 1), ny, std::nullopt, at(ny, 2024, 3, 20, 8)));
    EXPECT_EQ(h.cal->title(), "June 2024");
    EXPECT_FALSE(h.cal->chosenMonth());
    click(centre(h.cal->nextButton()));
    EXPECT_EQ(h.cal->title(), "July 2024");
    click(centre(h.cal->previousButton()));
    click(centre(h.cal->previousButton()));
    EXPECT_EQ(h.cal->title(), "May 2024");
    h.cal->update(h.inputs(at(ny, 2024, 9, 1), ny, std::nullopt, at(ny, 2024, 3, 20, 8)));
    EXPECT_EQ(h.cal->title(), "May 2024");
    EXPECT_TRUE(h.picks.empty());
}

TEST_F(Calendars, RangeDisablesDaysAndTodayOnlyShowsItsMonthWhenOutside) {
    const Calendar ny = newYork();
    const QVDateRange range{at(ny, 2024, 3, 3, 12), at(ny, 2024, 3, 10, 8)};
    Harness h(*parent, at(ny, 2024, 3, 5), ny, range, at(ny, 2024, 4, 20, 8));
    for (int d = 1; d <= 12; ++d) {
        const bool want = d >= 3 && d <= 10;
        EXPECT_EQ(h.cal->allowed(at(ny, 2024, 3, d, 23, 59)), want) << d;
        EXPECT_EQ(h.cal->cell(at(ny, 2024, 3, d))->isEnabled(), want) << d;
        EXPECT_EQ(h.cal->cell(at(ny, 2024, 3, d))->alphaValue(), want ? 1 : 0.35) << d;
    }
    // A click on a disabled day picks nothing; on an allowed one, the start of that day.
    click(h.cellPoint(at(ny, 2024, 3, 11)));
    EXPECT_TRUE(h.picks.empty());
    click(h.cellPoint(at(ny, 2024, 3, 10)));
    EXPECT_EQ(h.picks, std::vector<double>{at(ny, 2024, 3, 10)});
    EXPECT_EQ(h.cal->focusedDay(), at(ny, 2024, 3, 5)); // clicks leave the cursor alone

    // The cursor may rest on a disallowed day; Return there does nothing but is still taken.
    for (int i = 0; i < 6; ++i) key(keycode::rightArrow);
    EXPECT_EQ(h.cal->focusedDay(), at(ny, 2024, 3, 11));
    key(keycode::returnKey);
    EXPECT_EQ(h.picks.size(), 1u);
    EXPECT_EQ(h.sink->unhandled, 0);

    // Today lies outside the range: Today shows April and picks nothing.
    click(centre(h.cal->todayButton()));
    EXPECT_EQ(h.picks.size(), 1u);
    EXPECT_EQ(h.cal->title(), "April 2024");
    EXPECT_TRUE(h.cal->flags(at(ny, 2024, 4, 20, 18)).today);

    h.cal->layoutSubtreeIfNeeded(); // April has a row less
    click(centre(*h.cal->clearButton()));
    EXPECT_EQ(h.clears, 1);
}

TEST_F(Calendars, TodayPicksTheStartOfTodayAndClearCanBeLeftOut) {
    const Calendar ny = newYork();
    Harness h(*parent, std::nullopt, ny, std::nullopt, at(ny, 2024, 11, 3, 22));
    click(centre(h.cal->todayButton()));
    EXPECT_EQ(h.picks, std::vector<double>{at(ny, 2024, 11, 3)});
    auto in = h.inputs(std::nullopt, ny, std::nullopt, at(ny, 2024, 11, 3, 22));
    in.showsClear = false;
    h.cal->update(in);
    EXPECT_FALSE(h.cal->clearButton());
    h.cal->layoutSubtreeIfNeeded();
    EXPECT_EQ(h.clears, 0);
}

TEST_F(Calendars, SelectedTodayHasNoHoverFillNorRing) {
    const Calendar ny = newYork();
    Harness h(*parent, at(ny, 2024, 3, 20, 10), ny, std::nullopt, at(ny, 2024, 3, 20, 8));
    auto* sel = h.cal->cell(at(ny, 2024, 3, 20));
    ASSERT_TRUE(sel);
    const auto f = h.cal->flags(sel->date);
    EXPECT_TRUE(f.selected);
    EXPECT_TRUE(f.today);
    EXPECT_TRUE(sel->isAccessibilitySelected());
    EXPECT_EQ(sel->accessibilityHint(), "Today");
    hover(centre(*sel));
    EXPECT_TRUE(sel->hover());
    EXPECT_FALSE(sel->showsHoverFill());
    auto* other = h.cal->cell(at(ny, 2024, 3, 21));
    hover(centre(*other));
    EXPECT_TRUE(other->showsHoverFill());
    EXPECT_EQ(other->accessibilityHint(), "");
}

TEST_F(Calendars, WithoutFixedWidthTheGridStretches) {
    const Calendar ny = newYork();
    Harness h(*parent, at(ny, 2024, 3, 5), ny);
    EXPECT_EQ(h.cal->frame().width(), 276);
    auto in = h.cal->inputs();
    in.fixedWidth = false;
    h.cal->update(in);
    h.cal->setFrameSize({400, h.cal->fittingSize().height});
    h.cal->layoutSubtreeIfNeeded();
    const Rect last = h.cal->cell(at(ny, 2024, 3, 9))->frame(); // a Saturday: the last column
    EXPECT_DOUBLE_EQ(h.cal->grid().frame().minX() + last.maxX(), 400 - 7);
    EXPECT_DOUBLE_EQ(h.cal->nextButton().frame().maxX(), 400 - 7);
}

} // namespace
