#include "Orvelline/readouts/CombinedSelfTest.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "Orvelline/clock/ClockFormat.hpp"
#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/items/BarText.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "Orvelline/readouts/CombinedItem.hpp"
#include "Orvelline/readouts/CombinedStyle.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::CombinedSelfTest {
namespace {

using CombinedCompose::SegmentTexts;
using CombinedCompose::Text;
using Seg = CombinedSegment;

const Text kTime = std::string("6:36 AM");
const Text kWeather = std::string("72\u00B0");
const Text kBattery = std::string("80%");
const Text kNone = std::nullopt;

SegmentTexts threeTexts(const Text& weather = kWeather) {
    return {{Seg::time, kTime}, {Seg::weather, weather}, {Seg::battery, kBattery}};
}

CombinedStyle styleOf(std::vector<Seg> order, CombinedSeparator separator = CombinedSeparator::dot) {
    CombinedStyle s;
    s.order = std::move(order);
    s.separator = separator;
    return s;
}

std::vector<Seg> decodedOrder(std::vector<std::string> names) {
    platform::ValueArray array;
    for (auto& n : names) array.emplace_back(std::move(n));
    return CombinedStyle::decode({{"order", platform::Value(std::move(array))}}).order;
}

double menuBarWidth(const std::string& text) {
    platform::TextAttributes a;
    a.font = platform::Font::system(platform::Font::menuBarFontSize);
    return platform::TextLayout(platform::AttributedString(text, a)).size().width;
}

size_t attachments(const platform::AttributedString& s) {
    size_t n = 0;
    for (const auto& run : s.runs()) n += run.attributes.attachment ? 1 : 0;
    return n;
}

} // namespace

int run() {
    CheckList c;
    const auto cal = platform::intl::Calendar::current();
    const double now = platform::Clock::wall();

    {
        const auto line = CombinedItem::barText(std::nullopt, cal, CombinedStyle(), CombinedSections());
        const double size = BarText::font().pointSize();
        const double lift = BarText::lift();
        int runs = 0, off = 0;
        for (const auto& run : line.runs()) {
            if (run.attributes.attachment) continue;
            ++runs;
            if (run.attributes.font.pointSize() != size || run.attributes.baselineOffset != lift) ++off;
        }
        c.check("every combined text run uses the bar's size and drop (" + std::to_string(runs) + " runs, " +
                    std::to_string(off) + " off)",
                runs > 0 && off == 0);
    }
    c.check("all three segments compose with the strip separator",
            CombinedCompose::text(kTime, kWeather, kBattery) == "6:36 AM \u00B7 72\u00B0 \u00B7 80%");
    c.check("a missing weather reading is OMITTED, never a placeholder",
            CombinedCompose::text(kTime, kNone, kBattery) == "6:36 AM \u00B7 80%");
    c.check("negative control: an empty segment never leaves an orphaned separator",
            CombinedCompose::text(kTime, std::string(), kNone) == "6:36 AM");
    c.check("negative control: nothing at all is the empty string (the render guard's case)",
            CombinedCompose::text(kNone, kNone, kNone).empty());
    c.check("the battery segment carries charge as a glyph",
            CombinedCompose::batterySegment(80, true) == "80%\u26A1" && CombinedCompose::batterySegment(80, false) == "80%");
    {
        const double w = menuBarWidth(CombinedCompose::text(kTime, kWeather, std::string("100%\u26A1")));
        c.check("a typical composite measures inside the 160pt budget (" + std::to_string(int(w)) + "pt)", w < 160);
        std::string padded;
        for (int i = 0; i < 8; ++i) padded += "6:36 AM \u00B7 ";
        c.check("negative control: the width check can fail (a padded string busts the budget)",
                menuBarWidth(padded) >= 160);
    }
    const bool stored = platform::Defaults::standard().get(CombinedSwitch::key).has_value();
    c.check("Combined is OFF by default (the key is absent on a fresh install)", stored || !CombinedItem::isEnabled());
    c.check("the decided format's calendar glyph survives into the attributed render",
            attachments(ClockFormat::kelvaroDefault().attributedText(now, cal)) == 1);
    {
        ClockFormat plain;
        plain.tokens = {ClockToken::Kind::hour12, ClockToken::literal(":"), ClockToken::Kind::minute,
                        ClockToken::Kind::ampmUpper};
        c.check("negative control: a glyph-less format renders zero attachments",
                attachments(plain.attributedText(now, cal)) == 0);
    }
    const auto join = [](bool weather, bool battery) {
        return CombinedCompose::text(kTime, kWeather, kBattery, CombinedSections{weather, battery});
    };
    c.check("both sections on composes the whole tail", join(true, true) == "6:36 AM \u00B7 72\u00B0 \u00B7 80%");
    c.check("weather off drops the temperature with no orphaned separator", join(false, true) == "6:36 AM \u00B7 80%");
    c.check("battery off drops the charge", join(true, false) == "6:36 AM \u00B7 72\u00B0");
    c.check("negative control: both off still leaves the clock spine, never an empty item", join(false, false) == "6:36 AM");
    c.check("an unwritten store decodes to ON, so shipping this switch changes nothing by itself",
            CombinedSections::decode({}) == CombinedSections{true, true});
    c.check("negative control: an explicit false really does decode to off",
            CombinedSections::decode({{"weather", false}}) == CombinedSections{false, true});
    {
        std::map<std::string, bool> stored2;
        for (const auto& [k, v] : CombinedSections{false, false}.encoded()) stored2[k] = v.asBool().value_or(true);
        c.check("negative control: encode/decode round-trips (a switch that forgets is worse than none)",
                CombinedSections::decode(stored2) == CombinedSections{false, false});
    }
    c.check("the two surfaces enumerate ONE section list",
            CombinedSections::allKinds.size() == 2 &&
                std::string(CombinedSections::rawValue(CombinedSections::allKinds[0])) == "weather" &&
                std::string(CombinedSections::rawValue(CombinedSections::allKinds[1])) == "battery");
    const CombinedSections both;
    c.check("the default order composes time, weather, battery",
            CombinedCompose::text(threeTexts(), CombinedStyle(), both) == "6:36 AM \u00B7 72\u00B0 \u00B7 80%");
    const auto reordered = styleOf({Seg::battery, Seg::time, Seg::weather});
    c.check("a reordered style really reorders the bar text",
            CombinedCompose::text(threeTexts(), reordered, both) == "80% \u00B7 6:36 AM \u00B7 72\u00B0");
    {
        const std::string sep = CombinedNames::text(CombinedSeparator::pipe);
        c.check("the separator is the chosen one, everywhere between the segments",
                CombinedCompose::text(threeTexts(), styleOf({Seg::time, Seg::weather, Seg::battery},
                                                            CombinedSeparator::pipe),
                                      both) == "6:36 AM" + sep + "72\u00B0" + sep + "80%");
    }
    c.check("negative control: a switched-off section drops out of the ORDER too, with no orphaned separator",
            CombinedCompose::text(threeTexts(), reordered, CombinedSections{false, true}) == "80% \u00B7 6:36 AM");
    c.check("negative control: a segment with no reading is omitted wherever it sits",
            CombinedCompose::text(threeTexts(kNone), reordered, both) == "80% \u00B7 6:36 AM");
    const std::vector<Seg> standard{Seg::time, Seg::weather, Seg::battery};
    c.check("an order missing a segment APPENDS it rather than losing it",
            decodedOrder({"battery", "time"}) == std::vector<Seg>{Seg::battery, Seg::time, Seg::weather});
    c.check("negative control: an unknown segment name is dropped, not crashed on",
            decodedOrder({"battery", "unicorn", "time"}) == std::vector<Seg>{Seg::battery, Seg::time, Seg::weather});
    c.check("negative control: a duplicate is taken once",
            decodedOrder({"time", "time", "battery"}) == std::vector<Seg>{Seg::time, Seg::battery, Seg::weather});
    c.check("negative control: an empty store is the default order, not an empty bar",
            CombinedStyle::decode({}).order == standard);
    {
        const auto a = styleOf(standard, CombinedSeparator::pipe);
        const auto b = styleOf({Seg::battery, Seg::time, Seg::weather}, CombinedSeparator::dot);
        c.check("style round-trips through its dictionary",
                CombinedStyle::decode(a.encoded()) == a && CombinedStyle::decode(b.encoded()) == b);
    }
    const CombinedStyle defaults;
    c.check("a segment moves one place",
            defaults.moved(Seg::time, 1) == std::vector<Seg>{Seg::weather, Seg::time, Seg::battery});
    c.check("negative control: the first segment cannot move left", !defaults.moved(Seg::time, -1));
    c.check("negative control: the last segment cannot move right", !defaults.moved(Seg::battery, 1));
    c.check("the weather format is honoured",
            CombinedCompose::weatherSegment(88, WeatherSegmentFormat::temp) == "88\u00B0" &&
                CombinedCompose::weatherSegment(88, WeatherSegmentFormat::tempUnit) == "88\u00B0F");
    c.check("the battery format is honoured",
            CombinedCompose::batterySegment(80, true, std::nullopt, BatterySegmentFormat::percent) == "80%" &&
                CombinedCompose::batterySegment(80, false, std::string("1:12"), BatterySegmentFormat::percentTime) ==
                    "80% 1:12");
    c.check("negative control: time-remaining with NO reading falls back to the bolt rather than printing a blank "
            "where a time should be",
            CombinedCompose::batterySegment(80, true, std::nullopt, BatterySegmentFormat::percentTime) == "80%\u26A1");
    c.info("LEFT OUT checks 36 and 37 (the Combined settings pane and its lookup): the settings window has no "
           "Combined pane yet");
    return c.summary();
}

} // namespace orv::CombinedSelfTest
