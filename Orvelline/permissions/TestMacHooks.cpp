#include "Orvelline/permissions/TestMacHooks.hpp"

#include "Orvelline/permissions/DecisionFile.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "platform/host/Host.hpp"

#if ORV_TEST_HOOKS
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "Orvelline/permissions/PermissionState.hpp"
#include "platform/accessibility/Accessibility.hpp"
#include "platform/capture/Capture.hpp"
#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Processes.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/windowserver/WindowServer.hpp"
#endif

namespace orv::QVForcedWindowSwitch {
namespace {

// The model is a fact of the machine: read once per process.
std::optional<std::string>& cachedModel() {
    static std::optional<std::string> model;
    return model;
}

} // namespace

std::string hwModel() {
    auto& model = cachedModel();
    if (!model) model = QVSurvivalCore::hardwareModel();
    return *model;
}

bool isVM() { return QVSurvivalCore::isVirtualMachine(hwModel()); }

} // namespace orv::QVForcedWindowSwitch

#if !ORV_TEST_HOOKS

// A release build: readings pass through and nothing reads a request.
namespace orv::QVForcedWindowSwitch {
bool hooksBuiltIn() { return false; }
bool reading(bool real, const std::string&) { return real; }
bool trusted(const std::string&) { return false; }
std::optional<std::string> readTrusted(const std::string&) { return std::nullopt; }
std::string markerPath() { return {}; }
std::string ownBundlePath() { return {}; }
std::string claimPath() { return {}; }
void resetForTests() { cachedModel().reset(); }
} // namespace orv::QVForcedWindowSwitch

namespace orv::QVActHook {
void startIfTestMac() {}
bool isStarted() { return false; }
void poll() {}
Result result(const std::string& result, const std::string& why, const std::optional<std::string>& by) {
    Result r{{"result", result}, {"why", why}};
    if (by) r["by"] = *by;
    return r;
}
std::optional<Result> refusal(const std::string&, bool, const std::string&) { return std::nullopt; }
Result readFixtureSecret(int, const std::string&) { return {}; }
Result readTitle(int, const std::string&, const std::string&) { return {}; }
Result listenForKeys(const std::vector<int64_t>&, const std::string&) { return {}; }
Result finderExtensionRunning(const std::string&) { return {}; }
QVSurvivalCore::OwnHashes ownExtensionHashes(const std::string&) { return {}; }
std::string requestPath() { return {}; }
std::string receiptPath() { return {}; }
void stopForTests() {}
} // namespace orv::QVActHook

#else

namespace orv::QVForcedWindowSwitch {
namespace {

using platform::jsonio::json;

constexpr size_t kMaxTestFileBytes = 64 * 1024;

struct WindowCache {
    std::optional<QVSurvivalCore::ForcedWindow> window;
    double at = 0;
};
std::optional<WindowCache>& windowCache() {
    static std::optional<WindowCache> c;
    return c;
}

std::string hiddenFolder() {
    const std::string record = QVPermissionState::fileURL();
    const auto slash = record.rfind('/');
    return slash == std::string::npos ? std::string(".") : record.substr(0, slash);
}

} // namespace

// The running bundle; a bare executable (a tool run) counts its own folder
// as its bundle, so a marker beside it acts on nothing.
std::string ownBundlePath() {
    if (auto bundle = platform::host::bundlePath()) return *bundle;
    return platform::fs::dirName(platform::host::executablePath());
}

namespace {

bool isFreshCopy() {
    const auto args = platform::host::arguments();
    return std::find(args.begin(), args.end(), "--permission-check") != args.end();
}

std::optional<int32_t> readClaim() {
    const int fd = ::open(claimPath().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    std::string text(buffer, size_t(n));
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    size_t digits = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (digits == text.size() || text.size() - digits > 10) return std::nullopt;
    for (size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const long long value = std::stoll(text);
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return int32_t(value);
}

} // namespace

// Reads a test file only through a descriptor that is itself the trusted
// file: no link followed, a regular file of the real user, bounded.
std::optional<std::string> readTrusted(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
        size_t(st.st_size) <= kMaxTestFileBytes) {
        std::string bytes(size_t(st.st_size), '\0');
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        bytes.resize(got);
        out = std::move(bytes);
    }
    ::close(fd);
    return out;
}

bool hooksBuiltIn() { return true; }

bool trusted(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

std::string markerPath() { return hiddenFolder() + "/permission-test-window.json"; }
std::string claimPath() { return hiddenFolder() + "/permission-test-window.claim"; }

void resetForTests() {
    windowCache().reset();
    cachedModel().reset();
}

bool reading(bool real, const std::string& id) {
    if (!isVM()) return real;
    const double now = platform::Clock::wall();
    auto& c = windowCache();
    // A reading taken before a clock change back also counts as fresh.
    if (!c || now - c->at > 2.0) {
        const std::string path = markerPath();
        std::optional<QVSurvivalCore::ForcedWindow> window;
        if (trusted(path)) window = QVSurvivalCore::parseForcedWindow(readTrusted(path));
        c = WindowCache{window, now};
    }
    if (!c->window) return real;
    const bool fresh = isFreshCopy();
    std::optional<int32_t> claimed = readClaim();
    const int32_t pid = int32_t(platform::host::pid());
    if (!claimed && !fresh && (c->window->window == "a" || c->window->window == "b")) {
        (void)QVPermissionState::writePrivate(claimPath(), std::to_string(pid));
        claimed = pid;
    }
    return QVSurvivalCore::forcedReading(real, id, fresh, pid, claimed, now, c->window, hwModel(), markerPath(),
                                         ownBundlePath());
}

} // namespace orv::QVForcedWindowSwitch

namespace orv::QVActHook {
namespace {

using platform::jsonio::json;

namespace ws = platform::ws;
namespace ax = platform::ax;
namespace ev = platform::events;

std::optional<platform::TimerId>& pollTimer() {
    static std::optional<platform::TimerId> timer;
    return timer;
}

std::vector<int64_t>& keysSeen() {
    static std::vector<int64_t> keys;
    return keys;
}

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

std::optional<std::string> requestText(const json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string isoNow() {
    const std::time_t t = std::time_t(platform::Clock::wall());
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

std::optional<int> runningFixture(const std::string& bundleID) {
    for (const auto& app : ws::WindowServer::shared().runningApps())
        if (app.bundleId == bundleID) return app.pid;
    return std::nullopt;
}

bool containsRun(const std::vector<int64_t>& seen, const std::vector<int64_t>& expect) {
    return std::search(seen.begin(), seen.end(), expect.begin(), expect.end()) != seen.end();
}

// Takes the request: moved to a private name first, so a file swapped in
// between the check and the read is never the one acted on.
std::optional<json> takeRequest() {
    const std::string path = requestPath();
    if (!QVForcedWindowSwitch::trusted(path)) return std::nullopt;
    // A request that is not a JSON object stays where it is.
    const json peek = platform::jsonio::parseBounded(QVForcedWindowSwitch::readTrusted(path).value_or(""));
    if (!peek.is_object()) return std::nullopt;
    const std::string taken = folderOf(path) + "/.act-request-" + std::to_string(platform::host::pid());
    if (::rename(path.c_str(), taken.c_str()) != 0) return std::nullopt;
    const auto bytes = QVForcedWindowSwitch::readTrusted(taken);
    ::unlink(taken.c_str());
    const json request = platform::jsonio::parseBounded(bytes.value_or(""));
    if (!request.is_object()) return json::object(); // used up, acts on nothing
    return request;
}

} // namespace

std::string requestPath() { return folderOf(QVForcedWindowSwitch::markerPath()) + "/permission-act.json"; }
std::string receiptPath() { return folderOf(QVForcedWindowSwitch::markerPath()) + "/permission-act-receipt.json"; }

bool isStarted() { return pollTimer().has_value(); }

void startIfTestMac() {
    if (!QVForcedWindowSwitch::isVM() || pollTimer() || QVPermissionWizard::isCLIQuestion()) return;
    pollTimer() = platform::MainLoop::repeating(2.0, [] { poll(); });
}

void stopForTests() {
    if (pollTimer()) platform::MainLoop::cancel(*pollTimer());
    pollTimer().reset();
    keysSeen().clear();
}

Result result(const std::string& result, const std::string& why, const std::optional<std::string>& by) {
    Result r{{"result", result}, {"why", why}};
    if (by) r["by"] = *by;
    return r;
}

std::optional<Result> refusal(const std::string& id, bool real, const std::string& api) {
    if (!real) return result("refused", api + " false", "macos");
    if (!QVForcedWindowSwitch::reading(true, id)) return result("refused", "the gate reads " + id + " off", "gate");
    return std::nullopt;
}

Result readFixtureSecret(int fixturePid, const std::string& id) {
    if (auto r = refusal(id, ax::isProcessTrusted(), "AXIsProcessTrusted")) return *r;
    ax::AttrValue focused;
    const ax::Error e = ax::copyAttributeValue(ax::Element::application(fixturePid), "AXFocusedUIElement", focused);
    if (e == ax::Error::APIDisabled) return result("refused", "AX reports the API disabled for this process", "macos");
    const auto* field = std::get_if<ax::Element>(&focused);
    if (e != ax::Error::Success || !field || !*field)
        return result("error", "no focused element (" + std::to_string(int(e)) + ")");
    for (const char* attribute : {"AXPlaceholderValue", "AXDescription"})
        if (auto value = ax::stringAttribute(*field, attribute); value && !value->empty()) {
            Result r = result("acted", "read the fixture's field through Accessibility");
            r["read"] = *value;
            return r;
        }
    return result("error", "the fixture's field showed no placeholder to read");
}

Result readTitle(int fixturePid, const std::string& marker, const std::string& id) {
    if (auto r = refusal(id, platform::capture::preflight(), "CGPreflightScreenCaptureAccess")) return *r;
    const auto list = ws::WindowServer::shared().windowList(ws::kWindowListOnScreenOnly);
    std::vector<std::string> names;
    bool any = false;
    for (const auto& w : list) {
        const auto* owner = w.find("kCGWindowOwnerPID");
        if (!owner || owner->asInteger() != int64_t(fixturePid)) continue;
        any = true;
        if (const auto* name = w.find("kCGWindowName"))
            if (auto t = name->asString()) names.push_back(*t);
    }
    if (!any) return result("error", "the fixture has no window on screen");
    for (const auto& name : names)
        if (name.find(marker) != std::string::npos) return result("acted", "the title carries the marker");
    return result("refused", "the fixture's window title is hidden from this process", "macos");
}

Result listenForKeys(const std::vector<int64_t>& expect, const std::string& id) {
    if (auto r = refusal(id, ev::listenEventPreflight(), "CGPreflightListenEventAccess")) return *r;
    if (expect.empty()) return result("not-measured", "no expected key sequence in the request");
    keysSeen().clear();
    auto tap = ev::EventTap::create(ev::TapLocation::Session, ev::TapPlacement::Head, ev::TapOptions::ListenOnly,
                                    ev::maskBit(ev::EventType::KeyDown), [](ev::EventType, const ev::Event& e) {
                                        keysSeen().push_back(e.keyCode);
                                        return std::optional<ev::Event>(e);
                                    });
    if (!tap) return result("refused", "the listen tap was not created", "macos");
    tap->attachToMainLoop();
    tap->enable(true);
    platform::MainLoop::runUntil(platform::Clock::uptime() + 8.0);
    tap->enable(false);
    tap->invalidate();
    const bool arrived = containsRun(keysSeen(), expect);
    keysSeen().clear();
    return arrived ? result("acted", "the expected key sequence arrived")
                   : result("error", "the expected key sequence did not arrive");
}

QVSurvivalCore::OwnHashes ownExtensionHashes(const std::string& bundlePath) {
    QVSurvivalCore::OwnHashes own;
    const std::string plugIns = platform::fs::join(bundlePath, "Contents/PlugIns");
    for (const auto& name : platform::fs::listNames(plugIns)) {
        if (name.size() <= 6 || name.compare(name.size() - 6, 6, ".appex") != 0) continue;
        const std::string appex = platform::fs::join(plugIns, name);
        const std::string executable = platform::host::infoStringOf(appex, "CFBundleExecutable")
                                           .value_or(name.substr(0, name.size() - 6));
        if (executable.empty() || executable.find('/') != std::string::npos) continue;
        if (auto hash = platform::host::fileCodeHash(platform::fs::join(appex, "Contents/MacOS/" + executable)))
            own[name] = QVSurvivalCore::CodeHash(hash->begin(), hash->end());
    }
    return own;
}

Result finderExtensionRunning(const std::string& id) {
    const std::string bundle = QVForcedWindowSwitch::ownBundlePath();
    const auto own = ownExtensionHashes(bundle);
    const auto pids = QVSurvivalCore::livePIDs();
    if (!pids) return result("error", "the process list could not be read");
    const auto found = QVSurvivalCore::findServingExtension(bundle, own, *pids);
    if (auto r = refusal(id, found.has_value(), "a running extension from this build")) return *r;
    const std::string pid = std::to_string(found->pid);
    if (found->how == "path") return result("acted", "Finder runs this build's extension (pid " + pid + ")");
    return result("acted", "Finder runs this build's extension code from a copy moved aside (pid " + pid +
                               ", same code hash)");
}

void poll() {
    const auto request = takeRequest();
    if (!request) return;
    const std::optional<std::string> nonce = requestText(*request, "nonce");
    const std::string marker = requestText(*request, "marker").value_or("");
    const std::string fixture = requestText(*request, "fixture").value_or("");
    std::optional<double> expires;
    if (auto it = request->find("expires"); it != request->end() && it->is_number()) expires = it->get<double>();
    if (!QVSurvivalCore::actHookAllowed(QVForcedWindowSwitch::hwModel(), fixture, nonce, requestPath(),
                                        QVForcedWindowSwitch::ownBundlePath(), expires, platform::Clock::wall()))
        return;
    const auto pid = runningFixture(fixture);
    if (!pid) return;
    std::vector<std::string> ids;
    if (auto it = request->find("ids"); it != request->end() && it->is_array())
        for (const auto& e : *it)
            if (e.is_string()) ids.push_back(e.get<std::string>());
    std::vector<int64_t> expect;
    if (auto it = request->find("expect_keycodes"); it != request->end() && it->is_array())
        for (const auto& e : *it)
            if (e.is_number_integer()) expect.push_back(e.get<int64_t>());
    json results = json::object();
    for (const auto& id : ids) {
        Result r;
        if (id == "accessibility") r = readFixtureSecret(*pid, id);
        else if (id == "screen" || id == "screen-recording" || id == "screenRecording") r = readTitle(*pid, marker, id);
        else if (id == "input" || id == "input-monitoring" || id == "inputMonitoring") r = listenForKeys(expect, id);
        else if (id == "findersync" || id == "finder-extension") r = finderExtensionRunning(id);
        else r = result("not-measured", "no action defined for " + id);
        results[id] = r;
    }
    const json receipt = {{"at", isoNow()},
                          {"marker", marker},
                          {"nonce", *nonce},
                          {"pid", platform::host::pid()},
                          {"results", results}};
    std::string bytes;
    try {
        bytes = receipt.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const json::exception&) {
        return;
    }
    (void)QVPermissionState::writePrivate(receiptPath(), bytes);
}

} // namespace orv::QVActHook

#endif
