// The combined item's line as tables: plain and styled joins over switches,
// orders and separators; the two print formats; moving a segment; the
// stores decoded from damaged values and written back through the defaults.
#include <gtest/gtest.h>

#include "Orvelline/readouts/CombinedStyle.hpp"
#include "platform/defaults/Defaults.hpp"

using namespace orv;
using platform::Value;
using platform::ValueArray;
using platform::ValueDict;
using Seg = CombinedSegment;
using Text = CombinedCompose::Text;

namespace {

const Text kClock = std::string("6:36 AM");
const Text kTemp = std::string("72\u00B0");
const Text kCharge = std::string("80%");

TEST(CombinedStyleTest, PlainJoinDropsAbsentEmptyAndSwitchedOffTexts) {
    const struct Case {
        Text clock, weather, battery;
        CombinedSections sections;
        const char* want;
    } cases[] = {
        {kClock, kTemp, kCharge, {}, "6:36 AM \u00B7 72\u00B0 \u00B7 80%"},
        {kClock, std::nullopt, kCharge, {}, "6:36 AM \u00B7 80%"},
        {kClock, std::string(), std::nullopt, {}, "6:36 AM"},
        {std::nullopt, std::nullopt, std::nullopt, {}, ""},
        {std::nullopt, kTemp, kCharge, {}, "72\u00B0 \u00B7 80%"},
        {kClock, kTemp, kCharge, {false, true}, "6:36 AM \u00B7 80%"},
        {kClock, kTemp, kCharge, {true, false}, "6:36 AM \u00B7 72\u00B0"},
        {kClock, kTemp, kCharge, {false, false}, "6:36 AM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CombinedCompose::text(c.clock, c.weather, c.battery, c.sections), c.want);
}

TEST(CombinedStyleTest, StyledLineFollowsOrderSeparatorAndSwitches) {
    const std::vector<Seg> standard{Seg::time, Seg::weather, Seg::battery};
    const std::vector<Seg> batteryFirst{Seg::battery, Seg::time, Seg::weather};
    const std::vector<Seg> weatherLast{Seg::time, Seg::battery, Seg::weather};
    const struct Case {
        std::vector<Seg> order;
        CombinedSeparator separator;
        Text weather;
        CombinedSections sections;
        const char* want;
    } cases[] = {
        {standard, CombinedSeparator::dot, kTemp, {}, "6:36 AM \u00B7 72\u00B0 \u00B7 80%"},
        {batteryFirst, CombinedSeparator::dot, kTemp, {}, "80% \u00B7 6:36 AM \u00B7 72\u00B0"},
        {standard, CombinedSeparator::pipe, kTemp, {}, "6:36 AM | 72\u00B0 | 80%"},
        {standard, CombinedSeparator::bullet, kTemp, {}, "6:36 AM \u2022 72\u00B0 \u2022 80%"},
        {standard, CombinedSeparator::slash, kTemp, {}, "6:36 AM / 72\u00B0 / 80%"},
        {standard, CombinedSeparator::space, kTemp, {}, "6:36 AM  72\u00B0  80%"},
        {batteryFirst, CombinedSeparator::dot, kTemp, {false, true}, "80% \u00B7 6:36 AM"},
        {batteryFirst, CombinedSeparator::dot, std::nullopt, {}, "80% \u00B7 6:36 AM"},
        {weatherLast, CombinedSeparator::pipe, std::string(), {}, "6:36 AM | 80%"},
        {standard, CombinedSeparator::dot, kTemp, {false, false}, "6:36 AM"},
    };
    for (const auto& c : cases) {
        CombinedStyle style;
        style.order = c.order;
        style.separator = c.separator;
        const CombinedCompose::SegmentTexts texts{{Seg::time, kClock}, {Seg::weather, c.weather}, {Seg::battery, kCharge}};
        EXPECT_EQ(CombinedCompose::text(texts, style, c.sections), c.want);
    }
    CombinedStyle style;
    EXPECT_EQ(CombinedCompose::text({{Seg::time, kClock}}, style, {}), "6:36 AM") << "a segment with no entry drops out";
}

TEST(CombinedStyleTest, FormatsPrintTheTemperatureAndTheCharge) {
    using F = BatterySegmentFormat;
    EXPECT_EQ(CombinedCompose::weatherSegment(88, WeatherSegmentFormat::temp), "88\u00B0");
    EXPECT_EQ(CombinedCompose::weatherSegment(88, WeatherSegmentFormat::tempUnit), "88\u00B0F");
    EXPECT_EQ(CombinedCompose::weatherSegment(-4), "-4\u00B0");
    const struct Case {
        bool plugged;
        Text eta;
        F format;
        const char* want;
    } cases[] = {
        {true, std::nullopt, F::percent, "80%"},
        {true, std::nullopt, F::percentBolt, "80%\u26A1"},
        {false, std::nullopt, F::percentBolt, "80%"},
        {false, std::string("1:12"), F::percentTime, "80% 1:12"},
        {true, std::nullopt, F::percentTime, "80%\u26A1"},
        {true, std::string(), F::percentTime, "80%\u26A1"},
        {false, std::string(), F::percentTime, "80%"},
    };
    for (const auto& c : cases) EXPECT_EQ(CombinedCompose::batterySegment(80, c.plugged, c.eta, c.format), c.want);
    EXPECT_EQ(CombinedCompose::eta(72), "1:12");
    EXPECT_EQ(CombinedCompose::eta(245), "4:05");
    EXPECT_EQ(CombinedCompose::eta(9), "0:09");
}

TEST(CombinedStyleTest, MovingASegmentStaysInsideTheOrder) {
    const CombinedStyle style;
    EXPECT_EQ(style.moved(Seg::time, 1), (std::vector<Seg>{Seg::weather, Seg::time, Seg::battery}));
    EXPECT_EQ(style.moved(Seg::battery, -2), (std::vector<Seg>{Seg::battery, Seg::time, Seg::weather}));
    EXPECT_FALSE(style.moved(Seg::time, -1));
    EXPECT_FALSE(style.moved(Seg::battery, 1));
    EXPECT_FALSE(style.moved(Seg::weather, 5));
    EXPECT_EQ(style.order, (std::vector<Seg>{Seg::time, Seg::weather, Seg::battery})) << "the style is unchanged";
}

ValueArray names(std::initializer_list<const char*> list) {
    ValueArray out;
    for (const char* n : list) out.emplace_back(n);
    return out;
}

TEST(CombinedStyleTest, DamagedStylesDecodeEntryByEntry) {
    const std::vector<Seg> standard{Seg::time, Seg::weather, Seg::battery};
    const struct Case {
        ValueDict stored;
        std::vector<Seg> order;
        CombinedSeparator separator = CombinedSeparator::dot;
        WeatherSegmentFormat weather = WeatherSegmentFormat::temp;
        BatterySegmentFormat battery = BatterySegmentFormat::percentBolt;
    } cases[] = {
        {{}, standard, CombinedSeparator::dot, WeatherSegmentFormat::temp, BatterySegmentFormat::percentBolt},
        {{{"order", names({"battery", "time"})}}, {Seg::battery, Seg::time, Seg::weather}},
        {{{"order", names({"battery", "unicorn", "time"})}}, {Seg::battery, Seg::time, Seg::weather}},
        {{{"order", names({"time", "time", "battery"})}}, {Seg::time, Seg::battery, Seg::weather}},
        {{{"order", names({})}}, standard},
        {{{"order", Value(ValueArray{Value("battery"), Value(3)})}}, standard},
        {{{"order", Value("battery")}}, standard},
        {{{"separator", Value("pipe")}, {"weather", Value("tempUnit")}, {"battery", Value("percentTime")}},
         standard, CombinedSeparator::pipe, WeatherSegmentFormat::tempUnit, BatterySegmentFormat::percentTime},
        {{{"separator", Value("comma")}, {"weather", Value("celsius")}, {"battery", Value("percent")}},
         standard, CombinedSeparator::dot, WeatherSegmentFormat::temp, BatterySegmentFormat::percent},
        {{{"separator", Value(2)}, {"weather", Value(true)}, {"battery", Value(7)}}, standard},
    };
    for (const auto& c : cases) {
        const auto style = CombinedStyle::decode(c.stored);
        EXPECT_EQ(style.order, c.order);
        EXPECT_EQ(style.separator, c.separator);
        EXPECT_EQ(style.weather, c.weather);
        EXPECT_EQ(style.battery, c.battery);
    }
}

TEST(CombinedStyleTest, SectionsDecodeMissingAsOnAndExplicitFalseAsOff) {
    EXPECT_EQ(CombinedSections::decode({}), (CombinedSections{true, true}));
    EXPECT_EQ(CombinedSections::decode({{"weather", false}}), (CombinedSections{false, true}));
    EXPECT_EQ(CombinedSections::decode({{"weather", false}, {"battery", false}}), (CombinedSections{false, false}));
    EXPECT_EQ(CombinedSections::rawValue(CombinedSections::allKinds[0]), std::string("weather"));
    EXPECT_EQ(CombinedSections::rawValue(CombinedSections::allKinds[1]), std::string("battery"));
}

class CombinedStoreTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::Defaults::standard().remove(CombinedStyle::key);
        platform::Defaults::standard().remove(CombinedSections::key);
    }
};

TEST_F(CombinedStoreTest, StylesAndSwitchesSurviveTheDefaults) {
    auto& d = platform::Defaults::standard();
    EXPECT_EQ(CombinedStyle::load(), CombinedStyle()) << "unwritten reads as the default";
    EXPECT_EQ(CombinedSections::load(), CombinedSections()) << "unwritten reads as both on";

    for (const auto& style : {CombinedStyle{{Seg::time, Seg::weather, Seg::battery}, CombinedSeparator::pipe},
                              CombinedStyle{{Seg::battery, Seg::time, Seg::weather}, CombinedSeparator::dot,
                                            WeatherSegmentFormat::tempUnit, BatterySegmentFormat::percentTime}}) {
        style.save();
        EXPECT_EQ(CombinedStyle::load(), style);
    }
    const CombinedSections off{false, true};
    off.save();
    EXPECT_EQ(CombinedSections::load(), off);
    const auto written = d.getDictionary(CombinedSections::key);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), 2u) << "both switches are always written";

    d.set(CombinedStyle::key, Value("not a dictionary"));
    EXPECT_EQ(CombinedStyle::load(), CombinedStyle());
    d.set(CombinedSections::key, Value(ValueDict{{"weather", Value("no")}, {"battery", Value(false)}}));
    EXPECT_EQ(CombinedSections::load(), (CombinedSections{true, false})) << "a value that is no Boolean counts as absent";
}

} // namespace
