#pragma once
// What the weather and metrics items print: each is a readout module with
// the elements it can print, its shipped designs (presets) with the default,
// a sample renderer with fixed example values and the bar width of a
// design. The person's design per module is an array of element ids under
// the module's defaults key, cleaned on reading. Plain data and pure
// functions over two defaults keys; main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Defaults;
}

namespace orv {

using ElementIDs = std::vector<std::string>;

struct ElementSpec {
    std::string id;
    std::string title;       // chips and the add menu
    std::string explanation; // a chip's tool tip, after the title in the add menu
};

struct ReadoutPreset {
    std::string id;
    std::string name;
    std::string note;
    ElementIDs ids; // bar order
    friend bool operator==(const ReadoutPreset&, const ReadoutPreset&) = default;
};

struct ReadoutModule {
    std::string key;  // the defaults key of the stored design
    std::string name; // "Weather", "Metrics"
    std::string enableSwitchTitle;
    std::vector<ElementSpec> elements; // menu order
    std::vector<ReadoutPreset> presets; // declared order
    std::string defaultPresetID;
    std::optional<std::string> iconSymbol; // drawn for "icon" in previews
    std::function<std::string(const ElementIDs&)> sample;

    std::optional<ElementSpec> spec(const std::string& id) const;
    // The default preset's ids (the first preset's when none has the id).
    ElementIDs defaultIDs() const;
    // The preset with exactly these ids in this order.
    std::optional<ReadoutPreset> preset(const ElementIDs& matching) const;
    // The sample measured in the bar font, 22 pt more with an icon, rounded
    // to whole points.
    int width(const ElementIDs& of) const;
    // Narrowest first; equal widths keep the declared order.
    std::vector<ReadoutPreset> presetsByWidth() const;
};

namespace Readouts {
const ReadoutModule& weather();
const ReadoutModule& metrics();
// weather, metrics
const std::vector<ReadoutModule>& all();
} // namespace Readouts

// The stored designs, in the standard defaults unless a store is given (the
// self test's scratch suite).
namespace ReadoutStore {
// What the renderers use: the stored ids the module offers, in stored order
// (duplicates stay); the default when nothing usable is stored.
ElementIDs ids(const ReadoutModule& module, platform::Defaults* store = nullptr);
// Stored unchanged: cleaning happens on reading.
void set(const ReadoutModule& module, const ElementIDs& ids, platform::Defaults* store = nullptr);
void clear(const ReadoutModule& module, platform::Defaults* store = nullptr);
} // namespace ReadoutStore

// The example texts of the galleries and the composer.
namespace WeatherSample {
std::string render(const ElementIDs& ids);
}
namespace MetricsSample {
// The network parts print what the bar prints for 1.2 MB/s down and 340 KB/s up.
inline constexpr double sampleDown = 1'200'000;
inline constexpr double sampleUp = 340'000;
std::string render(const ElementIDs& ids);

// A metrics design walked into its bar text, shared by the sample and the
// live item: each element's part (none leaves it out) joined with two
// spaces, each "spacer" one space of a pad that trails the whole text.
struct Composed {
    std::string text;
    int parts = 0;
};
Composed compose(const ElementIDs& ids, const std::function<std::optional<std::string>(const std::string& id)>& part);
} // namespace MetricsSample

} // namespace orv
