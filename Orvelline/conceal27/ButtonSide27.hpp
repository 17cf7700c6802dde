#pragma once
// The button-side tidy of macOS 27. The app's logo item is the button: the
// plan puts Main Stage icons right of it and row icons left of it. This
// reads the bar around the button, plans the moves that put each movable
// icon on its side (around the camera housing), gives each drag's drop point
// and the cool-off of icons macOS refused, decides what an idle moment runs,
// tells whether the screen is in use and tells a person's input from the
// app's own. The passes perform the moves as synthetic Command-drags, one at
// a time, verifying each landing, and stop the moment a person comes back.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/census/Census.hpp"
#include "Orvelline/census/PlacedItem.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::ButtonSide27 {

struct Icon {
    std::string key;  // bundle, U+0001, label
    std::string name; // PlacedItem::fullName
    std::string bundle;
    double x = 0;     // centre of the frame
    double width = 0;
    PlanSide side = PlanSide::unknown;
    bool hidden = false;
    friend bool operator==(const Icon&, const Icon&) = default;
};

struct Move {
    std::string key;
    std::string name;
    bool toRightOfButton = false;
    friend bool operator==(const Move&, const Move&) = default;
};

struct Reading {
    platform::Rect button;
    std::vector<Icon> icons;
    std::map<std::string, platform::Rect> frames;
    std::optional<double> notchMaxX;
};

// How the app tells its own synthetic input from a person's.
struct InputWatch {
    // Mouse moved, left down, right down, other down, key down, scroll wheel.
    static constexpr std::array<uint32_t, 6> kinds = {5, 1, 3, 25, 10, 22};
    double began = 0;                // wall seconds
    std::map<uint32_t, double> posted; // event type -> wall seconds of the app's last one

    InputWatch();
    void note(uint32_t kind);
    bool personReturned() const;
    static bool personReturned(const std::vector<double>& since, const std::vector<double>& ours, double slack = 0.25);
};

enum class Arm { pass, tidy };

struct Refusal {
    int count = 0;
    double at = 0; // wall seconds
};

// Apple applications whose one item is judged and moved like any other's.
inline std::set<std::string> appleSingleItems = {"com.apple.weather.menu"};

Arm arm(bool collapsed, bool enabled, bool rowIconsRightOfButton);
std::vector<Move> moves(const std::vector<Icon>& icons, double buttonX, std::optional<double> buttonMinX,
                        std::optional<double> notchMaxX);
bool movable(const Icon& icon);
bool macOSPlaces(const std::string& bundle);
double dropX(double buttonMinX, double buttonWidth, bool toRight);
bool mayTry(const std::optional<Refusal>& record, double now = platform::Clock::wall(), double coolOff = 7200);
std::optional<Reading> reading(const std::vector<BarItem>& census);
std::optional<std::pair<double, double>> screenXRange(const platform::Rect& frame);
bool screenIsUsable();

// The passes -------------------------------------------------------------

// The idle entry, called at every tick of layout sync's polling timer.
void armIfNeeded();
// One pass of at most `cap` moves; `then` runs on the main thread when the
// pass ends, or at once when it cannot start.
void realize(int cap = 12, std::function<void()> then = {});
// The logo saw the person open the curtain.
void noteCurtainOpened();
// The Command-drag of one icon along the bar, on the drag queue; `done`
// gets whether it completed and the watch as the drag left it.
void dragAlongBar(const platform::Rect& frame, double toX, double barMidY, InputWatch watch,
                  std::function<void(bool, InputWatch)> done);

bool isRunning();
bool tidying();
bool pendingLefts();
// Tests: forget the passes' memory (refusals, the last pass, a pending tidy).
void resetForTests();

} // namespace orv::ButtonSide27
