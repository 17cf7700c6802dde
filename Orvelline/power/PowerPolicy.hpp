#pragma once
// The Mac's energy mode on battery and on the charger, as the system keeps
// it: read from the power-management preferences in force (what `pmset -g
// custom` prints, without starting it) every 60 s and after every
// power-source change, logged when it changes, posted as
// PowerPolicy::changed, and reported as a status line and a status
// dictionary. It only reads the
// modes; the energy app (or System Settings) sets them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/defaults/Value.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

enum class PowerMode { automatic = 0, low = 1, high = 2 };
std::optional<PowerMode> powerModeFromRaw(long long raw);
const char* description(PowerMode mode);

struct PowerModes {
    PowerMode battery = PowerMode::automatic;
    PowerMode ac = PowerMode::automatic;
    friend bool operator==(const PowerModes&, const PowerModes&) = default;
};

class PowerPolicy {
public:
    static PowerPolicy& shared();

    static constexpr const char* changed = "orvelline.powerPolicy.changed";
    static constexpr const char* managerBundle = "app.zentrova.quenlow";
    static constexpr const char* managerName = "Quenlow Performance";
    static constexpr const char* settingsPane = "x-apple.systempreferences:com.apple.Battery-Settings.extension";
    static constexpr double refreshSeconds = 60;
    // The two texts an old way of setting the mode left in the executable;
    // assembled at run time so this one never carries them whole.
    static std::vector<std::string> writerMarkers();

    // Main thread. Starts the timer and the change source once; later calls tick.
    void start();
    void tick();

    // One reading, as the background queue hands it over.
    struct Reading {
        std::optional<PowerModes> modes;
        std::optional<bool> onAC;
        bool noBattery = false;
    };
    // The reading: the Mac battery, the modes and the battery's presence.
    static Reading readNow();
    // The preferences in force; none when a mode is out of range.
    static std::optional<std::pair<PowerModes, bool>> readModes();
    // The modes and whether the Mac knows High Power Mode.
    static std::optional<std::pair<PowerModes, bool>> parseCustom(std::string_view text);
    static std::optional<bool> batteryPresence(const std::vector<std::optional<platform::ValueDict>>& descriptions);
    static std::optional<bool> hasInternalBattery();

    std::string statusLine() const;
    platform::ValueDict status() const;
    static bool managerInstalled();
    static void openManager();
    static std::vector<std::string> writerMarkersFound(std::string_view bytes);

    // Main-thread state.
    std::optional<platform::TimerId> timer;
    std::optional<uint64_t> source;
    bool busy = false;
    bool needsRetick = false;
    std::optional<PowerModes> live;
    std::optional<bool> onAC;
    bool noBattery = false;
    bool read = false;

    // Tests: what a tick reads (default readNow), and a policy as a fresh process has it.
    static std::function<Reading()>& readerForTests();
    void resetForTests();

private:
    void landed(const Reading& reading);
};

namespace PowerPolicySelfTest {
// "--power-policy-selftest": prints its checks; 0 when all passed, else 1.
int run();
} // namespace PowerPolicySelfTest

} // namespace orv
