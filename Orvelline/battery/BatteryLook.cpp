#include "Orvelline/battery/BatteryLook.hpp"

#include <algorithm>

#include "platform/defaults/Defaults.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv::BatteryLook {
namespace {

struct LookNames {
    std::string_view raw, title, note;
};

constexpr LookNames layoutNames[] = {
    {"column", "Battery over number", "Both, stacked in the width of the battery alone."},
    {"tagOverNumber", "BAT over the number", "Two lines, no battery: the tag above, the reading below."},
    {"inline", "Across", "Battery and reading side by side, the way macOS writes it. The widest."},
    {"columnReversed", "Number over battery", "The same column, number first."},
    {"inGlyph", "Number inside the battery", "The battery becomes a frame around the number. Narrowest."},
    {"numberOnly", "Number only, menu-bar type", "No battery at all. Set like the clock, so it belongs to the bar."},
    {"stacked", "Tag over reading", "A small tag over the reading, beside the battery."},
};
constexpr LookNames iconStyleNames[] = {
    {"system", "System glyph", "Apple's battery symbol. It steps in fives: 0, 25, 50, 75, 100."},
    {"exact", "Exact level", "Drawn to the actual number, so 54% and 36% do not look identical."},
};
constexpr LookNames heldStyleNames[] = {
    {"plugNumber", "Plug and number", "A plug inside the battery, with the percentage it is holding at."},
    {"plug", "Plug only", "A plug inside the battery and nothing else. The number is in the tooltip."},
    {"levelNumber", "Battery level and number", "The battery at its level, with the percentage."},
    {"level", "Battery level only", "The battery at its level, no mark and no number."},
    {"full", "Full battery", "Treats a held charge as done: the same full battery as 100%."},
};
constexpr LookNames heldConceptNames[] = {
    {"current", "Today: empty shell and a plug",
     "Says the mains is attached. Says nothing about the level, so 80% looks like 4%."},
    {"plugOverFill", "Level, with the plug cut out of it", "Keeps the plug you picked and stops the icon reading as empty."},
    {"stopWall", "Level, then a wall the charge stops at",
     "The wall is the hold point. Reads as a deliberate stop rather than a fault."},
    {"dottedRest", "Level, the rest dotted",
     "Dotted means not being filled, the same language Sallowmere's lid uses."},
    {"dashedShell", "Level, the battery outline dashed",
     "The whole cell is provisional. Quietest of the five at real size."},
};

template <class E, size_t N>
std::optional<E> named(const LookNames (&table)[N], std::string_view raw) {
    for (size_t i = 0; i < N; ++i)
        if (table[i].raw == raw) return E(i);
    return std::nullopt;
}

platform::Defaults* choicesOverride = nullptr;

platform::Defaults& lookDefaults() { return choicesOverride ? *choicesOverride : platform::Defaults::standard(); }

std::optional<bool> storedBool(const char* key) { return lookDefaults().getBool(key); }

} // namespace

bool showsNumber(HeldStyle s) { return s == HeldStyle::plugNumber || s == HeldStyle::levelNumber; }
bool drawsPlug(HeldStyle s) { return s == HeldStyle::plugNumber || s == HeldStyle::plug; }
int glyphPercent(HeldStyle s, int percent) { return s == HeldStyle::full ? 100 : percent; }

std::string_view rawValue(Layout v) { return layoutNames[size_t(v)].raw; }
std::string_view rawValue(IconStyle v) { return iconStyleNames[size_t(v)].raw; }
std::string_view rawValue(HeldStyle v) { return heldStyleNames[size_t(v)].raw; }
std::string_view rawValue(HeldConcept v) { return heldConceptNames[size_t(v)].raw; }
std::string_view title(Layout v) { return layoutNames[size_t(v)].title; }
std::string_view title(IconStyle v) { return iconStyleNames[size_t(v)].title; }
std::string_view title(HeldStyle v) { return heldStyleNames[size_t(v)].title; }
std::string_view title(HeldConcept v) { return heldConceptNames[size_t(v)].title; }
std::string_view note(Layout v) { return layoutNames[size_t(v)].note; }
std::string_view note(IconStyle v) { return iconStyleNames[size_t(v)].note; }
std::string_view note(HeldStyle v) { return heldStyleNames[size_t(v)].note; }
std::string_view note(HeldConcept v) { return heldConceptNames[size_t(v)].note; }
std::optional<Layout> layoutNamed(std::string_view raw) { return named<Layout>(layoutNames, raw); }
std::optional<HeldStyle> heldStyleNamed(std::string_view raw) { return named<HeldStyle>(heldStyleNames, raw); }
std::optional<HeldConcept> heldConceptNamed(std::string_view raw) { return named<HeldConcept>(heldConceptNames, raw); }

Layout layout() {
    const auto raw = lookDefaults().getString("batteryLayout");
    return raw ? layoutNamed(*raw).value_or(Layout::column) : Layout::column;
}

IconStyle iconStyle() { return lookDefaults().getString("batteryIconStyle") == "exact" ? IconStyle::exact : IconStyle::system; }

HeldStyle heldStyle() {
    const auto raw = lookDefaults().getString("batteryHeldStyle");
    return raw ? heldStyleNamed(*raw).value_or(HeldStyle::plugNumber) : HeldStyle::plugNumber;
}

std::string stackLabel() {
    const auto stored = lookDefaults().getString("batteryStackLabel");
    if (!stored) return "BAT";
    const size_t first = stored->find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    std::string label = stored->substr(first, stored->find_last_not_of(" \t") - first + 1);
    const auto bounds = platform::intl::graphemeBoundaries(label);
    if (bounds && bounds->size() > 7) label.resize((*bounds)[6]); // six characters: seven boundaries
    return label;
}

bool lowAccent() { return storedBool("batteryLowAccent").value_or(true); }

int lowPercent() {
    const auto stored = lookDefaults().getInteger("batteryLowPercent");
    return int(std::clamp<int64_t>(stored.value_or(20), 5, 60));
}

bool showsClamshellMark() { return storedBool("batteryClamshellMark").value_or(true); }

void readChoicesFrom(platform::Defaults* defaults) { choicesOverride = defaults; }

const std::vector<std::string>& tagChoices() {
    static const std::vector<std::string> choices = {"BAT", "BATT", "PWR", "Off"};
    return choices;
}

std::string tagValue(const std::string& choice) { return choice == "Off" ? std::string() : choice; }

std::string tagChoiceTitle() {
    const std::string label = stackLabel();
    return label.empty() ? "Off" : label;
}

std::optional<platform::Color> accent(int percent, bool charging) {
    if (!lowAccent() || charging) return std::nullopt;
    const int low = lowPercent();
    if (percent > low) return std::nullopt;
    const bool nearlyFlat = low <= 9 ? percent <= 5 : percent <= low / 2;
    return nearlyFlat ? platform::Color::systemRed() : platform::Color::systemOrange();
}

std::optional<platform::Color> stateTint(const MacBattery& mac) {
    if (!stateTintEnabled()) return std::nullopt;
    if (!mac.packWatts) return mac.isCharging ? std::optional(chargingBlue()) : std::nullopt;
    const double w = *mac.packWatts;
    if (mac.isPluggedIn && w <= -0.5) return drainingMaroon();
    if (w >= 0.5 || (mac.isCharging && w > -0.5)) return chargingBlue();
    return std::nullopt;
}

const platform::Color& chargingBlue() {
    static const platform::Color blue = platform::Color::dynamic(platform::Color::srgb(24 / 255.0, 95 / 255.0, 165 / 255.0),
                                                                 platform::Color::srgb(133 / 255.0, 183 / 255.0, 235 / 255.0));
    return blue;
}

const platform::Color& drainingMaroon() {
    static const platform::Color maroon = platform::Color::dynamic(platform::Color::srgb(138 / 255.0, 46 / 255.0, 46 / 255.0),
                                                                   platform::Color::srgb(232 / 255.0, 154 / 255.0, 154 / 255.0));
    return maroon;
}

bool& stateTintEnabled() {
    static bool enabled = storedBool("batteryStateTint").value_or(true);
    return enabled;
}

HeldConcept& heldConcept() {
    static HeldConcept drawn = HeldConcept::current;
    return drawn;
}

bool& boltInverts() {
    static bool inverts = true;
    return inverts;
}

} // namespace orv::BatteryLook
