#pragma once
// The weather status item: the active place's weather in the person's
// weather design, fetched off the main thread at every sync, every 30
// minutes and on the dropdown's Refresh; the last good reading stays through
// a failed refresh. A press opens the weather dropdown. It stays off the bar
// while its readout is off or the combined item is on. The shell owns the
// one item; main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Orvelline/weather/WeatherPlace.hpp"
#include "Orvelline/weather/WeatherReading.hpp"
#include "Orvelline/weather/WeatherSource.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace platform::ui {
class StatusItem;
class View;
}

namespace orv {

class WeatherItem : public std::enable_shared_from_this<WeatherItem> {
public:
    static constexpr const char* autosaveName = "orvelline.weather";
    static constexpr const char* enabledKey = "weatherEnabled";
    static constexpr const char* placeholderSymbol = "thermometer.medium";
    static constexpr const char* settingsPane = "weather";
    static constexpr double refreshInterval = 1800;

    static std::shared_ptr<WeatherItem> make();
    ~WeatherItem();
    WeatherItem(const WeatherItem&) = delete;
    WeatherItem& operator=(const WeatherItem&) = delete;

    // The bar title's attributes: the shared bar text in the label colour, so
    // the temperature the clock carries sits on the clock's line.
    static platform::TextAttributes barTitleAttributes();
    // The readout switch ("weatherEnabled", on unless set, through rules and
    // the display setup) while the combined item is off.
    static bool isEnabled();

    // Shows or removes the item; an enabled one fetches at once and restarts
    // its 30-minute period.
    void sync();
    // Removes the item and forgets its reading; a fetch under way is dropped.
    void stop();
    void teardown() { stop(); }
    // One fetch for the active place, off the main thread; only the newest
    // refresh's result is applied.
    void refresh();
    // A fresh fix first when the current location is the selection, then a
    // refresh (the timer's and the dropdown's action).
    void tick();
    // Redraws the button and tooltip from the reading and the last error.
    void render();
    // The button's action: a fresh dropdown.
    void clicked();
    // The dropdown's settings action.
    void openPrefs();
    // The button's title as plain text; "" without an item.
    std::string previewText() const;

    // The clients fetches go through (tests stand in for the services).
    void useClients(WeatherSources::Clients clients) { clients_ = std::move(clients); }

    // ---- State (read by tests)
    const std::shared_ptr<platform::ui::StatusItem>& item() const { return item_; }
    const std::optional<WeatherReading>& reading() const { return reading_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    WeatherSource answeredBy() const { return answeredBy_; }
    // Fetch results that reached the main thread, applied or superseded.
    uint64_t landed() const { return landed_; }
    bool timerRunning() const { return timer_ != 0 && platform::MainLoop::isPending(timer_); }
    std::shared_ptr<platform::ui::View> makePanel();

private:
    WeatherItem();
    struct Outcome;
    void land(uint64_t generation, const WeatherLocation& place, const Outcome& outcome);

    std::shared_ptr<platform::ui::StatusItem> item_;
    platform::TimerId timer_ = 0;
    std::optional<WeatherReading> reading_;
    std::string readingPlace_; // the label of the place the reading is for
    WeatherSource answeredBy_ = WeatherSource::nws;
    std::optional<std::string> lastError_;
    uint64_t generation_ = 0; // of the newest refresh; a stop supersedes all
    uint64_t landed_ = 0;
    WeatherSources::Clients clients_;
};

} // namespace orv
