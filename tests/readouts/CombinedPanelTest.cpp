// The combined dropdown's data and cards: live() with a pinned zone and
// locale over readings and battery states, and stageCards() over the sample
// and its variants (cards dropped and resized, labels cut, the gauge, with
// and without chrome).
#include "tests/panels/PanelsTestSupport.hpp"

#include "Orvelline/readouts/CombinedPanelVariants.hpp"
#include "platform/ui/TextField.hpp"
#include "tests/support/TimeFixtures.hpp"

using namespace orv;
using platform::Rect;
using platform::ui::View;

namespace {

// Hours from 1 AM UTC on August 8, 2026, at 80° falling a degree an hour.
WeatherReading readingWithHours(size_t hours) {
    WeatherReading r;
    r.tempF = 88;
    r.shortForecast = "Partly Cloudy";
    r.windSpeed = "6 mph";
    r.windDirection = "N";
    r.humidity = 40;
    r.dayHighF = 91;
    const double one = timetest::at(platform::intl::Calendar("UTC", "en_US"), 2026, 8, 8, 1);
    for (size_t i = 0; i < hours; ++i) r.hourly.push_back({one + 3600.0 * double(i), int(80 - i), std::nullopt, ""});
    return r;
}

TEST(CombinedPanelFixtureTest, LiveReadsTheTimeIn12HourFormWhateverTheLocale) {
    const struct Case {
        const char* locale;
        int hour, minute;
        const char* time;
        const char* ampm; // empty: not compared
    } cases[] = {
        {"en_US", 0, 5, "12:05", "AM"},     {"en_US", 13, 7, "1:07", "PM"},
        {"de_DE", 0, 5, "12:05", ""},       {"de_DE", 13, 7, "1:07", ""},
        {"en_GB", 13, 7, "1:07", ""},
    };
    for (const auto& c : cases) {
        timetest::PinnedDefaults pinned("UTC", c.locale);
        const platform::intl::Calendar cal;
        const double at = timetest::at(cal, 2026, 8, 8, c.hour, c.minute);
        const auto f = CombinedPanelFixture::live(std::nullopt, cal, CombinedSections{false, false}, at);
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(f.time, c.time);
        if (*c.ampm) {
            EXPECT_EQ(f.ampm, c.ampm);
        }
        EXPECT_EQ(f.glyphDate, at);
        EXPECT_FALSE(f.hasWeather);
        EXPECT_FALSE(f.batteryPct) << "the battery switch is off";
    }
    timetest::PinnedDefaults pinned("UTC", "en_US");
    const platform::intl::Calendar cal;
    const auto f = CombinedPanelFixture::live(std::nullopt, cal, {}, timetest::at(cal, 2026, 8, 8, 18, 48));
    EXPECT_EQ(f.weekday, "Saturday");
    EXPECT_EQ(f.dateLine, "August 8, 2026");
    EXPECT_EQ(f.week, 32);
}

TEST(CombinedPanelFixtureTest, LiveTakesTheReadingOnlyWithItsSwitchOn) {
    timetest::PinnedDefaults pinned("UTC", "en_US");
    const platform::intl::Calendar cal;
    const double now = timetest::at(cal, 2026, 8, 8, 0, 30);
    const struct Case {
        size_t hours, want;
    } cases[] = {{8, 6}, {3, 3}, {0, 0}};
    for (const auto& c : cases) {
        const auto f = CombinedPanelFixture::live(readingWithHours(c.hours), cal, {}, now);
        ASSERT_TRUE(f.hasWeather);
        EXPECT_EQ(f.hourly.size(), c.want);
        if (c.want) {
            EXPECT_EQ(f.hourly.front(), (CombinedPanelFixture::Hour{"1AM", 80}));
        }
    }
    auto r = readingWithHours(2);
    auto f = CombinedPanelFixture::live(r, cal, {}, now);
    EXPECT_EQ(f.tempF, 88);
    EXPECT_EQ(f.condition, "Partly Cloudy");
    EXPECT_EQ(f.humidity, 40);
    EXPECT_EQ(f.hi, 91);
    EXPECT_EQ(f.lo, std::nullopt) << "a reading carries no day low";
    EXPECT_EQ(f.wind, "6 mph " + *r.windArrow());
    EXPECT_EQ(f.feelsLike, r.feelsLikeF());

    r.humidity.reset();
    r.dayHighF.reset();
    r.windDirection = "sideways";
    f = CombinedPanelFixture::live(r, cal, {}, now);
    EXPECT_EQ(f.humidity, std::nullopt);
    EXPECT_EQ(f.hi, std::nullopt);
    EXPECT_EQ(f.wind, "6 mph") << "no arrow, no trailing space";

    EXPECT_FALSE(CombinedPanelFixture::live(r, cal, CombinedSections{false, true}, now).hasWeather);
}

TEST(CombinedPanelFixtureTest, TheBatteryEstimateFollowsTheCharger) {
    const struct Case {
        std::optional<int64_t> minutes;
        bool plugged;
        std::optional<std::string> want;
    } cases[] = {
        {72, true, "1:12 to full"},
        {245, false, "4:05 left"},
        {9, false, "0:09 left"},
        {std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        MacBattery mac;
        mac.percent = 80;
        mac.isPluggedIn = c.plugged;
        mac.isCharging = c.plugged;
        mac.minutesRemaining = c.minutes;
        CombinedPanelFixture f;
        f.takeBattery(mac);
        EXPECT_EQ(f.batteryEta, c.want);
        EXPECT_EQ(f.batteryPct, 80);
        EXPECT_EQ(f.plugged, c.plugged);
        EXPECT_EQ(f.batteryState, c.plugged ? "Charging" : "On battery");
    }
    CombinedPanelFixture f;
    f.takeBattery(std::nullopt);
    EXPECT_EQ(f.batteryPct, std::nullopt) << "a Mac without a battery";
}

class CombinedCardsTest : public paneltest::PanelsTest {
protected:
    static Rect frameOf(View& root, const std::string& id) {
        auto* v = root.findView(id);
        EXPECT_TRUE(v) << id;
        return v ? v->frame() : Rect();
    }
    static CombinedPanelVariants::Chrome chrome() { return {[] {}, [] {}, [](platform::ui::Button&) {}}; }
    timetest::PinnedDefaults pinned_{"UTC", "en_US"};
};

TEST_F(CombinedCardsTest, TheSampleStacksItsCardsAndEndsBelowTheFooter) {
    const CombinedPanelFixture sample;
    for (const bool withChrome : {true, false}) {
        SCOPED_TRACE(withChrome ? "chrome" : "no chrome");
        auto panel = CombinedPanelVariants::stageCards(sample, withChrome ? std::optional(chrome()) : std::nullopt);
        EXPECT_EQ(panel->frame().width(), 360);
        EXPECT_EQ(frameOf(*panel, "combined-card-time").minY(), 18);
        EXPECT_EQ(frameOf(*panel, "combined-card-weather").minY(), frameOf(*panel, "combined-card-time").maxY() + 12);
        EXPECT_EQ(frameOf(*panel, "combined-card-battery").minY(),
                  frameOf(*panel, "combined-card-weather").maxY() + 12);
        EXPECT_EQ(panel->frame().height(), frameOf(*panel, "combined-settings").maxY() + 18);
        EXPECT_EQ(bool(panel->findView("combined-section-weather")), withChrome);
        EXPECT_EQ(bool(panel->findView("combined-section-battery")), withChrome);
        auto* settings = panel->findView("combined-settings");
        ASSERT_TRUE(settings);
        EXPECT_EQ(dynamic_cast<platform::ui::Button*>(settings) != nullptr, withChrome)
            << "a link with chrome, a plain gold label without";
    }
}

TEST_F(CombinedCardsTest, DroppedAndEmptyPartsResizeTheCards) {
    const CombinedPanelFixture sample;
    auto full = CombinedPanelVariants::stageCards(sample);
    const double weatherHeight = frameOf(*full, "combined-card-weather").height();

    CombinedPanelFixture noWeather;
    noWeather.hasWeather = false;
    auto dropped = CombinedPanelVariants::stageCards(noWeather);
    EXPECT_FALSE(dropped->findView("combined-card-weather"));
    EXPECT_DOUBLE_EQ(full->frame().height() - dropped->frame().height(), weatherHeight + 12);
    EXPECT_GT(weatherHeight + 12, 60);

    CombinedPanelFixture noHours;
    noHours.hourly.clear();
    auto flat = CombinedPanelVariants::stageCards(noHours);
    const Rect details = frameOf(*flat, "combined-details");
    EXPECT_DOUBLE_EQ(frameOf(*flat, "combined-card-weather").height(), 12 + std::ceil(details.maxY()) + 15)
        << "the card ends at its details line";

    CombinedPanelFixture noBattery;
    noBattery.batteryPct.reset();
    EXPECT_FALSE(CombinedPanelVariants::stageCards(noBattery)->findView("combined-card-battery"));
}

TEST_F(CombinedCardsTest, TheWeatherLabelsCutTheConditionBeforeTheHighAndLow) {
    CombinedPanelFixture onlyHigh;
    onlyHigh.lo.reset();
    auto panel = CombinedPanelVariants::stageCards(onlyHigh);
    auto* hl = panel->findView<platform::ui::TextField>("combined-high-low");
    ASSERT_TRUE(hl);
    EXPECT_EQ(hl->displayedText().string(), "H 90\u00B0");

    CombinedPanelFixture none;
    none.hi.reset();
    none.lo.reset();
    EXPECT_FALSE(CombinedPanelVariants::stageCards(none)->findView("combined-high-low"));

    CombinedPanelFixture wordy;
    wordy.condition = "Scattered Showers And Thunderstorms Then Patchy Fog Later";
    panel = CombinedPanelVariants::stageCards(wordy);
    auto* condition = panel->findView<platform::ui::TextField>("combined-condition");
    ASSERT_TRUE(condition);
    EXPECT_DOUBLE_EQ(condition->frame().maxX(), frameOf(*panel, "combined-high-low").minX() - 8);
    EXPECT_TRUE(condition->isTruncated());

    CombinedPanelFixture dry;
    dry.humidity.reset();
    panel = CombinedPanelVariants::stageCards(dry);
    auto* details = panel->findView<platform::ui::TextField>("combined-details");
    ASSERT_TRUE(details);
    EXPECT_EQ(details->displayedText().string(), "Feels 92\u00B0 \u00B7 Wind 6 mph");
}

TEST_F(CombinedCardsTest, TheGaugeAndBoltFollowTheCharge) {
    const struct Case {
        int percent;
        double fill; // negative: the whole track
    } cases[] = {{0, 8}, {-5, 8}, {100, -1}, {130, -1}, {50, 0.5}};
    for (const auto& c : cases) {
        CombinedPanelFixture f;
        f.batteryPct = c.percent;
        auto panel = CombinedPanelVariants::stageCards(f);
        auto* gauge = panel->findView<BarGaugeView>("combined-gauge");
        ASSERT_TRUE(gauge);
        const double track = gauge->frame().width();
        const double want = c.fill < 0 ? track : c.fill < 1 ? track * c.fill : c.fill;
        EXPECT_DOUBLE_EQ(gauge->fillWidth(), want) << c.percent;
        EXPECT_EQ(gauge->frame().height(), 8);
    }
    CombinedPanelFixture plugged;
    auto panel = CombinedPanelVariants::stageCards(plugged);
    EXPECT_DOUBLE_EQ(frameOf(*panel, "combined-battery-state").minX(), frameOf(*panel, "combined-bolt").maxX() - 1);
    CombinedPanelFixture unplugged;
    unplugged.plugged = false;
    panel = CombinedPanelVariants::stageCards(unplugged);
    EXPECT_FALSE(panel->findView("combined-bolt"));
    EXPECT_DOUBLE_EQ(frameOf(*panel, "combined-battery-state").minX(), frameOf(*panel, "combined-charge").maxX() + 10);
}

} // namespace

namespace {

TEST_F(CombinedCardsTest, RingsTurnClockwiseFromNinetyDegreesByTheirFraction) {
    const CombinedPanelFixture sample;
    auto panel = CombinedPanelVariants::dials(sample);
    const struct Case {
        const char* caption;
        double fraction;
        const char* figure;
    } cases[] = {{"\u26A1 POWER", 0.8, "80%"}, {"OF DAY", 0.78, "78%"}, {"OUTSIDE", 88.0 / 110, "88\u00B0"}};
    for (const auto& c : cases) {
        auto* ring = panel->findView<RingView>(std::string("combined-ring-") + c.caption);
        ASSERT_TRUE(ring) << c.caption;
        EXPECT_DOUBLE_EQ(ring->fraction(), c.fraction);
        EXPECT_EQ(ring->big(), c.figure);
        EXPECT_DOUBLE_EQ(ring->arcDegrees().first, 90);
        EXPECT_DOUBLE_EQ(ring->arcDegrees().second, 90 - 360 * c.fraction);
        EXPECT_EQ(ring->frame().size, (platform::Size{86, 86}));
    }
    CombinedPanelFixture hot;
    hot.tempF = 130;
    hot.plugged = false;
    panel = CombinedPanelVariants::dials(hot);
    EXPECT_DOUBLE_EQ(panel->findView<RingView>("combined-ring-OUTSIDE")->fraction(), 1) << "clamped to a full turn";
    EXPECT_TRUE(panel->findView("combined-ring-POWER")) << "no bolt off the charger";
}

TEST_F(CombinedCardsTest, RenderOnlyDesignsPrintZeroForAbsentNumbersAndEndBelowTheirFooter) {
    CombinedPanelFixture sparse;
    sparse.hi.reset();
    sparse.lo.reset();
    sparse.humidity.reset();
    sparse.batteryPct.reset();
    sparse.batteryEta.reset();
    sparse.hasWeather = false; // the render-only designs read the weather anyway
    auto text = [](View& root, const std::string& id) {
        auto* label = root.findView<platform::ui::TextField>(id);
        return label ? label->displayedText().string() : std::string("<none>");
    };
    auto marquee = CombinedPanelVariants::marquee(sparse);
    EXPECT_EQ(text(*marquee, "combined-marquee-high-low"), "H 0\u00B0 L 0\u00B0");
    auto ledger = CombinedPanelVariants::ledger(sparse);
    EXPECT_EQ(text(*ledger, "combined-ledger-Humidity"), "0%");
    EXPECT_EQ(text(*ledger, "combined-ledger-Charge"), "0% \u26A1");
    EXPECT_EQ(text(*ledger, "combined-ledger-Estimate"), "");
    EXPECT_EQ(text(*ledger, "combined-ledger-Now"), "6:48 PM") << "the first row of that label, the time's";

    for (const auto& v : CombinedPanelVariants::all()) {
        for (const auto& f : {CombinedPanelFixture(), sparse}) {
            auto view = v.build(f);
            EXPECT_EQ(view->frame().width(), 360) << v.id;
            EXPECT_EQ(view->frame().height(), frameOf(*view, "combined-settings").maxY() + 18) << v.id;
            EXPECT_FALSE(dynamic_cast<platform::ui::Button*>(view->findView("combined-settings")))
                << v.id << ": the renders have no chrome";
        }
    }
    std::vector<std::string> ids;
    for (const auto& v : CombinedPanelVariants::all()) ids.push_back(v.id + " " + v.name);
    EXPECT_EQ(ids, (std::vector<std::string>{"A Stage Cards", "B Marquee", "C Ledger", "D Dials",
                                             "E The Bar, Unfolded"}));
}

TEST_F(CombinedCardsTest, AnUnfoldedStripCutsItsValueBeforeTheDetail) {
    CombinedPanelFixture wordy;
    wordy.condition = "Scattered Showers And Thunderstorms Then Patchy Fog";
    auto panel = CombinedPanelVariants::barUnfolded(wordy);
    auto* strip = panel->findView("combined-strip-1");
    ASSERT_TRUE(strip);
    auto* value = strip->findView<platform::ui::TextField>("combined-strip-value");
    auto* detail = strip->findView("combined-strip-detail");
    ASSERT_TRUE(value && detail);
    EXPECT_DOUBLE_EQ(value->frame().maxX(), detail->frame().minX() - 12);
    EXPECT_TRUE(value->isTruncated());
    EXPECT_DOUBLE_EQ(detail->frame().maxX(), 324 - 22);
    auto* time = panel->findView("combined-strip-0")->findView<platform::ui::TextField>("combined-strip-value");
    ASSERT_TRUE(time);
    EXPECT_FALSE(time->isTruncated()) << "a value that fits keeps its width";
}

} // namespace
