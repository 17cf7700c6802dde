// The battery item's pictures per layout, the charge-state marks and the
// device columns, measured on their pixels (ink is alpha above 0.35 at the
// backing scale 2).
#include <cmath>

#include <gtest/gtest.h>

#include "Orvelline/battery/BatteryDeviceColumns.hpp"
#include "Orvelline/battery/BatteryItemImages.hpp"
#include "Orvelline/battery/BatteryMarks.hpp"
#include "Orvelline/battery/BatterySelfTest.hpp"
#include "Orvelline/items/BarText.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"

using namespace orv;
using namespace orv::BatteryLook;
using BatterySelfTest::differingPixels;
using BatterySelfTest::ink;
using BatterySelfTest::inkOffset;
using platform::Color;
using platform::Image;

TEST(BatteryItemPictures, EveryLayoutDrawsItsOwnPicture) {
    std::vector<Image> pictures;
    for (Layout l : allLayouts) {
        pictures.push_back(itemImage(l, 39, false, false, "39%", "BAT"));
        const Image& p = pictures.back();
        EXPECT_TRUE(p.isTemplate()) << rawValue(l);
        EXPECT_GT(ink(p), 0) << rawValue(l);
        EXPECT_EQ(p.size().height, l == Layout::inGlyph ? 13 : 22) << rawValue(l);
    }
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j)
            if (pictures[i].size() == pictures[j].size()) {
                EXPECT_GE(differingPixels(pictures[i], pictures[j]), 20)
                    << rawValue(allLayouts[i]) << " against " << rawValue(allLayouts[j]);
            }

    const Image red = itemImage(Layout::column, 39, false, false, "39%", "BAT", true, Color::systemRed());
    EXPECT_FALSE(red.isTemplate());
    const platform::PixelData px = red.tiffRepresentation();
    int reddish = 0, inked = 0;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x)
            if (px.alphaAt(x, y) > 200) {
                ++inked;
                const auto c = px.at(x, y);
                reddish += c[0] > 150 && c[1] < 120;
            }
    EXPECT_GT(inked, 0);
    EXPECT_EQ(reddish, inked) << "the glyph and the number take the tint";
}

TEST(BatteryItemPictures, SizesOfTheColumnsStacksAndAcross) {
    const double across = itemImage(Layout::inline_, 39, false, false, "39%", "BAT").size().width;
    EXPECT_NEAR(across, 25 + 4 + platform::text::size(platform::AttributedString("39%", BarText::attributes())).width, 0.01);
    const double smaller =
        platform::text::width("39%", platform::Font::monospacedDigit(platform::Font::systemFontSize - 1));
    EXPECT_GT(std::abs(across - (25 + 4 + smaller)), 0.5) << "measured in the bar's own type";

    const Image bare = stackedImage("", "", fillGlyph(39, false, false));
    EXPECT_NEAR(bare.size().width, 31, 0.01);
    EXPECT_GT(stackedImage("BAT", "", fillGlyph(39, false, false)).size().width, bare.size().width);
    EXPECT_EQ(stackedImage("", "", std::nullopt).size().width, 12) << "never narrower than 12";
    EXPECT_EQ(differingPixels(itemImage(Layout::tagOverNumber, 39, false, false, "39%", "BAT", true),
                              itemImage(Layout::tagOverNumber, 39, false, false, "39%", "BAT", false)),
              0);

    const Image empty = columnImage(39, true, false, " \t", false), numbered = columnImage(39, true, false, "39%", false);
    EXPECT_GT(ink(empty) * 2, ink(numbered)) << "a blank text draws the full glyph";
    EXPECT_GE(empty.size().width, 25);
    EXPECT_LE(numbered.size().width, empty.size().width + 2);
    for (const Image& column : {columnImage(80, false, false, "", false), columnImage(39, false, false, "39%", false),
                                columnImage(39, false, false, "39%", true)}) {
        const auto offset = inkOffset(column);
        ASSERT_TRUE(offset);
        EXPECT_LE(std::abs(*offset), 0.51);
    }
}

TEST(BatteryItemPictures, InkBoundsAreMeasuredOncePerFontAndText) {
    const platform::Font font = columnFont();
    EXPECT_EQ(textInkBounds("", font), (InkBounds{0, font.capHeight()}));
    // The cache lives as long as the process: a text of its own per run.
    const int before = textInkScans();
    const std::string text = "76% ink " + std::to_string(before);
    const InkBounds digits = textInkBounds(text, font);
    EXPECT_EQ(textInkBounds(text, font), digits);
    EXPECT_EQ(textInkScans(), before + 1);
    EXPECT_NEAR(digits.bottom, 0, 0.3) << "digits sit on the baseline";
    EXPECT_NEAR(digits.top, font.capHeight(), 0.5);
    EXPECT_LT(textInkBounds("gy", font).bottom, -0.5) << "descenders go below it";
    EXPECT_NE(textInkBounds(text, font.withSize(12)), digits) << "the size is part of the key";
}

TEST(BatteryMarksDrawing, WhichMarksAndTheirShapes) {
    using M = std::vector<Mark>;
    const struct {
        bool paused, lidShowing, lidSwitch;
        M marks;
    } cases[] = {
        {true, false, true, {Mark::pausedCharging}},
        {false, true, true, {Mark::clamshellLid}},
        {false, true, false, {}},
        {true, true, true, {Mark::clamshellLid, Mark::pausedCharging}},
    };
    for (const auto& c : cases) EXPECT_EQ(columnMarks(c.paused, c.lidShowing, c.lidSwitch), c.marks);

    const Image bars = pausedChargingMark(6.5, Color::black());
    EXPECT_NEAR(bars.size().width, 3.07, 1e-9);
    EXPECT_NEAR(bars.size().height, 5.5, 1e-9);
    EXPECT_EQ(bars.tiffRepresentation(), clamshellMark(false, 6.5, Color::black()).tiffRepresentation());
    EXPECT_NEAR(clamshellMark(true, 6.5, Color::black()).size().width, 4.11, 1e-9);
    const Image lid = clamshellLidMark(false, 6.5, Color::black());
    EXPECT_NEAR(lid.size().width, 6.175, 1e-9);
    EXPECT_GT(lid.size().width, lid.size().height);
    EXPECT_FALSE(lid.isTemplate());
    const Image tiny = pausedChargingMark(2, Color::black());
    EXPECT_EQ(tiny.size(), (platform::Size{1.5, 1})) << "bars and gap never below half a point";
    EXPECT_EQ(chargingBoltMark(6.5, Color::black()).size().height, 7.5);
    EXPECT_EQ(clamshellLidMark(false, 0.5, Color::black()).size(), (platform::Size{1, 1})) << "guarded";

    EXPECT_FALSE(joinedMarks({}));
    const Image four = pauseBars(5, 1.5, 1, Color::black()), three = pauseBars(3, 1, 1, Color::black());
    EXPECT_EQ(joinedMarks({four})->tiffRepresentation(), four.tiffRepresentation());
    EXPECT_EQ(joinedMarks({four, three})->size(), (platform::Size{9, 5}));
}

TEST(BatteryMarksDrawing, PauseStylesAndTheMeasuredSymbol) {
    for (PauseStyle s : allPauseStyles) {
        EXPECT_EQ(pauseStyleNamed(rawValue(s)), s);
        EXPECT_EQ(pauseMark(s, 6.5, Color::black()).size().height, 6.5) << rawValue(s);
    }
    EXPECT_FALSE(pauseStyleNamed("applefill"));
    EXPECT_NEAR(pauseMark(PauseStyle::drawnMatched, 10, Color::black()).size().width, 8.6, 1e-9);

    // Answers are kept for the process: heights of their own per run.
    const int before = pauseGeometryScans();
    const double height = 6.25 + before * 0.001, tiny = 0.1 + before * 0.0001;
    const auto geometry = applePauseGeometry(height);
    ASSERT_TRUE(geometry) << "the pause symbol scans as two bars";
    EXPECT_GT(geometry->barW, 0);
    EXPECT_GT(geometry->gap, 0);
    EXPECT_EQ(applePauseGeometry(height), geometry);
    EXPECT_FALSE(applePauseGeometry(tiny)) << "too small to scan";
    EXPECT_FALSE(applePauseGeometry(tiny));
    EXPECT_EQ(pauseGeometryScans(), before + 2) << "answers, failures included, are kept";

    platform::symbols::markMissing("pause.fill");
    const Image fallback = pauseMark(PauseStyle::applyFill, 10, Color::black());
    platform::symbols::clearMissing();
    EXPECT_EQ(fallback.tiffRepresentation(), pauseMark(PauseStyle::drawnLight, 10, Color::black()).tiffRepresentation());
}

TEST(BatteryMarksDrawing, TheHeldBarsSitLevelWithTheDigits) {
    const auto saved = markCentreSplit();
    testing::internal::CaptureStdout();
    const auto delta = markCentreDelta(true);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(delta) << out;
    // Placed on the half-point grid, the bars' centre is at most one device
    // pixel off the digits'; this font's percent sign rises one pixel above.
    EXPECT_LE(std::abs(markCentreSplit().first - markCentreSplit().second), 2) << out;
    EXPECT_LE(std::abs(*delta), 1) << out;
    EXPECT_NE(out.find("space ABOVE the bars "), std::string::npos);
    EXPECT_NE(out.find(" of the digits' centre\n"), std::string::npos);
    markCentreSplit() = saved;
}

TEST(BatteryDeviceColumnsDrawing, MarksPillsAndPrefixes) {
    const Color black = Color::black();
    const Image bolt = chargingBoltMark(6.5, black);
    const std::vector<DeviceColumn> macAndOne = {{"laptopcomputer", 80}, {"airpods.pro", 30}};
    const double plain = deviceColumns(macAndOne, "", std::nullopt, {}, std::nullopt, black).size().width;
    EXPECT_GT(deviceColumns(macAndOne, "", std::nullopt, {{1, bolt}}, std::nullopt, black).size().width, plain);
    const std::vector<DeviceColumn> one = {{"airpods.pro", 30}};
    EXPECT_GT(deviceColumns(one, "", std::nullopt, {{0, bolt}}, std::nullopt, black).size().width,
              deviceColumns(one, "", std::nullopt, {}, std::nullopt, black).size().width)
        << "without a Mac mark column 0 takes its mark from the table";
    EXPECT_EQ(deviceColumns(macAndOne, "", bolt, {{0, pauseBars(20, 8, 4, black)}}, std::nullopt, black).size(),
              deviceColumns(macAndOne, "", bolt, {}, std::nullopt, black).size())
        << "with a Mac mark the table's entry for column 0 is not read";

    const Image untinted = deviceColumns(macAndOne);
    EXPECT_TRUE(untinted.isTemplate());
    EXPECT_EQ(untinted.size().height, 22);
    EXPECT_FALSE(deviceColumns(macAndOne, "", std::nullopt, {}, std::nullopt, black).isTemplate());

    // A low column's pill is 5 points wider and its digits are cut out of it.
    auto single = [&](int percent, std::optional<int> low) {
        return deviceColumns({{"nosuchsymbol", percent}}, "", std::nullopt, {}, std::nullopt, black, low);
    };
    EXPECT_NEAR(single(19, 20).size().width - single(19, std::nullopt).size().width, 5, 1e-9);
    EXPECT_EQ(single(20, 20).size(), single(20, std::nullopt).size());
    EXPECT_GT(ink(single(19, 20)), ink(single(19, std::nullopt))) << "the pill is filled";

    // The prefix goes before the first number only, and only without a Mac mark.
    const double bare = deviceColumns({{"laptopcomputer", 80}}, "", std::nullopt).size().width;
    EXPECT_GT(deviceColumns({{"laptopcomputer", 80}}, "W", std::nullopt).size().width, bare);
    const Image withMark = deviceColumns({{"laptopcomputer", 80}}, "W", bolt);
    EXPECT_EQ(withMark.size().width, deviceColumns({{"laptopcomputer", 80}}, "", bolt).size().width);
    EXPECT_EQ(deviceColumns({{"laptopcomputer", 80}, {"nosuchsymbol", -1}}, "W").size().width -
                  deviceColumns({{"laptopcomputer", 80}}, "W").size().width,
              deviceColumns({{"laptopcomputer", 80}, {"nosuchsymbol", -1}}).size().width -
                  deviceColumns({{"laptopcomputer", 80}}).size().width)
        << "later columns never carry the prefix";
}

TEST(BatteryDeviceColumnsDrawing, OneLineDeviceAndTheMoreBadge) {
    const Image base = pauseBars(22, 10, 0, Color::black());
    const Image idle = appendingDevice(base, "airpods.pro", 30), charging = appendingDevice(base, "airpods.pro", 30, true);
    EXPECT_GT(charging.size().width, idle.size().width);
    EXPECT_FALSE(idle.isTemplate()) << "the given picture is not a template";
    Image templ = base;
    templ.setTemplate(true);
    EXPECT_TRUE(appendingDevice(templ, "airpods.pro", 30).isTemplate());
    EXPECT_FALSE(appendingDevice(templ, "airpods.pro", 30, false, Color::black()).isTemplate());

    const Image more = BluetoothLook::withMore(templ, 1);
    EXPECT_FALSE(more.isTemplate());
    EXPECT_EQ(more.size().height, templ.size().height);
    EXPECT_GT(more.size().width, templ.size().width + 5);
    EXPECT_EQ(more.size().width, std::ceil(more.size().width));
}
