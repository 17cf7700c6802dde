// The login-item doctor (self-heal at launch, retiring other copies' login
// records), the repair, the `--startup` command and the self test.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/system/LoginItem.hpp"
#include "Orvelline/system/LoginItemGate.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Account.hpp"
#include "platform/host/Host.hpp"
#include "platform/login/LoginItems.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/runloop/ThreadSleep.hpp"
#include "platform/signing/Signature.hpp"

#ifndef ORV_TEAM_ID
#error "ORV_TEAM_ID comes from the build setting of the maker's team"
#endif

namespace orv::LoginItem {
namespace {

// A foreign copy's own --startup off gets this long before it is ended.
constexpr double kRetireLimit = 30;
constexpr double kCodesignLimit = 30;

void doctorLog(const std::string& line) { platform::host::systemLog("Orvelline doctor: " + line); }

bool doctorSeesInstalledPath(const std::string& path) {
    const auto& paths = installedPaths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

bool doctorSeesAppBundle(const std::string& path) { return path.size() >= 4 && path.compare(path.size() - 4, 4, ".app") == 0; }

std::string doctorRealPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string out = real;
    std::free(real);
    return out;
}

// The executable a foreign bundle names, when it is safe to run: a plain
// name, a regular file (no link) inside that bundle's Contents/MacOS.
std::optional<std::string> foreignExecutable(const std::string& bundle, std::string* why) {
    const std::string name = platform::host::infoStringOf(bundle, "CFBundleExecutable").value_or("Orvelline");
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        *why = "its executable name \"" + name + "\" is not a plain file name";
        return std::nullopt;
    }
    const std::string macos = bundle + "/Contents/MacOS";
    const std::string exe = macos + "/" + name;
    struct stat st{};
    if (::lstat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "its executable is not a regular file";
        return std::nullopt;
    }
    const std::string realDir = doctorRealPath(macos), realExe = doctorRealPath(exe);
    if (realDir.empty() || realExe.empty() || platform::fs::dirName(realExe) != realDir) {
        *why = "its executable lies outside the bundle";
        return std::nullopt;
    }
    return realExe;
}

// Runs a foreign copy's own `--startup off`, checked first.
void retireOne(const std::string& path) {
    if (!signedByOurTeam(path)) {
        doctorLog("a login record names " + path + " but its signature is not ours \u2014 leaving it alone and "
                  "reporting instead.");
        return;
    }
    std::string why;
    const auto exe = foreignExecutable(platform::fs::systemPath(path), &why);
    if (!exe) {
        doctorLog("could not run " + path + " to retire its login record: " + why);
        return;
    }
    platform::SpawnOptions o;
    o.executable = *exe;
    o.arguments = {"--startup", "off"};
    o.out = platform::Stream::Null;
    o.err = platform::Stream::Null;
    o.withoutLoaderVariables = true;
    platform::RunLimits limits;
    limits.timeout = kRetireLimit;
    const platform::RunResult r = platform::runProcess(o, limits);
    if (!r.status.started()) {
        doctorLog("could not run " + path + " to retire its login record: " + r.status.reason);
        return;
    }
    if (r.status.kind == platform::ExitStatus::Kind::TimedOut) {
        doctorLog("the --startup off of " + path + " hung for 30 s and was ended; its login record stays.");
        return;
    }
    const int code = r.status.kind == platform::ExitStatus::Kind::Exited ? r.status.code : -1;
    // Done only when the record is gone: a build copy's own gate refuses it
    // and still exits 0.
    const auto after = recordedPaths();
    if (std::find(after.begin(), after.end(), path) == after.end()) {
        doctorLog("retired the foreign login record at " + path + " by running its own --startup off (exit " +
                  std::to_string(code) + ").");
        EventLog::record("login.retiredForeign", path);
    } else {
        doctorLog("could not retire the login record at " + path + " (its --startup off exited " + std::to_string(code) +
                  " and the record is still listed)");
    }
}

std::string doctorUpperCased(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

bool startupTroubled(State s) { return s == State::trouble || s == State::dangling; }

State printStartupReport() {
    const Answer now = state();
    std::printf("Open Orvelline at login: %s. %s\n", doctorUpperCased(rawValue(now.first)).c_str(), now.second.c_str());
    std::printf("bundle: %s\n", bundlePath().c_str());
    if (const auto dangling = danglingRegistration()) std::printf("dangling registration: %s\n", dangling->c_str());
    std::fflush(stdout);
    return now.first;
}

} // namespace

std::function<bool(const std::string&)> putBackCutOffSwap;

int repairCutOffInstalls() {
    if (!putBackCutOffSwap) return 0;
    int repaired = 0;
    for (const auto& path : installedPaths()) {
        // Only the missing path with its `.old` beside it: a whole bundle is never touched.
        const std::string local = platform::fs::systemPath(path);
        if (copyExists(path) || !platform::fs::exists(local + ".old")) continue;
        if (!putBackCutOffSwap(local)) {
            doctorLog("nothing is installed at " + path + " and its previous bundle " + path +
                      ".old could not be put back.");
            continue;
        }
        ++repaired;
        doctorLog("nothing was installed at " + path + " (an update's swap was cut off); put the previous bundle back.");
        EventLog::record("login.restoredCutOffSwap", path);
    }
    return repaired;
}

void selfHealForeignRegistration() {
    const std::string path = bundlePath();
    if (!doctorSeesAppBundle(path) || isRegistrableIdentity()) return;
    if (daemonStatus(3) != std::optional<int>(LoginItemGate::kEnabled)) return;
    const std::string id = bundleIdentifier().value_or("unknown");
    // The service keys registrations on the identifier: a copy carrying the
    // canonical one reads the installed app's registration as its own.
    if (id == canonicalBundleID) {
        const auto recorded = recordedPaths();
        if (std::find(recorded.begin(), recorded.end(), path) == recorded.end()) {
            doctorLog("this copy (" + path + ") carries " + canonicalBundleID +
                      " and is not installed, but the login records do not name it, so the enabled login item may "
                      "belong to the installed app \u2014 left it registered.");
            return;
        }
    }
    try {
        if (!LoginItemGate::unregisterItem()) return;
    } catch (const std::exception& e) {
        doctorLog(std::string("could not unregister this non-installed copy's login item: ") + e.what());
        return;
    }
    doctorLog("this copy (" + path + ", id " + id +
              ") was registered as a login item and is not the installed identity \u2014 unregistered it so a reboot "
              "launches the real app instead of a build artifact with no permissions.");
    EventLog::record("login.selfheal", "unregistered foreign login item for " + path);
}

void retireForeignRecords() {
    if (!isRegistrableIdentity()) return;
    platform::dispatchGlobal(platform::QoS::Utility, [] {
        if (auto text = LoginItemGate::readAtLaunch())
            platform::host::systemLog("Orvelline: login item read at launch from the installed copy: " + *text);
    });
    std::vector<std::string> foreign;
    std::set<std::string> seen;
    for (const auto& path : recordedPaths()) {
        if (doctorSeesInstalledPath(path) || !copyExists(path) || !seen.insert(path).second) continue;
        const auto id = platform::host::infoStringOf(platform::fs::systemPath(path), "CFBundleIdentifier");
        if (id == std::optional<std::string>(canonicalBundleID)) continue;
        foreign.push_back(path);
    }
    if (foreign.empty()) return;
    platform::dispatchGlobal(platform::QoS::Utility, [foreign] {
        for (const auto& path : foreign) retireOne(path);
    });
}

bool signedByOurTeam(const std::string& bundlePath) {
    platform::SpawnOptions o;
    o.executable = "/usr/bin/codesign";
    o.arguments = {"--verify", "--strict",
                   std::string("-R=anchor apple generic and certificate leaf[subject.OU] = \"") + ORV_TEAM_ID + "\"",
                   platform::fs::systemPath(bundlePath)};
    o.out = platform::Stream::Null;
    o.err = platform::Stream::Null;
    platform::RunLimits limits;
    limits.timeout = kCodesignLimit;
    return platform::runProcess(o, limits).status.succeeded();
}

Answer repair() {
    auto offAndOn = [] {
        (void)set(false);
        return set(true);
    };
    Answer answer = offAndOn();
    auto fault = registrationFault();
    for (int attempt = 1; attempt < 3 && fault && fault->kind == RecordVerdict::Kind::dangling; ++attempt) {
        platform::sleepThread(1.5);
        answer = offAndOn();
        fault = registrationFault();
    }
    if (fault && fault->kind == RecordVerdict::Kind::dangling) {
        fault = registrationFault();
        if (fault && fault->kind == RecordVerdict::Kind::dangling)
            return {State::dangling,
                    "Re-registered the installed app, but macOS still lists a copy at " + fault->path +
                        ", which no longer exists. That record belongs to a different bundle path, so Orvelline "
                        "cannot remove it from in here. Open System Settings > General > Login Items and switch "
                        "Orvelline off and then on: that rewrites the list and drops the dead entry."};
    }
    return answer;
}

int32_t runCLI(const std::vector<std::string>& args) {
    std::string word = "status";
    const auto it = std::find(args.begin(), args.end(), "--startup");
    if (it != args.end() && it + 1 != args.end() && (it + 1)->rfind("--", 0) != 0) word = *(it + 1);
    if (word == "on" || word == "off") {
        std::printf("%s\n", set(word == "on").second.c_str());
        return startupTroubled(printStartupReport()) ? 1 : 0;
    }
    if (word == "repair") {
        const Answer answer = repair();
        std::printf("%s\n", answer.second.c_str());
        (void)printStartupReport();
        return startupTroubled(answer.first) ? 1 : 0;
    }
    return startupTroubled(printStartupReport()) ? 1 : 0;
}

void selfTest(const std::function<void(const std::string&, bool)>& check) {
    check("state() can say dangling, which a bool cannot carry", stateFromRaw("dangling").has_value());
    check("state() can say needsApproval rather than folding it into off", stateFromRaw("needsApproval").has_value());
    check("a missing bundle path is recognized as missing", !copyExists("/Applications/Orvelline-does-not-exist.app"));
    const auto& paths = installedPaths();
    const std::string home = platform::host::accountHome();
    auto holds = [&paths](const std::string& p) { return std::find(paths.begin(), paths.end(), p) != paths.end(); };
    check("both Applications folders count as installed",
          holds("/Applications/Orvelline.app") && holds(home + "/Applications/Orvelline.app"));
    char* cwd = ::getcwd(nullptr, 0);
    const std::string here = cwd ? cwd : "";
    std::free(cwd);
    check("a build-directory copy is NOT treated as installed", !holds(here + "/build.noindex/Orvelline.app"));
    const std::string running = bundlePath();
    check("registering is refused from anywhere but an installed app",
          holds(running) || set(true).first == State::unavailable);
    const auto id = bundleIdentifier();
    check("the .stage identity is never registrable, wherever it sits",
          std::string("com.zentrova.orvelline.stage") != canonicalBundleID &&
              (id == std::optional<std::string>(canonicalBundleID) || set(true).first == State::unavailable));
    check("negative control: the canonical id itself passes the id test",
          std::string(canonicalBundleID) == "com.zentrova.orvelline");
    check("a registrable identity requires BOTH the installed path and the canonical id",
          isRegistrableIdentity() == (holds(running) && id == std::optional<std::string>(canonicalBundleID)));
    const std::string build = home + "/Developer/orvelline/build.noindex/Orvelline.app";
    check("decoy: a foreign path whose bundle EXISTS is the launchable fault, never healthy",
          !holds(build) && recordVerdict(build, true).kind == RecordVerdict::Kind::foreign);
    check("negative control: the installed path with a live bundle is healthy",
          recordVerdict("/Applications/Orvelline.app", true).kind == RecordVerdict::Kind::healthy);
    check("a missing bundle is dangling wherever the record points",
          recordVerdict("/Applications/Orvelline.app", false).kind == RecordVerdict::Kind::dangling &&
              recordVerdict(build, false).kind == RecordVerdict::Kind::dangling);
    check("existence never launders identity: both Applications folders and only they are healthy homes",
          std::all_of(paths.begin(), paths.end(),
                      [](const std::string& p) { return recordVerdict(p, true).kind == RecordVerdict::Kind::healthy; }) &&
              recordVerdict(home + "/Applications/Old/Orvelline.app", true).kind != RecordVerdict::Kind::healthy);
    const std::string first = "3F2504E0-4F89-41D3-9A0C-0305E82C3301", second = "9B1DEB4D-3B7D-4BAD-9BDD-2B0D7B3DCB6D";
    const std::vector<std::string> names = {"BackgroundItems-v16.btm", "BackgroundItems-v18-" + first + ".btm",
                                            "BackgroundItems-v18-" + second + ".btm", "BackgroundItems-v18.btm"};
    std::string lower = second;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    check("the login database read is this account's own file, not the 17-object shell that sorts last",
          pickDatabase(names, lower) == std::optional<std::string>("BackgroundItems-v18-" + second + ".btm"));
    check("control: with no account UUID the old pick still answers",
          pickDatabase(names, std::nullopt) == std::optional<std::string>("BackgroundItems-v18.btm"));
    const BTMRecord current{canonicalBundleID, "/Applications/Orvelline.app", true};
    const BTMRecord former{FORMER_BUNDLE_ID, "/Applications/Orvelline.app", true};
    check("the measured case: an enabled old-id record at the installed path is the duplicate row",
          legacyDuplicate({current, former}) == std::optional<BTMRecord>(former));
    const BTMRecord formerOff{former.bundleID, former.path, false};
    const bool aloneIsNone = !legacyDuplicate({current}), offIsNone = !legacyDuplicate({current, formerOff});
    check("negative control: the current record alone, or an old-id record switched off, is no duplicate",
          aloneIsNone && offIsNone);

    // The live database.
    const auto listed = platform::login::listProtectedFolder(btmDir);
    const std::string notMeasured = std::string("NOT MEASURED the live database reads: ") + btmDir +
                                    " is not readable by this process (Full Disk Access); the reader was not exercised";
    if (!listed) {
        std::printf("%s\n", notMeasured.c_str());
        std::fflush(stdout);
        return;
    }
    const auto picked = pickDatabase(*listed, userUUID());
    if (picked && !platform::login::readProtectedFile(btmDir, *picked, size_t(16) << 20)) {
        std::printf("%s\n", notMeasured.c_str());
        std::fflush(stdout);
        return;
    }
    check("the live database is found (" + picked.value_or("none picked") + " among " +
              std::to_string(listed->size()) + " files)",
          picked.has_value());
    const size_t records = btmRecords(btmObjects()).size();
    check("the live database reads (" + std::to_string(records) + " app records; the reader is not inert)", records > 0);
}

} // namespace orv::LoginItem
