#pragma once
// The clock's dropdown: a date hero, the world clocks (with an add-city
// menu, an edit mode and an optional time-travel scrubber), the month with a
// pickable day, the shown day's events with join rows, a field that adds an
// event, and a footer with "+ Event", "Copy Date" and the clock settings.
// Every change of its state rebuilds the whole panel from the settings, the
// stored world clocks and the calendar store. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/clock/WorldClock.hpp"
#include "Orvelline/panels/HoverRow.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/View.hpp"

namespace orv {

class ClockPanelView : public platform::ui::View {
public:
    static constexpr const char* worldClocksKey = "worldClocksEnabled";
    static constexpr const char* timeTravelKey = "clockTimeTravel";
    static constexpr size_t maxClocks = 8;
    static constexpr size_t maxEvents = 6;
    static constexpr const char* notSavedText = "The event was not saved.";

    // No request action: the panel offers no calendar access prompt.
    ClockPanelView(double width, std::weak_ptr<void> target, PanelSelector settingsAction,
                   PanelSelector calendarRequestAction = {});

    // ---- State
    std::optional<int> selectedDay;
    int monthOffset = 0;
    bool editingClocks = false;
    bool addingEvent = false;
    const std::shared_ptr<platform::ui::TextField>& eventField() const { return eventField_; }
    // The last save of a new event failed; the field stays open with its text.
    bool saveFailed() const { return saveFailed_; }

    void rebuild();

    // ---- Actions of the panel's own controls
    // The add-city menu: one item per catalog city, on when it is stored.
    std::shared_ptr<platform::ui::Menu> cityMenu();
    void addCityMenu();
    void toggleCity(const std::string& city);
    void toggleEditing();
    void removeCity(const std::string& city);
    void moveUp(const std::string& city);
    void toggleAddEvent();
    void copyDate();
    void saveNewEvent();
    // The month header's and the grid's.
    void stepMonth(int by); // 0: back to this month
    void pick(int day);

    // The picked day at 12:00, when it forms a date.
    std::optional<double> pickedDate() const;
    // "  +1d", "  −1d" or "" for a city whose Gregorian date at `t` is later
    // than, earlier than or the same as the local one.
    static std::string dayMarker(const WorldClock& clock, double t);

    // The scrubber's time labels, for tests.
    const std::vector<std::pair<WorldClock, std::shared_ptr<platform::ui::TextField>>>& scrubbed() const {
        return scrubbed_;
    }

private:
    void changedClocks(const std::vector<WorldClock>& clocks);
    std::shared_ptr<platform::ui::View> clockEditRow(const WorldClock& clock, size_t index, double w);
    std::shared_ptr<platform::ui::View> newEventRow(double w, double day);
    std::vector<std::shared_ptr<platform::ui::View>> worldClockBands(double w, double now);
    std::vector<std::shared_ptr<platform::ui::View>> eventBands(double w, double shownDay);

    std::weak_ptr<void> target_;
    PanelSelector settingsAction_;
    PanelSelector calendarRequestAction_;
    std::shared_ptr<platform::ui::TextField> eventField_;
    std::string draft_; // a title kept over a rebuild after a failed save
    bool saveFailed_ = false;
    std::vector<std::pair<WorldClock, std::shared_ptr<platform::ui::TextField>>> scrubbed_;
    std::vector<std::shared_ptr<platform::ui::View>> retired_;
    // The footer's own actions' target: the panel, from its first build on.
    std::shared_ptr<ClockPanelView*> self_ = std::make_shared<ClockPanelView*>(this);
};

} // namespace orv
