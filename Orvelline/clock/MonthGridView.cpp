#include "Orvelline/clock/MonthGridView.hpp"

#include <string>

#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/CapCentering.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv {

using platform::Color;
using platform::Point;
using platform::Rect;

const double MonthGridView::padX = Theme::Space::m;
const double MonthGridView::padY = Theme::Space::s;
const double MonthGridView::headerGap = Theme::Space::xs;

namespace {

constexpr const char* kWeekdayInitials[7] = {"S", "M", "T", "W", "T", "F", "S"};

// In sRGB as the drawing appearance resolves it, at full opacity or at
// the colour's own.
Color resolved(const Color& c, const platform::Appearance& a, bool opaque = true) {
    if (auto v = c.resolve(a)) return Color::srgb(v->r, v->g, v->b, opaque ? 1 : v->a);
    return c;
}

void drawCentred(platform::Context& ctx, const std::string& text, const platform::Font& font, const Color& color,
                 const Rect& cell) {
    platform::TextAttributes attrs;
    attrs.font = font;
    attrs.color = color;
    const double w = platform::text::width(text, font);
    const double y = MonthGridView::capCenteredOriginY(cell.midY(), font.capHeight(), font.descender());
    ctx.drawText(platform::AttributedString(text, attrs), {cell.midX() - w / 2, y});
}

} // namespace

double MonthGridView::capCenteredOriginY(double rectMidY, double capHeight, double descender) {
    return CapCentering::originY(rectMidY, capHeight, descender);
}

std::array<std::string, 7> MonthGridView::headerInitials(int firstWeekday) {
    std::array<std::string, 7> out;
    const size_t first = firstWeekday >= 1 && firstWeekday <= 7 ? size_t(firstWeekday - 1) : 0;
    for (size_t i = 0; i < 7; ++i) out[i] = kWeekdayInitials[(first + i) % 7];
    return out;
}

platform::Size MonthGridView::sizeFor(size_t rows, bool showWeekNumbers) {
    return {7 * cell.width + 2 * padX + (showWeekNumbers ? cell.width : 0),
            2 * padY + headerRow + headerGap + cell.height * double(rows)};
}

MonthGridView::MonthGridView(MonthGrid g, bool weekNumbers, int weekday)
    : View(Rect({0, 0}, sizeFor(g.rows.size(), weekNumbers))), grid(std::move(g)), showWeekNumbers(weekNumbers),
      firstWeekday(weekday) {
    setAccessibilityRole("AXGroup");
}

Rect MonthGridView::headerCell(size_t column) const {
    const double h = bounds().size.height;
    const double c = showWeekNumbers ? cell.width : 0;
    return {padX + c + cell.width * double(column), h - padY - headerRow, cell.width, headerRow};
}

Rect MonthGridView::dayCell(size_t row, size_t column) const {
    const double h = bounds().size.height;
    const double c = showWeekNumbers ? cell.width : 0;
    return {padX + c + cell.width * double(column), h - padY - headerRow - headerGap - cell.height * double(row + 1),
            cell.width, cell.height};
}

Rect MonthGridView::weekNumberCell(size_t row) const {
    Rect r = dayCell(row, 0);
    r.origin.x = padX;
    return r;
}

std::optional<int> MonthGridView::dayAt(Point p) const {
    for (size_t r = 0; r < grid.rows.size(); ++r)
        for (size_t c = 0; c < grid.rows[r].size(); ++c) {
            const auto& d = grid.rows[r][c];
            if (!d) continue;
            const Rect cellRect = dayCell(r, c);
            if (p.x >= cellRect.minX() && p.x < cellRect.maxX() && p.y >= cellRect.minY() && p.y < cellRect.maxY())
                return *d;
        }
    return std::nullopt;
}

std::optional<int> MonthGridView::todayInGrid() const {
    Day today;
    if (todayOverride) {
        today = *todayOverride;
    } else {
        using platform::intl::CalendarField;
        const auto cal = platform::intl::Calendar::current();
        const double now = platform::Clock::wall();
        today = {cal.component(CalendarField::year, now).value_or(0), cal.component(CalendarField::month, now).value_or(0),
                 cal.component(CalendarField::day, now).value_or(0)};
    }
    if (today.year != grid.year || today.month != grid.month) return std::nullopt;
    return int(today.day);
}

void MonthGridView::updateTrackingAreas() {
    View::updateTrackingAreas();
    if (tracking_) removeTrackingArea(*tracking_);
    namespace t = platform::ui::tracking;
    tracking_ = addTrackingArea(bounds(), t::mouseEnteredAndExited | t::mouseMoved | t::activeAlways);
}

void MonthGridView::mouseMoved(const platform::ui::Event& e) {
    const auto day = dayAt(convertFromWindow(e.location));
    if (day && hoverDay_ != day) {
        hoverDay_ = day;
        setNeedsDisplay();
    } else if (!day && hoverDay_) {
        hoverDay_.reset();
        setNeedsDisplay();
    }
}

void MonthGridView::mouseExited(const platform::ui::Event&) {
    if (!hoverDay_) return;
    hoverDay_.reset();
    setNeedsDisplay();
}

bool MonthGridView::mouseDown(const platform::ui::Event& e) {
    const auto day = dayAt(convertFromWindow(e.location));
    if (!day) return true;
    if (selectedDay == day) selectedDay.reset();
    else selectedDay = day;
    setNeedsDisplay();
    if (onPick) onPick(*day);
    return true;
}

void MonthGridView::draw(platform::Context& ctx, const Rect&) {
    const platform::Appearance appearance = ctx.appearance();
    const Color label = resolved(Color::label(), appearance);
    // The secondary colour keeps its own alpha: made opaque it would read
    // as the label colour, and the initials and week numbers would no
    // longer stand back from the days.
    const Color secondary = resolved(Color::secondaryLabel(), appearance, false);
    const Color accent = resolved(Theme::gold(), appearance);
    const bool dark = appearance.bestMatch({platform::Appearance::aquaName, platform::Appearance::darkAquaName}) ==
                      std::optional<std::string>(std::string(platform::Appearance::darkAquaName));

    const platform::Font headerFont = platform::Font::system(10, platform::FontWeight::Semibold);
    const auto initials = headerInitials(firstWeekday);
    for (size_t i = 0; i < 7; ++i) drawCentred(ctx, initials[i], headerFont, secondary, headerCell(i));

    const platform::Font weekFont = platform::Font::system(9);
    const platform::Font dayFont = platform::Font::system(11);
    const platform::Font todayFont = platform::Font::system(11, platform::FontWeight::Bold);
    const Color todayInk = dark ? Color::srgb(0.082, 0.075, 0.051, 1) : Color::srgb(1, 1, 1, 1);
    const std::optional<int> todayDay = todayInGrid();
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        if (showWeekNumbers && r < grid.weekNumbers.size())
            drawCentred(ctx, std::to_string(grid.weekNumbers[r]), weekFont, secondary, weekNumberCell(r));
        for (size_t c = 0; c < grid.rows[r].size(); ++c) {
            const auto& d = grid.rows[r][c];
            if (!d) continue;
            const bool today = todayDay == d;
            const Rect cellRect = dayCell(r, c);
            const platform::Path disc = platform::Path::ellipse(cellRect.insetBy(4, 1));
            if (hoverDay_ == d && !today) {
                ctx.setFillColor(Color::quaternaryLabel());
                ctx.fill(disc);
            }
            if (selectedDay == d) {
                ctx.setFillColor(today ? accent : accent.withAlpha(0.28));
                ctx.fill(disc);
            } else if (today) {
                ctx.setFillColor(accent);
                ctx.fill(disc);
            }
            drawCentred(ctx, std::to_string(*d), today ? todayFont : dayFont, today ? todayInk : label, cellRect);
        }
    }
}

} // namespace orv
