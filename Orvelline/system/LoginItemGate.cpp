#include "Orvelline/system/LoginItemGate.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <utility>

#include "platform/fs/Fs.hpp"
#include "platform/fs/MacPath.hpp"
#include "platform/host/Account.hpp"
#include "platform/host/Host.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/login/LoginItems.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::LoginItemGate {

namespace {

std::mutex& noteLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::set<std::string>& noted() {
    static auto* set = new std::set<std::string>;
    return *set;
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) parts.push_back(path.substr(at, end - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return parts;
}

bool endsWithAppIgnoringCase(const std::string& name) {
    return name.size() >= 5 && platform::intl::asciiLower(name.substr(name.size() - 4)) == ".app";
}

std::string resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out = real;
    std::free(real);
    return out;
}

std::optional<std::pair<dev_t, ino_t>> identity(const std::string& macPath) {
    struct stat st{};
    if (::stat(platform::fs::systemPath(macPath).c_str(), &st) != 0) return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

std::string judgedPath() { return testPath ? *testPath : runningPath(); }

void skip(const std::string& verb, const Item& item) {
    const std::string key = verb + " " + item.description();
    {
        std::lock_guard lock(noteLock());
        if (!noted().insert(key).second) return;
    }
    platform::host::systemLog("[login-gate] skipped " + verb + " " + item.description() +
                              ": not an installed copy (" + judgedPath() + ")");
}

// The service object for an item; none when the service hands back none.
std::optional<platform::login::AppService> service(const Item& item) {
    if (trap) {
        ++trapped;
        return std::nullopt;
    }
    switch (item.kind) {
    case Item::Kind::mainApp: return platform::login::mainAppService();
    case Item::Kind::loginItem: return platform::login::loginItemService(item.name);
    case Item::Kind::agent: return platform::login::agentService(item.name);
    case Item::Kind::daemon: return platform::login::daemonService(item.name);
    }
    return std::nullopt;
}

} // namespace

std::string Item::description() const {
    switch (kind) {
    case Kind::mainApp: return "mainApp";
    case Kind::loginItem: return "loginItem " + name;
    case Kind::agent: return "agent " + name;
    case Kind::daemon: return "daemon " + name;
    }
    return "mainApp";
}

std::vector<std::string> appParents(const std::string& path) {
    const auto parts = components(path);
    std::vector<std::string> parents;
    std::string prefix;
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool bundle =
            endsWithAppIgnoringCase(parts[i]) && (i + 1 == parts.size() || parts[i + 1] == "Contents");
        if (bundle) parents.push_back(prefix.empty() ? "/" : prefix);
        prefix += "/" + parts[i];
    }
    return parents;
}

std::vector<std::string> roots(const std::string& home) {
    std::string homeApps = home;
    if (homeApps.empty() || homeApps.back() != '/') homeApps += "/";
    homeApps += "Applications";
    return {"/Applications", homeApps, "/System/Volumes/Data/Applications", "/System/Volumes/Data" + homeApps};
}

bool installed(const std::string& path, const std::string& home) {
    const auto rootList = roots(home);
    for (const auto& parent : appParents(path)) {
        const std::string p = platform::intl::asciiLower(parent);
        for (const auto& root : rootList)
            if (p == platform::intl::asciiLower(root)) return true;
    }
    return false;
}

bool installedOnDisk(const std::string& path, const std::string& home) {
    const auto rootList = roots(home);
    std::vector<std::pair<dev_t, ino_t>> ids;
    for (size_t i = 0; i < 2; ++i)
        if (auto id = identity(rootList[i])) ids.push_back(*id);
    if (ids.empty()) return false;
    for (const auto& parent : appParents(path)) {
        auto id = identity(parent);
        if (!id) continue;
        for (const auto& root : ids)
            if (*id == root) return true;
    }
    return false;
}

std::string accountHome() { return resolved(platform::host::accountHome()); }

std::string runningPath() {
    const auto bundle = platform::host::bundlePath();
    return platform::fs::macPath(resolved(bundle ? *bundle : platform::host::executablePath()));
}

bool mayAsk() {
    const std::string home = accountHome();
    if (testPath) return installed(*testPath, home);
    const std::string path = runningPath();
    return installed(path, home) || installedOnDisk(path, home);
}

std::optional<int> status(const Item& item) {
    if (!mayAsk()) {
        skip("status", item);
        return std::nullopt;
    }
    auto svc = service(item);
    if (!svc) return std::nullopt;
    return svc->status();
}

bool registerItem(const Item& item) {
    if (!mayAsk()) {
        skip("register", item);
        return false;
    }
    auto svc = service(item);
    if (!svc) return false;
    std::string error;
    if (!svc->registerService(&error)) throw std::runtime_error(error);
    return true;
}

bool unregisterItem(const Item& item) {
    if (!mayAsk()) {
        skip("unregister", item);
        return false;
    }
    auto svc = service(item);
    if (!svc) return false;
    std::string error;
    if (!svc->unregisterService(&error)) throw std::runtime_error(error);
    return true;
}

std::string label(std::optional<int> s) {
    // Only an installed copy gets this far: no status means the service handed back no object.
    if (!s) return "no service object";
    switch (*s) {
    case kNotRegistered: return "notRegistered";
    case kEnabled: return "enabled";
    case kRequiresApproval: return "requiresApproval";
    case kNotFound: return "notFound";
    default: return "unknown";
    }
}

std::optional<std::string> readAtLaunch(std::vector<Item> items) {
    if (!mayAsk()) return std::nullopt;
    if (items.empty()) items.push_back(Item::mainApp());
    std::string text;
    for (const auto& item : items) {
        std::string word;
        if (trap) {
            ++trapped;
            word = label(std::nullopt);
        } else {
            auto svc = service(item);
            word = label(svc ? std::optional<int>(svc->status()) : std::nullopt);
        }
        if (!text.empty()) text += " ";
        text += item.description() + "=" + word;
    }
    return text;
}

void readAtLaunchInBackground(std::vector<Item> items) {
    if (items.empty()) items.push_back(Item::mainApp());
    platform::dispatchGlobal(platform::QoS::Utility, [items] {
        if (auto text = readAtLaunch(items))
            platform::host::systemLog("[login-gate] read at launch from the installed copy: " + *text);
    });
}

int32_t selftestCLI(const std::vector<std::string>& args) {
    int failures = 0;
    auto check = [&failures](bool ok, const std::string& label) {
        std::printf("%s  %s\n", ok ? "PASS" : "FAIL", label.c_str());
        if (!ok) ++failures;
    };
    const std::string x = "/Users/x";
    const std::string staging = "/Users/x/Developer/.mac-brackwen-wt/myapp/build.noindex/release-288/My App.app";
    struct PathCase {
        std::string path;
        std::string home;
        bool want;
        const char* label;
    };
    const std::vector<PathCase> cases = {
        {"/Applications/My App.app", x, true, "/Applications copy may ask"},
        {"/Users/x/Applications/My App.app", x, true, "~/Applications copy may ask"},
        {"/Applications/My App.app/Contents/Library/LoginItems/Helper.app", x, true,
         "a helper inside the installed app may ask"},
        {"/Applications/My App.app/Contents/MacOS/myapp", x, true, "the binary inside the installed app may ask"},
        {"/Applications/Old/My App.app", x, false, "a copy in a SUBFOLDER of /Applications may NOT ask"},
        {staging, x, false, "brackwen staging copy may NOT ask (the 2026-11-20 outage)"},
        {"/Users/x/Developer/myapp/build.noindex/stage/My App.app/Contents/Library/LoginItems/Helper.app", x, false,
         "a helper inside a staged copy may NOT ask"},
        {"/private/tmp/capture/My App.app", x, false, "capture copy in /private/tmp may NOT ask"},
        {"/Users/x/Developer/Applications-old/My App.app", x, false,
         "a folder merely NAMED Applications elsewhere may NOT ask"},
        {"/Users/y/Applications/My App.app", x, false, "another account's Applications may NOT ask"},
        {"/Users/x/Developer/myapp/.build/debug/myapp", x, false, "a bare binary may NOT ask"},
        {"/System/Volumes/Data/Applications/My App.app", x, true, "the Data-volume spelling of /Applications may ask"},
        {"/applications/My App.APP", x, true, "a case variant of the install folder may ask"},
        {"/Applications/Archive.app/My App.app", x, false,
         "a copy inside a plain folder that ends in .app in /Applications may NOT ask"},
        {"/Users/x.app/Developer/build.noindex/My App.app", "/Users/x.app", false,
         "a folder that merely ENDS in .app above the install folder does not make a copy installed"},
    };
    for (const auto& c : cases) check(installed(c.path, c.home) == c.want, c.label);

    const std::string home = accountHome();
    check(installedOnDisk("/Applications/Probe.app", home), "/Applications is found by identity on disk");
    check(!installedOnDisk(platform::fs::tempDir() + "build.noindex/Probe.app", home),
          "a staging folder is NOT found by identity on disk");
    check(resolved(platform::host::accountHome()) == home, "account home is the account record's home");

    trap = true;
    trapped = 0;
    testPath = staging;
    bool refusedAll = !status(Item::mainApp()).has_value();
    try {
        refusedAll = !registerItem(Item::mainApp()) && refusedAll;
        refusedAll = !unregisterItem(Item::agent("x.plist")) && refusedAll;
    } catch (const std::exception&) {
        refusedAll = false;
    }
    refusedAll = !readAtLaunch({Item::mainApp(), Item::loginItem("x")}) && refusedAll;
    check(refusedAll && trapped == 0,
          "a refused copy gets nil / false from every entry point and reaches ServiceManagement 0 times");

    trapped = 0;
    testPath = "/Applications/My App.app";
    (void)status(Item::mainApp());
    try {
        (void)registerItem(Item::mainApp());
        (void)unregisterItem(Item::mainApp());
    } catch (const std::exception&) {
    }
    (void)readAtLaunch();
    check(trapped == 4, "an installed copy reaches ServiceManagement once per call (4 calls)");
    trap = false;
    trapped = 0;
    testPath.reset();

    auto has = [&args](const char* flag) {
        for (const auto& a : args)
            if (a == flag) return true;
        return false;
    };
    if (has("--expect-refused")) check(!mayAsk(), "this copy (" + runningPath() + ") is refused by the gate");
    if (has("--force-fail")) check(false, "force-fail decoy (must FAIL)");
    if (failures == 0) std::printf("login gate selftest: PASS\n");
    else std::printf("login gate selftest: %d FAIL\n", failures);
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

void forgetNotedForTests() {
    std::lock_guard lock(noteLock());
    noted().clear();
}

} // namespace orv::LoginItemGate
