// The time list's typed times and rows, and the date field with its popup:
// opened through the presenter, closed for every reason, the staged day
// kept or dropped as each reason says, the closing click swallowed.
#include "MenuKitTestSupport.hpp"

#include "QVMenuKit/DateField.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace kittest;
using namespace orv;
using namespace timetest;

namespace {

using platform::intl::CalendarField;

// ---- The time list

struct TimeListHarness {
    std::vector<double> picks;
    int cancels = 0;
    std::shared_ptr<QVTimeListView> list;
    TimeListHarness(Window& parent, QVTimeListView::Inputs in) {
        in.onPick = [this](double d) { picks.push_back(d); };
        in.onCancel = [this] { ++cancels; };
        list = std::make_shared<QVTimeListView>(std::move(in));
        list->setFrame(Rect(Point{20, 20}, list->fittingSize()));
        parent.contentView()->addSubview(list);
        list->layoutSubtreeIfNeeded();
    }
};

QVTimeListView::Inputs listInputs(const Calendar& cal, double day, std::optional<double> selection = {}) {
    QVTimeListView::Inputs in;
    in.calendar = cal;
    in.day = day;
    in.selection = selection;
    return in;
}

using TimeList = KitTest;

TEST_F(TimeList, TypedTimesArePickedOrRefusedWithAdvice) {
    const Calendar ny = newYork();
    auto in = listInputs(ny, at(ny, 2024, 3, 10, 12));
    in.lo = 60;
    in.hi = 1020;
    in.range = QVDateRange{at(ny, 2024, 3, 10, 4), at(ny, 2024, 3, 10, 16, 30)};
    TimeListHarness h(*parent, in);
    EXPECT_EQ(h.list->list().config().options.size(), 51u); // 4am to 4:30pm
    auto& box = h.list->typeBox();
    click(centre(box));
    ASSERT_TRUE(h.list->typing());
    const struct {
        const char* text;
        std::optional<std::string> advice;
    } cases[] = {
        {"soon", "Try a time like 9:30pm"},
        {"8pm", "Pick a time between 1am and 5pm"},
        {"2:30am", "2:30am is skipped that day (the clocks move forward)"},
        {"3:30", "Pick a time between Mar 10, 2024 4am and Mar 10, 2024 4:30pm"},
        {"4:45pm", "Pick a time between Mar 10, 2024 4am and Mar 10, 2024 4:30pm"},
    };
    for (const auto& c : cases) {
        box.setText("");
        type(c.text);
        key(keycode::returnKey);
        EXPECT_EQ(h.list->bad(), c.advice) << c.text;
        EXPECT_EQ(h.list->typed(), c.text); // the text stays
        EXPECT_TRUE(h.picks.empty()) << c.text;
    }
    // Editing keeps the advice until the next commit; an accepted time clears it.
    box.setText("");
    type("4:15 pm");
    EXPECT_TRUE(h.list->bad());
    key(keycode::returnKey);
    EXPECT_FALSE(h.list->bad());
    EXPECT_EQ(h.picks, std::vector<double>{at(ny, 2024, 3, 10, 16, 15)});
    key(keycode::escape);
    EXPECT_EQ(h.cancels, 1);
}

TEST_F(TimeList, TheRowWithin30SecondsIsHighlightedAndPicked) {
    const Calendar ny = newYork();
    const double day = at(ny, 2024, 6, 12);
    {
        TimeListHarness h(*parent, listInputs(ny, day, at(ny, 2024, 6, 12, 9, 30) + 29));
        EXPECT_EQ(h.list->matchingRow(), at(ny, 2024, 6, 12, 9, 30));
        EXPECT_EQ(h.list->list().highlightedValue(), at(ny, 2024, 6, 12, 9, 30));
        EXPECT_TRUE(h.list->list().listFocused());
        key(keycode::downArrow);
        key(keycode::returnKey);
        EXPECT_EQ(h.picks, std::vector<double>{at(ny, 2024, 6, 12, 9, 45)});
        h.list->removeFromSuperview();
    }
    TimeListHarness h(*parent, listInputs(ny, day, at(ny, 2024, 6, 12, 9, 30) + 30));
    EXPECT_FALSE(h.list->matchingRow());
    EXPECT_EQ(h.list->list().highlightedValue(), day); // the first row
    // No slots at all: an empty list, and the box still works.
    auto in = listInputs(ny, day);
    in.lo = 1000;
    in.hi = 900;
    TimeListHarness empty(*parent, in);
    EXPECT_TRUE(empty.list->slots().empty());
    click(centre(empty.list->typeBox()));
    type("noon");
    key(keycode::returnKey);
    EXPECT_EQ(empty.picks.size(), 0u);
    EXPECT_EQ(empty.list->bad(), "Pick a time between 4:40pm and 3pm");
}

// ---- The date field

struct FieldHarness {
    std::optional<double> value;
    int writes = 0;
    std::shared_ptr<QVDateField> field;
    FieldHarness(Window& parent, std::optional<double> initial, QVDateComponents components, Calendar cal,
                 std::optional<QVDateRange> range = {}, int step = 15)
        : value(initial) {
        field = std::make_shared<QVDateField>(
            "Due", QVBinding<std::optional<double>>{[this] { return value; },
                                                   [this](std::optional<double> v) {
                                                       value = v;
                                                       ++writes;
                                                   }},
            components, range, step, std::move(cal));
        field->setFrame(Rect(30, 40, 260, 38));
        parent.contentView()->addSubview(field);
        field->layoutSubtreeIfNeeded();
    }
    static QVDatePopup* popup() { return dynamic_cast<QVDatePopup*>(QVPopupPresenter::shared().contentView()); }
};

Point screenCentre(const View& v) {
    const Rect r = v.convertRectToScreen(v.bounds());
    return {r.midX(), r.midY()};
}

using DateField = KitTest;

TEST_F(DateField, FacesPlaceholdersAndSpokenValues) {
    const Calendar ny = newYork();
    const struct {
        QVDateComponents components;
        std::optional<double> value;
        std::string face, spoken;
        bool placeholder;
    } cases[] = {
        {QVDateComponents::date, std::nullopt, "Pick a date", "None", true},
        {QVDateComponents::time, std::nullopt, "Pick a time", "None", true},
        {QVDateComponents::dateTime, std::nullopt, "Pick a date and time", "None", true},
        {QVDateComponents::date, at(ny, 2024, 3, 5, 21, 30), "Mar 5, 2024", "Tuesday, March 5, 2024", false},
        {QVDateComponents::time, at(ny, 2024, 3, 5, 21, 30), "9:30pm", "9:30pm", false},
        {QVDateComponents::dateTime, at(ny, 2024, 3, 5, 21, 30), "Mar 5, 2024 \u00b7 9:30pm",
         "Tuesday, March 5, 2024, 9:30pm", false},
        {QVDateComponents::dateTime, at(ny, 2024, 11, 3, 1, 30), "Nov 3, 2024 \u00b7 1:30am EDT",
         "Sunday, November 3, 2024, 1:30am EDT", false},
        {QVDateComponents::time, at(ny, 2024, 11, 3, 1, 30) + 3600, "1:30am EST", "1:30am EST", false},
        {QVDateComponents::time, at(ny, 2024, 6, 3, 1, 30), "1:30am", "1:30am", false},
    };
    for (const auto& c : cases) {
        FieldHarness h(*parent, c.value, c.components, ny);
        EXPECT_EQ(h.field->face().text, c.face);
        EXPECT_EQ(h.field->face().placeholder, c.placeholder);
        EXPECT_EQ(h.field->accessibilityValue(), c.spoken);
        EXPECT_EQ(h.field->face().leading, c.components == QVDateComponents::time ? QVGlyph::clock : QVGlyph::calendar);
        EXPECT_EQ(h.field->accessibilityHint(),
                  c.components == QVDateComponents::time ? "Shows the times" : "Shows the calendar");
        h.field->removeFromSuperview();
    }
}

TEST_F(DateField, PickingADayKeepsTheTimeAndIsClampedToTheRange) {
    const Calendar ny = newYork();
    const QVDateRange range{at(ny, 2024, 3, 4, 10), at(ny, 2024, 3, 20, 8)};
    FieldHarness h(*parent, at(ny, 2024, 3, 12, 9, 30), QVDateComponents::date, ny, range);
    click(screenCentre(*h.field));
    ASSERT_TRUE(h.field->isOpen());
    auto* popup = FieldHarness::popup();
    ASSERT_TRUE(popup && popup->calendar());
    EXPECT_EQ(QVPopupPresenter::shared().panel()->parentWindow(), parent);
    click(screenCentre(*popup->calendar()->cell(at(ny, 2024, 3, 15))));
    EXPECT_EQ(h.value, at(ny, 2024, 3, 15, 9, 30));
    EXPECT_FALSE(h.field->isOpen());
    EXPECT_FALSE(QVPopupPresenter::shared().panel());
    EXPECT_EQ(parent->firstResponder(), h.field.get());

    // On the range's first day the kept 9:30 is before 10:00: clamped.
    click(screenCentre(*h.field));
    popup = FieldHarness::popup();
    click(screenCentre(*popup->calendar()->cell(at(ny, 2024, 3, 4))));
    EXPECT_EQ(h.value, range.lower);
    // Keyboard: Escape cancels without a write.
    const int writes = h.writes;
    click(screenCentre(*h.field));
    key(keycode::leftArrow);
    key(keycode::escape);
    EXPECT_FALSE(h.field->isOpen());
    EXPECT_EQ(h.writes, writes);
    // Clear empties an optional field.
    click(screenCentre(*h.field));
    popup = FieldHarness::popup();
    popup->calendar()->layoutSubtreeIfNeeded();
    click(screenCentre(*popup->calendar()->clearButton()));
    EXPECT_EQ(h.value, std::nullopt);
    EXPECT_EQ(h.field->face().text, "Pick a date");

    // Without a value the grid shows today's month, and a picked day gives its start.
    click(screenCentre(*h.field));
    popup = FieldHarness::popup();
    const double today = popup->calendar()->today();
    EXPECT_EQ(today, ny.startOfDay(Clock::wall()));
    click(screenCentre(*popup->calendar()->cell(today)));
    EXPECT_EQ(h.value, std::nullopt); // today is outside the range
    EXPECT_TRUE(h.field->isOpen());
}

TEST_F(DateField, ANonOptionalFieldOffersNoClearAndNeverStoresNone) {
    const Calendar ny = newYork();
    double value = at(ny, 2024, 3, 12, 9, 30);
    int writes = 0;
    auto field = std::make_shared<QVDateField>(
        "Start", QVBinding<double>{[&] { return value; }, [&](double v) {
                                       value = v;
                                       ++writes;
                                   }},
        QVDateComponents::date, std::nullopt, 15, ny);
    field->setFrame(Rect(30, 40, 260, 38));
    parent->contentView()->addSubview(field);
    EXPECT_FALSE(field->allowsClear);
    click(screenCentre(*field));
    auto* popup = FieldHarness::popup();
    ASSERT_TRUE(popup);
    EXPECT_FALSE(popup->calendar()->clearButton());
    // A commit of none (as Clear would send) is ignored.
    popup->inputs().commit(std::nullopt);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(value, at(ny, 2024, 3, 12, 9, 30));
}

TEST_F(DateField, PickingATimeCommitsClosesAndReturnsFocus) {
    const Calendar ny = newYork();
    FieldHarness h(*parent, at(ny, 2024, 3, 12, 9, 30), QVDateComponents::time, ny);
    click(screenCentre(*h.field));
    auto* popup = FieldHarness::popup();
    ASSERT_TRUE(popup && popup->timeList());
    EXPECT_EQ(popup->timeList()->list().highlightedValue(), at(ny, 2024, 3, 12, 9, 30));
    key(keycode::downArrow);
    key(keycode::returnKey);
    EXPECT_EQ(h.value, at(ny, 2024, 3, 12, 9, 45));
    EXPECT_FALSE(h.field->isOpen());
    EXPECT_EQ(parent->firstResponder(), h.field.get());
}

TEST_F(DateField, DateAndTimeStagesTheDayUntilTheCloseSaysWhat) {
    const Calendar ny = newYork();
    const double initial = at(ny, 2024, 3, 12, 9, 30);
    FieldHarness h(*parent, initial, QVDateComponents::dateTime, ny);
    auto other = std::make_shared<View>(Rect(0, 0, 10, 420)); // left of every popup
    parent->contentView()->addSubview(other);
    auto openAndStage = [&](int day, int hour = 9, int minute = 30) {
        click(screenCentre(*h.field));
        auto* popup = FieldHarness::popup();
        EXPECT_TRUE(popup);
        if (!popup) return;
        click(screenCentre(*popup->calendar()->cell(at(ny, 2024, 3, day))));
        EXPECT_EQ(h.field->stage()->day, at(ny, 2024, 3, day));
        // Nothing is committed yet; the popup shows the value's time on the new day.
        EXPECT_TRUE(h.field->isOpen());
        EXPECT_EQ(popup->shownValue(), at(ny, 2024, 3, day, hour, minute));
        EXPECT_EQ(popup->timeList()->matchingRow(), at(ny, 2024, 3, day, hour, minute));
    };

    // Escape after staging leaves the value as it was.
    openAndStage(14);
    key(keycode::escape);
    EXPECT_EQ(h.value, initial);
    EXPECT_FALSE(h.field->stage()->day);
    EXPECT_EQ(parent->firstResponder(), h.field.get());

    // A click outside keeps the staged day with the value's time.
    openAndStage(14);
    click(screenCentre(*other));
    EXPECT_EQ(h.value, at(ny, 2024, 3, 14, 9, 30));
    EXPECT_FALSE(h.field->isOpen());

    // A click on the field itself does the same, and the click does not reopen it.
    openAndStage(16);
    click(screenCentre(*h.field));
    EXPECT_EQ(h.value, at(ny, 2024, 3, 16, 9, 30));
    EXPECT_FALSE(h.field->isOpen());
    EXPECT_FALSE(h.field->swallowsTap()); // that click's own tap took it
    click(screenCentre(*h.field));
    EXPECT_TRUE(h.field->isOpen());
    key(keycode::escape);

    // Another kit popup replaces it: the staged day is kept.
    openAndStage(18);
    QVAnchor anchor;
    anchor.view = other;
    std::vector<QVPopupClose> seen;
    QVPopupPresenter::shared().present(anchor, QVMenuStyle::quelmar(), ColorScheme::Light, 100,
                                       [&](QVPopupClose c) { seen.push_back(c); },
                                       [] { return std::make_shared<View>(Rect(0, 0, 50, 50)); });
    EXPECT_EQ(h.value, at(ny, 2024, 3, 18, 9, 30));
    EXPECT_FALSE(h.field->isOpen());
    QVPopupPresenter::shared().close(QVPopupClose::dismissed);

    // Picking a time after staging commits that time on the staged day.
    openAndStage(20);
    key(keycode::downArrow);
    key(keycode::returnKey);
    EXPECT_EQ(h.value, at(ny, 2024, 3, 20, 9, 45));
    EXPECT_FALSE(h.field->isOpen());

    // Closing the window drops the staged day.
    openAndStage(22, 9, 45);
    parent->close();
    EXPECT_EQ(h.value, at(ny, 2024, 3, 20, 9, 45));
    EXPECT_FALSE(h.field->isOpen());
    EXPECT_FALSE(h.field->stage()->day);
}

TEST_F(DateField, WithoutAValueAStagedDayShowsItsMidnight) {
    const Calendar ny = newYork();
    FieldHarness h(*parent, std::nullopt, QVDateComponents::dateTime, ny);
    auto other = std::make_shared<View>(Rect(0, 0, 10, 420)); // left of every popup
    parent->contentView()->addSubview(other);
    click(screenCentre(*h.field));
    auto* popup = FieldHarness::popup();
    ASSERT_TRUE(popup);
    popup->calendar()->layoutSubtreeIfNeeded();
    const double today = popup->calendar()->today();
    click(screenCentre(*popup->calendar()->cell(today)));
    EXPECT_EQ(popup->shownValue(), today);
    EXPECT_EQ(popup->timeList()->list().highlightedValue(), today);
    EXPECT_EQ(h.writes, 0);
    click(screenCentre(*other));
    EXPECT_EQ(h.value, today);
}

TEST_F(DateField, EachCloseReasonFollowsTheTable) {
    const Calendar ny = newYork();
    const double initial = at(ny, 2024, 3, 12, 9, 30);
    const struct {
        QVPopupClose reason;
        bool escaped;
        bool commits, focus, swallow;
    } cases[] = {
        {QVPopupClose::dismissed, false, true, true, false},  {QVPopupClose::dismissed, true, false, true, false},
        {QVPopupClose::outside, false, true, false, false},   {QVPopupClose::ownField, false, true, false, true},
        {QVPopupClose::replaced, false, true, false, false},  {QVPopupClose::parentClosed, false, false, false, false},
    };
    for (const auto& c : cases) {
        FieldHarness h(*parent, initial, QVDateComponents::dateTime, ny);
        parent->makeFirstResponder(nullptr);
        h.field->stage()->day = at(ny, 2024, 3, 14);
        h.field->stage()->escaped = c.escaped;
        h.field->closed(c.reason);
        EXPECT_EQ(h.value, c.commits ? at(ny, 2024, 3, 14, 9, 30) : initial) << int(c.reason);
        EXPECT_EQ(parent->firstResponder() == h.field.get(), c.focus) << int(c.reason);
        EXPECT_EQ(h.field->swallowsTap(), c.swallow) << int(c.reason);
        EXPECT_FALSE(h.field->stage()->day);
        EXPECT_FALSE(h.field->stage()->escaped);
        if (c.swallow) {
            // The swallow lapses after half a second; a tap within it only clears it.
            Clock::advance(0.49);
            EXPECT_TRUE(h.field->swallowsTap());
            Clock::advance(0.02);
            EXPECT_FALSE(h.field->swallowsTap());
            h.field->closed(c.reason);
            h.field->press();
            EXPECT_FALSE(h.field->isOpen());
            EXPECT_FALSE(h.field->swallowsTap());
            h.field->press();
            EXPECT_TRUE(h.field->isOpen());
            h.field->setOpen(false);
        }
        h.field->removeFromSuperview();
    }
}

TEST_F(DateField, AFieldOutsideAWindowClosesAtOnce) {
    const Calendar ny = newYork();
    std::optional<double> value = at(ny, 2024, 3, 12);
    QVDateField field("Due", QVBinding<std::optional<double>>{[&] { return value; }, [&](auto v) { value = v; }},
                      QVDateComponents::dateTime, std::nullopt, 15, ny);
    auto keep = std::shared_ptr<QVDateField>(&field, [](QVDateField*) {});
    field.press();
    EXPECT_FALSE(field.isOpen());
    EXPECT_EQ(value, at(ny, 2024, 3, 12));
    EXPECT_FALSE(QVPopupPresenter::shared().panel());
}

TEST_F(DateField, AdjustStepsWithinTheRange) {
    const Calendar ny = newYork();
    const QVDateRange range{at(ny, 2024, 3, 1), at(ny, 2024, 3, 12, 10)};
    FieldHarness t(*parent, at(ny, 2024, 3, 12, 9, 30), QVDateComponents::time, ny, range, 20);
    t.field->adjust(true);
    EXPECT_EQ(t.value, at(ny, 2024, 3, 12, 9, 50));
    t.field->adjust(true); // 10:10 is past the upper bound: no change, no clamp
    EXPECT_EQ(t.value, at(ny, 2024, 3, 12, 9, 50));
    t.field->adjust(false);
    EXPECT_EQ(t.value, at(ny, 2024, 3, 12, 9, 30));

    FieldHarness d(*parent, at(ny, 2024, 3, 9, 12), QVDateComponents::dateTime, ny);
    d.field->adjust(true); // across the clock change: the same wall time
    EXPECT_EQ(d.value, at(ny, 2024, 3, 10, 12));
    d.field->setEnabled(false);
    d.field->adjust(true);
    EXPECT_EQ(d.value, at(ny, 2024, 3, 10, 12));
    EXPECT_TRUE(d.field->face().disabled);

    FieldHarness none(*parent, std::nullopt, QVDateComponents::date, ny);
    none.field->adjust(false);
    ASSERT_TRUE(none.value);
    EXPECT_EQ(*none.value, ny.adding(CalendarField::day, -1, ny.startOfDay(Clock::wall())));
}

} // namespace
