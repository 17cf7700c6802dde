#include "Orvelline/battery/BatterySelfTest.hpp"

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "Orvelline/battery/BTFrameworkLevels.hpp"
#include "Orvelline/battery/BatteryReading.hpp"
#include "Orvelline/battery/BatteryService.hpp"
#include "Orvelline/panels/DeviceGlyph.hpp"
#include "platform/defaults/Defaults.hpp"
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

// The named Mac battery fixtures the print-rule groups share.
MacBattery chargingFixture() { return {.percent = 44, .isCharging = true, .isPluggedIn = true, .minutesRemaining = 142}; }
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
    r.check(!chargingFixture().timeRow(), "a charging Mac without a time to full shows no time row, not a placeholder");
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
    const std::string hint = "; open this panel to let Orvelline ask the device over Bluetooth";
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

void registerNeighbour(const std::string& name, std::function<void(const Check&)> selfTest) {
    neighbours()[name] = std::move(selfTest);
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

int run(bool live) {
    SelfTestRun r;
    const char* drawing = "the bar's glyphs and print rules come with the battery item's drawing";
    r.leftOut(1, "symbol ladder", drawing);
    r.leftOut(2, "h:mm time text", drawing);
    stateTexts(r);
    r.leftOut(4, "switch rule", drawing);
    r.leftOut(5, "compositions and presets", drawing);
    r.leftOut(6, "charge-state marks", "the marks come with the battery item's pictures");
    r.leftOut(7, "print-rule edge cases", drawing);
    r.leftOut(8, "drawn glyph", drawing);
    r.leftOut(9, "layouts and centring", "the layouts come with the battery item's pictures");
    rowsAndTexts(r);
    nestedKeys(r);
    r.leftOut(12, "stacked and column sizes, low-charge accent", "they come with the battery item's pictures");
    accessories(r);
    r.leftOut(14, "HID and power-source fixtures", "the accessory readers are not built yet");
    const char* notBuilt = "its subsystem is not built yet";
    r.neighbour(15, "Bluetooth item", notBuilt);
    r.neighbour(15, "Wi-Fi item", notBuilt);
    r.neighbour(15, "accessory charging", "the accessory readers are not built yet");
    r.neighbour(15, "device names and connection", "the accessory readers are not built yet");
    r.neighbour(15, "Mac model", notBuilt);
    r.leftOut(16, "desktop Mac", "the desktop item comes with the battery item");
    r.neighbour(17, "remote-desktop presence", notBuilt);
    r.neighbour(17, "device facts", notBuilt);
    r.neighbour(17, "Mac name look", notBuilt);
    r.leftOut(18, "desktop columns", "the desktop item comes with the battery item");
    r.leftOut(19, "accessory charging in columns and the panel caption", "they come with the battery item");
    r.leftOut(20, "three across", "the battery panel comes with the battery item");
    r.leftOut(21, "bolt interior contrast", drawing);
    r.leftOut(22, "layout tests in the argument domain", "the layouts come with the battery item");
    r.leftOut(23, "canvas guard", drawing);
    r.leftOut(24, "typed getters, framework keys, source lines", "the accessory readers are not built yet");
    numberCoercion(r);
    if (live) r.leftOut(25, "live cross-checks", "the live cross-checks are not built yet");
    else std::printf("\u2014 skipped the live read (pass --live to include it)\n");
    r.leftOut(26, "probe guard", "the system-report probe is not built yet");
    std::printf("\n");
    if (r.failures == 0) std::printf("ALL CHECKS PASSED\n");
    else std::printf("%d CHECK(S) FAILED\n", r.failures);
    std::fflush(stdout);
    return r.failures == 0 ? 0 : 1;
}

} // namespace orv::BatterySelfTest
