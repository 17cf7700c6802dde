#include "platform/ui/Feedback.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/browser/Browser.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Processes.hpp"
#include "platform/host/UrlSchemes.hpp"
#include "platform/notify/AppEvents.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/process/ChildProcess.hpp"
#include "platform/process/ToolTable.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace platform::ui::feedback {

namespace {

struct Record {
    std::mutex mu;
    std::vector<std::string> acts;
    int haptics = 0;
    int beeps = 0;
    int announcements = 0;
};

Record& rec() {
    static Record r;
    return r;
}

void append(const std::string& file, const std::string& line) {
    if (!fs::makePrivateDir(fs::simmacRoot())) return;
    (void)fs::appendLogLine(fs::join(fs::join(fs::simmacRoot(), "log"), file), line);
}

const char* name(HapticPattern p) {
    switch (p) {
    case HapticPattern::Generic: return "generic";
    case HapticPattern::Alignment: return "alignment";
    case HapticPattern::LevelChange: return "levelChange";
    }
    return "generic";
}

std::string scheme(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string s = url.substr(0, colon);
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

void performHaptic(HapticPattern pattern) {
    const std::string act = std::string("haptic ") + name(pattern);
    {
        std::lock_guard lock(rec().mu);
        rec().acts.push_back(act);
        ++rec().haptics;
    }
    append("haptics.log", name(pattern));
}

void beep() {
    {
        std::lock_guard lock(rec().mu);
        rec().acts.push_back("beep");
        ++rec().beeps;
    }
    append("beeps.log", "beep");
}

bool announce(const std::string& text, int priority) {
    if (text.empty()) return false;
    {
        std::lock_guard lock(rec().mu);
        rec().acts.push_back("announce " + text);
        ++rec().announcements;
    }
    append("announcements.log", std::to_string(priority) + " " + text);
    return true;
}

namespace {

// A one-time code never stands in a log: the value of each "code" item of
// the query shows as "…".
std::string withoutCodes(const std::string& url) {
    const size_t q = url.find('?');
    if (q == std::string::npos) return url;
    std::string out = url.substr(0, q + 1);
    const size_t hash = url.find('#', q);
    const std::string query = url.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1);
    size_t at = 0;
    while (at <= query.size()) {
        const size_t amp = std::min(query.find('&', at), query.size());
        const std::string item = query.substr(at, amp - at);
        out += item.rfind("code=", 0) == 0 ? "code=…" : item;
        if (amp < query.size()) out += "&";
        at = amp + 1;
    }
    if (hash != std::string::npos) out += url.substr(hash);
    return out;
}

bool claimsScheme(const std::string& bundlePath, const std::string& scheme) {
    for (const auto& claimed : host::infoURLSchemes(bundlePath)) {
        std::string lower = claimed;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower == scheme) return true;
    }
    return false;
}

// The running app whose bundle claims the scheme takes the address.
bool handToRunningApp(const std::string& scheme, const std::string& url) {
    for (const auto& app : ws::WindowServer::shared().runningApps()) {
        if (!app.bundleId || !app.bundlePath) continue;
        if (!claimsScheme(*app.bundlePath, scheme)) continue;
        const auto sent = appevents::send(*app.bundleId, appevents::openURLs, {{"url", url}});
        if (sent) return true;
        host::systemLog("Launch Services: " + *app.bundleId + " did not take a " + scheme + " address: " + sent.error);
    }
    return false;
}

void record(bool handled, const std::string& url) {
    const std::string act = (handled ? "open " : "refused ") + withoutCodes(url);
    {
        std::lock_guard lock(rec().mu);
        rec().acts.push_back(act);
    }
    append("opened-urls.log", act);
}

// Addresses waiting for a started app to be ready. Never destroyed: a
// waiter may still run while the process exits.
struct Pending {
    std::mutex mu;
    std::condition_variable done;
    int waiting = 0;
    int refused = 0; // since the last wait
    bool ending = false; // the process ends: a waiter gives up at its next look
};

Pending& pending() {
    static auto* p = new Pending;
    return *p;
}

// Off the caller's thread: the address goes to the app once its socket is
// up, or is refused when it is not up in time (the process clock, so tests
// can run the wait out).
void deliverWhenReady(const std::string& bundleId, const std::string& url) {
    {
        std::lock_guard lock(pending().mu);
        ++pending().waiting;
    }
    // As the process ends, the waiters give up and are waited for.
    static const bool stopsAtEnd = [] {
        ending::atStop([] {
            auto& p = pending();
            std::unique_lock lock(p.mu);
            p.ending = true;
            p.done.wait(lock, [&] { return p.waiting == 0; });
        });
        return true;
    }();
    (void)stopsAtEnd;
    const double deadline = Clock::uptime() + launchReadySeconds;
    const bool started = ending::startThread("address delivery", [bundleId, url, deadline] {
        bool delivered = false;
        for (;;) {
            if (DistributedNotificationCenter::isAppRunning(bundleId)) {
                const auto sent = appevents::send(bundleId, appevents::openURLs, {{"url", url}});
                delivered = sent.ok;
                if (delivered) break;
            }
            if (Clock::uptime() >= deadline) break;
            {
                std::lock_guard lock(pending().mu);
                if (pending().ending) break;
            }
            if (ending::sleepUnlessStopping(0.02)) break;
        }
        if (!delivered) host::systemLog("Launch Services: " + bundleId + " was not ready for an address in time");
        record(delivered, url);
        std::lock_guard lock(pending().mu);
        --pending().waiting;
        if (!delivered) ++pending().refused;
        pending().done.notify_all();
    });
    if (started) return;
    record(false, url);
    std::lock_guard lock(pending().mu);
    --pending().waiting;
    ++pending().refused;
    pending().done.notify_all();
}

// No running app claims the scheme: the installed copy that does (where a
// person puts apps) is started and gets the address when it is ready.
bool launchInstalledApp(const std::string& scheme, const std::string& url) {
    for (const std::string& folder : {fs::join(fs::home(), "Applications"), fs::systemPath("/Applications")}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string bundle = entry.path().string();
            if (entry.path().extension() != ".app" || !claimsScheme(bundle, scheme)) continue;
            const auto bundleId = host::infoStringOf(bundle, "CFBundleIdentifier");
            const auto executable = host::bundleExecutable(bundle);
            if (!bundleId || bundleId->empty() || !executable) continue;
            SpawnOptions options{*executable.value, {}};
            options.environment[kLaunchEventVariable] = "oapp";
            options.environment[kLaunchFrontVariable] = "1";
            options.out = options.err = Stream::Null;
            const auto started = startDetached(options);
            if (!started.ok) {
                host::systemLog("Launch Services: " + bundle + " did not start for a " + scheme + " address: " + started.reason);
                continue;
            }
            (void)host::recordSystemLaunch(started.pid);
            deliverWhenReady(*bundleId, url);
            return true;
        }
    }
    return false;
}

} // namespace

bool waitForPendingOpens() {
    std::unique_lock lock(pending().mu);
    pending().done.wait(lock, [] { return pending().waiting == 0; });
    return std::exchange(pending().refused, 0) == 0;
}

bool openURL(const std::string& url) {
    const std::string s = scheme(url);
    const bool companion = s == "sallowmere" && Workspace::urlForApplicationToOpen(url).has_value();
    const bool web = s == "http" || s == "https" || s == "mailto" || s == "x-apple.systempreferences";
    const bool handled = web || companion || (!s.empty() && handToRunningApp(s, url));
    // A started app's line is written when it took the address or ran out of time.
    const bool starting = !handled && !s.empty() && launchInstalledApp(s, url);
    if (!starting) record(handled, url);
    if (s == "http" || s == "https") (void)browser::open(withoutCodes(url)); // a tab of the default browser
    if (s == "x-apple.systempreferences") {
        // System Settings comes forward with the pane.
        std::string error;
        if (!ws::WindowServer::shared().openURL(url, &error))
            host::systemLog("System Settings did not open " + url + ": " + error);
    }
    if (companion) {
        const auto tool = ToolTable::shared().resolve(companionTool);
        SpawnOptions options{tool.executable, {url}};
        options.out = options.err = Stream::Null;
        const auto started = tool.missing.empty() ? startDetached(options) : DetachedStart{false, 0, false, tool.missing};
        if (!started.ok) host::systemLog("The companion app did not take " + url + ": " + started.reason);
    }
    return handled || starting;
}

std::vector<std::string> recorded() {
    std::lock_guard lock(rec().mu);
    return rec().acts;
}

int hapticCount() {
    std::lock_guard lock(rec().mu);
    return rec().haptics;
}

int beepCount() {
    std::lock_guard lock(rec().mu);
    return rec().beeps;
}

int announcementCount() {
    std::lock_guard lock(rec().mu);
    return rec().announcements;
}

void resetForTests() {
    std::lock_guard lock(rec().mu);
    rec().acts.clear();
    rec().haptics = rec().beeps = rec().announcements = 0;
}

} // namespace platform::ui::feedback
