#include "Orvelline/updater/Switches.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvelline/updater/BundleInfo.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv::QVUpdate {

namespace {

constexpr const char* kDefaultFeedBase = "https://updates.zentrova.com";
constexpr const char* kDefaultTeam = "R8XKQ3TNV5";
// The log keeps under this size: the older half goes when it is passed.
constexpr size_t kLogLimit = size_t(1) << 20;

std::mutex configMu;
std::optional<std::string> feedBaseValue, teamValue;
std::optional<std::string> feedBaseOverride, teamOverride;
std::optional<std::string> logPathValue;
platform::Defaults* chosenStore = nullptr;

std::mutex liveMu;
std::function<bool()> mustNotInstallNowHook = [] { return false; };
bool holdsNoLiveWorkValue = false;
bool liveWorkDeclaredValue = false;

platform::SerialQueue& logQ() {
    static auto* q = new platform::SerialQueue("qv.update.log");
    return *q;
}

// The bundle's Info value, read once: the running bundle says which
// service and signer this build trusts.
std::string fromInfo(std::optional<std::string>& cache, const std::optional<std::string>& override,
                     const char* key, const char* fallback) {
    std::lock_guard lock(configMu);
    if (override) return *override;
    if (!cache) {
        std::optional<std::string> value;
        if (auto bundle = runningBundlePath())
            if (auto info = detail::readInfo(*bundle)) value = detail::infoString(*info, key);
        cache = value && !value->empty() ? *value : std::string(fallback);
    }
    return *cache;
}

bool readSwitch(const char* key, bool absent) { return defaults().getBool(key).value_or(absent); }

void writeSwitch(const char* key, bool on) {
    defaults().set(key, platform::Value(on));
    onPolicyChange();
}

// "~" expanded, "." and empty components dropped, ".." resolved in an
// absolute path.
std::string standardize(const std::string& path, const std::string& home) {
    std::string p = path;
    if (p == "~" || p.rfind("~/", 0) == 0) p = home + p.substr(1);
    const bool absolute = !p.empty() && p[0] == '/';
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= p.size()) {
        size_t slash = p.find('/', start);
        std::string part = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            if (absolute) {
                if (!parts.empty()) parts.pop_back();
            } else {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i || absolute ? "/" : "") + parts[i];
    return out.empty() ? (absolute ? "/" : ".") : out;
}

std::optional<std::string> linkText(const std::string& path) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n < 0 || size_t(n) >= sizeof buf) return std::nullopt;
    return std::string(buf, size_t(n));
}

// Symbolic links resolved one component at a time; a component that does
// not exist (and everything after it) is kept as written.
std::string resolveLinks(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    std::vector<std::string> todo;
    {
        size_t start = 1;
        while (start <= path.size()) {
            size_t slash = path.find('/', start);
            std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (!part.empty()) todo.push_back(part);
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }
    std::reverse(todo.begin(), todo.end());
    std::string done;
    int links = 0;
    bool missing = false;
    while (!todo.empty()) {
        std::string part = todo.back();
        todo.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            if (!missing) {
                const size_t cut = done.rfind('/');
                done = cut == std::string::npos ? "" : done.substr(0, cut);
                continue;
            }
        }
        const std::string next = done + "/" + part;
        struct stat st {};
        if (missing || ::lstat(next.c_str(), &st) != 0) {
            missing = true;
            done = next;
            continue;
        }
        if (S_ISLNK(st.st_mode) && links < 40) {
            auto target = linkText(next);
            if (target) {
                ++links;
                std::vector<std::string> parts;
                size_t start = 0;
                while (start <= target->size()) {
                    size_t slash = target->find('/', start);
                    std::string t = target->substr(start, slash == std::string::npos ? std::string::npos : slash - start);
                    if (!t.empty()) parts.push_back(t);
                    if (slash == std::string::npos) break;
                    start = slash + 1;
                }
                for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo.push_back(*it);
                if (!target->empty() && (*target)[0] == '/') done.clear();
                continue;
            }
        }
        done = next;
    }
    return done.empty() ? "/" : done;
}

// Appends one finished line; keeps the file under the limit by dropping
// its older half at a line boundary, under the lock other writers take.
void appendLogLine(const std::string& line) {
    const std::string path = logPath();
    platform::fs::makeDirs(platform::fs::dirName(path), 0700);
    platform::fs::FileLock lock(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) > kLogLimit) {
        if (auto text = platform::fs::readFile(path)) {
            size_t cut = text->find('\n', text->size() / 2);
            std::string kept = cut == std::string::npos ? std::string() : text->substr(cut + 1);
            (void)platform::fs::writeAtomic(path, kept, 0644, platform::fs::Durability::ReplacedOnly);
        }
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
}

} // namespace

namespace detail {

std::optional<platform::ValueDict> readInfo(const std::string& bundle) {
    auto bytes = platform::fs::readFile(bundle + "/Contents/Info.plist");
    if (!bytes || bytes->size() > platform::fs::kMaxStateFileBytes) return std::nullopt;
    auto root = platform::plist::decode(*bytes);
    if (!root || !root->asDictionary()) return std::nullopt;
    return *root->asDictionary();
}

std::optional<std::string> infoString(const platform::ValueDict& info, const std::string& key) {
    auto it = info.find(key);
    return it == info.end() ? std::nullopt : it->second.asString();
}

} // namespace detail

std::string appKey;
double checkInterval = 21600;

std::string feedKeyFromInfo() {
    if (auto bundle = runningBundlePath())
        if (auto info = detail::readInfo(*bundle)) {
            auto it = info->find("QVUpdateFeedKey");
            if (it != info->end())
                if (auto key = it->second.asString()) return *key;
        }
    return "orvelline";
}

std::string feedBase() { return fromInfo(feedBaseValue, feedBaseOverride, "QVUpdateFeedBase", kDefaultFeedBase); }
std::string teamID() { return fromInfo(teamValue, teamOverride, "QVUpdateTeamID", kDefaultTeam); }

platform::Defaults& qvStore() {
    std::lock_guard lock(configMu);
    if (!chosenStore) {
        const char* suite = std::getenv("QUELMAR_CAPTURE_DEFAULTS_SUITE");
        if (suite && *suite) chosenStore = platform::Defaults::suite(suite);
        if (!chosenStore) chosenStore = &platform::Defaults::standard();
    }
    return *chosenStore;
}

platform::Defaults& defaults() { return qvStore(); }

bool autoCheck() { return readSwitch(kAutoCheck, true); }
void setAutoCheck(bool on) { writeSwitch(kAutoCheck, on); }
bool autoDownload() { return readSwitch(kAutoDownload, true); }
void setAutoDownload(bool on) { writeSwitch(kAutoDownload, on); }
bool autoInstall() { return readSwitch(kAutoInstall, true); }
void setAutoInstall(bool on) { writeSwitch(kAutoInstall, on); }
namespace {
// The experience self test's reading of the switch: it checks the hold both
// ways without writing the person's preferences.
std::optional<bool>& silentHeldForSelftest() {
    static std::optional<bool> held;
    return held;
}
} // namespace
void holdSilentWhenActiveForSelftest(std::optional<bool> on) { silentHeldForSelftest() = on; }
bool silentWhenActive() {
    if (const auto held = silentHeldForSelftest()) return *held;
    return readSwitch(kSilentWhenActive, false);
}
void setSilentWhenActive(bool on) { writeSwitch(kSilentWhenActive, on); }
bool fullyAutomatic() { return autoCheck() && autoDownload() && autoInstall(); }
void setFullyAutomatic(bool on) {
    writeSwitch(kAutoCheck, on);
    writeSwitch(kAutoDownload, on);
    writeSwitch(kAutoInstall, on);
}
bool installsWithoutAsking() { return silentWhenActive() && autoInstall(); }

bool asksBeforeInstall(bool interactive, bool silent, bool autoInst) { return interactive && !(silent && autoInst); }
bool relaunchesInFront(bool interactive, bool silent, bool autoInst) {
    return asksBeforeInstall(interactive, silent, autoInst);
}
bool announcesHeldUpdate(bool silent, bool autoInst) { return !(silent && autoInst); }
bool liveWorkGateApplies(bool interactive, bool silent, bool autoInst) { return !interactive || (silent && autoInst); }

std::function<bool()> autoEnabled = [] { return autoCheck(); };
std::function<void(const std::string&)> onStatus = [](const std::string&) {};
std::function<void(const std::string&)> onPendingUpdate = [](const std::string&) {};
std::function<void()> onPolicyChanged = [] {};
std::function<bool()> shouldDeferInstall = [] { return false; };
std::function<void(const std::string&)> onJustUpdated = [](const std::string&) {};
std::function<void(const std::string&)> onNewerBuildInstalled = [](const std::string&) {};
std::function<void(const std::string&, const std::string&)> presentNotice;
std::function<bool(const std::string&, const std::string&, const std::string&, const std::string&)> presentConfirm;

bool mustNotInstallNow() {
    std::function<bool()> hook;
    {
        std::lock_guard lock(liveMu);
        hook = mustNotInstallNowHook;
    }
    return hook && hook();
}
void setMustNotInstallNow(std::function<bool()> hook) {
    std::lock_guard lock(liveMu);
    mustNotInstallNowHook = std::move(hook);
    liveWorkDeclaredValue = true;
}
bool holdsNoLiveWork() {
    std::lock_guard lock(liveMu);
    return holdsNoLiveWorkValue;
}
void setHoldsNoLiveWork(bool value) {
    std::lock_guard lock(liveMu);
    holdsNoLiveWorkValue = value;
    liveWorkDeclaredValue = true;
}
bool liveWorkDeclared() {
    std::lock_guard lock(liveMu);
    return liveWorkDeclaredValue;
}

std::string backgroundCheckNotification() { return "qvupdate." + appKey + ".checkForUpdates"; }

std::optional<double> lastCheckDate() {
    const double v = defaults().getDouble(kLastCheck);
    if (!(v > 0)) return std::nullopt;
    return v;
}

bool installsInPlace(const std::string& bundlePath, const std::string& home) {
    const std::string path = standardize(bundlePath, home);
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".app") != 0) return false;
    const std::string parent = platform::intl::asciiLower(resolveLinks(platform::fs::dirName(path))) + "/";
    if (parent.find(".app/") != std::string::npos) return false;
    const std::string homeApps = platform::intl::asciiLower(resolveLinks(standardize(home, home))) + "/applications/";
    return parent.rfind("/applications/", 0) == 0 || parent.rfind(homeApps, 0) == 0;
}

bool installsInPlace(const std::string& bundlePath) { return installsInPlace(bundlePath, platform::fs::home()); }

std::string logPath() {
    std::lock_guard lock(configMu);
    if (!logPathValue) {
        std::string name;
        if (auto bundle = runningBundlePath()) {
            if (auto info = detail::readInfo(*bundle)) name = detail::infoString(*info, "CFBundleName").value_or("");
            if (name.empty()) {
                name = platform::fs::baseName(*bundle);
                if (auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(0, dot);
            }
        } else {
            name = platform::fs::baseName(platform::host::executablePath());
        }
        logPathValue = platform::fs::home() + "/Library/Logs/" + name + "/updater.log";
    }
    return *logPathValue;
}

void setLogPath(const std::string& path) {
    std::lock_guard lock(configMu);
    logPathValue = path;
}

void trace(const std::string& message) {
    platform::host::systemLog("[QVUpdate] " + message);
    logQ().async([message] {
        const std::string stamp =
            platform::intl::formatDate(platform::Clock::wall(), "yyyy-MM-dd HH:mm:ss", platform::intl::fixedStyle());
        appendLogLine(stamp + " app: " + message + "\n");
    });
}

std::string timeStamp() {
    return platform::intl::asciiLower(platform::intl::formatDate(platform::Clock::wall(), "h:mma", platform::intl::currentStyle()));
}

void onPolicyChange() {
    platform::MainLoop::post([] {
        if (onPolicyChanged) onPolicyChanged();
    });
}

namespace testing {

void setFeedBase(std::optional<std::string> base) {
    std::lock_guard lock(configMu);
    feedBaseOverride = std::move(base);
}

void setTeamID(std::optional<std::string> team) {
    std::lock_guard lock(configMu);
    teamOverride = std::move(team);
}

void flushTrace() {
    logQ().sync([] {});
}

void resetConfigForTests() {
    std::lock_guard lock(configMu);
    feedBaseValue.reset();
    teamValue.reset();
    feedBaseOverride.reset();
    teamOverride.reset();
    logPathValue.reset();
    chosenStore = nullptr;
}

void resetSwitches() {
    flushTrace();
    resetConfigForTests();
    {
        std::lock_guard lock(liveMu);
        mustNotInstallNowHook = [] { return false; };
        holdsNoLiveWorkValue = false;
        liveWorkDeclaredValue = false;
    }
    appKey.clear();
    checkInterval = 21600;
    autoEnabled = [] { return autoCheck(); };
    onStatus = [](const std::string&) {};
    onPendingUpdate = [](const std::string&) {};
    onPolicyChanged = [] {};
    shouldDeferInstall = [] { return false; };
    onJustUpdated = [](const std::string&) {};
    onNewerBuildInstalled = [](const std::string&) {};
    presentNotice = nullptr;
    presentConfirm = nullptr;
}

} // namespace testing

} // namespace orv::QVUpdate
