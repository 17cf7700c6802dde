// simmac-tool: the simulated Mac's stand-ins for macOS tools. One program
// answers under the name it runs as: $ORV_SIMMAC/bin/<tool> links to it
// (made on first use, see platform/process/ToolTable). `simmac-tool <tool>
// <arguments>` runs one by hand.
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/wifi/WiFi.hpp"
#include "tools/simmac/OpenTool.hpp"
#include "tools/simmac/CodeTools.hpp"
#include "tools/simmac/UpdateTools.hpp"
#include "tools/simmac/Companion.hpp"
#include "tools/simmac/BluetoothCommand.hpp"
#include "tools/simmac/ProcessAndPowerTools.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tools/simmac/TaskPolicy.hpp"

namespace {

using Args = std::vector<std::string>;

// `netstat -an -p tcp` as macOS prints it. While a screen-sharing viewer is
// connected, Screen Sharing listens on 5900 and holds one connection there.
int netstat(const Args& a) {
    if (a != Args{"-an", "-p", "tcp"} && a != Args{"-a", "-n", "-p", "tcp"}) {
        std::fputs("netstat: the simulated Mac answers only netstat -an -p tcp\n", stderr);
        return 64;
    }
    const bool viewer = platform::ws::WindowServer::shared().state()->knobs.screenSharing;
    const char* row = "%-5s %6s %6s  %-22s %-22s %s\n";
    std::printf("Active Internet connections (including servers)\n");
    std::printf(row, "Proto", "Recv-Q", "Send-Q", "Local Address", "Foreign Address", "(state)");
    if (viewer) std::printf(row, "tcp4", "0", "0", "192.168.1.20.5900", "192.168.1.31.61022", "ESTABLISHED");
    std::printf(row, "tcp4", "0", "0", "192.168.1.20.52144", "17.57.146.20.443", "ESTABLISHED");
    std::printf(row, "tcp4", "0", "0", "127.0.0.1.631", "*.*", "LISTEN");
    if (viewer) std::printf(row, "tcp46", "0", "0", "*.5900", "*.*", "LISTEN");
    std::printf(row, "tcp6", "0", "0", "*.7000", "*.*", "LISTEN");
    std::printf(row, "tcp4", "0", "0", "*.7000", "*.*", "LISTEN");
    return 0;
}

// `networksetup -setairportnetwork <interface> <network>` as macOS answers
// it: silent on a join; on a failure two lines, and still exit 0. The
// arguments are read by position, so a network named like an option is a
// name all the same.
int networksetup(const Args& a) {
    if (a.size() != 3 || a[0] != "-setairportnetwork") {
        std::fputs("networksetup: the simulated Mac answers only networksetup -setairportnetwork <interface> <network>\n",
                   stderr);
        return 64;
    }
    if (platform::ws::WindowServer::shared().state()->knobs.networksetupHangs)
        for (;;) ::pause();
    if (platform::wifi::joinWithProfile(a[1], a[2])) return 0;
    std::printf("Failed to join network %s.\nError: -3900 tmpErr\n", a[2].c_str());
    return 0;
}

// `tccutil reset <Service> [<bundle id>]` as macOS answers it: the
// privacy database's service names ("SystemPolicyAllFiles" for Full Disk
// Access, "AppleEvents" for Automation) or "All"; every matching record goes.
int tccutil(const Args& a) {
    if (a.size() < 2 || a.size() > 3 || a[0] != "reset") {
        std::fputs("Usage: tccutil reset SERVICE [BUNDLE_ID]\n", stderr);
        return 64;
    }
    std::optional<platform::privacy::Service> service;
    if (a[1] != "All") {
        for (int i = 0; i < platform::privacy::kServiceCount; ++i) {
            const auto s = platform::privacy::Service(i);
            const std::string name = s == platform::privacy::Service::FullDiskAccess ? "SystemPolicyAllFiles"
                                     : s == platform::privacy::Service::Automation   ? "AppleEvents"
                                                                                       : platform::privacy::serviceName(s);
            if (name == a[1]) service = s;
        }
        if (!service) {
            std::fprintf(stderr, "tccutil: Failed to reset %s\n", a[1].c_str());
            return 1;
        }
    }
    platform::privacy::reset(service, a.size() == 3 ? std::optional<std::string>(a[2]) : std::nullopt);
    // Running apps read their grants again, as after `simmac tccutil reset`.
    (void)platform::DistributedNotificationCenter::defaultCenter().post(platform::notices::privacyWire);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    platform::MainLoop::adoptCurrentThread();
    std::string name = argv[0];
    if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
    Args args(argv + 1, argv + argc);
    if (name == "simmac-tool" && !args.empty()) {
        name = args.front();
        args.erase(args.begin());
    }
    if (name == "netstat") return netstat(args);
    if (name == "networksetup") return networksetup(args);
    if (name == "open") return simmac_tool::open(args);
    if (name == "taskpolicy") return simmac::taskpolicy(args);
    if (name == "ps") return simmac::ps(args);
    if (name == "pmset") return simmac::pmset(args);
    if (name == "system_profiler" && args == std::vector<std::string>{"SPPowerDataType"}) return simmac::powerReport();
    if (name == "system_profiler") return simmac::systemProfiler(args);
    if (name == "sallowmere") return simmac::companionAct(args);
    if (name == "codesign") return simmac_tool::codesign(args);
    if (name == "spctl") return simmac_tool::spctl(args);
    if (name == "ditto") return simmac_tool::ditto(args);
    if (name == "xattr") return simmac_tool::xattr(args);
    if (name == "lockf") return simmac_tool::lockf(args);
    if (name == "PlistBuddy") return simmac_tool::plistBuddy(args);
    if (name == "defaults") return simmac_tool::defaults(args);
    if (name == "lsregister") return simmac_tool::lsregister(args);
    if (name == "launchctl") return simmac_tool::launchctl(args);
    if (name == "tccutil") return tccutil(args);
    std::fprintf(stderr,
                 "simmac-tool: the simulated Mac has no stand-in called \"%s\" (netstat, networksetup, open, taskpolicy, "
                 "ps, pmset, system_profiler, codesign, spctl, ditto, xattr, lockf, PlistBuddy, defaults, lsregister, launchctl, tccutil)\n",
                 name.c_str());
    return 127;
}
