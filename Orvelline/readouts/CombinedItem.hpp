#pragma once
// The combined status item: time, weather and battery as one styled line
// ("6:36 AM · 72° · 80%⚡"), kept current on every wall-clock minute, with
// its own weather fetched at most once per half hour. While its switch is
// on the clock, weather, battery and metrics items stand down. A press
// opens the combined dropdown. The shell owns the one item; main thread
// only, apart from the weather fetch, which runs off it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Orvelline/clock/BoundaryTicker.hpp"
#include "Orvelline/readouts/CombinedStyle.hpp"
#include "Orvelline/weather/WeatherReading.hpp"
#include "Orvelline/weather/WeatherSource.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/intl/Calendar.hpp"

namespace platform::ui {
class StatusItem;
class View;
}

namespace orv {

class CombinedItem : public std::enable_shared_from_this<CombinedItem> {
public:
    static constexpr const char* autosaveName = "orvelline.combined";
    static constexpr const char* toolTip = "Orvelline Combined: click for details";
    static constexpr const char* emptyText = "\u2022"; // no segment left
    static constexpr const char* settingsPane = "Combined";
    static constexpr double refreshInterval = 1800; // seconds between own fetches
    static constexpr double tickUnit = 60;

    static std::shared_ptr<CombinedItem> make();
    ~CombinedItem();
    CombinedItem(const CombinedItem&) = delete;
    CombinedItem& operator=(const CombinedItem&) = delete;

    // The stored "combinedEnabled", read straight: no rule or display-setup override.
    static bool isEnabled();
    // The ticker the item redraws by: "combined", one minute.
    static std::shared_ptr<BoundaryTicker> makeTicker(BoundaryTicker::Fire fire);
    // The bar line for a reading, calendar, style and switches, now; "•"
    // when no segment is left. Also the settings pane's preview.
    static platform::AttributedString barText(const std::optional<WeatherReading>& weather,
                                              const platform::intl::Calendar& cal, const CombinedStyle& style,
                                              const CombinedSections& sections);

    // Creates or removes the status item to match the switch; idempotent.
    void sync();
    // Off, whatever the switch says.
    void teardown();
    // The title from the current settings, and the tooltip.
    void render();
    // A fetch of the active place, unless one started less than 30 minutes ago.
    void refreshWeatherIfStale();
    // The button's action: the dropdown of now.
    void clicked();
    // The dropdown's links: the settings window's Combined pane.
    void openSettings();
    void openSectionEditor();
    // A section switch: `tag` indexes CombinedSections::allKinds; any other is ignored.
    void toggleSection(int tag, bool on);
    // The dropdown this item would show now.
    std::shared_ptr<platform::ui::View> makePanel();

    // The clients fetches go through (tests stand in for the services).
    void useClients(WeatherSources::Clients clients) { clients_ = std::move(clients); }

    // ---- State (read by tests)
    const std::shared_ptr<platform::ui::StatusItem>& item() const { return item_; }
    const std::shared_ptr<BoundaryTicker>& ticker() const { return ticker_; }
    const std::optional<WeatherReading>& weather() const { return weather_; }
    const std::optional<double>& weatherAt() const { return weatherAt_; }
    // Fetches started, and their answers back on the main thread.
    uint64_t fetchesStarted() const { return started_; }
    uint64_t fetchesLanded() const { return landed_; }
    std::string previewText() const;

private:
    CombinedItem();
    BoundaryTicker& madeTicker();
    // The Mac's calendar now: its current zone (the person may travel while
    // the item runs) with the first weekday the item started with.
    platform::intl::Calendar calendar() const;

    std::shared_ptr<platform::ui::StatusItem> item_;
    std::shared_ptr<BoundaryTicker> ticker_;
    int firstWeekday_;
    std::optional<WeatherReading> weather_;
    std::optional<double> weatherAt_; // wall time the last fetch started
    WeatherSources::Clients clients_;
    uint64_t started_ = 0;
    uint64_t landed_ = 0;
};

} // namespace orv
