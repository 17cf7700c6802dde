// The check queue, the pending update and when it installs.
#include "Orvelline/updater/Install.hpp"

#include <sys/stat.h>

#include "Orvelline/updater/UpdateState.hpp"
#include "Orvelline/updater/Switches.hpp"
#include "Orvelline/updater/Feed.hpp"
#include "Orvelline/updater/Swap.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::QVUpdate {

namespace {

platform::SerialQueue& updateQueue() {
    static auto* q = new platform::SerialQueue("qv.update", platform::QoS::Utility);
    return *q;
}

// Pending-update state, under stateLock.
std::optional<std::string> pendingStaged;
std::optional<std::string> pendingVersion;
std::optional<int64_t> pendingBuild; // which build the held bundle is
std::optional<std::string> pendingMetaNotes;
std::optional<std::string> pendingMetaNotesURL;
bool pendingMetaCritical = false;
bool liveWorkRetryArmed = false;
int heldInstallFailuresCount = 0; // only on the update queue

constexpr const char* kPreviewMarker = "/dev/null";

// The staged bundle is still there to install. The preview marker counts:
// its install ends at the swap step with its own error.
bool stagedIntact(const std::string& staged) {
    if (staged == kPreviewMarker) return true;
    struct stat st {};
    return ::stat((staged + "/Contents/Info.plist").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool holdsNow() { return mustNotInstallNow() || courtesyHolds(); }

// The pending mark of a staged bundle that vanished is dropped; true when so.
bool droppedWhenGone(const std::string& staged, const char* who) {
    if (stagedIntact(staged)) return false;
    trace(std::string(who) + ": the staged update at " + staged + " is gone; dropped it");
    return true;
}

// The held bundle taken for an install by `who`: nothing when the target may
// not be replaced or nothing is held; `vanished` when the staged bundle was gone.
struct Claimed {
    std::string staged;
    std::optional<std::string> version;
    bool vanished = false;
};
std::optional<Claimed> claimForInstall(const char* refusal, const char* who) {
    const std::string path = detail::installTarget();
    if (!installsInPlace(path)) {
        trace(std::string(refusal) + " refused: " + path + " is not an installable location");
        return std::nullopt;
    }
    auto claimed = detail::claimPending();
    if (!claimed) return std::nullopt;
    return Claimed{claimed->first, claimed->second, droppedWhenGone(claimed->first, who)};
}

} // namespace

namespace detail {

std::mutex& stateLock() {
    static std::mutex m;
    return m;
}
bool inFlight = false;
bool swapScheduled = false;

void removeWorkFolderOf(const std::string& staged) {
    if (staged == kPreviewMarker) return;
    const std::string work = platform::fs::dirName(staged);
    if (platform::fs::baseName(work).rfind("QVUpdate-", 0) == 0) platform::fs::removeTree(work);
}


bool holdsBuild(const std::string& version, int64_t build) {
    std::lock_guard lock(stateLock());
    return pendingStaged && pendingVersion == version && pendingBuild == build && stagedIntact(*pendingStaged);
}

std::optional<std::string> claimHeldBuild(const std::string& version, int64_t build) {
    std::lock_guard lock(stateLock());
    if (!pendingStaged || pendingVersion != version || pendingBuild != build || !stagedIntact(*pendingStaged))
        return std::nullopt;
    auto staged = std::move(pendingStaged);
    pendingStaged.reset();
    return staged;
}

void status(const std::string& text) {
    trace(text);
    platform::MainLoop::post([text] {
        if (onStatus) onStatus(text);
    });
}

std::string installTarget() {
    if (auto t = targetBundlePath()) return *t;
    return runningBundlePath().value_or("");
}

void hold(const std::string& staged, const Appcast& entry) {
    std::optional<std::string> dropped;
    {
        std::lock_guard lock(stateLock());
        if (swapScheduled) return;
        // The same build held again while its bundle is intact keeps the one
        // already held, so a later download never pulls it away.
        if (pendingStaged && *pendingStaged != staged && pendingVersion == entry.version &&
            pendingBuild == entry.build && stagedIntact(*pendingStaged)) {
            dropped = staged;
        } else {
            if (pendingStaged && *pendingStaged != staged) dropped = pendingStaged;
            pendingStaged = staged;
            pendingVersion = entry.version;
            pendingBuild = entry.build;
            pendingMetaNotes = entry.notes;
            pendingMetaNotesURL = entry.notesURL;
            pendingMetaCritical = entry.critical;
        }
    }
    if (dropped) removeWorkFolderOf(*dropped);
}

std::optional<std::pair<std::string, std::optional<std::string>>> claimPending() {
    std::lock_guard lock(stateLock());
    if (!pendingStaged) return std::nullopt;
    auto claimed = std::make_pair(*pendingStaged, pendingVersion);
    pendingStaged.reset();
    return claimed;
}

void returnPending(const std::string& staged) {
    bool drop = false;
    {
        std::lock_guard lock(stateLock());
        if (!pendingStaged) pendingStaged = staged;
        else drop = *pendingStaged != staged;
    }
    if (drop) removeWorkFolderOf(staged);
}

void retryHeldInstall() {
    {
        std::lock_guard lock(stateLock());
        liveWorkRetryArmed = false;
    }
    const bool pending = hasPendingUpdate();
    const bool autoInst = autoInstall();
    const HeldRetry verdict = heldRetry(pending, autoInst, pending && autoInst && holdsNow());
    if (verdict == HeldRetry::stop) return;
    if (verdict == HeldRetry::wait) {
        armLiveWorkRetry();
        return;
    }
    auto claimed = claimForInstall("held install", "held install");
    if (!claimed) return;
    if (claimed->vanished) {
        checkRequest(false);
        return;
    }
    if (holdsNow()) {
        returnPending(claimed->staged);
        armLiveWorkRetry();
        return;
    }
    const std::string version = claimed->version.value_or("");
    status("installing v" + version + "… (no longer in use)");
    try {
        swapAndRelaunch(claimed->staged, true, false, claimed->version);
        heldInstallFailuresCount = 0;
    } catch (const std::exception& e) {
        platform::host::systemLog(std::string("[QVUpdate] held install failed: ") + e.what());
        returnPending(claimed->staged);
        if (++heldInstallFailuresCount >= maxHeldInstallFailures)
            status("v" + version + " could not start installing; it installs at the next check or on quit");
        else
            armLiveWorkRetry();
    }
}

} // namespace detail

using namespace detail;

void onUpdateQueue(std::function<void()> work) { updateQueue().async(std::move(work)); }
uint64_t onUpdateQueueAfter(double seconds, std::function<void()> work) {
    return updateQueue().asyncAfter(seconds, std::move(work));
}

std::string plainFailure(const std::exception& error) {
    if (dynamic_cast<const NetworkError*>(&error))
        return "Could not reach the update server. Check your connection and try again.";
    return "The update could not be installed. Try again in a moment; " + appDisplayName() + " keeps working as it is.";
}

double liveWorkRetryInterval = 300;

bool hasPendingUpdate() {
    std::lock_guard lock(stateLock());
    return pendingStaged.has_value();
}
std::optional<std::string> pendingUpdateVersion() {
    std::lock_guard lock(stateLock());
    return pendingVersion;
}
std::optional<std::string> pendingUpdateNotes() {
    std::lock_guard lock(stateLock());
    return pendingMetaNotes;
}
std::optional<std::string> pendingUpdateNotesURL() {
    std::lock_guard lock(stateLock());
    return pendingMetaNotesURL;
}
bool pendingUpdateIsCritical() {
    std::lock_guard lock(stateLock());
    return pendingMetaCritical;
}
bool isLiveWorkRetryArmed() {
    std::lock_guard lock(stateLock());
    return liveWorkRetryArmed;
}

HeldRetry heldRetry(bool pending, bool autoInst, bool holds) {
    if (!pending || !autoInst) return HeldRetry::stop;
    return holds ? HeldRetry::wait : HeldRetry::install;
}

bool courtesyHolds() {
    if (silentWhenActive()) return false;
    return shouldDeferInstall && shouldDeferInstall();
}

void armLiveWorkRetry() {
    {
        std::lock_guard lock(stateLock());
        if (liveWorkRetryArmed) return;
        liveWorkRetryArmed = true;
    }
    onUpdateQueueAfter(liveWorkRetryInterval, [] { retryHeldInstall(); });
}

void installPendingNow() {
    if (!hasPendingUpdate()) {
        checkRequest(true);
        return;
    }
    auto claimed = claimForInstall("pending install", "install now");
    if (!claimed) return;
    if (claimed->vanished) {
        checkRequest(true);
        return;
    }
    onUpdateQueue([claimed] {
        try {
            detail::swapStep(claimed->staged, true, true, claimed->version);
        } catch (const std::exception& e) {
            platform::host::systemLog(std::string("[QVUpdate] pending install failed: ") + e.what());
            returnPending(claimed->staged);
        }
    });
}

namespace {

void installClaimedOnQuit(const Claimed& claimed) {
    try {
        swapAndRelaunch(claimed.staged, false, false, claimed.version);
    } catch (const std::exception& e) {
        platform::host::systemLog(std::string("[QVUpdate] on-quit install failed: ") + e.what());
        returnPending(claimed.staged);
    }
}

} // namespace

void installPendingOnQuitIfAny() {
    if (!hasPendingUpdate()) return;
    auto claimed = claimForInstall("pending install", "install on quit");
    if (claimed && !claimed->vanished) installClaimedOnQuit(*claimed);
}

void installPendingOnQuitThen(std::function<void()> then) {
    auto claimed = hasPendingUpdate() ? claimForInstall("pending install", "install on quit") : std::nullopt;
    if (!claimed || claimed->vanished) return then();
    // The staged bundle's signature is checked again before the shim starts
    // (seconds): off the main thread, which keeps answering meanwhile.
    platform::dispatchGlobal(platform::QoS::UserInitiated, [claimed = *claimed, then = std::move(then)] {
        installClaimedOnQuit(claimed);
        platform::MainLoop::post(then);
    });
}

void _devStagePreview(const std::string& version, const std::optional<std::string>& notes,
                      const std::optional<std::string>& notesURL, bool critical) {
    std::lock_guard lock(stateLock());
    pendingStaged = kPreviewMarker;
    pendingVersion = version;
    pendingBuild.reset();
    pendingMetaNotes = notes;
    pendingMetaNotesURL = notesURL;
    pendingMetaCritical = critical;
}

namespace testing {

int heldInstallFailures() { return heldInstallFailuresCount; }

void resetInstallState() {
    std::lock_guard lock(stateLock());
    inFlight = false;
    swapScheduled = false;
    pendingStaged.reset();
    pendingVersion.reset();
    pendingBuild.reset();
    pendingMetaNotes.reset();
    pendingMetaNotesURL.reset();
    pendingMetaCritical = false;
    liveWorkRetryArmed = false;
    heldInstallFailuresCount = 0;
}

} // namespace testing

} // namespace orv::QVUpdate
