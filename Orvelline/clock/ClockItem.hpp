#pragma once
// The clock status item: the stored format as bar text with the drawn
// calendar-day glyph, redrawn on every minute (or second) boundary by its
// ticker; while the weather item sits in the bar's overflow it also carries
// the weather symbol and temperature before the time. It stays off the bar
// while its readout is off, the combined item is on or the sibling calendar
// app shows the time. A press opens the clock dropdown. The shell owns the
// one item; main thread only.
#include <memory>
#include <string>

#include "Orvelline/clock/ClockFormat.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/ui/View.hpp"

namespace platform::ui {
class StatusItem;
}

namespace orv {

class BoundaryTicker;

class ClockItem : public std::enable_shared_from_this<ClockItem> {
public:
    static constexpr const char* autosaveName = "orvelline.clock";
    static constexpr const char* enabledKey = "clockEnabled";
    static constexpr const char* firstWeekdayKey = "clockFirstWeekday";
    static constexpr const char* fallbackSymbol = "thermometer.medium";
    static constexpr const char* settingsPane = "clock";

    static std::shared_ptr<ClockItem> make();
    ~ClockItem();
    ClockItem(const ClockItem&) = delete;
    ClockItem& operator=(const ClockItem&) = delete;

    // The readout switch on, the combined item off and the sibling calendar
    // app not showing the time.
    static bool isEnabled();
    // Shows, keeps or removes the item; idempotent.
    void sync();
    void teardown() { stop(); }
    // Re-reads the stored format and redraws, switching the tick at once.
    void reloadFormat();
    // The button's action: a fresh dropdown.
    void clicked();
    // The dropdown's actions.
    void openClockPrefs();
    void requestCalendarAccess();
    void openCalendarSettings();

    // ---- State (read by tests)
    const std::shared_ptr<platform::ui::StatusItem>& item() const { return item_; }
    const std::shared_ptr<BoundaryTicker>& ticker() const { return ticker_; }
    const std::string& lastRendered() const { return lastRendered_; }
    bool observesOverflow() const { return !(overflowObserver_ == platform::ObserverToken()); }
    const ClockFormat& format() const { return format_; }

private:
    ClockItem();
    void render();
    void stop();
    BoundaryTicker& madeTicker();
    std::shared_ptr<platform::ui::View> makePanel();

    std::shared_ptr<platform::ui::StatusItem> item_;
    std::shared_ptr<BoundaryTicker> ticker_;
    std::string lastRendered_;
    platform::ObserverToken overflowObserver_;
    ClockFormat format_;
};

} // namespace orv
