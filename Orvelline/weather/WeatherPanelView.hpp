#pragma once
// The weather item's dropdown: the temperature and forecast as its
// headline, the next hours, the day's outlook, the details right now,
// sunrise and sunset, when and by whom the reading was made, and the
// refresh and settings actions. Built afresh from the item's last reading on
// every click; it keeps nothing but its subviews. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "Orvelline/panels/HoverRow.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/weather/SunTimes.hpp"
#include "Orvelline/weather/WeatherReading.hpp"
#include "platform/ui/View.hpp"

namespace orv {

class WeatherPanelView : public platform::ui::View {
public:
    static constexpr size_t stripCells = 5;

    WeatherPanelView(const std::optional<WeatherReading>& reading, const std::string& location,
                     const std::optional<std::string>& error, const std::string& attribution,
                     const std::optional<SunTimes::Texts>& sun, double width, std::weak_ptr<void> target,
                     PanelSelector settingsAction, PanelSelector refreshAction);

    // A strip cell's bottom line: "40%", or empty without a figure.
    static std::string precipCell(const std::optional<int>& percent);
    // A strip cell's top line: the hour as "h a" in the person's locale with
    // every space taken out ("3PM").
    static std::string hourCell(double hour);
};

} // namespace orv
