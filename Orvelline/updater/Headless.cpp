// One update from a command line, reported line by line, ending in an exit code.
#include "Orvelline/updater/Headless.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <signal.h>
#include <unistd.h>

#include "Orvelline/updater/BundleInfo.hpp"
#include "Orvelline/updater/UpdateState.hpp"
#include "Orvelline/updater/Switches.hpp"
#include "Orvelline/updater/Feed.hpp"
#include "Orvelline/updater/Gate.hpp"
#include "Orvelline/updater/Install.hpp"
#include "Orvelline/updater/Swap.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/notify/SystemNotices.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::QVUpdate {

namespace {

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

void emit(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    trace("headless: " + trimmed(line));
}

std::string resolved(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

bool alive(int pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Processes of the app running from the target bundle.
std::vector<int32_t> runningCopies(const std::string& target) {
    std::string id;
    if (auto info = detail::readInfo(target)) id = detail::infoString(*info, "CFBundleIdentifier").value_or("");
    if (id.empty()) id = platform::host::bundleIdentifier();
    std::vector<int32_t> pids;
    if (id.empty()) return pids;
    const std::string wanted = resolved(target);
    for (const auto& app : platform::ws::WindowServer::shared().runningApps())
        if (!app.simulated && app.bundleId == id && app.bundlePath && resolved(*app.bundlePath) == wanted)
            pids.push_back(app.pid);
    return pids;
}

bool isFrontmost(int pid) {
    const auto front = platform::ws::WindowServer::shared().frontmostApp();
    return front && front->pid == pid;
}

int failed(const Appcast& entry, const std::exception& e) {
    trace("headless update to v" + entry.version + " failed: " + e.what());
    if (const auto* refused = dynamic_cast<const RefusedUpdate*>(&e)) {
        // Running this again fetches the same build: say so, not "try again".
        emit("  REFUSED: the update to " + entry.version + " was refused because " + refused->plain +
             ". Nothing changes until a new release is published.");
    } else {
        emit("  FAILED: " + plainFailure(e));
    }
    emit("  nothing was replaced; the installed build is unchanged");
    return 1;
}

} // namespace

std::optional<int32_t> headlessTarget(const std::vector<int32_t>& running, int32_t me) {
    for (int32_t pid : running)
        if (pid != me) return pid;
    return std::nullopt;
}

int runHeadlessUpdate(bool launchIfNotRunning) {
    const std::string name = appDisplayName();
    const CopyVersion running = currentVersion();
    // 1-4.
    emit(name + " " + running.version + " (" + std::to_string(running.build) + ")");
    if (appKey.empty()) {
        emit("  no update feed configured for this build");
        return 2;
    }
    if (const char* off = std::getenv("QV_UPDATE_OFF"); off && std::string(off) == "1") {
        emit("  QV_UPDATE_OFF=1: updates are off for this process. NOT CHECKED.");
        return 2;
    }
    const std::string target = detail::installTarget();
    if (!installsInPlace(target)) {
        emit("  this copy runs from " + target +
             ", which is not an Applications folder, so updates cannot replace it. NOT CHECKED.");
        return 2;
    }
    // Only beside a copy updates may replace: what lies beside any other is not the updater's.
    (void)sweepWorkFolders();
    (void)repairCutOffSwap(target);
    (void)removeCutOffIncoming(target);
    // 5-10. The feed and what it offers.
    const auto entry = fetchAppcast();
    if (!entry) {
        emit("  could not reach the update feed at " + feedBase());
        emit("  NOT CHECKED. This says nothing about whether an update exists.");
        return 2;
    }
    const std::string offer = entry->version + " (" + std::to_string(entry->build) + ")";
    emit("  feed offers " + offer);
    if (!isNewer(*entry, running)) {
        emit("  already up to date");
        return 0;
    }
    if (const auto disk = diskVersion(); disk && !isNewer(*entry, *disk)) {
        emit("  a newer build is already installed (v" + disk->version + "); relaunch " + name +
             " to use it. Nothing installed.");
        return 0;
    }
    if (entry->minMacOS && !osAtLeast(*entry->minMacOS)) {
        emit("  " + entry->version + " needs macOS " + *entry->minMacOS + "; this Mac is older. Nothing installed.");
        return 3;
    }
    if (mustNotInstallNow()) {
        emit("  live work is in progress in " + name + "; not installing " + entry->version +
             " now. Run this again when it ends.");
        return 4;
    }
    // 11-12. The gate, then the update held and claimed at once.
    emit("  downloading and verifying…");
    std::string staged;
    try {
        staged = downloadAndVerify(*entry);
    } catch (const std::exception& e) {
        return failed(*entry, e);
    }
    emit("  signature and checksum verified");
    detail::hold(staged, *entry);
    const auto claimed = detail::claimPending();
    if (!claimed || claimed->first != staged) {
        if (claimed) detail::returnPending(claimed->first);
        detail::removeWorkFolderOf(staged);
        emit("  another installer already took this update; nothing more to do");
        return 1;
    }
    // 13-14. The copy to replace.
    std::optional<int32_t> pid = targetPID();
    if (!pid) pid = headlessTarget(runningCopies(target), platform::host::pid());
    const std::string log = "  log: " + logPath();
    // 15. Nothing runs from the target.
    if (!pid) {
        try {
            swapAndRelaunch(staged, launchIfNotRunning, false, entry->version);
        } catch (const std::exception& e) {
            detail::removeWorkFolderOf(staged);
            return failed(*entry, e);
        }
        if (launchIfNotRunning)
            emit("  " + offer + " is handed to the installer; it swaps when this command exits and launches " + name +
                 " in the background");
        else
            emit("  " + offer + " is handed to the installer; it swaps when this command exits. " + name +
                 " was not running, so it stays closed");
        emit(log);
        return 0;
    }
    // 16. Someone may be using it.
    // This process ends here: an update not handed over takes its folder.
    if (isFrontmost(*pid)) {
        detail::removeWorkFolderOf(staged);
        emit("  " + name + " is in front on this Mac, so someone may be using it; not installing " + entry->version +
             " now. Run this again later.");
        return 4;
    }
    // 17. Asked to quit, as the system asks.
    emit("  asking the running copy (pid " + std::to_string(*pid) + ") to quit so the new build can take its place");
    (void)platform::DistributedNotificationCenter::defaultCenter().post(platform::notices::quitWire, std::nullopt,
                                                                      {{"pid", int64_t(*pid)}});
    bool gone = false;
    for (int i = 0; i < 50 && !gone; ++i) {
        ::usleep(200000);
        gone = !alive(*pid);
    }
    if (!gone) {
        detail::removeWorkFolderOf(staged);
        emit("  the running copy did not quit within 10 seconds; nothing was replaced. Run this again later.");
        return 4;
    }
    // 18.
    try {
        swapAndRelaunch(staged, true, false, entry->version);
    } catch (const std::exception& e) {
        detail::removeWorkFolderOf(staged);
        return failed(*entry, e);
    }
    emit("  " + offer + " is handed to the installer; it replaces the copy when this command exits and relaunches " +
         name + " in the background");
    emit(log);
    return 0;
}

void runHeadlessUpdateAndExit(bool launchIfNotRunning) {
    const int code = runHeadlessUpdate(launchIfNotRunning);
    platform::ending::stopBackgroundWork(); // its writes land before the end
    testing::flushTrace();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

} // namespace orv::QVUpdate
