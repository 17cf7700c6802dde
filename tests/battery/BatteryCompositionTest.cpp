// What the battery item shows for a reading: the tooltip, the accessories on
// the bar, the tag and marker rules, and the glyph field, in every layout;
// and the panel's names and captions the item shares.
// Settings go into the argument domain only and are put back.
#include <gtest/gtest.h>

#include <set>

#include "Orvelline/battery/BatteryComposition.hpp"
#include "Orvelline/battery/BatteryDeviceColumns.hpp"
#include "Orvelline/battery/BatteryItemImages.hpp"
#include "Orvelline/battery/BatteryServices.hpp"
#include "Orvelline/battery/BatteryMarks.hpp"
#include "Orvelline/battery/ClamshellState.hpp"
#include "Orvelline/battery/BatteryPanelView.hpp"
#include "Orvelline/battery/ItemComposition.hpp"
#include "Orvelline/battery/BatterySelfTest.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "platform/power/PowerSources.hpp"

using namespace orv;
using BatteryLook::Layout;
using platform::Value;
using E = BarElement;

namespace {

BTDevice gadget(std::string name, std::optional<int> main, std::optional<int> left = {},
                   std::optional<int> right = {}, std::optional<int> caseLevel = {}) {
    BTDevice d;
    d.name = std::move(name);
    d.main = main;
    d.left = left;
    d.right = right;
    d.caseLevel = caseLevel;
    return d;
}

MacBattery drainingMac(int percent, std::optional<int64_t> minutes = {}) {
    return {.percent = percent, .minutesRemaining = minutes};
}
MacBattery chargingMac(int percent) {
    return {.percent = percent, .isCharging = true, .isPluggedIn = true, .minutesRemaining = 140, .minutesToFull = 30};
}

// Composes with a layout and a design laid over the argument domain.
BatteryComposed composeWith(Layout layout, const ItemComposition& design, const MacBattery& mac,
                         const std::vector<BTDevice>& devices = {}) {
    BatteryComposed out;
    BatterySelfTest::withArgumentDomain({{"batteryLayout", Value(std::string(BatteryLook::rawValue(layout)))},
                                         {"batteryClamshellMark", Value(false)},
                                         {"batteryShowDevices", Value(true)},
                                         {"batteryComposition", Value::data(design.encode())}},
                                        [&] { out = BatteryItem::compose(mac, devices); });
    return out;
}

std::vector<std::string> tipLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    out.push_back(text.substr(start));
    return out;
}

const ItemComposition iconAndPercent({E::icon, E::percent});

} // namespace

TEST(BatteryItemTooltip, StateAndTimeLines) {
    MacBattery drain = drainingMac(80, 252);
    auto tip = tipLines(composeWith(Layout::column, iconAndPercent, drain).toolTip);
    ASSERT_GE(tip.size(), 2u);
    EXPECT_EQ(tip[0], "80%  \u00B7  On battery");
    EXPECT_EQ(tip[1], "4:12 remaining");

    tip = tipLines(composeWith(Layout::column, iconAndPercent, chargingMac(44)).toolTip);
    ASSERT_GE(tip.size(), 2u);
    EXPECT_EQ(tip[1], "0:30 until full") << "the time to full, not the time to empty";

    MacBattery losing{.percent = 80, .isPluggedIn = true, .packWatts = -0.7};
    const BatteryComposed held = composeWith(Layout::column, iconAndPercent, losing);
    EXPECT_EQ(held.state, "paused");
    EXPECT_EQ(tipLines(held.toolTip), std::vector<std::string>{"80%  \u00B7  Plugged in, draining"}) << "no time line";
    EXPECT_EQ(composeWith(Layout::column, iconAndPercent, {.percent = 100, .isPluggedIn = true, .isFullyCharged = true}).state,
              "charged");
}

TEST(BatteryItemDevices, WhichAccessoriesShowAndInWhatOrder) {
    auto symbols = [](const BatteryItem::BarDevices& b) {
        std::vector<std::string> s;
        for (const auto& d : b.shown) s.push_back(d.symbol + " " + BTDevice::barText(d.level));
        return s;
    };
    BTDevice pods = gadget("AirPods Pro", {}, 100, 100), podsCase = gadget("AirPods Pro Case", 71);
    BTDevice mic = gadget("DJI Mic 3 TX-bbc205", 60), mouse = gadget("Magic Mouse", 90),
             keyboard = gadget("Magic Keyboard", 20);
    auto b = BatteryItem::barDevices({mic, pods, podsCase});
    EXPECT_EQ(symbols(b), (std::vector<std::string>{mic.symbolName() + " 60%", "airpods.pro 100%"}));
    EXPECT_EQ(b.more, 1) << "the case is counted";
    EXPECT_EQ(symbols(BatteryItem::barDevices({mouse, keyboard})),
              (std::vector<std::string>{keyboard.symbolName() + " 20%", mouse.symbolName() + " 90%"}));

    BTDevice lowCase = gadget("Beats case", 5), twin = gadget("Twin", 20);
    EXPECT_EQ(symbols(BatteryItem::barDevices({lowCase, keyboard, twin})),
              (std::vector<std::string>{keyboard.symbolName() + " 20%", twin.symbolName() + " 20%"}))
        << "a case after the rest, equal levels in input order";
    BTDevice silent = gadget("Quiet", {}), caseOnly = gadget("Lonely", {}, {}, {}, 50);
    b = BatteryItem::barDevices({silent, caseOnly, mouse});
    EXPECT_EQ(symbols(b), (std::vector<std::string>{mouse.symbolName() + " 90%", silent.symbolName() + " \u2013"}));
    EXPECT_EQ(b.more, 0) << "a case level alone is neither drawn nor counted";

    std::vector<BTDevice> six = {pods, podsCase, gadget("AirPods", {}, 80, 80), gadget("AirPods Case", 60),
                                 gadget("DJI Mic 3 TX", 30), gadget("Magic Keyboard", 80)};
    for (size_t i = 0; i < 4; ++i) six[i].connected = false;
    b = BatteryItem::barDevices(six);
    EXPECT_EQ(b.shown.size(), 2u);
    EXPECT_EQ(b.shown[0].level, 30);
    EXPECT_EQ(b.more, 0);
    for (auto& d : six) d.connected = true;
    EXPECT_EQ(BatteryItem::barDevices(six).more, 4);

    const struct {
        bool charging, inCase;
        std::optional<std::string> part;
        const char* suffix;
    } suffixes[] = {{true, true, "Left", " left earbud in case"}, {true, true, {}, " in case"},
                    {true, false, {}, " charging"}, {false, false, {}, ""}};
    for (const auto& s : suffixes) EXPECT_EQ(BatteryItem::readoutSuffix(s.charging, s.inCase, s.part), s.suffix);
    BTDevice away = pods;
    away.connected = false;
    away.inCase = true;
    away.inCasePart = "Left";
    const std::string line = BatteryItem::tipLine(away);
    EXPECT_NE(line.find(", left earbud in case (not connected, last reading)"), std::string::npos) << line;
}

TEST(BatteryItemGlyph, TheDecisionTable) {
    using C = BatteryComposed;
    const struct {
        Layout layout;
        bool hasGlyph, charging, parked;
        std::optional<std::string> symbol;
        bool columns;
        const char* glyph;
    } rows[] = {
        {Layout::numberOnly, true, true, false, "battery.100percent.bolt", false, "none (text-only layout)"},
        {Layout::tagOverNumber, true, true, true, {}, true, "none (text-only layout)"},
        {Layout::column, true, true, false, "battery.50percent", true, "bolt"},
        {Layout::column, true, false, true, {}, true, "none"},
        {Layout::inGlyph, false, false, true, {}, false, "bolt"},
        {Layout::stacked, false, true, false, {}, false, "none (the design shows no battery)"},
        {Layout::stacked, true, true, true, {}, false, "plug"},
        {Layout::stacked, true, false, false, {}, false, "none"},
        {Layout::inline_, true, false, false, "battery.100percent.bolt", false, "bolt"},
        {Layout::inline_, true, true, false, "battery.50percent", false, "none"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(C::glyphDecision(r.layout, r.hasGlyph, r.charging, r.parked, r.symbol, r.columns), r.glyph)
            << BatteryLook::rawValue(r.layout);
}

TEST(BatteryItemCompose, ChargingChangesThePictureInEveryLayout) {
    for (const ItemComposition& design : {ItemComposition({E::icon}), iconAndPercent})
        for (Layout l : BatteryLook::allLayouts) {
            const BatteryComposed on = composeWith(l, design, chargingMac(72)), off = composeWith(l, design, drainingMac(72, 140));
            const bool textOnly = l == Layout::tagOverNumber || l == Layout::numberOnly;
            if (textOnly) {
                EXPECT_EQ(on.glyph.rfind("none", 0), 0u) << BatteryLook::rawValue(l);
            } else {
                EXPECT_EQ(on.glyph, "bolt") << BatteryLook::rawValue(l);
                ASSERT_TRUE(on.image && off.image);
                EXPECT_TRUE(on.image->size() != off.image->size() ||
                            BatterySelfTest::differingPixels(*on.image, *off.image) > 0)
                    << BatteryLook::rawValue(l);
            }
            EXPECT_NE(off.glyph, "bolt") << BatteryLook::rawValue(l);
        }
}

TEST(BatteryItemCompose, AccessoriesTagsAndMarkers) {
    const BTDevice mic = gadget("DJI Mic 3 TX", 90), mouse = gadget("Magic Mouse", 40),
                   keyboard = gadget("Magic Keyboard", 60);
    for (Layout l : {Layout::column, Layout::columnReversed}) {
        const double alone = composeWith(l, iconAndPercent, drainingMac(72), {mic}).image->size().width;
        const BatteryComposed two = composeWith(l, iconAndPercent, drainingMac(72), {mic, mouse});
        EXPECT_EQ(two.device, mouse.symbolName() + " 40%, " + mic.symbolName() + " 90%");
        EXPECT_GT(two.image->size().width, alone + 10);
        const BatteryComposed three = composeWith(l, iconAndPercent, drainingMac(72), {mic, mouse, keyboard});
        EXPECT_TRUE(three.device.size() > 4 && three.device.substr(three.device.size() - 4) == ", +1") << three.device;
        EXPECT_GT(three.image->size().width, two.image->size().width) << "the +1 count";
    }
    const double across = composeWith(Layout::inline_, iconAndPercent, drainingMac(72), {mic, mouse}).image->size().width;
    EXPECT_EQ(composeWith(Layout::inline_, iconAndPercent, drainingMac(72), {mic, mouse, keyboard}).image->size().width, across)
        << "only the column layouts count the rest";

    const ItemComposition labelled({E::label, E::percent});
    const BatteryComposed tagged = composeWith(Layout::stacked, labelled, drainingMac(80));
    EXPECT_EQ(tagged.preview, "BAT 80%") << "the tag is taken out of the text and passed on";
    EXPECT_EQ(composeWith(Layout::stacked, iconAndPercent, drainingMac(80)).preview, "80%") << "no label element, no tag";
    EXPECT_EQ(composeWith(Layout::tagOverNumber, ItemComposition({E::icon}), drainingMac(80)).preview, "")
        << "an empty text takes no tag";

    const ItemComposition holdMark({E::pauseMark, E::percent}); // with the icon the held style decides
    const MacBattery holding{.percent = 80, .isPluggedIn = true};
    EXPECT_EQ(composeWith(Layout::numberOnly, holdMark, holding).preview, "80%\u2016");
    EXPECT_EQ(composeWith(Layout::column, holdMark, holding).preview, "80%") << "bars in the mark glyph instead";
    const BatteryComposed across2 = composeWith(Layout::inline_, holdMark, holding);
    EXPECT_EQ(across2.imagePosition, platform::ui::ImagePosition::ImageLeading);
    EXPECT_TRUE(across2.title.runs().size() >= 2 && across2.title.runs()[1].attributes.attachment)
        << "the pause symbol rides in the title";
    EXPECT_EQ(across2.clamshellMark, "");
}

TEST(BatteryPanelNames, CaptionsAndHeroes) {
    using P = BatteryPanelView;
    const struct {
        const char* levels;
        bool charging, inCase;
        std::optional<std::string> part;
        const char* caption;
    } captions[] = {
        {"", false, true, "Left", "Left in case"},
        {"L 98% \u00B7 R 91%", false, true, "Left", "L 98% \u00B7 R 91% \u00B7 Left in case"},
        {"", true, true, {}, "Charging in case"},
        {"L 98% \u00B7 R 100%", true, true, {}, "L 98% \u00B7 R 100% \u00B7 In case"},
        {"", true, false, {}, "Charging"},
        {"", false, false, {}, "Connected"},
    };
    for (const auto& c : captions) EXPECT_EQ(P::deviceCaption(c.levels, c.charging, c.inCase, c.part), c.caption);
    EXPECT_EQ(P::noBatteryCaption("laptopcomputer"), "Battery not read just now");
    for (const char* desk : {"macstudio", "macmini"}) EXPECT_EQ(P::noBatteryCaption(desk), "On wall power");

    const BTDevice tx = gadget("DJI Mic 3 TX-bbc205", 60), other = gadget("DJI Mic 3 TX-a1b2c3", 70);
    EXPECT_EQ(P::heroName(tx, {tx}), "DJI Mic 3");
    EXPECT_EQ(P::heroName(tx, {tx, other}), "DJI Mic 3 TX-bbc205") << "two transmitters kept apart";
    EXPECT_EQ(P::heroName(gadget("Test User\u2019s AirPods Pro 3", 80), {}), "AirPods Pro 3");
    EXPECT_EQ(P::shortName("Ann's "), "");

    BatteryReading reading;
    reading.devices = {gadget("AirPods Pro Case", 10), gadget("Magic Mouse", 90), gadget("Keyboard", 40)};
    const auto heroes = P::heroDevices(reading);
    ASSERT_EQ(heroes.size(), 2u);
    EXPECT_EQ(heroes[0].name, "Keyboard");
    EXPECT_EQ(heroes[1].name, "Magic Mouse") << "the case is left out";
    reading.devices = {gadget("AirPods Pro Case", 10)};
    EXPECT_EQ(P::heroDevices(reading).size(), 1u) << "unless only cases remain";
}

TEST(BatteryItemCompose, TheLabelIsTheTooltipsFirstLineWithTheAccessoriesDrawn) {
    const auto alone = composeWith(Layout::column, iconAndPercent, drainingMac(64, 125));
    EXPECT_EQ(alone.accessibilityLabel, tipLines(alone.toolTip)[0]);
    EXPECT_FALSE(alone.accessibilityLabel.empty());
    const auto one = composeWith(Layout::column, iconAndPercent, drainingMac(64, 125), {gadget("Magic Mouse", 90)});
    EXPECT_EQ(one.accessibilityLabel, tipLines(one.toolTip)[0] + ", 1 accessory");
}

TEST(BatteryItemDesktop, TheMacWithItsAccessories) {
    auto desk = [](Layout layout, const std::vector<BTDevice>& devices) {
        std::optional<DesktopComposed> out;
        BatterySelfTest::withArgumentDomain({{"batteryLayout", Value(std::string(BatteryLook::rawValue(layout)))}},
                                            [&] { out = BatteryItem::composeDesktop(devices, "Mac Studio", "macstudio"); });
        return *out;
    };
    const DesktopComposed alone = desk(Layout::column, {});
    EXPECT_EQ(alone.symbol, "macstudio");
    EXPECT_EQ(alone.toolTip.rfind("Mac Studio, on wall power", 0), 0u) << alone.toolTip;
    EXPECT_EQ(alone.toolTip.find("No battery"), std::string::npos);
    EXPECT_EQ(alone.preview, "");
    EXPECT_FALSE(BatteryItem::withoutMacSymbol(*alone.image, "macstudio")) << "nothing but the Mac";

    const DesktopComposed one = desk(Layout::inline_, {gadget("Magic Mouse", 100)});
    EXPECT_GT(one.image->size().width, alone.image->size().width + 8);
    EXPECT_EQ(one.preview, "100%");
    const auto cut = BatteryItem::withoutMacSymbol(*one.image, "macstudio");
    ASSERT_TRUE(cut);
    EXPECT_LT(cut->size().width, one.image->size().width - 8);
    EXPECT_GT(cut->size().width, 8);

    const std::vector<BTDevice> two = {gadget("AirPods Pro", {}, 100, 100), gadget("DJI Mic 3 TX", 79)};
    const DesktopComposed columns = desk(Layout::column, two), across = desk(Layout::inline_, two);
    EXPECT_EQ(columns.image->size().height, 22);
    EXPECT_LT(columns.image->size().width, across.image->size().width);
    std::vector<BTDevice> three = two;
    three.push_back(gadget("Magic Keyboard", 100)); // last among equals: the one left out
    EXPECT_GT(desk(Layout::column, three).image->size().width, columns.image->size().width) << "the +1 count";
    EXPECT_EQ(desk(Layout::inline_, three).image->size().width, across.image->size().width);

    EXPECT_EQ(alone.accessibilityLabel, "Mac Studio, on wall power") << "a screen reader names the item";
    EXPECT_EQ(desk(Layout::column, three).accessibilityLabel, "Mac Studio, on wall power, 3 accessories");

    BTDevice gone = gadget("Magic Trackpad", 40);
    gone.connected = false;
    const DesktopComposed withGone = desk(Layout::inline_, {gone});
    EXPECT_EQ(withGone.accessibilityLabel, "Mac Studio, on wall power") << "an accessory not drawn is not counted";
    ASSERT_EQ(withGone.devices.size(), 1u);
    EXPECT_NE(withGone.devices[0].find(" (not connected, last reading)"), std::string::npos);
    EXPECT_EQ(withGone.image->size(), alone.image->size()) << "not drawn";
    EXPECT_EQ(BatteryItem::composeDesktop({}, std::string()).name, "This Mac");
    ASSERT_TRUE(BatteryServices::macModelName);
    EXPECT_EQ(BatteryItem::composeDesktop({}).name, BatteryServices::macModelName().value_or("This Mac"))
        << "the model's name unless one is given";
}

TEST(BatteryItemCompose, TheMacsMarksBesideItsAccessoriesGoBoltThenLidBar) {
    ASSERT_TRUE(platform::power::setSleepDisabled(true));
    const BTDevice mic = gadget("DJI Mic 3 TX", 90);
    std::optional<BatteryComposed> got;
    std::optional<platform::Image> inOrder, reversed;
    BatterySelfTest::withArgumentDomain(
        {{"batteryLayout", Value(std::string(BatteryLook::rawValue(Layout::column)))},
         {"batteryClamshellMark", Value(true)},
         {"batteryShowDevices", Value(true)},
         {"batteryComposition", Value::data(iconAndPercent.encode())}},
        [&] {
            got = BatteryItem::compose(chargingMac(80), {mic});
            const double cap = BatteryLook::columnFont().capHeight();
            const platform::Color ink = platform::Color::black();
            const platform::Image bolt = BatteryLook::chargingBoltMark(cap, ink),
                                  lid = BatteryLook::clamshellLidMark(ClamshellState::unsupervised(), cap, ink);
            const BatteryItem::BarDevice shown = BatteryItem::barDevices({mic}).shown.at(0);
            const std::vector<BatteryLook::DeviceColumn> columns = {{"laptopcomputer", 80}, {shown.symbol, shown.level}};
            inOrder = BatteryLook::deviceColumns(columns, "", BatteryLook::joinedMarks({bolt, lid}));
            reversed = BatteryLook::deviceColumns(columns, "", BatteryLook::joinedMarks({lid, bolt}));
        });
    ASSERT_TRUE(platform::power::setSleepDisabled(false));
    ASSERT_TRUE(got && got->image);
    EXPECT_NE(inOrder->tiffRepresentation(), reversed->tiffRepresentation()) << "the order shows in the picture";
    EXPECT_EQ(got->image->tiffRepresentation(), inOrder->tiffRepresentation())
        << "the charging bolt comes first, then the lid bar";
}

TEST(BatteryItemCompose, TheLidMarkerByLayout) {
    ASSERT_TRUE(platform::power::setSleepDisabled(true));
    auto lidded = [](Layout layout) {
        std::optional<BatteryComposed> out;
        BatterySelfTest::withArgumentDomain(
            {{"batteryLayout", Value(std::string(BatteryLook::rawValue(layout)))},
             {"batteryClamshellMark", Value(true)},
             {"batteryComposition", Value::data(iconAndPercent.encode())}},
            [&] { out = BatteryItem::compose(drainingMac(80), {}); });
        return *out;
    };
    const BatteryComposed text = lidded(Layout::numberOnly), column = lidded(Layout::column),
                          across = lidded(Layout::inline_);
    const double columnWidth = column.image->size().width;
    ASSERT_TRUE(platform::power::setSleepDisabled(false));
    EXPECT_EQ(text.preview, "80%\u25AC");
    EXPECT_EQ(column.clamshellMark, "\u25AC");
    EXPECT_EQ(column.preview, "80%") << "the lid bar goes to the mark glyph";
    EXPECT_GT(columnWidth, lidded(Layout::column).image->size().width) << "the lid bar widens the column";
    EXPECT_EQ(across.clamshellMark, "");
    EXPECT_EQ(across.preview, "80%");
    EXPECT_NE(across.toolTip.find("Clamshell is ON"), std::string::npos) << across.toolTip;
}

TEST(BatteryItemComputerName, TheSimulatedMacsNameTrimmedOrAbsent) {
    namespace ss = platform::simstate;
    EXPECT_EQ(ss::computerName(), "Test User\u2019s MacBook Pro") << "the default";
    ASSERT_TRUE(ss::setComputerName("  Desk Mac\n"));
    EXPECT_EQ(ss::computerName(), "  Desk Mac\n");
    ASSERT_TRUE(ss::setComputerName(std::nullopt));
    EXPECT_EQ(ss::computerName(), std::nullopt) << "removed";
    ASSERT_TRUE(ss::resetMachineFacts());
    EXPECT_EQ(ss::computerName(), "Test User\u2019s MacBook Pro");

    const struct {
        std::optional<std::string> raw, name;
    } cases[] = {{"  Desk Mac\n", "Desk Mac"}, {"Mac", "Mac"}, {" \t ", std::nullopt}, {"", std::nullopt},
                 {std::nullopt, std::nullopt}, {"Test User\u2019s Mac mini", "Test User\u2019s Mac mini"}};
    for (const auto& c : cases) EXPECT_EQ(BatteryItem::trimmedComputerName(c.raw), c.name) << c.raw.value_or("none");
    EXPECT_FALSE(BatteryItem::showsMacName()) << "until the Mac name's look is known";
}

// Inline, the charge and the first accessory's level each keep the room of
// "100%": a new reading leaves the items beside the battery where they were.
TEST(BatteryInlineTitle, KeepsOneWidthAsTheLevelsChange) {
    std::set<double> widths;
    for (const auto& [mac, mouse] : {std::pair{7, 100}, {42, 5}, {100, 40}}) {
        const BatteryComposed c =
            composeWith(Layout::inline_, iconAndPercent, drainingMac(mac), {gadget("Magic Mouse", mouse)});
        EXPECT_NE(c.title.string().find(std::to_string(mac) + "%"), std::string::npos) << c.title.string();
        widths.insert(platform::text::size(c.title).width);
    }
    // Pango lays text out in 1/1024 pt.
    EXPECT_LT(*widths.rbegin() - *widths.begin(), 0.01) << *widths.begin() << " to " << *widths.rbegin();
}
