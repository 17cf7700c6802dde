#pragma once
// The Bluetooth framework's battery levels: every connected paired device is
// asked, by name, the battery getters its class has with a plain integer
// return, and the answers become devices that only fill gaps the other
// sources left. Reading needs the person's Bluetooth permission, so this
// also keeps the permission (a 60 s cache), raises the system prompt once on
// demand and gives the hint a silent accessory's detail line ends with.
//
// Only the running app arms the reader; until then nothing here touches the
// framework or raises the prompt. Process-wide, under one lock that is never
// held while the system is asked.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/battery/BatteryReading.hpp"
#include "platform/defaults/Value.hpp"

namespace orv::BTFrameworkLevels {

std::mutex& lock();

// The getters asked, in order, and the return-type codes that count as a
// plain integer.
inline constexpr const char* selectors[] = {"batteryPercentSingle", "batteryPercentCombined", "batteryPercentLeft",
                                            "batteryPercentRight",  "batteryPercentCase",     "headsetBattery",
                                            "batteryPercent"};
inline constexpr char numericTypeCodes[] = {'c', 'C', 's', 'S', 'i', 'I', 'l', 'L', 'q', 'Q', 'B'};

bool armed();
void setArmed(bool on);

// The devices the framework reports a level for, in its order; empty when
// not armed (nothing changes then) or not allowed (the refusal is kept).
// Runs off the main thread.
std::vector<BTDevice> read();

// One device's answers (getter name to an integer or null) as a device:
// levels count from 1 to 100; earbuds' left or right clears the main level.
std::optional<BTDevice> parse(const std::string& name, const platform::ValueDict& answered);

// Whether the named class has a getter of that name taking no argument and
// returning a plain integer.
bool numericGetter(const std::string& getter, const std::string& className);

// "not asked yet", "restricted", "denied", "allowed" or "unknown": from a
// 60 s cache unless fresh; the live query counts in liveChecks().
std::string authorizationText(bool fresh);
std::string authorizationLive();
// Drops the cached text, so the next read asks the system.
void authorizationChanged();
int liveChecks();

// Raises the permission prompt while it was never answered (main thread
// only; one asker for the life of the process) and says what it did.
std::string ask(const std::string& reason);

// For the battery verb's reply: "readAt" (ISO 8601 in UTC, or "never"),
// "authorization" (the text of the last read or ask) and "devices" (the
// last read's rows: "name", "address", "answered").
platform::ValueDict report();

// The permission text of the last read or ask: "not checked" (at start),
// "not asked yet", "restricted", "denied", "allowed" or "unknown".
std::string lastAuth();

// The hint for a connected accessory without a level, or none.
std::optional<std::string> rowHint();

// Tests: sets the text of the last read or ask, returns the previous one.
std::string setLastAuthForTesting(const std::string& text);
// Tests: the reader as a fresh process has it (the asker is let go).
void resetForTesting();

} // namespace orv::BTFrameworkLevels

namespace orv {

// The delegate of the central manager that raised the permission prompt;
// posts `answered` (in process) once the person answered.
class BluetoothAsker {
public:
    BluetoothAsker();
    ~BluetoothAsker();
    BluetoothAsker(const BluetoothAsker&) = delete;
    BluetoothAsker& operator=(const BluetoothAsker&) = delete;

    // The bundle identifier followed by ".bluetooth.answered".
    static std::string answered();

    void centralManagerDidUpdateState(int authorization);

private:
    struct Central;
    std::unique_ptr<Central> central_;
};

} // namespace orv
