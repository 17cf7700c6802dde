#pragma once
// The simulated Mac's Bluetooth ($ORV_SIMMAC/bluetooth.json): the
// controller's power and the devices it knows, each with its address,
// whether it is paired and connected, the system report's minor type, its
// levels (main, left, right, case; each optional) and which of the system's
// sources report it ("profiler", "hid", "powersrc", "framework"). The system
// report of `system_profiler SPBluetoothDataType -json` is made from it, and
// how that tool behaves (a delay, a hang, a failure) is scriptable.
#include <optional>
#include <string>
#include <vector>

namespace platform::bluetooth {

struct Device {
    std::string name;
    std::string address; // six colon-separated hex pairs
    bool paired = true;
    bool connected = true;
    std::optional<std::string> minorType;
    std::optional<int> main, left, right, caseLevel;
    std::vector<std::string> sources{"profiler"};
    friend bool operator==(const Device&, const Device&) = default;
};

// How the system report's tool behaves.
struct ReportMode {
    enum class Kind { normal, delay, hang, stubborn, exit, empty, garbage, nocontroller };
    Kind kind = Kind::normal;
    double seconds = 0; // delay
    int code = 0;       // exit
    friend bool operator==(const ReportMode&, const ReportMode&) = default;
};

struct State {
    bool powered = true;
    std::vector<Device> devices;
    ReportMode report;
};

State state();
// The JSON text the system report prints for the devices the report knows
// (paired or connected devices whose sources hold "profiler"); without the
// controller entry's "controller_properties" in nocontroller mode.
std::string systemReport();

bool validAddress(const std::string& address);
bool validSource(const std::string& source);
std::optional<ReportMode::Kind> reportKindNamed(const std::string& name);
const char* reportKindName(ReportMode::Kind kind);

// Scripting (simmac, tests); false when the change is refused or could not
// be kept (lastProblem()).
bool setPowered(bool on);
// Adds the device when its name is new, else replaces it.
bool putDevice(const Device& device);
bool removeDevice(const std::string& name);
bool setReportMode(const ReportMode& mode);
bool reset();
std::string lastProblem();

} // namespace platform::bluetooth
