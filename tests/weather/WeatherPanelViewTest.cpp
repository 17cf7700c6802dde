// The weather dropdown built from fixed readings: the three heroes, the
// strip of the next hours, the day, the details right now, daylight, the
// updated row (its time whole) and the footer.
#include "tests/panels/PanelsTestSupport.hpp"

#include <algorithm>

#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "Orvelline/weather/WeatherPanelChecks.hpp"
#include "Orvelline/weather/WeatherPanelView.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/ImageView.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace orv;
namespace probes = orv::PanelsSelfTest::probes;

namespace {

constexpr double kPanelNoon = 1'797'346'800.0; // 2026-12-15 15:00:00 UTC
constexpr const char* kDaySummary = "Sunny, with a high near 96. Heat index values as high as 104.";

WeatherReading baseReading() { return WeatherPanelChecks::fixtureReading(kPanelNoon); }

class WeatherPanel : public paneltest::PanelsTest {
protected:
    std::shared_ptr<WeatherPanelView> panel(const std::optional<WeatherReading>& r,
                                            const std::optional<std::string>& error = std::nullopt,
                                            const std::optional<SunTimes::Texts>& sun = std::nullopt) {
        return std::make_shared<WeatherPanelView>(r, "Atlanta", error, "NWS", sun, Panel::width, std::weak_ptr<void>(),
                                                  PanelSelector(), PanelSelector());
    }
    std::vector<std::string> texts(const std::optional<WeatherReading>& r,
                                   const std::optional<std::string>& error = std::nullopt,
                                   const std::optional<SunTimes::Texts>& sun = std::nullopt) {
        auto v = panel(r, error, sun);
        return probes::texts(*v);
    }
    static bool has(const std::vector<std::string>& texts, const std::string& t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    }
    // The texts from the one equal to `from` up to the next section header
    // (capitals only) or the footer; a row reads value first, then label.
    static std::vector<std::string> section(const std::vector<std::string>& texts, const std::string& from) {
        auto it = std::find(texts.begin(), texts.end(), from);
        std::vector<std::string> out;
        if (it == texts.end()) return out;
        for (++it; it != texts.end() && *it != "Refresh"; ++it) {
            const bool header = std::none_of(it->begin(), it->end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
                                std::count_if(it->begin(), it->end(), [](char c) { return c >= 'A' && c <= 'Z'; }) > 2;
            if (header) break;
            out.push_back(*it);
        }
        return out;
    }
    // The hero's symbol draws as the named system symbol.
    static bool heroShows(platform::ui::View& view, const std::string& symbol) {
        const auto expected = platform::symbols::symbol(symbol);
        std::function<bool(platform::ui::View&)> find = [&](platform::ui::View& v) {
            if (auto* iv = dynamic_cast<platform::ui::ImageView*>(&v); iv && iv->image())
                return iv->image()->tiffRepresentation() == expected->tiffRepresentation();
            for (const auto& sub : v.subviews())
                if (find(*sub)) return true;
            return false;
        };
        return expected && find(view);
    }

    timetest::PinnedDefaults pinned_{"America/New_York", "en_US"};
};

TEST_F(WeatherPanel, WithoutAReadingOnlyTheHeroAndTheFooterShow) {
    const struct Case {
        std::optional<std::string> error;
        const char* symbol;
        const char* caption;
    } cases[] = {
        {std::nullopt, "arrow.clockwise", "Fetching the forecast\u2026"},
        {std::string("could not reach the weather service: offline"), "exclamationmark.triangle",
         "Weather unavailable: could not reach the weather service: offline"},
    };
    for (const auto& c : cases) {
        auto v = panel(std::nullopt, c.error);
        EXPECT_EQ(probes::texts(*v), (std::vector<std::string>{"\u2013", c.caption, "Refresh"})) << c.caption;
        EXPECT_TRUE(heroShows(*v, c.symbol)) << c.symbol;
        EXPECT_FALSE(heroShows(*v, c.error ? "arrow.clockwise" : "exclamationmark.triangle")) << c.symbol;
    }
}

TEST_F(WeatherPanel, AFullReadingShowsEverySectionInOrder) {
    const SunTimes::Texts sun{"7:35\u202FAM", "5:31\u202FPM"};
    auto v = panel(baseReading(), std::nullopt, sun);
    const auto t = probes::texts(*v);
    const std::vector<std::string> expected = {
        "71", "\u00B0F", "Atlanta \u00B7 Mostly Sunny",
        "NEXT HOURS", "10AM", "70\u00B0", "0%", "11AM", "71\u00B0", "5%", "12PM", "72\u00B0", "10%", "1PM", "73\u00B0",
        "15%", "2PM", "74\u00B0", "20%",
        "THIS AFTERNOON", "96\u00B0F", "High", "11%", "Chance of rain", kDaySummary,
        "RIGHT NOW", "48%", "Humidity", "51\u00B0F", "Dew point", "10%", "Chance of rain", "8 mph NW \u2198", "Wind",
        "DAYLIGHT", "7:35\u202FAM", "Sunrise", "5:31\u202FPM", "Sunset",
        "NWS", "Updated 10:00\u202FAM", "Refresh"};
    EXPECT_EQ(t, expected);
    EXPECT_TRUE(heroShows(*v, baseReading().symbolName()));
    // The stack's height, at the given width.
    ASSERT_EQ(v->subviews().size(), 1u);
    EXPECT_EQ(v->frame().size, v->subviews()[0]->frame().size);
    EXPECT_DOUBLE_EQ(v->frame().size.width, Panel::width);
    EXPECT_GT(v->frame().size.height, 200);
}

// Beside a long attribution the footer keeps "Updated <time>" whole, and the
// attribution goes whole under it; a short one stays beside the time.
TEST_F(WeatherPanel, TheFooterKeepsTheTimeAndTheAttributionWhole) {
    for (const std::string source : {"NOAA / National Weather Service", "NWS"}) {
        auto v = std::make_shared<WeatherPanelView>(baseReading(), "Atlanta", std::nullopt, source, std::nullopt,
                                                    Panel::width, std::weak_ptr<void>(), PanelSelector(),
                                                    PanelSelector());
        EXPECT_EQ(probes::clipped(*v), std::vector<std::string>{}) << source;
        platform::text::EllipsisRecord drawnCut;
        ASSERT_TRUE(paneltest::onBackground(v)->renderBitmap());
        EXPECT_EQ(drawnCut.texts(), std::vector<std::string>{}) << source;
        const platform::ui::TextField *time = nullptr, *attribution = nullptr;
        for (auto* l : probes::labels(*v)) {
            if (l->text().rfind("Updated ", 0) == 0) time = l;
            if (l->text() == source) attribution = l;
        }
        ASSERT_TRUE(time && attribution) << source;
        EXPECT_FALSE(attribution->isTruncated()) << source;
        // y grows upward: under the time is lower.
        EXPECT_EQ(attribution->frame().maxY() <= time->frame().minY() + 0.5, source != "NWS") << source;
    }
}

TEST_F(WeatherPanel, SectionsComeAndGoWithWhatTheReadingHolds) {
    const struct Case {
        const char* name;
        std::function<void(WeatherReading&)> change;
        const char* header;
        std::vector<std::string> rows; // empty: the section is left out
    } cases[] = {
        {"a high without a summary", [](WeatherReading& r) { r.daySummary.reset(); r.dayName.reset(); },
         "TODAY", {"96\u00B0F", "High", "11%", "Chance of rain"}},
        {"a night heading the forecast",
         [](WeatherReading& r) {
             r.dayName = "Tonight";
             r.dayIsDaytime = false;
             r.dayPrecip = 0;
         },
         "TONIGHT", {"96\u00B0F", "Low", kDaySummary}},
        {"a day heading the forecast", [](WeatherReading& r) { r.dayIsDaytime = true; r.dayPrecip = 0; },
         "THIS AFTERNOON", {"96\u00B0F", "High", kDaySummary}},
        {"no day chance of rain", [](WeatherReading& r) { r.dayPrecip = 0; },
         "THIS AFTERNOON", {"96\u00B0F", "High", kDaySummary}},
        {"neither high nor summary", [](WeatherReading& r) { r.daySummary.reset(); r.dayHighF.reset(); },
         "THIS AFTERNOON", {}},
        {"a current chance of 0", [](WeatherReading& r) { r.precipChance = 0; },
         "RIGHT NOW", {"48%", "Humidity", "51\u00B0F", "Dew point", "0%", "Chance of rain", "8 mph NW \u2198", "Wind"}},
        {"a feels-like apart from the temperature", [](WeatherReading& r) { r.tempF = 90; r.humidity = 50; },
         "RIGHT NOW", {"95\u00B0F", "Feels like", "50%", "Humidity", "51\u00B0F", "Dew point", "10%", "Chance of rain",
                       "8 mph NW \u2198", "Wind"}},
        {"an unknown wind direction", [](WeatherReading& r) { r.windDirection = "Variable"; },
         "RIGHT NOW", {"48%", "Humidity", "51\u00B0F", "Dew point", "10%", "Chance of rain", "8 mph Variable", "Wind"}},
        {"no details and no wind",
         [](WeatherReading& r) {
             r.humidity.reset();
             r.dewpointF.reset();
             r.precipChance.reset();
             r.windSpeed.clear();
         },
         "RIGHT NOW", {}},
        {"an hour without a chance", [](WeatherReading& r) { r.hourly[1].precip.reset(); },
         "NEXT HOURS", {"10AM", "70\u00B0", "0%", "11AM", "71\u00B0", "", "12PM", "72\u00B0", "10%", "1PM", "73\u00B0",
                        "15%", "2PM", "74\u00B0", "20%"}},
        {"no hours", [](WeatherReading& r) { r.hourly.clear(); }, "NEXT HOURS", {}},
    };
    for (const auto& c : cases) {
        WeatherReading r = baseReading();
        c.change(r);
        const auto t = texts(r);
        EXPECT_EQ(has(t, c.header), !c.rows.empty()) << c.name;
        if (!c.rows.empty()) {
            EXPECT_EQ(section(t, c.header), c.rows) << c.name;
        }
        EXPECT_FALSE(has(t, "DAYLIGHT")) << "no sun times, no daylight";
        EXPECT_EQ(t.back(), "Refresh") << c.name;
    }
}

TEST_F(WeatherPanel, HourCellsTakeOutEverySpaceAndAbsentChancesLeaveTheBottomEmpty) {
    EXPECT_EQ(WeatherPanelView::precipCell(40), "40%");
    EXPECT_EQ(WeatherPanelView::precipCell(0), "0%");
    EXPECT_EQ(WeatherPanelView::precipCell(std::nullopt), "");
    // ICU writes "3\u202FPM" in en_US.
    EXPECT_EQ(WeatherPanelView::hourCell(kPanelNoon + 5 * 3600), "3PM");
    for (const char* locale : {"de_DE", "fr_FR", "ja_JP"}) {
        timetest::PinnedDefaults other{"Europe/Paris", locale};
        const std::string cell = WeatherPanelView::hourCell(kPanelNoon);
        EXPECT_FALSE(cell.empty()) << locale;
        for (const char* space : {" ", "\u202F", "\u00A0"}) EXPECT_EQ(cell.find(space), std::string::npos) << locale;
    }
}

// Forecast hours start on the zone's hour, which in some zones is the half
// or quarter hour of UTC.
TEST_F(WeatherPanel, HourCellsShowTheMinutesWhereTheZoneIsNotWholeHours) {
    const struct {
        const char* zone;
        double hour;
        const char* cell;
    } cases[] = {
        {"Asia/Kolkata", kPanelNoon + 5 * 3600, "1:30AM"}, // 20:00 UTC
        {"Asia/Kolkata", kPanelNoon + 6 * 3600, "2:30AM"},
        {"Asia/Kathmandu", kPanelNoon, "8:45PM"},
        {"America/St_Johns", kPanelNoon, "11:30AM"},
        {"America/New_York", kPanelNoon, "10AM"},
        {"Asia/Tokyo", kPanelNoon, "12AM"},
    };
    for (const auto& c : cases) {
        timetest::PinnedDefaults pinned{c.zone, "en_US"};
        EXPECT_EQ(WeatherPanelView::hourCell(c.hour), c.cell) << c.zone;
    }
}

} // namespace
