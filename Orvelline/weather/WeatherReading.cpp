#include "Orvelline/weather/WeatherReading.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "platform/runloop/Clock.hpp"

namespace orv {
namespace {

bool containsAny(const std::string& text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return text.find(w) != std::string::npos; });
}

std::string asciiCase(std::string s, int (*change)(int)) {
    for (char& c : s) c = static_cast<char>(change(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

int roundHalfAway(double v) { return static_cast<int>(std::round(v)); }

int WeatherReading::feelsLikeF() const {
    if (!humidity || tempF < 80) return tempF;
    const double t = tempF, rh = *humidity;
    const double simple = 0.5 * (t + 61 + (t - 68) * 1.2 + rh * 0.094);
    if ((simple + t) / 2 < 80) return roundHalfAway(simple);
    double hi = -42.379 + 2.04901523 * t + 10.14333127 * rh - 0.22475541 * t * rh - 0.00683783 * t * t -
                0.05481717 * rh * rh + 0.00122874 * t * t * rh + 0.00085282 * t * rh * rh -
                0.00000199 * t * t * rh * rh;
    if (rh <= 12 && t <= 112)
        hi -= ((13 - rh) / 4) * std::sqrt(std::max(0.0, 17 - std::fabs(t - 95)) / 17);
    else if (rh >= 86 && t <= 87)
        hi += ((rh - 85) / 10) * ((87 - t) / 5);
    return roundHalfAway(hi);
}

std::optional<std::string> WeatherReading::windArrow() const {
    struct Row {
        std::string_view direction, arrow;
    };
    static constexpr std::array<Row, 16> rows{{{"N", "↓"},
                                               {"NNE", "↙"},
                                               {"NE", "↙"},
                                               {"ENE", "↙"},
                                               {"E", "←"},
                                               {"ESE", "↖"},
                                               {"SE", "↖"},
                                               {"SSE", "↖"},
                                               {"S", "↑"},
                                               {"SSW", "↗"},
                                               {"SW", "↗"},
                                               {"WSW", "↗"},
                                               {"W", "→"},
                                               {"WNW", "↘"},
                                               {"NW", "↘"},
                                               {"NNW", "↘"}}};
    const std::string d = asciiCase(windDirection, ::toupper);
    for (const Row& r : rows)
        if (d == r.direction) return std::string(r.arrow);
    return std::nullopt;
}

std::string WeatherReading::symbolName() const {
    const std::string f = asciiCase(shortForecast, ::tolower);
    const bool day = isDaytime;
    if (containsAny(f, {"thunder", "tstorm"})) return "cloud.bolt.rain.fill";
    if (containsAny(f, {"hail"})) return "cloud.hail.fill";
    if (containsAny(f, {"sleet", "freezing"})) return "cloud.sleet.fill";
    if (containsAny(f, {"snow", "flurr", "blizzard"})) return "cloud.snow.fill";
    if (containsAny(f, {"rain", "shower", "drizzle"})) return day ? "cloud.sun.rain.fill" : "cloud.moon.rain.fill";
    if (containsAny(f, {"fog", "haze", "mist", "smoke"})) return "cloud.fog.fill";
    if (containsAny(f, {"wind", "breezy"})) return "wind";
    if (containsAny(f, {"overcast", "cloudy"})) {
        if (containsAny(f, {"partly", "mostly sunny", "mostly clear"})) return day ? "cloud.sun.fill" : "cloud.moon.fill";
        return "cloud.fill";
    }
    if (containsAny(f, {"sunny", "clear", "fair"}) && containsAny(f, {"mostly", "partly"}))
        return day ? "cloud.sun.fill" : "cloud.moon.fill";
    return day ? "sun.max.fill" : "moon.stars.fill";
}

std::optional<std::string> WeatherReading::arrowProbe(const std::string& direction) {
    WeatherReading r;
    r.windSpeed = "1 mph";
    r.windDirection = direction;
    r.fetchedAt = platform::Clock::wall();
    return r.windArrow();
}

} // namespace orv
