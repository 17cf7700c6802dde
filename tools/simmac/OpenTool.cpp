#include "tools/simmac/OpenTool.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Processes.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace simmac_tool {

namespace {
// Where the apps the system opens write their log lines, kept under 4 MB:
// a larger log becomes "system.log.1", replacing the one before. Empty when
// the folder cannot be made (the app then logs to nowhere, as before).
std::string systemLogFile() {
    const std::string folder = platform::fs::join(platform::fs::simmacRoot(), "log");
    if (!platform::fs::makeDirs(folder, 0700)) return "";
    const std::string path = platform::fs::join(folder, "system.log");
    if (platform::fs::stampOf(path).size > 4 * 1024 * 1024) std::rename(path.c_str(), (path + ".1").c_str());
    return path;
}
} // namespace

namespace {

// "scheme:rest" with a scheme of letters, digits, '+', '-' and '.' that
// starts with a letter; a path never reads as one.
bool isAddress(const std::string& s) {
    const size_t colon = s.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

int refuse(const std::string& sentence) {
    std::fprintf(stderr, "open: %s\n", sentence.c_str());
    return 1;
}

std::string resolved(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// A product process already running from this bundle.
std::optional<platform::ws::AppInfo> runningFrom(const std::string& bundle) {
    const std::string wanted = resolved(bundle);
    for (const auto& a : platform::ws::WindowServer::shared().runningApps())
        if (!a.simulated && a.bundlePath && resolved(*a.bundlePath) == wanted) return a;
    return std::nullopt;
}

} // namespace

int open(const std::vector<std::string>& args) {
    // -g keeps the app in the background; otherwise it comes to the front
    // once it has joined the window server.
    std::vector<std::string> rest(args);
    bool background = false;
    std::map<std::string, std::string> env; // --env K=V: for the started app only
    while (!rest.empty() && (rest.front() == "-g" || rest.front() == "--env")) {
        if (rest.front() == "-g") {
            background = true;
            rest.erase(rest.begin());
            continue;
        }
        if (rest.size() < 2) break;
        const std::string pair = rest[1];
        rest.erase(rest.begin(), rest.begin() + 2);
        const size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        const std::string key = pair.substr(0, eq);
        const bool plain = std::all_of(key.begin(), key.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        });
        // A pair that is not a plain name, or that breaks a line, is dropped.
        if (plain && pair.find_first_of("\r\n") == std::string::npos) env[key] = pair.substr(eq + 1);
    }
    if (rest.size() != 1 || rest.front().empty() || rest.front().front() == '-') {
        std::fputs("usage: open [-g] [--env K=V]... <application bundle> | open <url>\n", stderr);
        return 64;
    }
    const std::string& target = rest.front();
    if (isAddress(target)) {
        if (!platform::ui::feedback::openURL(target)) return refuse("no application knows how to open " + target);
        // An app started for the address must get ready in time.
        if (!platform::ui::feedback::waitForPendingOpens()) return refuse("the application that opens it was not ready in time");
        return 0;
    }
    const auto executable = platform::host::bundleExecutable(target);
    if (!executable) return refuse(executable.error);
    // A running app is not started twice: it is reopened, as the system does.
    if (auto running = runningFrom(target)) {
        if (!background) (void)platform::ws::WindowServer::shared().activate(running->pid);
        (void)platform::DistributedNotificationCenter::defaultCenter().post(
            platform::notices::reopenWire, std::nullopt, {{"pid", int64_t(running->pid)}});
        return 0;
    }
    platform::SpawnOptions options;
    options.executable = *executable.value;
    options.environment = env;
    options.environment[platform::ui::kLaunchEventVariable] = "oapp";
    if (!background) options.environment[platform::ui::kLaunchFrontVariable] = "1";
    options.out = platform::Stream::Null;
    options.err = platform::Stream::Null;
    options.logFile = systemLogFile();
    const platform::DetachedStart started = platform::startDetached(options);
    if (!started.ok) return refuse(started.reason);
    (void)platform::host::recordSystemLaunch(started.pid);
    return 0;
}

} // namespace simmac_tool
