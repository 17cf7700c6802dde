#pragma once
// Closes an open curtain by itself 15 seconds after the pointer left the
// menu bar. The count starts when the pointer leaves every bar and starts
// over whenever it comes back; while a menu hangs from a bar, a pop-up menu
// is up anywhere, one of the app's own windows shows, or a rule holds the
// curtain open, it waits.
#include <functional>
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.hpp"

namespace orv::CurtainAutoClose {

inline constexpr const char* key = "curtainAutoClose";
inline constexpr double delay = 15;
inline constexpr int barLayer = 24;
inline constexpr int menuLayer = 101;

bool isOn();
void setOn(bool on);

// Frames in window-list coordinates (top-left origin, y down).
struct Window {
    int layer = 0;
    platform::Rect frame;
    bool ownedByUs = false;
    friend bool operator==(const Window&, const Window&) = default;
};

struct Decision {
    std::optional<double> deadline; // wall seconds
    bool close = false;
    friend bool operator==(const Decision&, const Decision&) = default;
};
Decision decide(bool open, bool enabled, bool pointerOnBar, bool menuOpen, std::optional<double> deadline, double now,
                double delay = CurtainAutoClose::delay);
bool pointerOnBar(platform::Point p, const std::vector<platform::Rect>& bars);
std::vector<platform::Rect> bars(const std::vector<Window>& windows);
bool menuOpen(const std::vector<Window>& windows, const std::vector<platform::Rect>& bars);
std::vector<Window> withoutStrip(const std::vector<Window>& windows, const std::optional<platform::Rect>& strip);

// Starts or stops the 0.5 s tick to match the curtain.
void sync();
void tick();
// Closes the curtain when it is open; set by the shell. False when the
// curtain stays open (a rescue keeps it open so the logo stays visible):
// nothing is logged as closed then.
extern std::function<bool()> closeCurtain;

// Tests: the state of the count.
bool running();
std::optional<double> deadline();
void resetForTests();

} // namespace orv::CurtainAutoClose
