// The check cycle: the launch step, every check's admission, one check on
// the check queue, and what a person is told of it.
#include "Orvelline/updater/Cycle.hpp"

#include <cstdio>
#include <memory>
#include <mutex>

#include "Orvelline/updater/UpdateState.hpp"
#include "Orvelline/updater/Switches.hpp"
#include "Orvelline/updater/Feed.hpp"
#include "Orvelline/updater/Gate.hpp"
#include "Orvelline/updater/Install.hpp"
#include "Orvelline/updater/Swap.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Alert.hpp"
#include "platform/ui/Application.hpp"

namespace orv::QVUpdate {

namespace {

constexpr double kFirstCheckDelay = 20;
constexpr double kTimerTolerance = 300;
constexpr double kQuestionWait = 300;
constexpr int kPausedAfterAttempts = 3;
// A check request from another process is a hint: it starts a check only
// when the last one is at least this old.
constexpr double kRequestMinAge = 60;

bool undeclaredNoticeLogged = false; // only on the check queue

// The last feed entry the gate refused, and why (`why` for the log, `plain`
// in a person's words), kept in the preferences so that no later check, a
// relaunch's included, downloads it again.
struct Refused {
    std::string version, url, sha256, why, plain;
    int64_t build = 0;
    bool matches(const Appcast& e) const {
        return e.version == version && e.build == build && e.url == url && e.sha256 == sha256;
    }
};

std::optional<Refused> refusedRelease() {
    const auto dict = defaults().getDictionary(kRefusedRelease);
    if (!dict) return std::nullopt;
    auto text = [&dict](const char* key) -> std::optional<std::string> {
        const auto it = dict->find(key);
        if (it == dict->end() || !it->second.asString()) return std::nullopt;
        return *it->second.asString();
    };
    const auto build = dict->find("build");
    const auto version = text("version"), url = text("url"), sha256 = text("sha256");
    if (!version || !url || !sha256 || build == dict->end() || !build->second.asInteger()) return std::nullopt;
    return Refused{*version, *url, *sha256, text("reason").value_or("refused"),
                   text("plain").value_or("it did not pass the update checks"), *build->second.asInteger()};
}

// Why the published build failed the gate, in a person's words.
std::string refusalPlain(const std::exception& e) {
    if (const auto* refused = dynamic_cast<const RefusedUpdate*>(&e)) return refused->plain;
    if (std::string(e.what()).rfind("sha256 mismatch", 0) == 0)
        return "its archive does not match the checksum the update feed published";
    return "it did not pass the update checks";
}

// What the command line's REFUSED line says: trying again fetches the same build.
std::string refusalSentence(const std::string& version, const std::string& plain) {
    return "The update to " + version + " was refused because " + plain +
           ". Nothing changes until a new release is published; " + appDisplayName() + " keeps working as it is.";
}

void rememberRefused(const Appcast& e, const std::string& why, const std::string& plain) {
    defaults().set(kRefusedRelease, platform::Value(platform::ValueDict{
                                        {"version", platform::Value(e.version)},
                                        {"build", platform::Value(e.build)},
                                        {"url", platform::Value(e.url)},
                                        {"sha256", platform::Value(e.sha256)},
                                        {"reason", platform::Value(why)},
                                        {"plain", platform::Value(plain)},
                                    }));
}

platform::TimerId cycleTimer = 0;
platform::TimerId firstCheck = 0;
std::optional<platform::ObserverToken> requestObserver;

std::string flag(bool interactive) { return interactive ? "true" : "false"; }

std::string copyPath() {
    if (auto t = targetBundlePath()) return *t;
    return runningBundlePath().value_or("");
}

void onMain(std::function<void()> work) {
    platform::MainLoop::post([work = std::move(work)] { work(); });
}

void pending(const std::string& version) {
    onMain([version] {
        if (onPendingUpdate) onPendingUpdate(version);
    });
}

// ", published 3:07pm" (today) or ", published Mar 4, 3:07pm"; fixed English.
std::string publishedSuffix(const std::optional<double>& published) {
    if (!published) return "";
    using namespace platform::intl;
    const bool today = formatDate(*published, "yyyy-MM-dd", currentStyle()) ==
                       formatDate(platform::Clock::wall(), "yyyy-MM-dd", currentStyle());
    std::string text = formatDate(*published, today ? "h:mma" : "MMM d, h:mma", fixedStyle());
    for (auto [from, to] : {std::pair{"AM", "am"}, std::pair{"PM", "pm"}})
        if (auto at = text.find(from); at != std::string::npos) text.replace(at, 2, to);
    return ", published " + text;
}

// Not newer: a lower version, or the same with a build no higher.
bool notNewer(const Appcast& entry, const CopyVersion& copy) { return !isNewer(entry, copy); }

// How one check ends after the download: the install question, the swap,
// and the failure sentence.
struct Check {
    bool interactive = false;
    std::string time;
    Appcast entry;
    std::string staged;
};

void failed(const Check& c, const std::exception& e) {
    trace("update to v" + c.entry.version + " failed: " + e.what());
    const std::string sentence = plainFailure(e);
    detail::status("checked " + c.time + " · v" + c.entry.version + " failed: " + sentence);
    if (c.interactive) detail::alert("Update failed", sentence);
}

void refused(const Check& c, const std::string& why, const std::string& plain) {
    trace("update to v" + c.entry.version + " refused: " + why);
    detail::status("checked " + c.time + " · v" + c.entry.version + " was refused (" + why +
                   "); waiting for a new release");
    if (c.interactive) detail::alert("Update refused", refusalSentence(c.entry.version, plain));
}

void install(const Check& c) {
    const std::string& version = c.entry.version;
    detail::status("installing v" + version + "…");
    bool relaunch = true;
    if (targetBundlePath() && !targetPID()) {
        platform::host::systemLog("[QVUpdate] target was not running; installing without relaunch");
        relaunch = false;
    }
    const bool front = relaunchesInFront(c.interactive, silentWhenActive(), autoInstall());
    try {
        detail::swapStep(c.staged, relaunch, front, version);
    } catch (const std::exception& e) {
        // Not held: nothing would ever install it, so its folder goes.
        detail::removeWorkFolderOf(c.staged);
        failed(c, e);
    }
}

void heldForLater(const Check& c) {
    detail::hold(c.staged, c.entry);
    detail::status("v" + c.entry.version + " ready to install");
    pending(c.entry.version);
}

// Steps after the download; `done` ends the check (clears it in flight).
void afterDownload(const Check& c, std::function<void()> done) {
    const std::string& version = c.entry.version;
    if (!c.interactive) {
        if (!autoInstall()) {
            heldForLater(c);
            return done();
        }
        if (!liveWorkDeclared() && !undeclaredNoticeLogged) {
            undeclaredNoticeLogged = true;
            platform::host::systemLog("[QVUpdate] live-work hook UNDECLARED for " + appKey +
                                      ": this install relaunches the app with no hold. Assign "
                                      "QVUpdate.mustNotInstallNow, or set QVUpdate.holdsNoLiveWork = true if it "
                                      "holds none.");
        }
    }
    const bool silent = silentWhenActive(), autoInst = autoInstall();
    if (liveWorkGateApplies(c.interactive, silent, autoInst)) {
        if (mustNotInstallNow()) {
            detail::hold(c.staged, c.entry);
            detail::status("v" + version + " ready. Holding while this Mac is in use");
            platform::host::systemLog("[QVUpdate] holding v" + version + ": installing now would end live work");
            if (announcesHeldUpdate(silentWhenActive(), autoInstall())) pending(version);
            armLiveWorkRetry();
            return done();
        }
        if (!c.interactive && !silent && shouldDeferInstall && shouldDeferInstall()) {
            detail::hold(c.staged, c.entry);
            detail::status("v" + version + " ready. Installs on its own when you're not using the app");
            pending(version);
            armLiveWorkRetry();
            return done();
        }
    }
    if (!asksBeforeInstall(c.interactive, silentWhenActive(), autoInstall())) {
        install(c);
        return done();
    }
    // The question runs on the main loop; the check stays in flight until
    // it is answered or 300 s have passed, whichever comes first. The check
    // queue is not blocked meanwhile.
    struct Answer {
        std::mutex m;
        bool settled = false;
        platform::TimerId giveUp = 0;
    };
    auto answer = std::make_shared<Answer>();
    auto settle = [answer, c, done](bool confirmed) {
        {
            std::lock_guard lock(answer->m);
            if (answer->settled) return;
            answer->settled = true;
            platform::MainLoop::cancel(answer->giveUp);
        }
        if (confirmed) install(c);
        else heldForLater(c);
        done();
    };
    {
        std::lock_guard lock(answer->m);
        answer->giveUp = onUpdateQueueAfter(kQuestionWait, [settle] { settle(false); });
    }
    detail::confirmInstall(c.entry.version, c.entry.build, [settle](bool yes) {
        onUpdateQueue([settle, yes] { settle(yes); });
    });
}

void runCheck(bool interactive, std::function<void()> done) {
    // What earlier downloads could not take with them goes first.
    (void)sweepWorkFolders(workFolderBase());
    auto& store = defaults();
    store.set(kLastCheck, platform::Value(platform::Clock::wall()));
    Check c;
    c.interactive = interactive;
    c.time = timeStamp();
    const std::string& time = c.time;

    auto fetched = fetchAppcast();
    // A feed with nothing published yet (a fresh Mac's answers 404) fails like a network that is down.
    if (!fetched) {
        detail::status("checked " + time + " · no update published, or the feed did not answer");
        if (interactive)
            detail::alert("No update found", "No update was applied. " + feedBase() +
                                                 " has nothing published for this app yet, or cannot be reached "
                                                 "from this network; the app keeps working as-is.");
        return done();
    }
    c.entry = *fetched;
    const Appcast& entry = c.entry;
    const std::string& version = entry.version;
    const std::string build = std::to_string(entry.build);
    const CopyVersion copy = currentVersion();
    const std::string copyBuild = std::to_string(copy.build);
    trace("feed says v" + version + " (" + build + "); running v" + copy.version + " (" + copyBuild + ") at " +
          copyPath());

    if (notNewer(entry, copy)) {
        const std::string suffix = publishedSuffix(entry.published);
        if (entry.build < copy.build) {
            detail::status("checked " + time + " · build " + copyBuild + " is newer than the published build " + build);
            if (interactive)
                detail::alert("This Mac is ahead of the update feed",
                              "This Mac runs build " + copyBuild + ". The newest published build is " + build + suffix +
                                  ", so other Macs will not see build " + copyBuild + " until it is published.");
        } else {
            detail::status("checked " + time + " · up to date · build " + copyBuild + " is the newest published" +
                           suffix);
            if (interactive)
                detail::alert("You're up to date", "Build " + copyBuild + " (v" + copy.version +
                                                       ") is the newest published build" + suffix + ".");
        }
        return done();
    }

    if (auto disk = diskVersion(); disk && notNewer(entry, *disk)) {
        const std::string diskText = disk->version + " (" + std::to_string(disk->build) + ")";
        trace("feed v" + version + " (" + build + ") is not newer than the build on disk v" + diskText + "; leaving it");
        detail::status("checked " + time + " · a newer build is installed (v" + disk->version + "); relaunch to use it");
        onMain([diskText] {
            if (onNewerBuildInstalled) onNewerBuildInstalled(diskText);
        });
        return done();
    }

    if (!interactive && store.getString(kSwapFailVersion) == version &&
        store.getInteger(kSwapFailCount).value_or(0) >= kPausedAfterAttempts) {
        detail::status("checked " + time + " · v" + version + " could not be installed. Automatic retries are paused");
        return done();
    }

    if (entry.minMacOS && !osAtLeast(*entry.minMacOS)) {
        detail::status("checked " + time + " · v" + version + " needs macOS " + *entry.minMacOS);
        if (interactive) detail::alert("Update needs a newer macOS", "v" + version + " requires macOS " + *entry.minMacOS + ".");
        return done();
    }

    if (!interactive && store.getBool(kAutoDownload) == false) {
        detail::status("checked " + time + " · v" + version + " available");
        pending(version);
        return done();
    }

    // The same build already held and intact is not fetched again: an
    // automatic check keeps holding it, a person's check installs it.
    if (detail::holdsBuild(version, entry.build)) {
        if (!interactive) {
            detail::status("v" + version + " ready to install");
            pending(version);
            return done();
        }
        if (auto claimed = detail::claimHeldBuild(version, entry.build)) {
            c.staged = *claimed;
            return afterDownload(c, std::move(done));
        }
    }

    if (const auto kept = refusedRelease(); kept && kept->matches(entry)) {
        refused(c, kept->why, kept->plain);
        return done();
    }

    detail::status("downloading v" + version + "…");
    try {
        c.staged = detail::downloadStep(entry);
        defaults().remove(kRefusedRelease);
    } catch (const std::exception& e) {
        // A transfer the app's quit cut short says nothing of the release.
        if (platform::ending::stopping()) {
            trace("the download of v" + version + " stopped: the app is quitting");
            return done();
        }
        // The archive itself failed the gate: the same entry fails again. A
        // failed transfer may not.
        if (!dynamic_cast<const NetworkError*>(&e) && std::string(e.what()) != "download failed") {
            rememberRefused(entry, e.what(), refusalPlain(e));
            refused(c, e.what(), refusalPlain(e));
        } else {
            failed(c, e);
        }
        return done();
    }
    afterDownload(c, std::move(done));
}

// A check request from another process: never past the switches, and only
// when the last check is old enough.
void checkRequested() {
    trace("background check requested by notification");
    if (!autoEnabled || !autoEnabled()) return;
    const double age = platform::Clock::wall() - defaults().getDouble(kLastCheck);
    if (age < kRequestMinAge) {
        trace("background check request ignored: last check " + std::to_string(long(age)) + " s ago");
        return;
    }
    checkIfStale(kRequestMinAge);
}

void automaticCheck() {
    if (autoEnabled && autoEnabled()) (void)checkNow(false);
}

// The previous swap, settled once at launch.
void settleSwap() {
    auto& store = defaults();
    const auto to = store.getString(kJustUpdatedTo);
    if (!to) return;
    const double at = store.getDouble(kJustUpdatedAt);
    store.setMany({{kJustUpdatedTo, std::nullopt}, {kJustUpdatedAt, std::nullopt}});
    const std::string running = currentVersion().version;
    if (*to == running) {
        store.setMany({{kSwapFailVersion, std::nullopt}, {kSwapFailCount, std::nullopt}});
        std::string took = "(swap start not recorded)";
        if (at > 0) {
            char text[64];
            std::snprintf(text, sizeof text, "%.1f s (swap start to this launch)", platform::Clock::wall() - at);
            took = text;
        }
        trace("running v" + *to + " after a swap; update took " + took);
        const std::string version = *to;
        onMain([version] {
            if (onJustUpdated) onJustUpdated(version);
        });
        return;
    }
    const int64_t attempt =
        store.getString(kSwapFailVersion) == *to ? 1 + store.getInteger(kSwapFailCount).value_or(0) : 1;
    store.setMany({{kSwapFailVersion, platform::Value(*to)}, {kSwapFailCount, platform::Value(attempt)}});
    trace("swap to v" + *to + " did not take (attempt " + std::to_string(attempt) + " of " +
          std::to_string(kPausedAfterAttempts) + "); still running v" + running);
    if (attempt >= kPausedAfterAttempts)
        detail::status("v" + *to + " could not be installed after " + std::to_string(attempt) +
                       " attempts. Automatic retries are paused");
}

} // namespace

namespace detail {

std::function<void(bool)> checkRequest = [](bool interactive) { (void)checkNow(interactive); };

std::function<std::string(const Appcast&)> downloadStep = [](const Appcast& entry) { return downloadAndVerify(entry); };
std::function<void(const std::string&, bool, bool, const std::optional<std::string>&)> swapStep =
    [](const std::string& staged, bool relaunch, bool front, const std::optional<std::string>& mark) {
        swapAndRelaunch(staged, relaunch, front, mark);
    };

void onMainRunLoop(std::function<void()> work) {
    (void)platform::MainLoop::performOnTurn(std::move(work));
    platform::MainLoop::wake();
}

void alert(const std::string& title, const std::string& body) {
    onMainRunLoop([title, body] {
        platform::ui::Application::shared().activate(true);
        if (presentNotice) return presentNotice(title, body);
        platform::ui::Alert a;
        a.alertStyle = platform::ui::AlertStyle::Informational;
        a.messageText = title;
        a.informativeText = body;
        a.addButton("OK");
        (void)a.runModal();
    });
}

void confirmInstall(const std::string& version, int64_t build, std::function<void(bool)> answer) {
    const std::string body = "v" + version + " (" + std::to_string(build) + ") is ready. Install it now? The app will relaunch.";
    onMainRunLoop([body, answer = std::move(answer)] {
        const std::string title = "A new version is available";
        platform::ui::Application::shared().activate(true);
        if (presentConfirm) return answer(presentConfirm(title, body, "Install and Relaunch", "Later"));
        platform::ui::Alert a;
        a.alertStyle = platform::ui::AlertStyle::Informational;
        a.messageText = title;
        a.informativeText = body;
        a.addButton("Install and Relaunch");
        a.addButton("Later");
        answer(a.runModal() == platform::ui::modal::firstButton);
    });
}

} // namespace detail

void start() {
    if (appKey.empty()) {
        platform::host::systemLog("[QVUpdate] appKey not set; updater disabled");
        return;
    }
    if (const char* off = std::getenv("QV_UPDATE_OFF"); off && std::string(off) == "1") {
        platform::host::systemLog("[QVUpdate] QV_UPDATE_OFF=1: updater off for this process");
        return;
    }
    const std::string path = copyPath();
    if (!installsInPlace(path)) {
        trace("running from " + path +
              ", which is not an installable location (outside /Applications and ~/Applications, or inside another "
              "app): updater off, so the feed cannot replace this copy");
        return;
    }
    if (!requestObserver)
        requestObserver = platform::DistributedNotificationCenter::defaultCenter().addObserver(
            backgroundCheckNotification(), [](const platform::Notification&) { checkRequested(); });
    settleSwap();
    // What earlier runs left: the listing and removal stay off the main thread.
    onUpdateQueue([base = workFolderBase(), target = detail::installTarget()] {
        (void)sweepWorkFolders(base);
        (void)removeCutOffIncoming(target);
    });
    firstCheck = platform::MainLoop::postAfter(kFirstCheckDelay, [] { automaticCheck(); });
    if (cycleTimer) platform::MainLoop::cancel(cycleTimer);
    cycleTimer = platform::MainLoop::repeating(checkInterval, [] { automaticCheck(); }, platform::TimerModes::Default,
                                               kTimerTolerance);
}

bool checkNow(bool interactive) {
    if (appKey.empty()) {
        trace("check requested but appKey is empty; updater disabled");
        return false;
    }
    const std::string path = copyPath();
    if (!installsInPlace(path)) {
        trace("check refused: " + path + " is not an installable location");
        if (interactive)
            detail::alert("Updates install into Applications",
                          "This copy runs from " + path +
                              ". Updates install only into a copy in /Applications or ~/Applications, so open that "
                              "copy to update.");
        return false;
    }
    {
        std::unique_lock lock(detail::stateLock());
        if (detail::swapScheduled) {
            lock.unlock();
            trace("check requested (interactive=" + flag(interactive) + ") after a swap was already scheduled; not started");
            detail::status("an update is already installing");
            return false;
        }
        if (detail::inFlight) {
            lock.unlock();
            trace("check requested (interactive=" + flag(interactive) + ") while a check is already in flight; not started");
            if (interactive)
                detail::alert("Already checking for updates", "A check started a moment ago is still running. If it "
                                                              "finds a newer build, it will offer to install it.");
            return false;
        }
        detail::inFlight = true;
    }
    trace("check started (interactive=" + flag(interactive) + ", feed " + feedBase() + "/" + appKey + ")");
    onUpdateQueue([interactive] {
        runCheck(interactive, [] {
            std::lock_guard lock(detail::stateLock());
            detail::inFlight = false;
        });
    });
    return true;
}

void checkIfStale(double olderThan) {
    if (!autoEnabled || !autoEnabled()) return;
    if (platform::Clock::wall() - defaults().getDouble(kLastCheck) >= olderThan) (void)checkNow(false);
}

bool isChecking() {
    std::lock_guard lock(detail::stateLock());
    return detail::inFlight;
}

namespace testing {

void reset() {
    resetSwitches();
    setRunningBundle(std::nullopt);
    setTargetBundlePath(std::nullopt);
    setSender(nullptr);
    resetInstallState();
    resetShim();
    liveWorkRetryInterval = 300;
    detail::checkRequest = [](bool interactive) { (void)checkNow(interactive); };
    resetCycle();
}


void resetCycle() {
    if (cycleTimer) platform::MainLoop::cancel(cycleTimer);
    if (firstCheck) platform::MainLoop::cancel(firstCheck);
    cycleTimer = firstCheck = 0;
    if (requestObserver) platform::DistributedNotificationCenter::defaultCenter().removeObserver(*requestObserver);
    requestObserver.reset();
    undeclaredNoticeLogged = false;
    detail::downloadStep = [](const Appcast& entry) { return downloadAndVerify(entry); };
    detail::swapStep = [](const std::string& staged, bool relaunch, bool front, const std::optional<std::string>& mark) {
        swapAndRelaunch(staged, relaunch, front, mark);
    };
}

bool cycleScheduled() { return cycleTimer != 0 && platform::MainLoop::isPending(cycleTimer); }

} // namespace testing

} // namespace orv::QVUpdate
