#pragma once
// Two command-line renderers of the Bluetooth item's pictures on fixed
// readings, each with its checks: the dropdown for nine readings in light
// and dark with the glyphs drawn large, and every bar style for nine
// scenarios with a manifest of widths. They never touch the live item, the
// companion app or the Mac's Bluetooth. Main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/bluetooth/BluetoothPanelView.hpp"
#include "Orvelline/bluetooth/BluetoothSnapshot.hpp"
#include "platform/graphics/Image.hpp"

namespace orv {

namespace BluetoothPanelShot {

struct Fixture {
    std::string name;
    BluetoothSnapshot snapshot;
    BluetoothPanelView::Pending pending;
    bool brevanto = true;
};
std::vector<Fixture> fixtures();
// Writes bluetooth-panel-<fixture>-<light|dark>.png and the glyph sheets
// into `outDir` (made 0700 when missing; a relative one under the working
// directory) and prints every check; 0 when all passed and every file was
// written.
int32_t run(const std::string& outDir);

} // namespace BluetoothPanelShot

namespace BluetoothBarVariants {

struct Scenario {
    std::string id, label;
    BluetoothSnapshot snapshot;
};
std::vector<Scenario> scenarios();
// The largest alpha over the image's pixels, 0...1; -1 without a bitmap.
double peakAlpha(const std::optional<platform::Image>& image);
// Writes <style>-<scenario>[-dark].png and variants.json into `outDir`.
int32_t run(const std::string& outDir);

} // namespace BluetoothBarVariants

} // namespace orv
