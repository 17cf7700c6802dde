// The month grid view: its size, header, picking, hover and today's disc.
#include <gtest/gtest.h>

#include "Orvelline/clock/CalendarShot.hpp"
#include "Orvelline/clock/MonthGridView.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Context.hpp"

using namespace orv;
using platform::Point;

namespace {

platform::ui::Event gridEvent(platform::ui::EventType type, Point p) {
    platform::ui::Event e;
    e.type = type;
    e.location = p;
    return e;
}

Point middleOf(const platform::Rect& r) { return {r.midX(), r.midY()}; }

// Where `day` sits in the view's grid.
platform::Rect cellOf(const MonthGridView& v, int day) {
    for (size_t r = 0; r < v.grid.rows.size(); ++r)
        for (size_t c = 0; c < 7; ++c)
            if (v.grid.rows[r][c] == day) return v.dayCell(r, c);
    ADD_FAILURE() << "no day " << day;
    return {};
}

TEST(MonthGridViewLayout, SizesFollowTheRowsAndTheWeekNumberColumn) {
    struct Case {
        int year, month;
        bool weekNumbers;
        double width, height;
    } cases[] = {{2026, 8, false, 234, 166}, {2026, 8, true, 264, 166}, {2026, 7, false, 234, 144}};
    for (const auto& k : cases) {
        MonthGridView v(MonthGrid::build(k.year, k.month, 1), k.weekNumbers, 1);
        EXPECT_EQ(v.frame().size.width, k.width) << k.month;
        EXPECT_EQ(v.frame().size.height, k.height) << k.month;
        // The last row ends the bottom inset above the view's bottom.
        EXPECT_EQ(v.dayCell(v.grid.rows.size() - 1, 0).minY(), MonthGridView::padY);
    }
    for (double gap : {MonthGridView::padX, MonthGridView::padY, MonthGridView::headerGap})
        EXPECT_TRUE(gap == Theme::Space::xs || gap == Theme::Space::s || gap == Theme::Space::m) << gap;
    using Initials = std::array<std::string, 7>;
    EXPECT_EQ(MonthGridView::headerInitials(1), (Initials{"S", "M", "T", "W", "T", "F", "S"}));
    EXPECT_EQ(MonthGridView::headerInitials(2), (Initials{"M", "T", "W", "T", "F", "S", "S"}));
}

TEST(MonthGridViewPointer, ClicksPickAndUnpickADayAndBlankCellsDoNothing) {
    MonthGridView v(MonthGrid::build(2026, 7, 1), true, 1);
    std::vector<int> picks;
    v.onPick = [&](int d) { picks.push_back(d); };
    v.mouseDown(gridEvent(platform::ui::EventType::LeftMouseDown, middleOf(cellOf(v, 12))));
    EXPECT_EQ(v.selectedDay, 12);
    v.mouseDown(gridEvent(platform::ui::EventType::LeftMouseDown, middleOf(cellOf(v, 12))));
    EXPECT_FALSE(v.selectedDay);
    EXPECT_EQ(picks, (std::vector<int>{12, 12}));

    v.selectedDay = 3;
    for (Point p : {middleOf(v.dayCell(0, 0)), middleOf(v.weekNumberCell(1)), Point{1, 1}})
        v.mouseDown(gridEvent(platform::ui::EventType::LeftMouseDown, p));
    EXPECT_EQ(v.selectedDay, 3) << "a blank cell, the week numbers and the margin keep the pick";
    EXPECT_EQ(picks.size(), 2u);
}

TEST(MonthGridViewPointer, HoverFollowsThePointerAndRedrawsOnlyOnAChange) {
    MonthGridView v(MonthGrid::build(2026, 7, 1), false, 1);
    v.updateTrackingAreas();
    v.updateTrackingAreas();
    ASSERT_EQ(v.trackingAreas().size(), 1u) << "one tracking area, replaced";
    EXPECT_EQ(v.trackingAreas()[0].options, 0x83u);

    const platform::Rect five = cellOf(v, 5);
    auto drawnAfter = [&](Point p) {
        (void)v.renderBitmap(1);
        v.mouseMoved(gridEvent(platform::ui::EventType::MouseMoved, p));
        return v.needsDisplay();
    };
    EXPECT_TRUE(drawnAfter(middleOf(five)));
    EXPECT_EQ(v.hoverDay(), 5);
    EXPECT_FALSE(drawnAfter({five.minX() + 1, five.minY() + 1})) << "within the same day";
    EXPECT_TRUE(drawnAfter(middleOf(v.dayCell(0, 0)))) << "onto a blank cell";
    EXPECT_FALSE(v.hoverDay());
    EXPECT_FALSE(drawnAfter(middleOf(v.dayCell(0, 1))));
    v.mouseMoved(gridEvent(platform::ui::EventType::MouseMoved, middleOf(five)));
    v.mouseExited(gridEvent(platform::ui::EventType::MouseExited, {-5, -5}));
    EXPECT_FALSE(v.hoverDay());
}

// The disc's colour, read beside the digits, on a white ground.
std::array<uint8_t, 4> discColour(MonthGridView& v, int day) {
    auto ground = std::make_shared<platform::ui::View>(v.bounds());
    ground->layer().backgroundColor = platform::Color::whiteColor();
    ground->setAppearance(platform::Appearance::aqua());
    auto shared = std::shared_ptr<MonthGridView>(&v, [](MonthGridView*) {});
    ground->addSubview(shared);
    const auto b = ground->renderBitmap(1);
    shared->removeFromSuperview();
    const platform::Rect c = cellOf(v, day);
    return b ? b->pixels().at(int(c.midX() - 8), int(v.bounds().size.height - c.midY())) : std::array<uint8_t, 4>{};
}

TEST(MonthGridViewDrawing, TodayPickAndHoverDiscs) {
    const auto gold = Theme::gold().resolve(platform::Appearance::aqua());
    ASSERT_TRUE(gold);
    const uint8_t goldRed = uint8_t(std::lround(gold->r * 255));
    const uint8_t tintRed = uint8_t(std::lround((gold->r * 0.28 + 0.72) * 255));
    struct Case {
        const char* name;
        int month;
        std::optional<int> picked, hovered;
        int red; // -1: no disc (the white ground)
    } cases[] = {
        {"today", 7, std::nullopt, std::nullopt, goldRed},
        {"today picked keeps the full accent", 7, 26, std::nullopt, goldRed},
        {"today under the pointer gets no hover disc", 7, std::nullopt, 26, goldRed},
        {"another month has no today", 8, std::nullopt, std::nullopt, -1},
        {"a picked day that is not today", 8, 26, std::nullopt, tintRed},
    };
    for (const auto& k : cases) {
        MonthGridView v(MonthGrid::build(2026, k.month, 1), false, 1);
        v.todayOverride = MonthGridView::Day{2026, 7, 26};
        v.selectedDay = k.picked;
        if (k.hovered) v.mouseMoved(gridEvent(platform::ui::EventType::MouseMoved, middleOf(cellOf(v, *k.hovered))));
        const auto px = discColour(v, 26);
        if (k.red < 0) EXPECT_EQ(px[0], 255) << k.name;
        else EXPECT_NEAR(px[0], k.red, 3) << k.name;
    }
}

} // namespace

namespace {

TEST(CalendarShotColours, CountsEverySecondPixelOfEverySecondRow) {
    auto filled = [](const platform::Color& c, std::optional<int> oddColumn) {
        auto b = platform::Bitmap::makePixels(8, 6);
        platform::Context ctx(*b);
        ctx.setFillColor(c);
        ctx.fillRect({0, 0, 8, 6});
        if (oddColumn) {
            ctx.setFillColor(platform::Color::srgb(1, 0, 0, 1));
            ctx.fillRect({double(*oddColumn), 0, 1, 6});
        }
        return *b;
    };
    EXPECT_EQ(CalendarShot::distinctColors(filled(platform::Color::srgb(0.2, 0.4, 0.6, 1), std::nullopt)), 1);
    EXPECT_EQ(CalendarShot::distinctColors(filled(platform::Color::whiteColor(), 3)), 1) << "odd columns are skipped";
    EXPECT_EQ(CalendarShot::distinctColors(filled(platform::Color::whiteColor(), 2)), 2);
    // An empty month draws its header only, in a header-high view.
    auto empty = std::make_shared<MonthGridView>(MonthGrid{2026, 13, {}, {}}, false, 1);
    EXPECT_EQ(empty->frame().size.height, 2 * MonthGridView::padY + MonthGridView::headerRow + MonthGridView::headerGap);
    platform::ui::View ground(empty->bounds());
    ground.layer().backgroundColor = platform::Color::whiteColor();
    ground.setAppearance(platform::Appearance::aqua());
    ground.addSubview(empty);
    auto drawn = ground.renderBitmap(1);
    ASSERT_TRUE(drawn);
    EXPECT_GT(CalendarShot::distinctColors(*drawn), 1);
}

} // namespace
