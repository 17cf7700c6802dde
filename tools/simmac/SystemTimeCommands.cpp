#include "tools/simmac/SystemTimeCommands.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/intl/Calendar.hpp"
#include "platform/priority/Priority.hpp"
#include "platform/simstate/MachineFile.hpp"
#include "platform/systemtime/SystemTime.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace simmac {
namespace {

int refuse(const std::string& why) {
    std::fprintf(stderr, "simmac: %s\n", why.c_str());
    return 1;
}

int usageOf(const char* line) {
    std::fprintf(stderr, "usage: simmac %s\n", line);
    return 2;
}

// A running app by bundle id, name or executable path, or a plain pid.
std::optional<int> processOf(const std::string& key) {
    for (auto& a : platform::ws::WindowServer::shared().runningApps())
        if ((a.bundleId && *a.bundleId == key) || a.name == key || a.executablePath == key) return a.pid;
    char* end = nullptr;
    const long pid = std::strtol(key.c_str(), &end, 10);
    if (!key.empty() && *end == 0 && pid > 0 && pid <= 1 << 30) return int(pid);
    return std::nullopt;
}

} // namespace

int tzCommand(std::vector<std::string>& args) {
    namespace st = platform::systemtime;
    if (args.empty()) {
        const std::string zone = st::machineTimeZone();
        std::printf("%s\n", zone.empty() ? ("local (" + platform::intl::hostTimeZone() + ")").c_str() : zone.c_str());
        return 0;
    }
    if (args.size() != 1) return usageOf("tz [<IANA zone>|local]");
    std::string why;
    return st::setMachineTimeZone(args[0], &why) ? 0 : refuse(why);
}

int computerNameCommand(std::vector<std::string>& args) {
    namespace ss = platform::simstate;
    if (args.empty()) {
        std::printf("%s\n", ss::computerName().value_or("(none)").c_str());
        return 0;
    }
    if (args.size() != 1 || args[0].empty()) return usageOf("computer-name [<text>|none]");
    const auto name = args[0] == "none" ? std::nullopt : std::optional(args[0]);
    return ss::setComputerName(name) ? 0 : refuse(ss::machineFileProblem());
}

int noticeCommand(std::vector<std::string>& args) {
    namespace st = platform::systemtime;
    if (args.size() != 1) return usageOf("notice wake|active|clock-changed");
    std::optional<st::SystemEvent> event;
    if (args[0] == "wake") event = st::SystemEvent::wake;
    else if (args[0] == "active") event = st::SystemEvent::sessionActive;
    else if (args[0] == "clock-changed") event = st::SystemEvent::clockChanged;
    if (!event) return usageOf("notice wake|active|clock-changed");
    std::string why;
    return st::announce(*event, &why) ? 0 : refuse(why);
}

int priorityCommand(std::vector<std::string>& args) {
    namespace pr = platform::priority;
    const bool change = args.size() == 3 && args[1] == "outside" && (args[2] == "on" || args[2] == "off");
    if (args.size() != 1 && !change) return usageOf("priority <bundle or pid> [outside on|off]");
    const auto pid = processOf(args[0]);
    if (!pid || !pr::isRunning(*pid)) return refuse("no running process is \"" + args[0] + "\"");
    if (change && !pr::setOutsideDemotion(*pid, args[2] == "on")) return refuse(pr::lastProblem());
    const auto flags = pr::flagsOf(*pid).value_or(pr::Flags{});
    std::printf("pid %d: own background flag %s, outside demotion %s, base priority %d\n", *pid,
                flags.own ? "on" : "off", flags.outside ? "on" : "off", pr::basePriorityOf(*pid));
    return 0;
}

} // namespace simmac
