#pragma once
// The one door to macOS's login-item service: only an installed copy of the
// app (its bundle directly in /Applications, ~/Applications or their
// Data-volume spellings) may read, register or unregister; any other copy
// gets no status and false, and one system-log line per kind of request.
// Also the command-line self test `--selftest-login-gate`.
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv::LoginItemGate {

// What a request is about.
struct Item {
    enum class Kind { mainApp, loginItem, agent, daemon };
    Kind kind = Kind::mainApp;
    std::string name; // bundle identifier or property-list name

    static Item mainApp() { return {}; }
    static Item loginItem(std::string id) { return {Kind::loginItem, std::move(id)}; }
    static Item agent(std::string plist) { return {Kind::agent, std::move(plist)}; }
    static Item daemon(std::string plist) { return {Kind::daemon, std::move(plist)}; }
    std::string description() const;
};

// The service's status numbers.
inline constexpr int kNotRegistered = 0, kEnabled = 1, kRequiresApproval = 2, kNotFound = 3;

// Self-test hooks: while `trap` is set every service call counts in
// `trapped` and answers as a service that hands back no object; while
// `testPath` is set the gate judges that path instead of the running copy.
inline bool trap = false;
inline int trapped = 0;
inline std::optional<std::string> testPath;

std::vector<std::string> appParents(const std::string& path);
std::vector<std::string> roots(const std::string& home);
bool installed(const std::string& path, const std::string& home);
bool installedOnDisk(const std::string& path, const std::string& home);
std::string accountHome();
// The running copy's bundle (links resolved) as macOS spells it.
std::string runningPath();
bool mayAsk();
std::optional<int> status(const Item& item = Item::mainApp());
// Throw the service's error (std::runtime_error with its description).
bool registerItem(const Item& item = Item::mainApp());
bool unregisterItem(const Item& item = Item::mainApp());
std::optional<std::string> readAtLaunch(std::vector<Item> items = {});
std::string label(std::optional<int> status);
void readAtLaunchInBackground(std::vector<Item> items = {});
int32_t selftestCLI(const std::vector<std::string>& args);

// Tests: the (verb, item) pairs already logged.
void forgetNotedForTests();

} // namespace orv::LoginItemGate
