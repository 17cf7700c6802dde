#pragma once
// The kit's month-grid date picker: a title row with previous and next
// month buttons, a weekday header, a grid of day buttons and a footer with
// "Today" and, optionally, "Clear". Mouse and keyboard driven (arrows move
// a day cursor, Return picks, Escape cancels). It holds no binding: it is
// given the current value and reports a pick, a clear or a cancel; the
// embedding view hands it new inputs with update(), which keeps the shown
// month and the cursor. Every day computation uses the calendar given.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QVMenuKit/Glyphs.hpp"
#include "QVMenuKit/Theme.hpp"
#include "QVMenuKit/Time.hpp"
#include "platform/ui/Control.hpp"

namespace orv {

// A button that fills a rounded rectangle in the theme's hover colour
// while the pointer is over it or it is pressed, under its label.
struct QVHoverButtonStyle {
    double radius = 8;
    bool enabled = true; // false: no hover fill
};

class QVHoverBody : public platform::ui::Control {
public:
    explicit QVHoverBody(QVHoverButtonStyle style = {});
    QVHoverButtonStyle style;
    // Draws the label over the fill, in the button's bounds.
    std::function<void(platform::Context&, const platform::Rect&, const QVResolved&)> label;

    bool hover() const { return hover_; }
    bool pressed() const { return pressed_; }
    bool showsHoverFill() const;

    std::string accessibilityRole() const override { return "AXButton"; }
    bool isFlipped() const override { return true; }
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    bool mouseDown(const platform::ui::Event& e) override;
    bool mouseDragged(const platform::ui::Event& e) override;
    bool mouseUp(const platform::ui::Event& e) override;
    void mouseEntered(const platform::ui::Event& e) override;
    void mouseExited(const platform::ui::Event& e) override;
    void viewDidMoveToWindow() override { rebuildTracking(); }
    void frameDidChange(const platform::Rect&) override { rebuildTracking(); }

protected:
    virtual void drawLabel(platform::Context& ctx, const QVResolved& r);

private:
    void rebuildTracking();
    bool hover_ = false, pressed_ = false;
};

// A text button in the link look: semibold 14 in the accent ink, a hover
// fill while pressed.

class QVLinkButton : public QVHoverBody {
public:
    QVLinkButton(std::string title, std::function<void()> onPress);
    const std::string title;
    platform::Size intrinsicContentSize() const override;

protected:
    void drawLabel(platform::Context& ctx, const QVResolved& r) override;
};

class QVDayGrid;
class QVDayCell;

class QVCalendarView : public platform::ui::View {
public:
    struct Inputs {
        std::optional<double> selection;
        Calendar calendar;
        std::optional<QVDateRange> range;
        bool showsClear = true;
        std::function<void(double)> onPick; // the start of the picked day
        std::function<void()> onClear;
        std::function<void()> onCancel;
        std::optional<double> now; // a fixed today; none: the clock
        bool fixedWidth = true;    // 276 points wide, else the width offered
    };
    explicit QVCalendarView(Inputs inputs);
    ~QVCalendarView() override;
    // The embedding view's new inputs; the shown month and cursor stay.
    void update(Inputs inputs);
    const Inputs& inputs() const { return in_; }

    static constexpr double fixedWidth = 276;
    static constexpr double padding = 7;
    static constexpr double cellHeight = 36;
    static constexpr double spacing = 2;
    static constexpr double dayFont = 14;

    // "March 2024" in "en_US" on the calendar and its zone.
    static std::string monthTitle(double date, const Calendar& calendar);
    // "Tuesday, March 5, 2024": a day as assistive technology speaks it.
    static std::string spoken(double date, const Calendar& calendar);

    // ---- Derived values
    double shownMonth() const;
    double monthStart(double date) const;
    // The grid's cells, row by row; blanks are none.
    const std::vector<std::optional<double>>& days() const;
    bool allowed(double date) const;
    // The weekday header, the calendar's first weekday first.
    std::vector<std::string> weekdayHeader() const;
    double today() const;

    struct Flags {
        bool selected = false, today = false, allowed = true, focused = false;
    };
    Flags flags(double day) const;

    // ---- State
    // The month chosen by the buttons, the keys or "Today"; none while the
    // shown month follows the value.
    std::optional<double> chosenMonth() const;
    const std::optional<double>& focusedDay() const { return focusedDay_; }
    bool gridFocused() const;

    // ---- Operations the controls run
    void step(int days);
    void stepMonth(int delta);
    void pressReturn();
    void pressToday();

    // ---- Parts, for tests and accessibility
    QVHoverBody& previousButton() const { return *prev_; }
    QVHoverBody& nextButton() const { return *next_; }
    QVLinkButton& todayButton() const { return *today_; }
    QVLinkButton* clearButton() const { return in_.showsClear ? clear_.get() : nullptr; }
    QVDayCell* cell(double day) const;
    platform::ui::View& grid() const;
    const std::string& title() const { return titleText_; }
    // Called when another month came into view (the height may change).
    std::function<void()> onResize;

    bool isFlipped() const override { return true; }
    platform::Size intrinsicContentSize() const override;
    void layout() override;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
    void viewDidMoveToWindow() override;

private:
    friend class QVDayGrid;
    friend class QVDayCell;
    void reload();
    void monthChanged();
    double rowsHeight(size_t cells) const;
    double footerHeight() const;
    QVResolved resolved() const;

    Inputs in_;
    double month_;
    std::optional<double> focusedDay_;
    bool appeared_ = false;
    mutable std::optional<std::vector<std::optional<double>>> days_;
    mutable std::optional<double> daysFor_;
    std::string titleText_;
    std::vector<std::string> symbols_;
    std::shared_ptr<QVHoverBody> prev_, next_;
    std::shared_ptr<QVDayGrid> grid_;
    std::shared_ptr<QVLinkButton> today_, clear_;
    std::shared_ptr<platform::ui::View> titleView_, header_;
};

// One day of the grid.
class QVDayCell : public QVHoverBody {
public:
    QVDayCell(QVCalendarView& owner, double date, int number);
    const double date;
    const int number;
    std::string accessibilityHint() const;
    bool isAccessibilitySelected() const;

protected:
    void drawLabel(platform::Context& ctx, const QVResolved& r) override;

private:
    QVCalendarView& owner_;
};

} // namespace orv
