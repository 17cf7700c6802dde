#pragma once
// Pictures of the Wi-Fi item as files: its bar image as PNG bytes at a
// chosen scale (the remote reading's), and `--wifi-panel-shot`, which draws
// the real dropdown for twenty fixed readings in light and dark and the
// bar glyphs in fixed states, writes them as PNG files and checks the
// wording and layout on them. The renderer reads no live Wi-Fi, talks to no
// running app and uses no network; its one live input is the stored cable
// look. Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/wifi/WiFiPanelModel.hpp"
#include "platform/graphics/Image.hpp"

namespace platform::ui {
class View;
}

namespace orv::WiFiPanelShot {

// The image rasterized at `scale` into a transparent bitmap, as PNG bytes;
// none when the bitmap, the drawing or the encoding fails.
std::optional<std::string> png(const platform::Image& image, double scale);

// The twenty dropdown readings, in render order.
std::vector<std::pair<std::string, WiFiPanelModel>> fixtures();
// The four cable routes the path glyphs are drawn on, named by their path.
std::vector<std::pair<std::string, InternetRoute>> pathRoutes();

// The receiver of the rendered panels' selector actions: nothing acts.
class ShotTarget {
public:
    void noop(platform::ui::View&) {}
};

// Draws and checks everything into `outDir` (made absolute against the
// working folder; created 0700 with its parents). Prints one PASS or FAIL
// line per check, and a FAIL line for a folder that cannot be made and for
// each picture not written; 0 when nothing failed, else 1.
int32_t run(const std::string& outDir);
// The same run over other readings: one the checks name and the list lacks
// fails those checks.
int32_t run(const std::string& outDir, const std::vector<std::pair<std::string, WiFiPanelModel>>& readings);

} // namespace orv::WiFiPanelShot
