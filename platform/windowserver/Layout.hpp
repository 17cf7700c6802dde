#pragma once
// The window server's rules, as pure functions of the state and the time:
// which displays are listed and where their bars are, and where every
// status item sits on the active bar.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/windowserver/Model.hpp"

namespace platform::ws {

enum class ItemState {
    OnBar,      // on the display, outside the dead zone (or straddling its edge)
    DeadZone,   // wholly under the camera housing: has a window, not drawn, not hit
    OffScreen,  // left edge below the display's left edge - 1, or past its right edge
    PartlyOnScreen, // left edge below the display's left edge - 1, right edge on it (a closed divider)
    Parked,     // knob: at the bottom edge of the primary display
    NotLaidOut, // knob layoutLag: position (0, 0) for a while after creation
    Overflow,   // macOS 27: in the agent's overflow, position (0, 0)
    Concealed,  // macOS 27: hidden by the agent's assertion
};
const char* stateName(ItemState s);
// Whether a press can hit the item on its part that lies on the display.
inline bool isHittable(ItemState s) { return s == ItemState::OnBar || s == ItemState::PartlyOnScreen; }
// Whether the item's frame is where the layout put it (not the (0, 0) stand-in
// of an item that is concealed, overflowed or not laid out yet).
inline bool hasLaidOutFrame(ItemState s) {
    return s != ItemState::NotLaidOut && s != ItemState::Overflow && s != ItemState::Concealed;
}

struct DisplayFacts {
    const Display* display = nullptr;
    Rect global;       // the frame in global coordinates
    double barHeight;  // H: 37 on a notched panel, 24 elsewhere, 0 while hidden
    bool primary = false;
};

// The displays as the machine reports them right now.
struct Screens {
    std::vector<DisplayFacts> list;   // the screen list: primary first, then by id
    std::vector<const Display*> online; // every connected display, by id (mirrors and virtual ones too)
    double primaryHeight = 0;         // P
    bool asleep = false;
    const DisplayFacts* primary() const { return list.empty() ? nullptr : &list.front(); }
    const DisplayFacts* find(uint32_t id) const;
};
Screens screens(const State& s);

// The titles the bar shows for the front app: its name (the application
// menu), then the titles of the main menu it published, else the standard
// File, Edit, View, Window and Help.
std::vector<std::string> barMenuTitles(const std::string& appName, const std::vector<MainMenuEntry>& mainMenu);

// The front app's menu titles on a bar whose display starts at `left`: the
// system menu's mark ("Apple"), then the titles above, each at the system
// font's average width and 20 points apart.
struct MenuTitleFrame {
    std::string title;
    Rect frame;
};
std::vector<MenuTitleFrame> frontMenuTitles(const State& s, double left, double top, double height);

// Menu-bar height of a display (ignoring the hiding knobs).
double naturalBarHeight(const Display& d);

struct LaidItem {
    size_t index = 0; // into State::items
    double width = 0;
    Rect axFrame;     // global
    Rect window;      // global
    ItemState state = ItemState::OnBar;
    bool windowOnScreen = false;
    bool drawn = false;
    int systemNumber = -1; // macOS 27 system item number, -1 for apps' items
};

struct BarLayout {
    bool present = false; // false when no display is online
    uint32_t displayId = 0;
    Rect display;         // the active bar display, global
    double top = 0;       // t
    double height = 0;    // H
    bool hasDeadZone = false;
    double deadMinX = 0;
    double deadMaxX = 0;
    std::vector<LaidItem> items; // visible items in bar order, rightmost first
    std::optional<Rect> overflowButton; // macOS 27, global
    std::optional<size_t> effectiveAssertion; // index into State::assertions
    double validUntil = std::numeric_limits<double>::infinity(); // wall time the layout may change by itself

    const LaidItem* find(uint64_t serial, const State& s) const;
    // The item whose hittable part holds the global point, if any.
    const LaidItem* hit(Point p) const;
    bool inBand(Point p) const; // within the active bar band of the display
    bool inDeadZone(Point p) const;
};

BarLayout layoutBar(const State& s, double now);

// Whether an item would be shown under the newest effective assertion.
bool effectiveAssertionAt(const State& s, double now, size_t& index);

// The macOS 27 system item number of a status item (-1 for ordinary apps).
int systemItemNumber(const State& s, const StatusItem& item);

} // namespace platform::ws
