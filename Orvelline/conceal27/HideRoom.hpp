#pragma once
// Room on the built-in display: on a notched laptop screen that is the main
// display, the bar right of the camera housing is short. While the macOS 27
// concealment is in use and the curtain is closed, whole Main Stage
// applications are concealed (nearest the button first, or in the published
// Main Stage order) until the rest fits; a confirmation loop then probes the
// bar for macOS's overflow button and conceals one application more, or
// gives one back, until it fits. The curtain (Curtain) calls these. Main
// thread only.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/census/PlacedItem.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv {

class HideRoom {
public:
    static constexpr const char* makeRoomKey = "curtainMakesRoom";
    // Off only when a Boolean false is stored.
    static bool makesRoomSetting();

    // How many applications of the ranked order are concealed for room.
    static inline std::optional<int> roomCount;
    // A step down was followed by overflow: no further step down until cleared.
    static inline bool roomShrinkBlocked = false;

    struct RoomEstimate {
        std::vector<std::string> apps;
        double need = 0;
        double room = 0;
    };

    // The first screen that is built in, the main display and reports the
    // area right of the camera housing.
    static std::optional<platform::ws::ScreenInfo> builtInWithHousing();
    static bool builtInIsSecondary();
    // The estimate from a census; absent (and nothing changed) when no room
    // is made here.
    static std::optional<RoomEstimate> roomOnBuiltIn(const std::vector<PlacedItem>& items);
    // The confirmation loop: at most 10 passes, 3 s apart.
    static void confirmRoom();
    static void clearRoom();

    // Whether macOS shows its overflow button right of the camera; the
    // answer comes back on the main thread.
    static void probeOverflow(const platform::ws::ScreenInfo& screen, const platform::Rect& area,
                              std::function<void(std::optional<bool>)> done);

    // Reads for reports and tests.
    static const std::vector<std::string>& roomOrderNow() { return roomOrder; }
    static int roomCheckGeneration() { return roomCheckGen; }
    // How many passes of a loop got as far as probing the bar.
    static int roomProbesStarted() { return roomProbes; }

private:
    friend struct HideRoomTestAccess;
    static void roomPass(int gen, int pass);
    static void roomStepWith(int gen, int pass, std::optional<bool> reading, const std::vector<PlacedItem>& placed);

    static inline bool roomSteppedDown = false;
    static inline int roomCheckGen = 0;
    static inline int roomProbes = 0;
    static inline std::vector<std::string> roomOrder;
    static inline std::map<std::string, double> roomWidths;
    struct Remembered {
        double x = 0;
        double width = 0;
    };
    static inline std::map<std::string, Remembered> seatMemory;
};

} // namespace orv
