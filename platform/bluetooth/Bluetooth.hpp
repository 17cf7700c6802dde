#pragma once
// The simulated Mac's Bluetooth ($ORV_SIMMAC/bluetooth.json): the
// controller's power and the devices it knows, each with its address,
// whether it is paired and connected, the system report's minor type, its
// levels (main, left, right, case; each optional) and which of the system's
// sources report it ("profiler", "hid", "powersrc", "framework"). The system
// report of `system_profiler SPBluetoothDataType -json` is made from it, and
// how that tool behaves (a delay, a hang, a failure) is scriptable.
//
// The Bluetooth framework's view of the same machine: the paired devices
// whose sources hold "framework" (and entries that are not devices), the
// getters each class has, what each device answers, and the app's Bluetooth
// permission (from the privacy grants, or scripted), whose prompt a central
// manager raises.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/Value.hpp"

namespace platform::bluetooth {

// A device's framework answers by getter name: a number, or none for an
// answer of another kind.
using Answers = std::map<std::string, std::optional<long long>>;

inline constexpr const char* deviceClass = "IOBluetoothDevice";
// The string-like class whose getters the battery self test probes.
inline constexpr const char* stringClass = "NSString";

struct Getter {
    std::string name;
    int arguments = 0;      // its own, besides the receiver
    std::string returnType; // a type code: "C", "q", "@", ...
    friend bool operator==(const Getter&, const Getter&) = default;
};

struct FrameworkClass {
    std::string name;
    std::vector<Getter> getters;
    friend bool operator==(const FrameworkClass&, const FrameworkClass&) = default;
};

struct Device {
    std::string name;
    std::string address; // six colon-separated hex pairs
    bool paired = true;
    bool connected = true;
    std::optional<std::string> minorType;
    std::optional<int> main, left, right, caseLevel;
    std::vector<std::string> sources{"profiler"};
    // What its accessory power source says: charging, the one earbud
    // charging in its case ("Left", "Right"), the accessory category.
    bool charging = false;
    std::optional<std::string> part;
    std::optional<std::string> category;
    // The framework: its class, and its answers (none given: the levels,
    // main as "batteryPercentSingle", the others as "batteryPercentLeft" ...).
    std::string frameworkClass = deviceClass;
    Answers answers;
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
    std::vector<FrameworkClass> classes;   // the device class and the string class at first
    int nonDeviceEntries = 0;              // framework entries that are not devices
    std::optional<int> authorization;      // absent: from the privacy grants
};

State state();
// The JSON text the system report prints for the devices the report knows
// (paired or connected devices whose sources hold "profiler"); without the
// controller entry's "controller_properties" in nocontroller mode.
std::string systemReport();

// One entry of the framework's paired-device list.
struct PairedEntry {
    bool isDevice = true; // false: an entry of another kind
    std::string className;
    bool isConnected = false;
    std::optional<std::string> name;
    std::optional<std::string> addressString;
    Answers answers;
};
// Non-device entries first, then the paired devices the framework reports.
std::vector<PairedEntry> pairedDevices();
std::optional<FrameworkClass> frameworkClass(const std::string& name);
// What a device answers for a getter: its scripted answers, else its levels.
Answers answersOf(const Device& device);

// The app-wide Bluetooth authorization of this process: 0 not asked,
// 1 restricted, 2 denied, 3 allowed; a scripted value as it stands.
int authorization();
// Scripts it (restricted is 1, any number stands); absent: the grants again.
bool setAuthorization(std::optional<int> value);

// The framework's central manager. Made while the permission was never
// asked, it raises the prompt (answered at once by the prompt rule, or left
// open until `simmac grant|revoke Bluetooth` answers it). The state-changed
// callback comes on the main queue: once after creation, and after every
// change of the grants a process announces, with the authorization of then.
class CentralManager {
public:
    explicit CentralManager(std::function<void(int authorization)> stateChanged);
    ~CentralManager();
    CentralManager(const CentralManager&) = delete;
    CentralManager& operator=(const CentralManager&) = delete;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The registry's HID event services ("AppleDeviceManagementHIDEventService"),
// in registry order: the built-in keyboard and trackpad first (no battery
// key), then one entry per connected device whose sources hold "hid".
std::vector<ValueDict> hidEventServices();

// The system's power sources of one type, as the function looked up by name
// at run time hands them out: type 0 lists one description per device whose
// sources hold "powersrc"; any other
// type gives no snapshot. A device away from this Mac stays present (its
// last reading) while the controller is on.
using SourcesByType = std::optional<std::vector<ValueDict>> (*)(int type);
// The lookup by name; none while a test makes it fail.
SourcesByType lookUpSourcesByType();
// Tests: makes the lookup fail (or succeed again).
void setSourcesByTypeLookupFails(bool fails);

// The system's Bluetooth change notices: `observer` runs on the main queue
// after every change any process of the user makes to the controller, its
// devices (one connecting or leaving, its levels) or the report's tool.
// Absent when the change source cannot be made.
inline constexpr const char* kChangedWire = "com.zentrova.simmac.bluetooth-changed";
std::optional<uint64_t> observeChanges(std::function<void()> observer);
void stopObserving(uint64_t token);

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
