#include "Orvelline/weather/WeatherPanelView.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/Text.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/intl/Scalars.hpp"

namespace orv {
namespace {

std::string degreesF(int v) { return std::to_string(v) + "\u00B0F"; }

} // namespace

std::string WeatherPanelView::precipCell(const std::optional<int>& percent) {
    return percent ? std::to_string(*percent) + "%" : std::string();
}

std::string WeatherPanelView::hourCell(double hour) {
    // ICU puts a narrow no-break space before the day period: every kind of
    // space goes, not only the plain one.
    // In a zone whose offset is not whole hours the forecast's hours start
    // on the half or quarter hour: the label says so ("1:30AM").
    const auto minute = platform::intl::Calendar::current().component(platform::intl::CalendarField::minute, hour);
    const char* pattern = minute.value_or(0) != 0 ? "h:mm a" : "h a";
    std::u32string s = platform::intl::scalars(platform::intl::formatDate(hour, pattern));
    std::erase_if(s, [](char32_t c) { return platform::intl::isWhitespaceOrNewline(c); });
    return platform::intl::utf8(s);
}

WeatherPanelView::WeatherPanelView(const std::optional<WeatherReading>& reading, const std::string& location,
                                   const std::optional<std::string>& error, const std::string& attribution,
                                   const std::optional<SunTimes::Texts>& sun, double w, std::weak_ptr<void> target,
                                   PanelSelector settingsAction, PanelSelector refreshAction)
    : View(platform::Rect{0, 0, w, 10}) {
    setIdentifier("weather-panel");
    std::vector<Panel::ViewPtr> bands;
    if (!reading) {
        bands.push_back(Panel::hero(error ? "exclamationmark.triangle" : "arrow.clockwise", "\u2013", "",
                                    error ? "Weather unavailable: " + *error : "Fetching the forecast\u2026", w));
    } else {
        const WeatherReading& r = *reading;
        bands.push_back(Panel::hero(r.symbolName(), std::to_string(r.tempF), "\u00B0F",
                                    location + " \u00B7 " + r.shortForecast, w));

        if (!r.hourly.empty()) {
            bands.push_back(Panel::divider(w));
            bands.push_back(Panel::sectionHeader("Next hours", w));
            std::vector<Panel::StripItem> cells;
            for (size_t i = 0; i < std::min(stripCells, r.hourly.size()); ++i) {
                const WeatherHour& h = r.hourly[i];
                cells.push_back({hourCell(h.hour), std::to_string(h.tempF) + "\u00B0", precipCell(h.precip)});
            }
            bands.push_back(Panel::strip(cells, w));
        }

        if (r.daySummary || r.dayHighF) {
            bands.push_back(Panel::divider(w));
            bands.push_back(Panel::sectionHeader(r.dayName.value_or("Today"), w));
            if (r.dayHighF)
                bands.push_back(Panel::row(std::nullopt, r.dayIsDaytime ? "High" : "Low", degreesF(*r.dayHighF), w));
            if (r.dayPrecip && *r.dayPrecip > 0)
                bands.push_back(Panel::row(std::nullopt, "Chance of rain", std::to_string(*r.dayPrecip) + "%", w));
            if (r.daySummary) bands.push_back(Panel::prose(*r.daySummary, w));
        }

        std::vector<Panel::ViewPtr> details;
        if (r.feelsLikeF() != r.tempF) details.push_back(Panel::row(std::nullopt, "Feels like", degreesF(r.feelsLikeF()), w));
        if (r.humidity) details.push_back(Panel::row(std::nullopt, "Humidity", std::to_string(*r.humidity) + "%", w));
        if (r.dewpointF) details.push_back(Panel::row(std::nullopt, "Dew point", degreesF(*r.dewpointF), w));
        if (r.precipChance)
            details.push_back(Panel::row(std::nullopt, "Chance of rain", std::to_string(*r.precipChance) + "%", w));
        if (!r.windSpeed.empty()) {
            std::string wind = r.windSpeed + " " + r.windDirection;
            if (const auto arrow = r.windArrow()) wind += " " + *arrow;
            details.push_back(Panel::row(std::nullopt, "Wind", wind, w));
        }
        if (!details.empty()) {
            bands.push_back(Panel::divider(w));
            bands.push_back(Panel::sectionHeader("Right now", w));
            bands.insert(bands.end(), details.begin(), details.end());
        }

        if (sun) {
            bands.push_back(Panel::divider(w));
            bands.push_back(Panel::sectionHeader("Daylight", w));
            bands.push_back(Panel::row(std::nullopt, "Sunrise", sun->rise, w));
            bands.push_back(Panel::row(std::nullopt, "Sunset", sun->set, w));
        }

        bands.push_back(Panel::divider(w));
        const std::string updated = platform::intl::formatShortTime(r.fetchedAt, platform::intl::Calendar::current(),
                                                                    platform::intl::defaultLocale());
        // "Updated <time>" and the source, both whole: the source goes under
        // the time when they cannot share the line.
        const std::string when = "Updated " + updated;
        auto footnote = Panel::row(std::nullopt, when, attribution, w);
        platform::ui::TextField *time = nullptr, *source = nullptr;
        for (const auto& sub : footnote->subviews())
            if (auto* l = dynamic_cast<platform::ui::TextField*>(sub.get()))
                (l->text() == when ? time : source) = l;
        if (time && source && footnote->frame().height() <= Panel::rowH) {
            const double inset = 2 * platform::ui::TextField::textInset;
            const double timeW = std::ceil(platform::text::width(when, time->font())) + inset;
            const double x = time->frame().minX() + timeW + 8;
            time->setFrame({time->frame().minX(), time->frame().minY(), timeW, time->frame().height()});
            time->setIdentifier({});
            source->setFrame({x, source->frame().minY(), std::max(w - 16 - x, 0.0), source->frame().height()});
        }
        bands.push_back(footnote);
    }
    bands.push_back(Panel::footer(w, {{"Refresh", target, std::move(refreshAction)},
                                      {"Weather Settings\u2026", target, std::move(settingsAction)}}));

    Panel::mount(bands, *this, w);
}

} // namespace orv
