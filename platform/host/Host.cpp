#include "platform/host/Host.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <plist/plist.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/Fs.hpp"

namespace platform::host {

std::string executablePath() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, size_t(n));
}

std::vector<std::string> arguments() {
    std::vector<std::string> args;
    const auto text = fs::readFile("/proc/self/cmdline");
    if (!text) return args;
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find('\0', start);
        if (end == std::string::npos) end = text->size();
        args.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::optional<std::string> bundlePath() {
    const std::string exe = executablePath();
    const std::string macos = fs::dirName(exe);
    if (fs::baseName(macos) != "MacOS") return std::nullopt;
    const std::string contents = fs::dirName(macos);
    if (fs::baseName(contents) != "Contents") return std::nullopt;
    const std::string bundle = fs::dirName(contents);
    if (bundle.size() < 4 || bundle.compare(bundle.size() - 4, 4, ".app") != 0) return std::nullopt;
    return bundle;
}

std::optional<std::string> infoStringOf(const std::string& bundle, const std::string& key) {
    auto bytes = fs::readFile(bundle + "/Contents/Info.plist");
    if (!bytes) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes->data(), uint32_t(bytes->size()), &root);
    if (!root) return std::nullopt;
    std::optional<std::string> out;
    if (plist_get_node_type(root) == PLIST_DICT) {
        plist_t node = plist_dict_get_item(root, key.c_str());
        if (node && plist_get_node_type(node) == PLIST_STRING) {
            char* s = nullptr;
            plist_get_string_val(node, &s);
            if (s) {
                out = s;
                std::free(s);
            }
        }
    }
    plist_free(root);
    return out;
}

std::optional<std::string> infoString(const std::string& key) {
    auto bundle = bundlePath();
    if (!bundle) return std::nullopt;
    return infoStringOf(*bundle, key);
}

namespace {
std::mutex entitlementsMu;
std::optional<std::string> testEntitlements;

std::optional<std::string> entitlementIn(const std::string& text, const std::string& key, bool whole) {
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    const auto* held = &j;
    if (!whole) {
        const auto it = j.find("entitlements");
        if (it == j.end() || !it->is_object()) return std::nullopt;
        held = &*it;
    }
    const auto it = held->find(key);
    if (it == held->end()) return std::nullopt;
    return it->dump();
}
} // namespace

std::optional<std::string> entitlement(const std::string& key) {
    {
        std::lock_guard lk(entitlementsMu);
        if (testEntitlements) return entitlementIn(*testEntitlements, key, true);
    }
    const auto bundle = bundlePath();
    if (!bundle) return std::nullopt;
    const auto own = fs::readOwnFile(*bundle + "/Contents/_CodeSignature/fake.json", size_t(4) << 20);
    if (!own.ok()) return std::nullopt;
    return entitlementIn(own.bytes, key, false);
}

void setEntitlementsForTests(const std::optional<std::string>& entitlementsJson) {
    std::lock_guard lk(entitlementsMu);
    testEntitlements = entitlementsJson;
}

Result<std::string> bundleExecutable(const std::string& bundle) {
    if (!fs::isDirectory(bundle) || fs::baseName(bundle).size() <= 4 ||
        bundle.compare(bundle.size() - 4, 4, ".app") != 0)
        return Result<std::string>::failure(bundle + " is not an application bundle.");
    std::string name = infoStringOf(bundle, "CFBundleExecutable").value_or("");
    if (name.empty()) name = fs::baseName(bundle).substr(0, fs::baseName(bundle).size() - 4);
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        return Result<std::string>::failure(bundle + " names an executable outside the bundle.");
    const std::string exe = fs::join(bundle, "Contents/MacOS/" + name);
    struct stat st {};
    if (::stat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(exe.c_str(), X_OK) != 0)
        return Result<std::string>::failure(bundle + " has no executable at Contents/MacOS/" + name + ".");
    return Result<std::string>::success(exe);
}

namespace {
std::mutex fallbackMu;
std::string fallbackId;
} // namespace

void setFallbackBundleIdentifier(const std::string& id) {
    std::lock_guard lk(fallbackMu);
    fallbackId = id;
}

std::string bundleIdentifier() {
    if (auto id = infoString("CFBundleIdentifier"); id && !id->empty()) return *id;
    {
        std::lock_guard lk(fallbackMu);
        if (!fallbackId.empty()) return fallbackId;
    }
    return fs::baseName(executablePath());
}

namespace {
// getpid is a system call each time; the Accessibility gate and the window
// server ask for it on every request. A forked child asks afresh.
std::atomic<int> knownPid{0};
} // namespace

int pid() {
    int p = knownPid.load(std::memory_order_relaxed);
    if (p != 0) return p;
    static const bool forgetsAtFork = [] {
        return ::pthread_atfork(nullptr, nullptr, [] { knownPid.store(0, std::memory_order_relaxed); }) == 0;
    }();
    p = int(::getpid());
    if (forgetsAtFork) knownPid.store(p, std::memory_order_relaxed);
    return p;
}

void systemLog(const std::string& line) {
    static std::mutex m;
    std::lock_guard lk(m);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

namespace {
std::atomic<uint64_t> gSecureInputDisables{0};
}

void disableSecureEventInput() { ++gSecureInputDisables; }

uint64_t secureEventInputDisables() { return gSecureInputDisables.load(); }

} // namespace platform::host
