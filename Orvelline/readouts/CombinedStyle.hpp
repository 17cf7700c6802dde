#pragma once
// The combined time, weather and battery item's line: its segments and
// their order, the separator between them, the weather and battery print
// formats, the two switches of the optional segments, how style and switches
// are stored, and the pure functions that compose and join the segments.
// The item, its dropdown and the settings pane all call these, so they agree.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/defaults/Value.hpp"

namespace orv {

enum class CombinedSegment { time, weather, battery };
enum class CombinedSeparator { dot, bullet, pipe, slash, space };
enum class WeatherSegmentFormat { temp, tempUnit };
enum class BatterySegmentFormat { percent, percentBolt, percentTime };

// Raw values (stored), titles (menus and editors) and the separators' texts.
namespace CombinedNames {
inline constexpr std::array<CombinedSegment, 3> segments{CombinedSegment::time, CombinedSegment::weather,
                                                         CombinedSegment::battery};
inline constexpr std::array<CombinedSeparator, 5> separators{CombinedSeparator::dot, CombinedSeparator::bullet,
                                                             CombinedSeparator::pipe, CombinedSeparator::slash,
                                                             CombinedSeparator::space};
inline constexpr std::array<WeatherSegmentFormat, 2> weatherFormats{WeatherSegmentFormat::temp,
                                                                    WeatherSegmentFormat::tempUnit};
inline constexpr std::array<BatterySegmentFormat, 3> batteryFormats{
    BatterySegmentFormat::percent, BatterySegmentFormat::percentBolt, BatterySegmentFormat::percentTime};

const char* rawValue(CombinedSegment s);
const char* rawValue(CombinedSeparator s);
const char* rawValue(WeatherSegmentFormat f);
const char* rawValue(BatterySegmentFormat f);
const char* title(CombinedSegment s);
const char* title(CombinedSeparator s);
const char* title(WeatherSegmentFormat f);
const char* title(BatterySegmentFormat f);
// What stands between two segments: " · ", " • ", " | ", " / " or two spaces.
const char* text(CombinedSeparator s);
std::optional<CombinedSegment> segment(std::string_view raw);
std::optional<CombinedSeparator> separator(std::string_view raw);
} // namespace CombinedNames

// Which optional segments show; the time has no switch.
struct CombinedSections {
    enum class Kind { weather, battery };
    // The order of the switches; a switch button's tag is the index here.
    static constexpr std::array<Kind, 2> allKinds{Kind::weather, Kind::battery};
    static constexpr const char* key = "orvelline.combined.sections";
    static const char* rawValue(Kind k);
    static const char* title(Kind k);
    static const char* subtitle(Kind k);

    bool weather = true;
    bool battery = true;

    bool isOn(Kind k) const { return k == Kind::weather ? weather : battery; }
    void set(Kind k, bool on) { (k == Kind::weather ? weather : battery) = on; }

    // {"weather": Boolean, "battery": Boolean}, both always written.
    platform::ValueDict encoded() const;
    // A missing entry reads as on, so an unwritten store shows every segment.
    static CombinedSections decode(const std::map<std::string, bool>& dict);
    // The stored dictionary's Boolean entries, decoded; anything else is absent.
    static CombinedSections load();
    void save() const;

    bool operator==(const CombinedSections&) const = default;
};

struct CombinedStyle {
    static constexpr const char* key = "orvelline.combined.style";

    std::vector<CombinedSegment> order{CombinedSegment::time, CombinedSegment::weather, CombinedSegment::battery};
    CombinedSeparator separator = CombinedSeparator::dot;
    WeatherSegmentFormat weather = WeatherSegmentFormat::temp;
    BatterySegmentFormat battery = BatterySegmentFormat::percentBolt;

    platform::ValueDict encoded() const;
    // Never fails: each entry falls back on its own, and the order always
    // holds every segment once.
    static CombinedStyle decode(const platform::ValueDict& dict);
    static CombinedStyle load();
    void save() const;
    // The order with `segment` moved by `by` places; none when it would leave the order.
    std::optional<std::vector<CombinedSegment>> moved(CombinedSegment segment, int by) const;

    bool operator==(const CombinedStyle&) const = default;
};

namespace CombinedCompose {

using Text = std::optional<std::string>;
using SegmentTexts = std::map<CombinedSegment, Text>;

std::string weatherSegment(int tempF);
std::string weatherSegment(int tempF, WeatherSegmentFormat format);
std::string batterySegment(int percent, bool pluggedIn);
// `percentTime` without an eta prints the bolt form, never a blank.
std::string batterySegment(int percent, bool pluggedIn, const Text& eta, BatterySegmentFormat format);

// Whole hours, ":" and two-digit minutes: 72 gives "1:12".
std::string eta(long long minutes);

// The plain line: present, non-empty texts joined by " · ".
std::string text(const Text& clock, const Text& weather, const Text& battery);
std::string text(const Text& clock, const Text& weather, const Text& battery, const CombinedSections& sections);

// The styled line: the style's order, switched-off and empty segments
// dropped, the style's separator only between two kept parts.
std::vector<CombinedSegment> orderedSegments(const SegmentTexts& segments, const CombinedStyle& style,
                                             const CombinedSections& sections);
std::vector<std::string> parts(const SegmentTexts& segments, const CombinedStyle& style,
                               const CombinedSections& sections);
std::string text(const SegmentTexts& segments, const CombinedStyle& style, const CombinedSections& sections);

} // namespace CombinedCompose
} // namespace orv
