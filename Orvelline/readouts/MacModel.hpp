#pragma once
// This Mac's model identifier, marketing name ("Mac Studio") and the system
// symbol that draws its kind of Mac. The name comes from the device tree,
// else from System Information: a slow tool, asked at most once per process
// in the background by the running app, its answer cached in the defaults
// for later launches. Main thread, except askSystemInformation.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orv::MacModel {

// A check reporter: a pass flag and the check's description.
using Check = std::function<void(bool ok, const std::string& description)>;

// "hw.model" ("Mac17,15"), read once per process; empty when unreadable.
const std::string& identifier();
// The defaults key of the cached System Information name.
std::string cacheKey();

// The device tree's product name trimmed of white space and NULs; none
// when it is absent or nothing is left.
std::optional<std::string> deviceTreeName();
// The device tree's name, else the cached System Information name.
std::optional<std::string> name();
// name(), or "This Mac".
std::string displayName();

// With no name known, asks System Information off the main thread (once
// per process, even when that run fails) and, when it names the Mac,
// caches the name and calls `done` on the main thread. Writes the person's
// defaults: only the running app calls it.
void resolveIfNeeded(std::function<void()> done);
// Runs the tool and waits for it; none when it cannot start or names nothing.
std::optional<std::string> askSystemInformation();
// "machine_name" of the first "SPHardwareDataType" entry, when a non-empty text.
std::optional<std::string> machineName(std::string_view json);

// "laptopcomputer", "macstudio", "macmini", "macpro.gen3" or "desktopcomputer".
std::string symbolName(const std::optional<std::string>& name);
// symbolName(name()), or "desktopcomputer" when this system has no such symbol.
std::string symbol();

void selfTest(const Check& check);

namespace testing {
// Forgets the identifier and that the tool was asked (test isolation).
void reset();
// Whether a question is in flight.
bool resolving();
} // namespace testing

} // namespace orv::MacModel
