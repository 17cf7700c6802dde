#pragma once
// Photographs of the menu bar: the band of the main display's bar, the list
// of status-item windows, one such window on its own and every window of a
// listing a few at a time; the small pixel checks that judge a picture;
// whether photographs work on this Mac; and the window-list tests that tell
// whether the bar being photographed is on screen at all. Captures wait at most `captureTimeout` for the system, so a
// hung capture reads as no picture.
#include <functional>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/Value.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Geometry.hpp"

namespace orv::GlyphCapture {

struct ItemWindow {
    uint32_t id = 0;
    platform::Rect frame; // global points, top-left origin
    std::string title;
};

struct AlphaProfile {
    double transparentFraction = 1;
    int distinct = 0;
    bool monochrome = false;
};

inline constexpr double maxItemHeight = 60;
inline constexpr int statusItemWindowLayer = 25;
inline constexpr int mainMenuWindowLayer = 24;
// Seconds after login (or boot) before a capture is trusted.
inline constexpr double screenCaptureSettleSeconds = 180;
inline constexpr const char* validatedKey = "glyphsValidated";

// Whether this process holds the Screen Recording grant; never prompts.
bool checkbox();
bool everValidated();
bool working();
// None until a capture was judged in this run.
std::optional<bool> lastCaptureOK();
void noteCaptureJudged(bool real);
// Command-line runs clear it so only the running app writes "glyphsValidated".
extern std::atomic<bool> persistValidation;
// How long a capture waits for the system before it reads as no picture.
extern std::atomic<double> captureTimeout;
void validateIfNeeded();

// Captures run on threads of their own (they wait for completions delivered
// on the shared pool). The app waits for them at termination, at most
// `seconds`, so none outlives what it uses; true when none is left.
void runOnOwnThread(std::function<void()> work);
bool waitForOwnThreads(double seconds);
void recordWindowSuccess();
// The login settle rule on the simulated Mac's boot and login times.
bool screenCaptureSettled();
bool screenCaptureSettled(double uptime, std::optional<double> sinceLogin);

struct Band {
    platform::Bitmap image;
    double scale = 2;
};
std::optional<Band> captureBand(const platform::Rect& rect);
std::vector<ItemWindow> itemWindows();
std::optional<platform::Bitmap> captureWindow(uint32_t number);
// A window from an itemWindows() listing just taken: its frame is known, so
// the content is not listed again (a pass captures every item window).
std::optional<platform::Bitmap> captureWindow(const ItemWindow& window);
// Every window of such a listing: a few at a time on threads of their own
// and all within one time-out from the call, so a stalled system holds the
// pass no longer than one capture would. The pictures in the windows'
// order; a window that did not answer in time has none. `shot` replaces
// the capture (tests).
using WindowShot = std::function<std::optional<platform::Bitmap>(const ItemWindow&)>;
inline constexpr size_t windowCaptureThreads = 4;
std::vector<std::optional<platform::Bitmap>> captureWindows(const std::vector<ItemWindow>& windows,
                                                            WindowShot shot = {});
double displayScale();
// The main display's frame in global points; absent when headless.
std::optional<platform::Rect> mainDisplayBounds();
// The crop a band capture uses: the integral rectangle of rect inside the
// main display (empty when it misses it).
platform::Rect bandCrop(const platform::Rect& rect);

platform::Rect sliceRect(const platform::Rect& item, const platform::Rect& band, double scale);
// Cuts `rect` (pixels) out of a picture; absent when it is not wholly inside.
std::optional<platform::Bitmap> cut(const platform::Bitmap& image, const platform::Rect& rect);

// Each cell as red | green << 8 | blue << 16 | alpha << 24, premultiplied,
// nearest cell, rows from the top; empty for an empty picture.
std::vector<uint32_t> samples(const platform::PixelData& px, int w = 48, int h = 12);
std::vector<uint32_t> samples(const platform::Bitmap& image, int w = 48, int h = 12);
AlphaProfile alphaProfile(const platform::PixelData& px, int w = 48, int h = 16);
AlphaProfile alphaProfile(const platform::Bitmap& image, int w = 48, int h = 16);
bool looksReal(const platform::Bitmap& image);
int distinctSampleColors(const platform::Bitmap& image);
bool sliceLooksReal(const platform::Bitmap& image);
bool windowCaptureLooksReal(const platform::Bitmap& image);
// The same judged on a profile already taken (48 by 16 cells), which also
// tells template art by its `monochrome`.
bool windowCaptureLooksReal(const AlphaProfile& profile);
bool isTemplateArt(const platform::Bitmap& image);
bool clippedAtBothEdges(const platform::Bitmap& image);
// A rectangle that is not finite is the null rectangle.
std::optional<size_t> firstFullyInside(const std::vector<platform::Rect>& rects, const platform::Rect& container);
bool iconsRender(int rendered, int sliced);

// Status-item windows in the window list (entries with the kCGWindow* keys).
bool isStatusItemWindow(const platform::Value& window);
int statusItemWindowCount(const std::vector<platform::Value>& windows, std::optional<platform::Rect> within);
std::vector<platform::Rect> onScreenStatusItemRects();
struct OnScreenCount {
    int inStrip = 0;
    int anywhere = 0;
};
OnScreenCount statusItemWindowsOnScreenNow(std::optional<platform::Rect> within);
bool menuBarWindowShowsStrip(const std::vector<platform::Value>& windows, std::optional<platform::Rect> strip);
bool menuBarWindowShowsStripNow(std::optional<platform::Rect> strip);
std::vector<std::string> statusWindowsDescribed(const std::vector<platform::Value>& windows);
std::vector<std::string> statusWindowsOnScreenDescribed();

// Tests: back to the unjudged state.
void resetForTests();

} // namespace orv::GlyphCapture
