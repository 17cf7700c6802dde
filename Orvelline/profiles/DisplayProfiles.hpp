#pragma once
// Display setups: the physical screens connected now (virtual remote-desktop
// displays left out), the configuration id that names such a set, its label,
// the owner of the live icon plan and the index of labels.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv::DisplayProfiles {

// Vendor numbers of the virtual displays the maker's remote-desktop
// products create; they are never part of a setup.
inline constexpr uint32_t ombrelVirtualVendor = 0x1AE5;
inline constexpr uint32_t ombrelMyMacVirtualVendor = 0xEEEE;
bool isVirtual(uint32_t vendor);

struct OnlineDisplay {
    uint32_t id = 0;
    uint32_t vendor = 0;
    friend bool operator==(const OnlineDisplay&, const OnlineDisplay&) = default;
};
std::vector<OnlineDisplay> onlineDisplays();
// Nothing physical online (also for an empty list): a reading means nothing.
bool liveReadIsUnmeasurable(const std::vector<OnlineDisplay>& online);

// The UUID strings of the connected physical screens, in screen order.
std::vector<std::string> currentUUIDs();
// djb2 over the sorted UUIDs joined by "|", as 16 lower-case hex digits.
std::string configurationID(const std::vector<std::string>& uuids);
std::string currentID();
// The physical screens' names, sorted and joined by " + ".
std::string currentLabel();

// Configuration ids become parts of file names: only the generated shape (16
// lower-case hexadecimal digits) is accepted, plus the scratch ids the self
// tests use while the test allowance is on.
bool isConfigurationID(const std::string& id);
// Self tests: also accept ids that begin with "selftest-" and are otherwise
// made of lower-case letters, digits and hyphens. Off by default.
void allowScratchIDsForTests(bool allow);

// The folder every per-setup file lives in: the support folder, or the
// private scratch folder a self test runs on while it runs.
std::string folder();
void useFolderForSelfTest(const std::optional<std::string>& scratch);
// `folder()` + "/" + name.
std::string inFolder(const std::string& name);

bool looksMidHandshake(const std::string& label);
// Seconds still to wait before a setup first read as "Unknown Display" at
// `since` may settle.
double handshakeWait(double since, double now);

std::string liveConfigIDPath();
// The setup that owns the live plan: the recorded one, else the current
// setup when a physical screen reads, else empty.
std::string liveConfigID();
void rememberLiveConfigID(const std::string& id);

std::string labelIndexPath();
std::map<std::string, std::string> labelIndex();
void rememberLabel(const std::string& label, const std::string& id);

// A stored setup that held a remote-desktop virtual display.
bool isDeadVirtualSetup(const std::string& label);

} // namespace orv::DisplayProfiles
