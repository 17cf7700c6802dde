#include "Orvelline/battery/BatterySelfTest.hpp"
#include "Orvelline/battery/BatteryServices.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "Orvelline/battery/BTFrameworkLevels.hpp"
#include "Orvelline/battery/BatteryComposition.hpp"
#include "Orvelline/battery/BatteryItemImages.hpp"
#include "Orvelline/battery/BatteryLook.hpp"
#include "Orvelline/battery/BatteryMarks.hpp"
#include "Orvelline/battery/BatteryMenubarConfig.hpp"
#include "Orvelline/battery/BatteryPresets.hpp"
#include "Orvelline/battery/BatteryReading.hpp"
#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/battery/ClamshellState.hpp"
#include "Orvelline/battery/DeviceCharging.hpp"
#include "Orvelline/battery/DeviceConnection.hpp"
#include "Orvelline/battery/BatteryPanelView.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/DeviceGlyph.hpp"
#include "platform/bluetooth/Bluetooth.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "Orvelline/items/BarText.hpp"
#include "platform/intl/Calendar.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::BatterySelfTest {
namespace {

using platform::Value;
using platform::ValueDict;

std::map<std::string, std::function<void(const Check&)>>& neighbours() {
    static std::map<std::string, std::function<void(const Check&)>> table;
    return table;
}

struct SelfTestRun {
    int failures = 0;
    Check check = [this](bool ok, const std::string& label) {
        std::printf("%s %s\n", ok ? "PASS" : "FAIL", label.c_str());
        if (!ok) ++failures;
    };
    void leftOut(int group, const std::string& what, const std::string& why) {
        std::printf("LEFT OUT group %d (%s): %s\n", group, what.c_str(), why.c_str());
    }
    void neighbour(int group, const std::string& name, const std::string& why) {
        auto it = neighbours().find(name);
        if (it == neighbours().end()) leftOut(group, name + " self test", why);
        else it->second(check);
    }
};

// The named Mac battery fixtures the print-rule groups share. The charging
// one carries its 142 minutes as the time to full too: the time element
// prints the time to full while charging.
MacBattery chargingFixture() {
    return {.percent = 44, .isCharging = true, .isPluggedIn = true, .minutesRemaining = 142, .minutesToFull = 142};
}
MacBattery onBatteryFixture() { return {.percent = 80, .minutesRemaining = 142}; }
MacBattery chargedFixture() { return {.percent = 100, .isPluggedIn = true, .isFullyCharged = true}; }
MacBattery holdingFixture() { return {.percent = 80, .isPluggedIn = true}; }

// The earbuds, their case and the rest of the accessory fixtures.
BTDevice device(std::string name, std::optional<int> main, std::optional<int> left = {},
                std::optional<int> right = {}, std::optional<int> caseLevel = {},
                std::optional<std::string> category = {}) {
    BTDevice d;
    d.name = std::move(name);
    d.main = main;
    d.left = left;
    d.right = right;
    d.caseLevel = caseLevel;
    d.category = std::move(category);
    return d;
}

// ---- What the bar prints ------------------------------------------------------------

using E = BarElement;
using BatteryMenubarConfig::Config;

bool anyBolt(const std::vector<std::string>& names) {
    for (const auto& n : names)
        if (n.find("bolt") != std::string::npos) return true;
    return false;
}

bool startsWith(const std::vector<std::string>& names, const std::string& family) {
    return !names.empty() && names.front().rfind(family, 0) == 0;
}

ItemComposition presetDesign(const char* id) {
    const auto p = BatteryPresets::preset(id);
    return p ? p->composition : ItemComposition({E::icon, E::percent});
}

void symbolLadder(SelfTestRun& r) {
    const std::pair<int, const char*> families[] = {
        {100, "battery.100"}, {80, "battery.75"}, {50, "battery.50"}, {20, "battery.25"}, {3, "battery.0"}};
    for (const auto& [p, family] : families)
        r.check(startsWith(BatteryGlyph::candidates(p, false), family), std::to_string(p) + "% maps to a " + family + " name");
    bool noFull = true;
    for (const auto& n : BatteryGlyph::candidates(3, false)) noFull = noFull && n.find("battery.100") == std::string::npos;
    r.check(noFull, "negative control: the 3% list holds no battery.100 name");
    r.check(anyBolt(BatteryGlyph::candidates(3, true)) && anyBolt(BatteryGlyph::candidates(100, true)),
            "the charging list always holds a bolt");
    std::string missing;
    for (int p : {0, 10, 30, 55, 80, 100})
        if (!BatteryGlyph::resolve(p, false)) missing += " " + std::to_string(p) + "%";
    if (!BatteryGlyph::resolve(50, true)) missing += " charging";
    r.check(missing.empty(), "every level and the charging glyph resolve on this macOS" + (missing.empty() ? "" : ":" + missing));
}

void timeTexts(SelfTestRun& r) {
    for (auto [m, text] : {std::pair{252, "4:12"}, {65, "1:05"}, {9, "0:09"}})
        r.check(BatteryGlyph::timeText(m) == text, std::to_string(m) + " minutes print \"" + text + "\"");
}

void switchRule(SelfTestRun& r) {
    using BatteryMenubarConfig::resolve;
    const MacBattery charging = chargingFixture(), drain = onBatteryFixture(), charged = chargedFixture();
    const Config on = resolve(charging, true, true, true);
    r.check(anyBolt(on.symbolCandidates) && on.text == " 44%", "charging, every switch on: the bolt and \" 44%\"");
    r.check(resolve(charging, true, true, false).text == " 2:22", "charging without the plugged percentage: \" 2:22\"");
    const Config d1 = resolve(drain, true, true, true), d2 = resolve(drain, true, true, false);
    r.check(!anyBolt(d1.symbolCandidates) && d1.text == " 2:22" && d2.text == " 2:22",
            "on battery, detailed: no bolt and \" 2:22\" either way");
    const Config simple = resolve(drain, false, true, true);
    r.check(simple.text == " 80%" && !simple.pauseMarker, "on battery, not detailed: \" 80%\" and no pause mark");
    const Config full = resolve(charged, true, true, true);
    r.check(full.text == " 100%" && !full.symbolCandidates.empty() && full.symbolCandidates.front() == "battery.100percent",
            "charged on power: \" 100%\" with battery.100percent first");
    r.check(resolve(charged, true, true, false).text.empty(), "charged without the plugged percentage: no text");
}

void compositions(SelfTestRun& r) {
    using BatteryMenubarConfig::resolve;
    using BatteryLook::HeldStyle;
    const ItemComposition def = presetDesign(BatteryPresets::defaultID);
    const Config charged = resolve(chargedFixture(), def);
    r.check(!charged.symbolCandidates.empty() && charged.text.empty(), "the default design when charged: the glyph alone");
    for (HeldStyle h : BatteryLook::allHeldStyles) {
        const Config s = resolve(holdingFixture(), def, h);
        const bool number = BatteryLook::showsNumber(h);
        r.check(s.text == (number ? " 80%" : "") && !s.symbolCandidates.empty() && !s.pauseMarker,
                "held at 80% with the " + std::string(BatteryLook::rawValue(h)) + " style: " +
                    (number ? "\" 80%\"" : "no text") + ", a glyph, no pause mark");
    }
    r.check(BatteryLook::allHeldStyles.front() == HeldStyle::plugNumber, "the held-style popup opens on the default, plug and number");
    for (const MacBattery& m : {chargingFixture(), onBatteryFixture()})
        r.check(resolve(m, def) == BatteryMenubarConfig::resolve(m, true, true, true),
                "the default design prints what the switch rule prints " + std::string(m.isCharging ? "charging" : "on battery"));
    const Config icon = resolve(chargingFixture(), ItemComposition({E::icon}));
    r.check(!icon.symbolCandidates.empty() && icon.text.empty(), "the icon alone: a glyph and no text");
    const Config percent = resolve(onBatteryFixture(), ItemComposition({E::percent}));
    r.check(percent.symbolCandidates.empty() && percent.text == " 80%", "the percentage alone: \" 80%\" and no glyph");
    const Config plugOnly = resolve(holdingFixture(), ItemComposition({E::percent}), HeldStyle::plug);
    r.check(plugOnly.symbolCandidates.empty() && plugOnly.text == " 80%",
            "decoy: the percentage alone held with the plug style stays \" 80%\" with no glyph");
    r.check(resolve(onBatteryFixture(), ItemComposition({E::label, E::percent})).text == " BAT 80%" &&
                resolve(onBatteryFixture(), ItemComposition({E::percent, E::label})).text == " 80% BAT",
            "element order is print order: \" BAT 80%\" and \" 80% BAT\"");
    MacBattery noEstimate = onBatteryFixture();
    noEstimate.percent = 64;
    noEstimate.minutesRemaining.reset();
    r.check(resolve(noEstimate, ItemComposition({E::icon, E::timeRemaining})).text == " 64%",
            "no estimate: the time falls back to \" 64%\", never an empty text");
    r.check(!resolve(onBatteryFixture(), ItemComposition({E::icon, E::pauseMark})).pauseMarker,
            "negative control: a pause mark in the design draws nothing on battery");
}

void printRuleEdges(SelfTestRun& r) {
    using BatteryMenubarConfig::resolve;
    const Config hold = resolve(holdingFixture(), true, true, true);
    r.check(hold.pauseMarker && hold.text == " 80%" && anyBolt(hold.symbolCandidates),
            "a held charge in detailed mode: the pause mark, \" 80%\" and a bolt");
    MacBattery charging = chargingFixture();
    charging.minutesRemaining.reset();
    charging.minutesToFull.reset();
    r.check(resolve(charging, true, true, true).text == " 44%", "charging with no estimate: \" 44%\"");
    MacBattery drain = onBatteryFixture();
    drain.minutesRemaining.reset();
    r.check(resolve(drain, true, false, false).text == " 80%" && resolve(drain, false, false, false).text.empty(),
            "on battery with no estimate: the percentage when detailed, nothing with both off");
    r.check(resolve(charging, ItemComposition({E::icon, E::timeRemaining})).text == " 44%",
            "icon and time charging with no estimate: \" 44%\"");
    r.check(resolve(charging, ItemComposition({E::icon, E::percent, E::timeRemaining})).text == " 44%",
            "the percentage is printed once");
    MacBattery both = onBatteryFixture();
    both.percent = 44;
    r.check(resolve(both, ItemComposition({E::icon, E::percent, E::timeRemaining})).text == " 44% 2:22",
            "on battery with 142 minutes both pieces print: \" 44% 2:22\"");
    MacBattery half = chargingFixture();
    half.percent = 52;
    half.minutesToFull.reset();
    r.check(resolve(half, presetDesign("icon-only")).text.empty(), "\"Just the icon\" prints no tag and no text at 52%");
    const ItemComposition quiet = presetDesign("quiet-on-power");
    MacBattery unplugged = onBatteryFixture();
    unplugged.percent = 52;
    r.check(resolve(half, quiet).text.empty() && resolve(unplugged, quiet).text == " 52%",
            "quiet on power: the glyph alone charging, \" 52%\" on battery");
}

void drawnGlyph(SelfTestRun& r) {
    using namespace BatteryLook;
    const int empty = ink(fillGlyph(0, false, false)), third = ink(fillGlyph(36, false, false)),
              half = ink(fillGlyph(54, false, false)), full = ink(fillGlyph(100, false, false));
    r.check(third >= 1 && third < half && half < full, "the fill follows the charge: 36% < 54% < 100% in ink");
    r.check(empty > 0 && empty < third, "an empty battery keeps its shell and cap");
    r.check(ink(fillGlyph(20, true, false)) - ink(fillGlyph(20, false, false)) >= 8, "the bolt reads at 20%");
    r.check(ink(fillGlyph(100, true, false)) != full, "the bolt shows at 100%");
    r.check(fillGlyph(50, false, false).isTemplate() && !fillGlyph(50, false, false, {25, 12}, platform::Color::systemRed()).isTemplate(),
            "untinted is a template, tinted is not");
    const auto glyph = fillGlyph(39, false, false);
    const double bare = stackedImage("", "", glyph).size().width, tagged = stackedImage("BAT", "", glyph).size().width;
    r.check(std::abs(bare - 31) < 0.01 && tagged > bare,
            "a glyph with no texts is 31 points wide in the stack, and the tag widens it");
    const platform::Image held80 = fillGlyph(80, false, true), idle80 = fillGlyph(80, false, false);
    r.check(differingPixels(held80, idle80) >= 31 && differingPixels(held80, fillGlyph(80, true, false)) >= 31,
            "held at 80% differs from idle and from charging");
    r.check(differingPixels(held80, fillGlyph(100, false, true)) == 0, "held at 100% and at 80% are the same picture");
    r.check(differingPixels(fillGlyph(8, false, true), fillGlyph(8, false, false)) >= 31, "held at 8% differs from idle");
    r.check(held80.size() == idle80.size(), "a held glyph is as large as the idle one");
    auto style = [](HeldStyle s) { return fillGlyph(glyphPercent(s, 80), false, drawsPlug(s)); };
    const platform::Image plug = style(HeldStyle::plug), level = style(HeldStyle::level), fullStyle = style(HeldStyle::full);
    r.check(differingPixels(plug, level) >= 31 && differingPixels(level, fullStyle) >= 11 &&
                differingPixels(plug, fullStyle) >= 31,
            "the plug, level and full held styles are three different pictures");
    const auto idleBox = numberInGlyphFit(39, false, false), chargingBox = numberInGlyphFit(39, true, false);
    r.check(std::abs(idleBox.box.size.width - chargingBox.box.size.width - 6.132) < 1e-6,
            "the number inside the glyph gives up 6.132 points to the bolt");
    r.check(alpha(numberInGlyph(39, false, false)) != alpha(numberInGlyph(72, false, false)),
            "the number inside the glyph is the level");
}

void boltInterior(SelfTestRun& r) {
    for (int p : {5, 30, 50, 64, 80, 90, 100}) {
        const double c = boltContrast(p, {25, 12});
        r.check(c >= 0.85, "the bolt's core flips at " + std::to_string(p) + "% (" + std::to_string(int(c * 100)) + "%)");
    }
    r.check(boltContrast(80, {19, 9}) >= 0.85, "the bolt's core flips at 80% in the 19 by 9 column glyph");
    const bool before = BatteryLook::boltInverts();
    BatteryLook::boltInverts() = false;
    const double solid = boltContrast(64, {25, 12});
    BatteryLook::boltInverts() = before;
    r.check(solid >= 0 && solid < 0.85, "negative control: a solid bolt disappears into the fill at 64%");
}

void canvasGuard(SelfTestRun& r) {
    using BatteryLook::canvas;
    r.check(canvas(0, 12) == platform::Size{1, 12}, "a zero width draws on a 1-point canvas");
    r.check(canvas(std::nan(""), -3) == platform::Size{1, 1}, "not a number by -3 gives 1 by 1");
    r.check(canvas(25, 12) == platform::Size{25, 12}, "control: 25 by 12 passes through");
    r.check(BatteryLook::fillGlyph(50, true, false, {0, 0}).size() == platform::Size{1, 1}, "a glyph asked at 0 by 0 is 1 by 1");
}

void stateTexts(SelfTestRun& r) {
    MacBattery holding = holdingFixture();
    r.check(holding.stateText() == "Plugged in, not charging", "a Mac at 80% plugged in, neither charging nor full, reads \"Plugged in, not charging\"");
    MacBattery charging = holding;
    charging.isCharging = true;
    r.check(charging.stateText() == "Charging", "the same battery while charging reads \"Charging\"");
    MacBattery unplugged = holding;
    unplugged.isPluggedIn = false;
    r.check(unplugged.stateText() == "On battery", "unplugged it reads \"On battery\"");
    r.check(chargedFixture().stateText() == "Fully charged", "plugged in and full it reads \"Fully charged\"");
    MacBattery drawing = holding;
    drawing.packWatts = -3;
    r.check(drawing.stateText() == "Plugged in, draining", "plugged in while the pack drains reads \"Plugged in, draining\"");
    MacBattery noToFull = chargingFixture();
    noToFull.minutesToFull.reset();
    r.check(!noToFull.timeRow(), "a charging Mac without a time to full shows no time row, not a placeholder");
    r.check(!BatteryService::estimateMinutes(-1), "an estimate still being calculated (-1) stays absent, never 0");
    r.check(!BatteryService::estimateMinutes(-2) && !BatteryService::estimateMinutes(0),
            "negative control: on AC power (-2) and at 0 there is no estimate either");
    r.check(BatteryService::estimateMinutes(125) == 2, "an estimate of 125 s reads 2 whole minutes");
}

void rowsAndTexts(SelfTestRun& r) {
    using M = MacBattery;
    const std::pair<int, const char*> durations[] = {{114, "1h 54m"}, {54, "54m"}, {120, "2h"}, {300, "5h"}};
    for (const auto& [m, text] : durations)
        r.check(M::durationText(m) == text, std::to_string(m) + " minutes read \"" + text + "\"");
    M toFull = chargingFixture();
    toFull.minutesRemaining.reset();
    toFull.minutesToFull = 114;
    r.check(toFull.timeRow() == TextRow{"Until full", "1h 54m"}, "charging with 114 minutes to full: (Until full, 1h 54m)");
    M held = holdingFixture();
    held.minutesToFull = 114;
    held.minutesRemaining = 300;
    r.check(!held.timeRow(), "plugged in and holding its charge: no time row, whatever the minutes");
    M drain = onBatteryFixture();
    drain.minutesRemaining = 300;
    r.check(drain.timeRow() == TextRow{"Time remaining", "5h"}, "on battery with 300 minutes: (Time remaining, 5h)");
    M in = chargingFixture();
    in.packWatts = 48.9;
    in.adapterWatts = 68;
    r.check(in.powerText() == std::string("49W in, 68W adapter"), "48.9 W into the pack, 68 W adapter: \"49W in, 68W adapter\"");
    in.adapterWatts.reset();
    r.check(in.powerText() == std::string("49W in"), "without an adapter reading: \"49W in\"");
    M out = onBatteryFixture();
    out.packWatts = -12.4;
    r.check(out.powerText() == std::string("12.4W draw"), "-12.4 W reads \"12.4W draw\", never a minus sign");
    out.packWatts = 0.2;
    const bool small = !out.powerText();
    out.packWatts = -0.2;
    r.check(small && !out.powerText(), "negative control: 0.2 W and -0.2 W give no power text");
    r.check(M::wattText(9.94) == "9.9W" && M::wattText(9.95) == "10W" && M::wattText(7.5) == "7.5W",
            "watts: 9.94 reads 9.9W, 9.95 reads 10W, 7.5 reads 7.5W");
    M charger = holdingFixture();
    charger.inputWatts = 31;
    charger.adapterWatts = 96;
    const auto rows = charger.powerRows();
    r.check(!rows.empty() && rows[0] == TextRow{"Charger", "31W now (96W max)"}, "the charger row reads \"31W now (96W max)\"");
    M pack = chargingFixture();
    pack.packWatts = 42;
    const auto charge = pack.powerRows();
    r.check(!charge.empty() && charge.back() == TextRow{"Battery", "+42W, charging"}, "42 W into the pack: \"+42W, charging\"");
    M draining = onBatteryFixture();
    draining.packWatts = -8.3;
    const auto drained = draining.powerRows();
    r.check(!drained.empty() && drained.back() == TextRow{"Battery", "8.3W, draining"}, "8.3 W out: \"8.3W, draining\"");
    M steady = holdingFixture();
    steady.packWatts = 0.1;
    const auto steadyRows = steady.powerRows();
    r.check(!steadyRows.empty() && steadyRows.back() == TextRow{"Battery", "Holding steady"},
            "a quiet pack while plugged in is \"Holding steady\"");
    M quiet = onBatteryFixture();
    quiet.packWatts = 0.1;
    r.check(quiet.powerRows().empty(), "negative control: the same quiet pack on battery shows no battery row");
    M cycles = onBatteryFixture();
    cycles.cycleCount = 48;
    cycles.designCycles = 1000;
    const bool rated = cycles.cyclesText() == std::string("48 of 1000");
    cycles.designCycles.reset();
    const bool plain = cycles.cyclesText() == std::string("48");
    cycles.cycleCount.reset();
    cycles.designCycles = 1000;
    r.check(rated && plain && !cycles.cyclesText(), "cycles: \"48 of 1000\", \"48\" alone, none without a count");
}

void nestedKeys(SelfTestRun& r) {
    const ValueDict props{{"Amperage", Value::numberInt(0)},
                          {"ChargerData", ValueDict{{"NotChargingReason", Value::numberInt(16777216)}}}};
    r.check(BatteryService::nestedInt(props, "ChargerData", "NotChargingReason") == 16777216,
            "a reason one dictionary down reads 16777216");
    r.check(!BatteryService::intValue(props.count("NotChargingReason") ? &props.at("NotChargingReason") : nullptr),
            "negative control: the same key off the top level is absent");
    r.check(!BatteryService::nestedInt(props, "NoSuchDict", "NotChargingReason"),
            "an outer key that does not exist reads absent without failing");
    r.check(!BatteryService::nestedInt(props, "Amperage", "NotChargingReason"),
            "decoy: an outer key holding a number, not a dictionary, reads absent");
    MacBattery zero = holdingFixture();
    r.check(!zero.chargeInhibited(), "no reason codes: the charge is not inhibited");
}

void accessories(SelfTestRun& r) {
    const struct {
        BTDevice d;
        std::optional<int> level;
        const char* what;
    } summaries[] = {
        {device("AirPods Pro", {}, 88, 91, 100), 88, "earbuds at 88 and 91 with a full case summarize as 88"},
        {device("AirPods Pro", {}, 90, 90, 5), 90, "earbuds at 90 with a flat case summarize as 90"},
        {device("AirPods Pro", {}, 6, 8, 100), 6, "flat earbuds in a full case summarize as 6"},
        {device("Magic Mouse", 42), 42, "a mouse at 42 summarizes as 42"},
        {device("AirPods", {}, 80, 90), 80, "earbuds at 80 and 90 with no main level summarize as 80"},
    };
    for (const auto& s : summaries) r.check(s.d.wearableLevel() == s.level, s.what);
    r.check(device("Keyboard", {}).silent(), "an accessory with no levels is silent");
    r.check(device("AirPods Pro", {}, 88, 91, 100).detailText() == "L 88%   R 91%   Case 100%",
            "the earbuds' detail line reads \"L 88%   R 91%   Case 100%\"");
    r.check(BTDevice::barText(BTDevice::unreported) == "\u2013" && BTDevice::barText(0) == "0%",
            "a level of -1 prints \"\u2013\" and 0 prints \"0%\"");
    r.check(device("AirPods Pro Case", 70).isChargingCase() && !device("Casebook Keyboard", 70).isChargingCase(),
            "a name ending in \" case\" is a charging case; a name starting with \"Case\" is not");

    const platform::intl::Calendar calendar;
    const auto now = calendar.date(2026, 3, 10, 18, 0), today = calendar.date(2026, 3, 10, 15, 5),
               yesterday = calendar.date(2026, 3, 9, 9, 0), earlier = calendar.date(2026, 3, 4, 10, 30);
    if (now && today && yesterday && earlier) {
        r.check(BTDevice::whenText(*today, *now, calendar) == "at 3:05pm", "earlier today reads \"at 3:05pm\"");
        r.check(BTDevice::whenText(*yesterday, *now, calendar) == "yesterday at 9am",
                "yesterday on the hour reads \"yesterday at 9am\"");
        r.check(BTDevice::whenText(*earlier, *now, calendar) == "on Mar 4 at 10:30am",
                "an older day reads \"on Mar 4 at 10:30am\"");
    } else {
        r.check(false, "the calendar could not make the fixture dates");
    }

    BTDevice mic = device("DJI Mic 3 TX", {});
    mic.lastLevel = 60;
    mic.lastAt = platform::Clock::wall() - 60;
    const std::string before = BTFrameworkLevels::setLastAuthForTesting("not asked yet");
    const std::string line = mic.detailText();
    BTFrameworkLevels::setLastAuthForTesting(before);
    const std::string hint = "; allow Bluetooth access when macOS asks, and Orvelline asks the device itself";
    r.check(line.rfind("connected, level not reported by macOS (last reported 60% ", 0) == 0 &&
                line.size() > hint.size() && line.compare(line.size() - hint.size(), hint.size(), hint) == 0,
            "a silent microphone's line gives its last report and the Bluetooth hint");

    const struct {
        BTDevice d;
        std::string symbol;
    } symbols[] = {
        {device("Test User\u2019s AirPods Pro 3", 80), "airpods.pro"},
        {device("AirPods Max", 80), "airpods.max"},
        {device("AirPods 4", {}, 80, 80), "airpods"},
        {device("Beats Fit Pro", 80), "headphones"},
        {device("Beats Studio Buds", {}, 70, 72), "earbuds"},
        {device("DJI Mic 3 TX", 60), DeviceGlyph::clipMic},
        {device("DJI Mic 3 TX-a1b2c3", 70, {}, {}, {}, "Headset"), DeviceGlyph::clipMic},
        {device("Microsoft Mouse", 50), "magicmouse"},
        {device("", {}, {}, {}, {}, "Speaker"), "hifispeaker"},
        {device("Some Speaker", 40), "dot.radiowaves.right"},
        {device("Studio Headset", 40, {}, {}, {}, "Headphones"), "headphones"},
    };
    for (const auto& s : symbols)
        r.check(s.d.symbolName() == s.symbol, "\"" + (s.d.name.empty() ? "a speaker" : s.d.name) + "\" gets " + s.symbol);
    const std::string caseSymbol = device("Test User\u2019s AirPods Pro 3 Case", 70).symbolName();
    r.check(caseSymbol != "headphones", "decoy: an AirPods case never gets \"headphones\"");

    const auto clip = DeviceGlyph::image(DeviceGlyph::clipMic, 9.5, platform::FontWeight::Semibold, "accessory");
    r.check(clip && clip->size().height == 9.5 && clip->isTemplate(), "the clip-on mic glyph draws, 9.5pt tall, as a template");
    r.check(DeviceGlyph::isDrawn(DeviceGlyph::clipMic) && !DeviceGlyph::isDrawn("Orvelline.mic.pod.clip"),
            "the clip-on mic is drawn by the app; another spelling is not");
    const std::vector<BTDevice> samples = {
        device("AirPods Pro", {}, 80, 80, 90), device("AirPods Pro Case", 90), device("AirPods Max", 80),
        device("Beats Studio Buds", {}, 70, 72), device("Magic Mouse", 50), device("Magic Keyboard", 50),
        device("Magic Trackpad", 50), device("Apple Pencil", 50), device("RØDE Wireless GO II", 50),
        device("Studio Headphones", 40), device("Gizmo", 40), device("", 40, {}, {}, {}, "Headset"),
        device("", 40, {}, {}, {}, "Mouse"), device("", 40, {}, {}, {}, "Keyboard"),
        device("", 40, {}, {}, {}, "Trackpad"), device("", 40, {}, {}, {}, "Speaker"),
        device("", 40, {}, {}, {}, "Gamepad"), device("", 40)};
    std::string unresolved;
    for (const auto& d : samples)
        if (!DeviceGlyph::image(d.symbolName())) unresolved += " " + d.symbolName();
    r.check(unresolved.empty(), "every accessory glyph resolves on this macOS" + (unresolved.empty() ? "" : ":" + unresolved));
}


// ---- Marks, layouts and sizes --------------------------------------------------------

void chargeStateMarks(SelfTestRun& r) {
    using namespace BatteryLook;
    using M = std::vector<Mark>;
    r.check(columnMarks(true, false, true) == M{Mark::pausedCharging}, "held, lid open: the paused bars alone");
    r.check(columnMarks(false, true, true) == M{Mark::clamshellLid}, "lid closed, not held: the lid bar and no paused bars");
    r.check(columnMarks(false, true, false).empty(), "lid closed with its mark switched off: no mark");
    r.check(columnMarks(true, true, true) == (M{Mark::clamshellLid, Mark::pausedCharging}), "both: the lid bar, then the paused bars");
    const platform::Color black = platform::Color::black();
    const platform::Image bars = pausedChargingMark(6.5, black), twin = clamshellMark(false, 6.5, black);
    r.check(bars.size() == twin.size() && bars.tiffRepresentation() == twin.tiffRepresentation(),
            "the supervised two-bar clamshell form is the paused mark, pixel for pixel");
    const platform::Image lid = clamshellLidMark(false, 6.5, black);
    r.check(lid.size().width > lid.size().height && bars.size().height > bars.size().width,
            "the lid bar is wider than tall, the paused bars taller than wide");
    r.check(differingPixels(lid, pausedChargingMark(6.5, black)) != 0, "negative control: the lid bar is not the double bar");
    const std::string marker = ClamshellState::marker();
    r.check((marker.empty() || marker == "\u25AC") && marker.find("\u2016") == std::string::npos,
            "the text clamshell marker is \u25AC or nothing, never the double bar");
}

void layoutsAndCentring(SelfTestRun& r) {
    using namespace BatteryLook;
    std::vector<platform::Image> pictures;
    for (Layout l : allLayouts) pictures.push_back(itemImage(l, 39, false, false, "39%", "BAT"));
    int fewest = 1 << 30, pairs = 0;
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t j = i + 1; j < pictures.size(); ++j)
            if (pictures[i].size() == pictures[j].size()) {
                fewest = std::min(fewest, differingPixels(pictures[i], pictures[j]));
                ++pairs;
            }
    r.check(pairs == 0 || fewest >= 20, "any two layouts of the same size differ in at least 20 pixels at 39%");
    r.check(allLayouts.size() >= 7 && allLayouts.front() == Layout::column && allLayouts.back() == Layout::stacked,
            "all seven layouts are offered, in order");
    const auto level = inkOffset(slab(0)), raised = inkOffset(slab(1));
    r.check(level && raised && std::abs(*level) < 0.01 && std::abs(*raised + 1) < 0.01,
            "control: the slab reads 0 points level and -1 point raised by one");
    const auto plugged = inkOffset(columnImage(80, false, false, "", false));
    r.check(plugged && std::abs(*plugged) <= 0.26, "the battery without a number sits centred within 0.26 points");
    const auto under = inkOffset(columnImage(39, false, false, "39%", false)),
               over = inkOffset(columnImage(39, false, false, "39%", true));
    r.check(under && over && std::abs(*under) <= 0.51 && std::abs(*over) <= 0.51,
            "the column and its mirror with \"39%\" are centred within half a point");
}

void sizesAndAccent(SelfTestRun& r) {
    using namespace BatteryLook;
    const platform::Image plain = stackedImage("BAT", "39%", std::nullopt);
    r.check(plain.size().height == 22 && ink(plain) > 0, "the tag over the reading is 22 points tall and draws ink");
    r.check(stackedImage("BATTERY", "39%", std::nullopt).size().width > plain.size().width,
            "a longer tag makes the stack wider");
    r.check(stackedImage("BAT", "39%", fillGlyph(39, false, false)).size().width > plain.size().width,
            "a glyph sits beside the stack, not under it");
    const platform::Image bare = columnImage(39, true, false, "", false), numbered = columnImage(39, true, false, "39%", false);
    r.check(bare.size().height == 22 && bare.size().width >= 25 && ink(bare) * 2 > ink(numbered),
            "a column without a number draws the full glyph");
    r.check(numbered.size().width <= bare.size().width + 2, "the number widens the column by at most 2 points");
    const platform::Image across = itemImage(Layout::inline_, 39, false, false, "39%", "BAT");
    const double expected = 25 + 4 + platform::text::size(platform::AttributedString("39%", BarText::attributes())).width;
    r.check(std::abs(across.size().width - expected) < 0.01, "across is the glyph, 4 points and the text in the bar's type");
    r.check(differingPixels(itemImage(Layout::tagOverNumber, 39, false, false, "39%", "BAT", true),
                            itemImage(Layout::tagOverNumber, 39, false, false, "39%", "BAT", false)) == 0 &&
                itemImage(Layout::tagOverNumber, 39, false, false, "39%", "BAT").size().width <
                    itemImage(Layout::stacked, 39, false, false, "39%", "BAT").size().width,
            "the tag over the number ignores the glyph and is narrower than the stacked layout");
    const auto red = platform::Color::systemRed(), orange = platform::Color::systemOrange();
    auto same = [](const std::optional<platform::Color>& a, const std::optional<platform::Color>& b) {
        return a.has_value() == b.has_value() && (!a || a->srgbComponents() == b->srgbComponents());
    };
    const struct {
        int percent;
        bool charging;
        std::optional<platform::Color> accent;
    } accents[] = {{90, false, std::nullopt}, {12, false, orange}, {4, false, red}, {4, true, std::nullopt}};
    withArgumentDomain({{"batteryLowAccent", Value(true)}, {"batteryLowPercent", Value::numberInt(20)}}, [&] {
        for (const auto& a : accents)
            r.check(same(accent(a.percent, a.charging), a.accent),
                    std::to_string(a.percent) + "%" + (a.charging ? " charging" : "") + ": " +
                        (a.accent ? (same(a.accent, red) ? "red" : "orange") : "no accent"));
    });
    withArgumentDomain({{"batteryLowAccent", Value(true)}, {"batteryLowPercent", Value::numberInt(7)}}, [&] {
        r.check(same(accent(5, false), red) && same(accent(6, false), orange) && same(accent(7, false), orange) &&
                    !accent(8, false),
                "with the threshold at 7: red at 5, orange at 6 and 7, none at 8");
    });
}

// The layout tests: every setting lives in the argument domain, laid over
// the one saved at their start, and the saved settings are compared after.
void layoutsInTheArgumentDomain(SelfTestRun& r) {
    using BatteryLook::Layout;
    const ValueDict savedDomain = platform::Defaults::argumentDomain();
    const ValueDict savedKeys = batteryKeys();
    auto use = [&](Layout layout, const ItemComposition& composition) {
        ValueDict domain = savedDomain;
        domain["batteryLayout"] = Value(std::string(BatteryLook::rawValue(layout)));
        domain["batteryClamshellMark"] = Value(false);
        domain["batteryShowDevices"] = Value(true);
        domain["batteryComposition"] = Value::data(composition.encode());
        platform::Defaults::setArgumentDomain(domain);
    };
    struct PutBack {
        ValueDict domain;
        ~PutBack() { platform::Defaults::setArgumentDomain(domain); }
    } putBack{savedDomain};
    const MacBattery charging{.percent = 72, .isCharging = true, .isPluggedIn = true, .minutesRemaining = 140,
                              .minutesToFull = 140};
    const MacBattery draining{.percent = 72, .minutesRemaining = 140};
    std::string wrong;
    for (const ItemComposition& design : {ItemComposition({E::icon}), ItemComposition({E::icon, E::percent})})
        for (Layout l : BatteryLook::allLayouts) {
            use(l, design);
            const BatteryComposed on = BatteryItem::compose(charging, {}), off = BatteryItem::compose(draining, {});
            const bool textOnly = l == Layout::tagOverNumber || l == Layout::numberOnly;
            const bool differs = on.image && off.image &&
                                 (on.image->size() != off.image->size() || differingPixels(*on.image, *off.image) > 0);
            const bool ok = textOnly ? on.glyph.rfind("none", 0) == 0 : on.glyph == "bolt" && differs;
            if (!ok || off.glyph == "bolt") wrong += " " + std::string(BatteryLook::rawValue(l));
        }
    r.check(wrong.empty(), "every layout shows the charge: a bolt and another picture while charging, never on battery" +
                               (wrong.empty() ? "" : ":" + wrong));
    const BTDevice mic = device("DJI Mic 3 TX", 90), mouse = device("Magic Mouse", 40), keyboard = device("Magic Keyboard", 60);
    BTDevice silentMic = device("DJI Mic 3 TX", {});
    silentMic.lastLevel = 100;
    silentMic.lastAt = platform::Clock::wall() - 3600;
    for (Layout l : {Layout::column, Layout::columnReversed}) {
        const std::string name(BatteryLook::rawValue(l));
        use(l, ItemComposition({E::icon, E::percent}));
        const BatteryComposed alone = BatteryItem::compose(draining, {mic}), two = BatteryItem::compose(draining, {mic, mouse}),
                              three = BatteryItem::compose(draining, {mic, mouse, keyboard}),
                              bare = BatteryItem::compose(draining, {}), quiet = BatteryItem::compose(draining, {silentMic});
        r.check(two.device == "magicmouse 40%, " + mic.symbolName() + " 90%" && two.image && alone.image &&
                    two.image->size().width > alone.image->size().width + 10,
                name + ": two accessories, lowest first, more than 10 points wider than one");
        r.check(three.device.size() > 4 && three.device.compare(three.device.size() - 4, 4, ", +1") == 0 && three.image &&
                    three.image->size().width > two.image->size().width,
                name + ": a third accessory is counted \"+1\" and widens the picture");
        r.check(quiet.device == silentMic.symbolName() + " \u2013" && quiet.image && bare.image &&
                    quiet.image->size().width > bare.image->size().width + 5 &&
                    quiet.toolTip.find("level not reported by macOS (last reported 100% ") != std::string::npos,
                name + ": a silent microphone shows \u2013 and its last report");
    }
    platform::Defaults::setArgumentDomain(savedDomain);
    r.check(batteryKeys() == savedKeys, "the layout tests left the saved settings untouched");
}

// The two accessories of the desktop checks: earbuds at 100 % and a microphone at 79 %.
std::vector<BTDevice> desktopFixture() { return {device("AirPods Pro", {}, 100, 100), device("DJI Mic 3 TX", 79)}; }

// The desktop picture of the fixture for "Mac Studio", in a layout set in the
// argument domain only.
platform::Image drawn(BatteryLook::Layout layout) {
    std::optional<platform::Image> out;
    withArgumentDomain({{"batteryLayout", Value(std::string(BatteryLook::rawValue(layout)))}}, [&] {
        out = BatteryItem::composeDesktop(desktopFixture(), "Mac Studio", "macstudio").image;
    });
    return *out;
}

void desktopMac(SelfTestRun& r) {
    const DesktopComposed alone = BatteryItem::composeDesktop({}, "Mac Studio", "macstudio");
    r.check(alone.toolTip.rfind("Mac Studio, on wall power", 0) == 0 && alone.toolTip.find("No battery") == std::string::npos &&
                alone.preview.empty(),
            "a desktop with no accessories: \"Mac Studio, on wall power\", no battery named, no preview");
    const DesktopComposed one = BatteryItem::composeDesktop({device("Magic Mouse", 100)}, "Mac Studio", "macstudio");
    r.check(one.image && alone.image && one.image->size().width > alone.image->size().width + 8 && one.preview == "100%",
            "an accessory at 100% sits beside the Mac and previews \"100%\"");
    if (BatteryServices::macNameImage) {
        const std::string owner = "Test User\u2019s Mac Studio";
        const auto named = BatteryItem::macNameImage(owner, true);
        r.check(named && named->accessibilityDescription() == owner && !BatteryItem::macNameImage(owner, false) &&
                    !BatteryItem::macNameImage(std::string(), true),
                "the Mac's name drawn beside it carries the name; none when hidden or empty");
    } else {
        r.leftOut(16, "Mac name", "no Mac-name look in this build");
    }
    const auto cut = one.image ? BatteryItem::withoutMacSymbol(*one.image, "macstudio") : std::nullopt;
    r.check(alone.image && !BatteryItem::withoutMacSymbol(*alone.image, "macstudio") && cut &&
                cut->size().width < one.image->size().width - 8 && cut->size().width > 8,
            "without the Mac's symbol: nothing for the Mac alone, the accessory kept beside it");
}

void desktopColumns(SelfTestRun& r) {
    using BatteryLook::Layout;
    const platform::Image column = drawn(Layout::column), across = drawn(Layout::inline_);
    r.check(column.size().height == 22 && column.size().width < across.size().width,
            "Column draws each accessory as symbol over number, narrower than across");
}

// The framework reader's typed getters and keys, on fixed answers: nothing
// here arms the reader, so the framework's devices and prompt stay untouched.
void frameworkKeys(SelfTestRun& r) {
    namespace FL = BTFrameworkLevels;
    const std::string text = platform::bluetooth::stringClass;
    r.check(FL::numericGetter("length", text), "typed getter: the string class's length returns an integer");
    r.check(!FL::numericGetter("description", text), "typed getter: description returns an object, not asked");
    r.check(!FL::numericGetter("characterAtIndex:", text), "typed getter: characterAtIndex: takes an argument, not asked");
    r.check(!FL::numericGetter("batteryPercentNoSuchThing", text), "typed getter: a missing getter is not asked");

    struct Case {
        const char* what;
        ValueDict answered;
        std::optional<int> main, left, right, wearable;
        bool none = false;
    };
    const Case cases[] = {
        {"batteryPercentSingle 73 gives main 73", {{"batteryPercentSingle", 73}}, 73, {}, {}, 73},
        {"TEST Pods left 80, right 90, combined 85 give no main (wearable 80)",
         {{"batteryPercentLeft", 80}, {"batteryPercentRight", 90}, {"batteryPercentCombined", 85}}, {}, 80, 90, 80},
        {"batteryPercentSingle 0 gives no device", {{"batteryPercentSingle", 0}}, {}, {}, {}, {}, true},
        {"batteryPercentSingle null gives no device", {{"batteryPercentSingle", Value()}}, {}, {}, {}, {}, true},
        {"batteryPercentSingle 101 gives no device", {{"batteryPercentSingle", 101}}, {}, {}, {}, {}, true},
        {"batteryPercentSingle 100 gives main 100", {{"batteryPercentSingle", 100}}, 100, {}, {}, 100},
        {"headsetBattery 55 alone gives main 55", {{"headsetBattery", 55}}, 55, {}, {}, 55},
        {"batteryPercentSingle 60 wins over headsetBattery 55",
         {{"headsetBattery", 55}, {"batteryPercentSingle", 60}}, 60, {}, {}, 60},
    };
    for (const Case& c : cases) {
        const auto d = FL::parse("TEST Pods", c.answered);
        const bool ok = c.none ? !d
                               : d && d->main == c.main && d->left == c.left && d->right == c.right &&
                                     d->wearableLevel() == c.wearable && d->connected && !d->inCase && !d->category;
        r.check(ok, std::string("framework keys: ") + c.what);
    }
}

// A microphone on this Mac's USB, marked charging, carries the bolt in its
// column and says so in the panel; headphones beside it do not.
void chargingColumnsAndCaption(SelfTestRun& r) {
    const std::vector<BTDevice> read = {device("DJI Mic 3 TX-a1b2c3", 30), device("WH-1000XM6", 91)};
    const auto marked = DeviceCharging::mark(read, {}, {"Wireles Mic Tx", "4-Port USB 2.0 Hub"});
    const auto bar = BatteryItem::barDevices(marked).shown;
    r.check(bar.size() == 2 && bar[0].level == 30 && bar[0].charging && !bar[1].charging,
            "accessory charging: the mic on USB reaches the bar charging, the headphones do not");
    std::optional<platform::Image> plain, bolted;
    withArgumentDomain({{"batteryLayout", Value(std::string(BatteryLook::rawValue(BatteryLook::Layout::column)))}}, [&] {
        plain = BatteryItem::composeDesktop(read, "Mac Studio", "macstudio").image;
        bolted = BatteryItem::composeDesktop(marked, "Mac Studio", "macstudio").image;
    });
    r.check(plain && bolted && bolted->size().width > plain->size().width + 1,
            "accessory charging: the mic's column carries the bolt (control: unmarked, no bolt)");
    r.check(BatteryPanelView::deviceCaption("30%", marked[0].charging, marked[0].inCase, marked[0].inCasePart) ==
                    "30% \u00B7 Charging" &&
                BatteryPanelView::deviceCaption("91%", marked[1].charging, marked[1].inCase, marked[1].inCasePart) == "91%",
            "accessory charging: the panel captions read \"30% \u00B7 Charging\" and \"91%\"");
}

// The battery panel's top row: the Mac and at most two accessories, in
// three columns, under their short names.
void threeAcross(SelfTestRun& r) {
    const platform::Font font = platform::Font::system(11);
    const double column = Panel::triColumnWidth(Panel::width);
    double widest = 0;
    for (const char* name : {"This Mac", "DJI Mic 3", "AirPods Pro 3"})
        widest = std::max(widest, platform::text::width(name, font));
    r.check(widest > 0 && widest <= column, "three across: \"AirPods Pro 3\" fits its column at 11 points");
    BatteryReading reading;
    reading.devices = {device("Test User\u2019s AirPods Pro 3", 100), device("Test User\u2019s AirPods Pro 3 Case", 71),
                       device("DJI Mic 3 TX-bbc205", 60)};
    const auto heroes = BatteryPanelView::heroDevices(reading);
    r.check(heroes.size() == 2 && heroes[0].name == "DJI Mic 3 TX-bbc205" && heroes[1].main == 100,
            "three across: the mic at 60% and the earbuds at 100%, the mic first; the case takes no column");
    r.check(heroes.size() == 2 && BatteryPanelView::heroName(heroes[0], heroes) == "DJI Mic 3" &&
                BatteryPanelView::heroName(heroes[1], heroes) == "AirPods Pro 3",
            "three across: \"DJI Mic 3 TX-bbc205\" reads \"DJI Mic 3\", \"Test User\u2019s AirPods Pro 3\" \"AirPods Pro 3\"");
    BatteryReading away = reading;
    away.devices = DeviceConnection::mark(away.devices, {"dji mic 3 tx-bbc205"}, {"test user's airpods pro 3"});
    const auto alone = BatteryPanelView::heroDevices(away);
    r.check(alone.size() == 1 && alone[0].name == "DJI Mic 3 TX-bbc205",
            "three across: earbuds macOS lists away take no column, the mic alone is one device");
    const std::vector<BTDevice> pair = {device("DJI Mic 3 TX-aaa111", 50), device("DJI Mic 3 TX-bbb222", 60)};
    r.check(BatteryPanelView::heroName(pair[0], pair) != BatteryPanelView::heroName(pair[1], pair),
            "three across: two transmitters shown together keep their codes apart");
}

// The registry's HID entries and the accessory power sources, parsed from
// fixtures shaped as the system hands them out.
void accessoryFixtures(SelfTestRun& r) {
    namespace BS = BatteryService;
    const ValueDict earbuds = {{"Product", "AirPods Pro"},           {"BatteryPercentLeft", 88},
                               {"BatteryPercentRight", 91},          {"BatteryPercentCase", 64},
                               {"BatteryPercentCombined", 89}};
    if (const auto pods = BS::parseHIDDevice(earbuds)) {
        r.check(pods->name == "AirPods Pro" && pods->left == 88 && pods->right == 91 && pods->caseLevel == 64,
                "HID: the earbuds entry reads L 88, R 91, case 64");
        r.check(!pods->main, "HID: earbuds carry no combined main level (89 dropped)");
        r.check(pods->wearableLevel() == 88, "HID: the earbuds' wearable level is the lower earbud (88)");
    } else {
        std::printf("FAIL fixture: an AirPods-shaped entry parsed to nothing\n");
        ++r.failures;
    }
    const auto trackpad =
        BS::parseHIDDevice({{"Product", "Magic Trackpad"}, {"HIDEventServiceProperties", ValueDict{{"BatteryPercent", 37}}}});
    r.check(trackpad && trackpad->main == 37, "HID: a level nested in HIDEventServiceProperties reads (Magic Trackpad 37)");
    const auto mouse = BS::parseHIDDevice({{"Product", "Magic Mouse"}, {"BatteryPercent", Value::numberInt(42)}});
    r.check(mouse && mouse->main == 42, "HID: a number object reads (Magic Mouse 42)");
    r.check(!BS::parseHIDDevice({{"Product", "Apple Internal Keyboard / Trackpad"}, {"Built-In", true}, {"ColorID", 7}}) &&
                !BS::parseHIDDevice({}),
            "decoy: the built-in keyboard and trackpad and an empty entry give no device");

    const auto source = [](const char* type, const char* name, Value current) {
        return ValueDict{{"Type", type}, {"Name", name}, {"Current Capacity", std::move(current)}};
    };
    ValueDict mic = source("Accessory Source", "DJI Mic 3 TX-a1b2c3", Value::numberInt(70));
    mic["Max Capacity"] = Value::numberInt(100);
    mic["Is Present"] = true;
    mic["Transport Type"] = "Bluetooth LE";
    mic["Accessory Category"] = "Headset";
    const auto transmitter = BS::parsePowerSourceAccessory(mic);
    r.check(transmitter && transmitter->main == 70 && transmitter->category == std::string("Headset"),
            "power source: the microphone transmitter reads 70%, a Headset");
    r.check(transmitter && transmitter->symbolName() == DeviceGlyph::clipMic,
            "power source: the transmitter gets the clip-on mic glyph");
    ValueDict gone = source("Accessory Source", "Gone", Value::numberInt(50));
    gone["Is Present"] = false;
    r.check(!BS::parsePowerSourceAccessory(source("InternalBattery", "InternalBattery-0", Value::numberInt(80))) &&
                !BS::parsePowerSourceAccessory(gone),
            "decoy: the Mac's own battery and an accessory no longer present give no device");
    ValueDict third = source("Accessory Source", "Third", Value::numberInt(1)), flat = third;
    third["Max Capacity"] = Value::numberInt(3);
    flat["Max Capacity"] = Value::numberInt(0);
    const auto thirdRead = BS::parsePowerSourceAccessory(third);
    const auto over = BS::parsePowerSourceAccessory(source("Accessory Source", "Over", Value::numberInt(150)));
    r.check(thirdRead && thirdRead->main == 33 && over && over->main == 100 && !BS::parsePowerSourceAccessory(flat),
            "power source: 1 of 3 reads 33%, 150 with no maximum reads 100%, a maximum of 0 gives nothing");
}

// The diagnostic line naming which source holds a level for a device.
void sourceLines(SelfTestRun& r) {
    const std::vector<BTDevice> framework = {device("DJI Mic 3", 64)}, profiler = {device("DJI Mic 3", {})};
    r.check(BatteryService::sourceLine("DJI Mic 3", {}, {}, framework, profiler) ==
                "profiler none, framework 64%, hid none, powersrc none",
            "source line: \"profiler none, framework 64%, hid none, powersrc none\"");
    r.check(BatteryService::sourceLine("DJI Mic 3", {}, {}, {}, profiler) ==
                "profiler none, framework none, hid none, powersrc none",
            "source line: a report entry without a level reads none everywhere");
    r.check(BatteryService::sourceLine("AirPods Pro", {}, {}, {}, {device("AirPods Pro", {}, 80, 90, 75)}) ==
                "profiler L 80% R 90% Case 75%, framework none, hid none, powersrc none",
            "source line: the earbuds' levels one space apart");
}

void numberCoercion(SelfTestRun& r) {
    const struct {
        Value v;
        std::optional<int64_t> n;
        const char* what;
    } cases[] = {
        {Value("42"), 42, "the text 42"},
        {Value("+7"), 7, "the text +7"},
        {Value("-3"), -3, "the text -3"},
        {Value::numberInt(77), 77, "a number object holding 77"},
        {Value("77"), 77, "the text 77"},
        {Value(2.5), 3, "a plain 2.5 (half away from zero)"},
        {Value(-2.5), -3, "a plain -2.5"},
        {Value::numberReal(2.5), 2, "a number object holding 2.5 (truncated)"},
        {Value(" 4"), std::nullopt, "decoy: the text \" 4\""},
        {Value("4a"), std::nullopt, "decoy: the text 4a"},
        {Value("+"), std::nullopt, "decoy: a lone sign"},
        {Value(""), std::nullopt, "decoy: the empty text"},
        {Value("eighty"), std::nullopt, "decoy: the text eighty"},
        {Value(true), std::nullopt, "decoy: a bool"},
        {Value(1e30), std::nullopt, "decoy: a real beyond the integer range"},
        {Value("99999999999999999999"), std::nullopt, "decoy: digits that overflow"},
    };
    for (const auto& c : cases) {
        const auto got = BatteryService::intValue(&c.v);
        r.check(got == c.n, std::string(c.what) + " reads " + (c.n ? std::to_string(*c.n) : "absent"));
    }
    r.check(!BatteryService::intValue(nullptr), "no value at all reads absent");
}

} // namespace

std::function<void(const Check&)> registerNeighbour(const std::string& name,
                                                    std::function<void(const Check&)> selfTest) {
    std::swap(neighbours()[name], selfTest);
    return selfTest;
}

void unregisterNeighbour(const std::string& name) { neighbours().erase(name); }

ValueDict batteryKeys() {
    ValueDict out;
    auto& defaults = platform::Defaults::standard();
    const auto saved = defaults.persistentDomain(platform::Defaults::appDomain());
    if (!saved) return out;
    for (const auto& [key, value] : *saved)
        if (key.rfind("battery", 0) == 0) out.emplace(key, value);
    return out;
}

void withArgumentDomain(const ValueDict& values, const std::function<void()>& body) {
    ValueDict merged = platform::Defaults::argumentDomain();
    for (const auto& [key, value] : values) merged[key] = value;
    struct PutBack {
        ValueDict previous;
        ~PutBack() { platform::Defaults::setArgumentDomain(previous); }
    } putBack{platform::Defaults::setArgumentDomain(merged)};
    body();
}

int ink(const platform::Image& image) {
    const platform::PixelData px = image.tiffRepresentation();
    if (px.empty()) return -1;
    int n = 0;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) n += px.alphaAt(x, y) > 0.35 * 255;
    return n;
}

std::optional<double> inkOffset(const platform::Image& image) {
    const platform::PixelData px = image.tiffRepresentation();
    if (px.empty() || !(image.size().height > 0)) return std::nullopt;
    const auto rows = BatteryLook::inkedRows(px, 0.15);
    if (!rows) return std::nullopt;
    return ((rows->first + rows->second) / 2.0 - (px.height - 1) / 2.0) / (px.height / image.size().height);
}

platform::Image slab(double raisedBy) {
    auto img = platform::Image::withHandler({29, 22}, false, [raisedBy](platform::Context& ctx, const platform::Rect&) {
        ctx.setFillColor(platform::Color::black());
        ctx.fillRect({2, 5 + raisedBy, 25, 12});
        return true;
    });
    return *img;
}

int differingPixels(const platform::Image& a, const platform::Image& b) {
    const platform::PixelData pa = a.tiffRepresentation(), pb = b.tiffRepresentation();
    if (pa.empty() || pb.empty() || pa.width != pb.width || pa.height != pb.height) return -1;
    int n = 0;
    for (int y = 0; y < pa.height; ++y)
        for (int x = 0; x < pa.width; ++x) n += std::abs(pa.alphaAt(x, y) - pb.alphaAt(x, y)) > 0.35 * 255;
    return n;
}

std::vector<double> alpha(const platform::Image& image) {
    const auto bitmap = image.rasterize(4);
    if (!bitmap) return {};
    const platform::PixelData px = bitmap->pixels();
    std::vector<double> out;
    out.reserve(size_t(px.width) * size_t(px.height));
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) out.push_back(px.alphaAt(x, y) / 255.0);
    return out;
}

double boltContrast(int percent, platform::Size size) {
    const platform::Image on = BatteryLook::fillGlyph(percent, true, false, size),
                          off = BatteryLook::fillGlyph(percent, false, false, size);
    const auto bolt = platform::symbols::symbol("bolt.fill");
    if (!bolt) return -1;
    const platform::Rect r = BatteryLook::boltRect(size);
    const auto core = platform::Image::withHandler(BatteryLook::canvas(size.width, size.height), false,
                                                   [&](platform::Context& ctx, const platform::Rect&) {
                                                       ctx.drawImage(*bolt, r);
                                                       return true;
                                                   });
    if (!core) return -1;
    const platform::PixelData pc = core->tiffRepresentation(), p1 = on.tiffRepresentation(), p0 = off.tiffRepresentation();
    if (pc.width != p1.width || pc.height != p1.height || p0.width != p1.width || p0.height != p1.height) return -1;
    int inCore = 0, flipped = 0;
    for (int y = 0; y < pc.height; ++y)
        for (int x = 0; x < pc.width; ++x)
            if (pc.alphaAt(x, y) > 0.95 * 255) {
                ++inCore;
                flipped += std::abs(p1.alphaAt(x, y) - p0.alphaAt(x, y)) > 0.5 * 255;
            }
    return inCore ? double(flipped) / inCore : -1;
}

int run(bool live) {
    SelfTestRun r;
    symbolLadder(r);
    timeTexts(r);
    stateTexts(r);
    switchRule(r);
    compositions(r);
    chargeStateMarks(r);
    printRuleEdges(r);
    drawnGlyph(r);
    layoutsAndCentring(r);
    rowsAndTexts(r);
    nestedKeys(r);
    sizesAndAccent(r);
    accessories(r);
    accessoryFixtures(r);
    const char* notBuilt = "its subsystem is not built yet";
    r.neighbour(15, "Bluetooth item", notBuilt);
    r.neighbour(15, "Wi-Fi item", notBuilt);
    DeviceCharging::selfTest(r.check);
    DeviceConnection::selfTest(r.check);
    r.neighbour(15, "Mac model", notBuilt);
    desktopMac(r);
    r.neighbour(17, "remote-desktop presence", notBuilt);
    r.neighbour(17, "device facts", notBuilt);
    r.neighbour(17, "Mac name look", notBuilt);
    desktopColumns(r);
    chargingColumnsAndCaption(r);
    threeAcross(r);
    boltInterior(r);
    layoutsInTheArgumentDomain(r);
    canvasGuard(r);
    frameworkKeys(r);
    sourceLines(r);
    numberCoercion(r);
    if (!live) std::printf("\u2014 skipped the live read (pass --live to include it)\n");
    if (!live || liveChecks(r.check)) probeGuard(r.check);
    std::printf("\n");
    if (r.failures == 0) std::printf("ALL CHECKS PASSED\n");
    else std::printf("%d CHECK(S) FAILED\n", r.failures);
    std::fflush(stdout);
    return r.failures == 0 ? 0 : 1;
}

} // namespace orv::BatterySelfTest
