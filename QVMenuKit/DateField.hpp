#pragma once
// The kit's date field: a face showing an optional date, a time or both
// (or a placeholder) that opens, beside itself through the kit's popup
// presenter, a month calendar, a list of times or both. In a date-and-time
// popup a day picked in the calendar is staged and only committed when a
// time is picked or the popup closes in a way that keeps it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QVMenuKit/CalendarView.hpp"
#include "QVMenuKit/MenuPicker.hpp"
#include "QVMenuKit/PopupPresenter.hpp"
#include "QVMenuKit/Theme.hpp"
#include "QVMenuKit/Time.hpp"
#include "QVMenuKit/TimeList.hpp"
#include "platform/ui/Control.hpp"

namespace orv {

enum class QVDateComponents { date, time, dateTime };

// The day staged in an open date-and-time popup, and whether the popup was
// left with Escape; shared by the field and its popup.
class QVDateStage {
public:
    std::optional<double> day;
    bool escaped = false;
    void reset() {
        day.reset();
        escaped = false;
    }
};

// The vertical hairline between the calendar and the times.
class QVDivider : public platform::ui::View {
public:
    QVDivider();
    double width() const;
    void draw(platform::Context& ctx, const platform::Rect& dirty) override;
};

class QVDatePopup : public platform::ui::View {
public:
    struct Inputs {
        QVDateComponents components = QVDateComponents::date;
        std::optional<double> value;
        Calendar calendar;
        std::optional<QVDateRange> range;
        int step = QVTime::defaultStep;
        bool allowsClear = true;
        bool sheet = false;
        std::shared_ptr<QVDateStage> stage;
        std::function<void(std::optional<double>)> commit;
        std::function<void()> cancel;
        std::optional<double> now;
        int lo = QVTime::defaultLo;
        int hi = QVTime::defaultHi;
    };
    explicit QVDatePopup(Inputs inputs);
    const Inputs& inputs() const { return in_; }
    const std::optional<double>& staged() const { return staged_; }
    // The value the date-and-time popup shows: its time on the staged day.
    std::optional<double> shownValue() const;

    QVCalendarView* calendar() const { return calendar_.get(); }
    QVTimeListView* timeList() const { return list_.get(); }

    static constexpr double minWidth = 220;

    bool isFlipped() const override { return true; }
    platform::Size intrinsicContentSize() const override;
    void layout() override;

private:
    void build();
    void stageDay(double day);
    void resized();
    std::shared_ptr<QVTimeListView> makeList(std::optional<double> selection, double maxHeight);

    Inputs in_;
    std::optional<double> staged_;
    std::shared_ptr<QVCalendarView> calendar_;
    std::shared_ptr<QVTimeListView> list_;
    std::optional<double> listDay_; // the time list's identity: the start of its day
    std::shared_ptr<QVDivider> divider_;
};

class QVDateField : public QVPopupField {
public:
    // A field that can be emptied ("Clear" is offered).
    QVDateField(std::string label, QVBinding<std::optional<double>> selection,
                QVDateComponents components = QVDateComponents::date, std::optional<QVDateRange> in = std::nullopt,
                int step = QVTime::defaultStep, Calendar calendar = Calendar::current());
    // A field that always holds a date: writes of none are ignored and
    // "Clear" is not offered.
    QVDateField(std::string label, QVBinding<double> selection, QVDateComponents components = QVDateComponents::date,
                std::optional<QVDateRange> in = std::nullopt, int step = QVTime::defaultStep,
                Calendar calendar = Calendar::current());

    const std::string label;
    const QVDateComponents components;
    std::optional<QVDateRange> range;
    int step;
    Calendar calendar;
    bool allowsClear;

    std::optional<double> value() const;
    // The face's text; none shows the placeholder.
    std::optional<std::string> faceText() const;
    std::string placeholder() const;
    std::string timeLabel(double value) const;
    std::string spokenValue() const;
    std::string accessibilityHint() const;
    std::optional<double> clamp(std::optional<double> date) const;

    void setOpen(bool on) override;
    const std::shared_ptr<QVDateStage>& stage() const { return stage_; }
    // The popup's close handler.
    void closed(QVPopupClose reason);
    void settle(bool commit);
    // The accessibility increment and decrement.
    void adjust(bool increment);
    std::shared_ptr<QVDatePopup> content(bool sheet);

    std::string accessibilityValue() const override { return spokenValue(); }

protected:
    void updateFace(QVFieldFace& face) const override;

private:
    QVDateField(std::string label, std::function<std::optional<double>()> get,
                std::function<void(std::optional<double>)> set, bool allowsClear, QVDateComponents components,
                std::optional<QVDateRange> in, int step, Calendar calendar);
    void write(std::optional<double> v);

    std::function<std::optional<double>()> get_;
    std::function<void(std::optional<double>)> set_;
    std::shared_ptr<QVDateStage> stage_;
};

} // namespace orv
