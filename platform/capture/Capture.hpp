#pragma once
// Screen capture of the simulated Mac: shareable content (displays and the
// window list), a picture of a rectangle of one display (the bar band) and
// a picture of one window on its own, all drawn from the window server's
// state with the graphics facility. Captures need the Screen Recording
// grant seen by this process.
//
// The picture of a display: the desktop colour, the windows in their layers,
// each bar's backdrop ((236, 236, 236) light, (30, 30, 30) dark), the notch's
// dead zone in black and every drawn item's art centred in its frame.
// A status-item window on its own is its art on a transparent background.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/Result.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/windowserver/Geometry.hpp"

namespace platform::capture {

bool preflight();
// Adds this process to the Screen Recording list switched off (when it has
// no record), logs the prompt and answers the preflight.
bool request();

struct DisplayInfo {
    uint32_t id = 0;
    Rect frame; // global points
    double scale = 2;
};

struct WindowInfo {
    uint32_t id = 0;
    Rect frame; // global points
    std::string title;
    int layer = 0;
    int ownerPid = 0;
    std::string ownerName;
    bool onScreen = true;
};

struct Content {
    std::vector<DisplayInfo> displays;
    std::vector<WindowInfo> windows;
};

struct Filter {
    enum class Kind { Display, Window };
    Kind kind = Kind::Display;
    uint32_t id = 0; // display id or window number
    std::vector<uint32_t> excludingWindows;
    static Filter display(uint32_t id, std::vector<uint32_t> excluding = {}) {
        return {Kind::Display, id, std::move(excluding)};
    }
    static Filter window(uint32_t number) { return {Kind::Window, number, {}}; }
};

struct Configuration {
    std::optional<Rect> sourceRect; // display filters: points in the display's own space (top-left origin)
    int width = 0;                  // pixels; 0: the source size times the display's scale
    int height = 0;
    bool showsCursor = false;
    bool bestResolution = true;
    bool clearBackground = false;
    bool ignoreGlobalClip = false;
};

// Completions run on a background thread; under the knob
// captureNeverReturns they never run.
using ContentCompletion = std::function<void(std::optional<Content>, const std::string& error)>;
using ImageCompletion = std::function<void(std::optional<Bitmap>, const std::string& error)>;

void shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly, ContentCompletion done);
void captureImage(const Filter& filter, const Configuration& config, ImageCompletion done);

// The same answers at once, on the calling thread (a capture that would
// never return answers "the capture did not return").
using ContentResult = Result<Content>;
ContentResult shareableContentNow(bool excludeDesktopWindows, bool onScreenWindowsOnly);
using ImageResult = Result<Bitmap>;
ImageResult captureImageNow(const Filter& filter, const Configuration& config);

// The simulated Mac's own drawing, without the grant (the `simmac` tool):
// a rectangle of a display in the display's own points, or one window.
ImageResult renderDisplay(uint32_t displayId, std::optional<Rect> source, double scale,
                          const std::vector<uint32_t>& excluding = {});
ImageResult renderWindow(uint32_t number, double scale);

} // namespace platform::capture
