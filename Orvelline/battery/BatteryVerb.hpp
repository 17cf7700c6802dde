#pragma once
// What the battery item drew, for a person or a script: the running app
// answers the "battery" remote verb from the item's last drawing (never
// re-reading for it), and `--battery-readout` reads and composes in the
// command-line process through the same composition. Both print one JSON
// readout and can write the drawn picture as a PNG. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Orvelline/battery/BatteryComposition.hpp"
#include "platform/defaults/Value.hpp"
#include "platform/graphics/Image.hpp"

namespace orv::BatteryVerb {

inline constexpr const char* notMeasured = "NOT MEASURED: the battery item is off or has not drawn yet.";
inline constexpr const char* usageLine = "usage: --battery-readout <png> charging|draining|held|full:<percent>";
inline constexpr const char* askReason = "--remote battery ask-bluetooth";
inline constexpr const char* drawnSource = "running app (what the bar drew)";
inline constexpr const char* writeFailed = "write failed";

const std::string& requestName(); // the bundle id + ".battery"
const std::string& replyName();   // the bundle id + ".battery.outcome"

// Running app: answers the verb from now on and lets the Bluetooth framework
// reader read; a second call does nothing.
void arm();
bool isArmed();

// Hands `done` what the bar last drew as the readout (landed) or the NOT
// MEASURED sentence. A picture asked for is drawn here, then encoded and
// written off the main thread, and `done` runs on the main loop once it has
// landed; without one `done` runs before report returns. A picture asked for
// at a path it may not write, or could not write, keeps the readout with
// "png": "write failed" and does not land.
using Done = std::function<void(const std::string& summary, bool landed)>;
void report(const std::optional<std::string>& png, Done done);

// The image at 4 times its point size over opaque white, as PNG bytes; none
// when it has no positive size or cannot be encoded.
std::optional<std::string> pngData(const platform::Image& image);
// Writes pngData through the safe writer; false (with the reason) on any failure.
bool write(const platform::Image& image, const std::string& path, std::string* why = nullptr);

// Pretty JSON with every object's keys sorted; bytes that are not UTF-8 are replaced.
std::string pretty(const platform::ValueDict& object);

// The readout of one composition with the given Mac battery.
platform::ValueDict json(const BatteryComposed& composed, const MacBattery& mac);
// The desktop readout of what the item drew on a Mac without a battery.
platform::ValueDict desktopJson(const DesktopComposed& composed);
// "2026-12-16T06:28:01Z".
std::string isoDate(double since1970);

// A simulated state: "charging:80" and the like (empty pieces dropped).
struct Simulated {
    std::string state;
    int percent = 0;
};
// The state and percent, or the line to print (exit 2).
std::pair<std::optional<Simulated>, std::string> parseSimulation(const std::string& argument);
// The battery with the state's flags and percent; the rest stays live.
MacBattery simulated(MacBattery mac, const Simulated& state);

// `--battery-readout [png [state]]`: 0 printed; 1 the picture could not be
// written; 2 no battery or a bad state argument.
int now(const std::optional<std::string>& png, const std::optional<std::string>& simulate);

} // namespace orv::BatteryVerb
