#pragma once
// One month drawn: weekday initials, a row of day numbers per week, an
// optional column of ISO week numbers, a gold disc on today, a tinted disc
// on the picked day and a faint one under the pointer. A click on a day
// picks it, a second click un-picks it, and both tell `onPick`. Unflipped;
// writing a field does not redraw by itself.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "Orvelline/clock/MonthGrid.hpp"
#include "platform/ui/View.hpp"

namespace orv {

class MonthGridView : public platform::ui::View {
public:
    struct Day {
        int64_t year = 0, month = 0, day = 0;
    };
    static constexpr platform::Size cell{30, 22};
    static constexpr double headerRow = 14;
    static const double padX, padY, headerGap;

    MonthGridView(MonthGrid grid, bool showWeekNumbers, int firstWeekday);

    MonthGrid grid;
    bool showWeekNumbers;
    int firstWeekday; // the value `grid` was built with
    std::optional<Day> todayOverride;
    std::optional<int> selectedDay;
    std::function<void(int day)> onPick;

    std::optional<int> hoverDay() const { return hoverDay_; }
    std::optional<uint64_t> trackingArea() const { return tracking_; }

    // The drawing origin y that centres a font's capitals on `rectMidY`.
    static double capCenteredOriginY(double rectMidY, double capHeight, double descender);
    // The weekday initials over the seven columns, from `firstWeekday`.
    static std::array<std::string, 7> headerInitials(int firstWeekday);
    // The frame a grid of `rows` rows needs.
    static platform::Size sizeFor(size_t rows, bool showWeekNumbers);

    // The rectangle of day cell (row, column) and of row's week number.
    platform::Rect dayCell(size_t row, size_t column) const;
    platform::Rect weekNumberCell(size_t row) const;
    platform::Rect headerCell(size_t column) const;
    // The day whose cell holds `p` (view coordinates), if any.
    std::optional<int> dayAt(platform::Point p) const;

    void updateTrackingAreas() override;
    void mouseMoved(const platform::ui::Event& e) override;
    void mouseExited(const platform::ui::Event& e) override;
    bool mouseDown(const platform::ui::Event& e) override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;

private:
    std::optional<int> hoverDay_;
    std::optional<uint64_t> tracking_;
    // Today's day number when today falls in the grid's month.
    std::optional<int> todayInGrid() const;
};

} // namespace orv
