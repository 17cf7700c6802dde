// The unit converter's catalogue, the display format, colour formats with
// the WCAG 2.0 luminance, and the recent-swatch list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "Orvelline/panels/Tools.hpp"
#include "platform/defaults/Defaults.hpp"

using namespace orv;
using platform::Color;

namespace {

TEST(Convert, EveryUnitRoundTripsThroughItsBase) {
    for (const auto& f : Convert::families())
        for (const auto& from : f.units)
            for (const auto& to : f.units) {
                const auto there = Convert::convert(123.25, from.id, to.id, f.id);
                ASSERT_TRUE(there) << from.id << "->" << to.id;
                const auto back = Convert::convert(*there, to.id, from.id, f.id);
                EXPECT_NEAR(*back, 123.25, 1e-9) << f.id << ": " << from.id << "->" << to.id;
            }
    EXPECT_FALSE(Convert::convert(1, "KM", "m", "length")) << "ids are case-sensitive";
    EXPECT_EQ(Convert::family("mass")->name, "Weight");
    EXPECT_NEAR(*Convert::convert(98.6, "f", "c", "temp"), 37, 1e-9);
}

// A known value for every unit, so a wrong factor cannot hide behind a
// round trip that undoes it.
TEST(Convert, KnownValuesForEveryUnit) {
    struct Case {
        const char* family;
        double value;
        const char *from, *to;
        double expected;
    } cases[] = {
        {"length", 1, "mi", "km", 1.609344}, {"length", 1, "ft", "in", 12},   {"length", 1, "yd", "m", 0.9144},
        {"length", 1, "km", "mm", 1e6},       {"length", 1, "m", "cm", 100},  {"mass", 1, "lb", "oz", 16},
        {"mass", 1, "st", "lb", 14},          {"mass", 1, "kg", "g", 1000},    {"mass", 1, "lb", "g", 453.59237},
        {"temp", 100, "c", "f", 212},          {"temp", 0, "c", "k", 273.15},   {"temp", -40, "f", "c", -40},
        {"data", 1, "gib", "mib", 1024},       {"data", 1, "mib", "kib", 1024}, {"data", 1, "kib", "b", 1024},
        {"data", 1, "tb", "gb", 1000},         {"data", 1, "gb", "mb", 1000},   {"data", 1, "mb", "kb", 1000},
        {"data", 1, "kb", "b", 1000},          {"speed", 36, "kmh", "mps", 10}, {"speed", 1, "kn", "kmh", 1.852},
        {"speed", 60, "mph", "kmh", 96.56064},
    };
    std::set<std::string> pinned;
    for (const auto& c : cases) {
        const auto got = Convert::convert(c.value, c.from, c.to, c.family);
        ASSERT_TRUE(got) << c.from << "->" << c.to;
        EXPECT_NEAR(*got, c.expected, 1e-9 * std::max(1.0, std::abs(c.expected))) << c.from << "->" << c.to;
        pinned.insert(std::string(c.family) + "/" + c.from);
        pinned.insert(std::string(c.family) + "/" + c.to);
    }
    for (const auto& f : Convert::families())
        for (const auto& u : f.units) EXPECT_TRUE(pinned.count(f.id + "/" + u.id)) << f.id << "/" << u.id << " has no known value";
}

TEST(Convert, FormatTable) {
    const std::pair<double, const char*> cases[] = {
        {1.5, "1.5"},         {1000, "1000"},          {123.456, "123.46"},       {0.5, "0.5"},
        {0.0001, "0.0001"},   {1.2345678901e10, "1.235e+10"}, {-0.0, "0"},      {0, "0"},
        {-1.0000001, "-1"},   {NAN, "\u2013"},         {INFINITY, "\u2013"},      {2.5e-7, "2.5e-07"},
    };
    for (const auto& [v, want] : cases) EXPECT_EQ(Convert::format(v), want) << v;
}

TEST(ColorFormats, HexRgbAndTheWcag20Luminance) {
    EXPECT_EQ(ColorFormat::hex(Color::srgb(1.02, -0.03, 0.5)), "#FF0080");
    EXPECT_EQ(ColorFormat::rgb(Color::srgb(0, 0.5, 1)), "rgb(0, 128, 255)");
    EXPECT_EQ(ColorFormat::ratioText(21), "21.00:1");
    // Between the two thresholds the 2.0 formula takes the curved branch,
    // the later one the linear branch: the results differ.
    const double c = 0.04;
    const platform::RGBA grey{c, c, c, 1};
    EXPECT_NEAR(ColorFormat::luminance(grey), std::pow((c + 0.055) / 1.055, 2.4), 1e-12);
    EXPECT_NEAR(platform::relativeLuminance(grey), c / 12.92, 1e-12);
    EXPECT_NEAR(ColorFormat::contrast(Color::whiteColor(), Color::black()), 21, 1e-9);
}

class SwatchesTest : public ::testing::Test {
protected:
    void TearDown() override { platform::Defaults::standard().remove(Swatches::key); }
};

TEST_F(SwatchesTest, MostRecentFirstUpperCasedNoDuplicatesAtMostEight) {
    Swatches::remember("#3366cc");
    EXPECT_EQ(Swatches::load(), (std::vector<std::string>{"#3366CC"}));
    Swatches::remember("nope");
    for (int i = 0; i < 8; ++i) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "#0000%02X", i);
        Swatches::remember(buf);
    }
    auto list = Swatches::load();
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list.front(), "#000007");
    EXPECT_EQ(std::count(list.begin(), list.end(), "#3366CC"), 0) << "the ninth distinct colour dropped the oldest";
    Swatches::remember("#000003");
    list = Swatches::load();
    EXPECT_EQ(list.front(), "#000003");
    EXPECT_EQ(std::count(list.begin(), list.end(), "#000003"), 1);
}

TEST_F(SwatchesTest, AMalformedStoredListReadsAsEmptyOrDropsBadEntries) {
    auto& d = platform::Defaults::standard();
    d.set(Swatches::key, platform::Value(platform::ValueArray{platform::Value("#ABCDEF"), platform::Value("red")}));
    EXPECT_EQ(Swatches::load(), (std::vector<std::string>{"#ABCDEF"}));
    d.set(Swatches::key, platform::Value(platform::ValueArray{platform::Value("#ABCDEF"), platform::Value(3)}));
    EXPECT_TRUE(Swatches::load().empty());
    d.set(Swatches::key, platform::Value("#ABCDEF"));
    EXPECT_TRUE(Swatches::load().empty());
    EXPECT_FALSE(Swatches::color("#12345"));
}

} // namespace
