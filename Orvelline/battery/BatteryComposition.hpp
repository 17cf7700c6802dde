#pragma once
// One reading of the Mac's battery and its accessories turned into all the
// battery item shows and reports: the bar picture, its title and position,
// the tooltip, the preview text, and plain fields saying what was drawn. Pure
// functions of the reading and the person's settings (and the lid state);
// they change nothing. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/battery/BatteryLook.hpp"
#include "Orvelline/battery/BatteryReading.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/Button.hpp"

namespace orv {

struct BatteryComposed {
    std::optional<platform::Image> image;
    platform::ui::ImagePosition imagePosition = platform::ui::ImagePosition::ImageOnly;
    platform::AttributedString title;
    std::string toolTip;
    std::string accessibilityLabel; // the tooltip's first line and the accessories drawn
    std::string preview;
    std::string clamshellMark;         // the lid marker in use, "" when none
    std::string state;                 // "charged", "charging", "draining", "paused"
    std::vector<std::string> elements; // what the design prints in that state
    std::string layout;
    std::string iconStyle;
    std::string text;  // the print rules' text, untrimmed
    std::string glyph; // "bolt", "plug", "none", "none (text-only layout)", "none (the design shows no battery)"
    std::string device; // the accessories on the bar
    std::vector<std::string> notConnected;
    std::optional<MacBattery> mac;
    double drawnAt = 0; // seconds since 1970

    // What the glyph shows, by the first rule that applies.
    static std::string glyphDecision(BatteryLook::Layout layout, bool hasGlyph, bool charging, bool parked,
                                     const std::optional<std::string>& systemSymbol, bool deviceColumns);
};

// A Mac without a battery: its symbol with the accessories beside it.
struct DesktopComposed {
    std::optional<platform::Image> image; // always drawn
    std::string symbol;
    std::string name; // "This Mac" when none was given
    std::string toolTip;
    std::string accessibilityLabel;   // the tooltip's first line and the accessories drawn
    std::string preview;              // the accessories' levels
    std::vector<std::string> devices; // one line per accessory with any level
};

namespace BatteryItem {

// "batteryShowDevices", "batteryShowMacSymbol": stored truth values, on
// unless set off.
bool showsDevices();
bool showsMacSymbol();

// The Mac's computer name, trimmed; absent when empty. Read once per process.
const std::optional<std::string>& computerName();
// The trimming rule it follows.
std::optional<std::string> trimmedComputerName(const std::optional<std::string>& raw);
// The last known number of remote-desktop viewers, read on first use.
int& ombrelViewers();
// Whether the item and panel show the Mac's name now (its look's "when"
// setting and the viewers).
bool showsMacName();
// The name drawn for the bar; none when not shown or empty.
std::optional<platform::Image> macNameImage(const std::optional<std::string>& name, bool shown);

struct BarDevice {
    int level = BTDevice::unreported;
    std::string symbol;
    bool charging = false;
    bool inCase = false;
    std::optional<std::string> part;
    bool operator==(const BarDevice&) const = default;
};
struct BarDevices {
    std::vector<BarDevice> shown; // at most two
    int more = 0;                 // the connected ones left out
};

// Connected accessories with a level, lowest first and cases after, then the
// silent ones by name; one with only a case level is left out.
BarDevices barDevices(const std::vector<BTDevice>& devices);
// "AirPods Pro: L 88%   R 91%, left earbud in case".
std::string tipLine(const BTDevice& device);
std::string readoutSuffix(bool charging, bool inCase, const std::optional<std::string>& part);

BatteryComposed compose(const MacBattery& mac, const std::vector<BTDevice>& devices);

// The Mac's name and symbol come from the Mac model when not given; the name
// reads "This Mac" until the model's name is learnt.
DesktopComposed composeDesktop(const std::vector<BTDevice>& devices, const std::optional<std::string>& name = {},
                               const std::optional<std::string>& symbol = {});
// `other` after `mac`, `gap` apart, both centred vertically; a template.
platform::Image besideMac(const platform::Image& mac, const platform::Image& other, double gap = 5);
// A desktop picture without the Mac's symbol at its left; none when nothing
// but the Mac was drawn.
std::optional<platform::Image> withoutMacSymbol(const platform::Image& image, const std::string& symbol);

} // namespace BatteryItem

} // namespace orv
