#include "platform/process/ToolTable.hpp"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/Fs.hpp"

namespace platform {

namespace {

// Tools Linux has that behave as the product expects.
const char* const kRealTools[] = {
    "/usr/bin/pgrep", "/bin/kill", "/bin/sleep", "/usr/bin/id", "/usr/bin/awk", "/usr/bin/find", "/bin/sh",
};

// Tools the simulated Mac answers.
const char* const kSimTools[] = {
    "/usr/bin/pmset", "/usr/sbin/system_profiler", "/usr/sbin/networksetup", "/bin/ps",
    "/usr/sbin/taskpolicy", "/usr/bin/codesign", "/usr/sbin/spctl", "/usr/bin/ditto",
    "/usr/bin/xattr", "/usr/libexec/PlistBuddy", "/usr/bin/defaults", "/usr/bin/lockf",
    "/bin/launchctl",
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/Support/lsregister",
    "/usr/bin/open", "/usr/bin/sample", "/usr/bin/atos", "/usr/sbin/netstat", "/usr/bin/tccutil",
    "/Applications/Sallowmere.app/Contents/MacOS/sallowmere",
};

// Stand-ins the simulated Mac's own multi-call program answers; their links
// in $ORV_SIMMAC/bin are made on first use.
const char* const kMultiCallTools[] = {"netstat",         "open",       "taskpolicy",  "ps", "pmset",
                                       "system_profiler", "sallowmere", "networksetup",
                                       "codesign",        "spctl",      "ditto",       "xattr",
                                       "lockf",           "PlistBuddy", "defaults",    "lsregister",
                                       "launchctl",       "tccutil"};

#ifndef ORV_SIMMAC_TOOL
#define ORV_SIMMAC_TOOL ""
#endif

// Follows links: /bin/sh is one on most systems.
bool isExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool isPathChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == '/';
}

// Text that means the same bare, in single quotes and in double quotes.
bool shellInert(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return isPathChar(c) || c == '+' || c == ',' || c == ':' || c == '@' || c == '%' || c == '=';
    });
}

} // namespace

ToolTable& ToolTable::shared() {
    static ToolTable table;
    return table;
}

ToolTable::ToolTable() {
    for (const char* path : kRealTools) builtIn_[path] = Entry{path, {}};
    for (const char* path : kSimTools) builtIn_[path] = Entry{{}, fs::baseName(path)};
}

std::string ToolTable::standInFolder() { return fs::join(fs::simmacRoot(), "bin"); }

std::string ToolTable::shellPath() { return standInFolder() + ":/usr/bin:/bin"; }

std::optional<ToolTable::Entry> ToolTable::entryFor(const std::string& path) const {
    std::lock_guard lock(mutex_);
    if (auto it = overrides_.find(path); it != overrides_.end()) return Entry{it->second, {}};
    if (auto it = builtIn_.find(path); it != builtIn_.end()) return it->second;
    return std::nullopt;
}

namespace {

// Stand-ins run with the user's rights: they must come from the user's own
// folders that nobody else can change. A sentence when they do not.
std::optional<std::string> untrustedStandIn(const std::string& executable) {
    for (const std::string& path : {fs::simmacRoot(), ToolTable::standInFolder(), executable}) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue; // a missing one is reported as missing
        if (S_ISLNK(st.st_mode) && path != executable)
            return "The simulated Mac's folder " + path + " is a symbolic link, so its stand-ins are not run.";
        if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) continue;
        if (st.st_uid != ::getuid())
            return path + " belongs to another user, so the simulated Mac's stand-ins are not run.";
        if ((st.st_mode & 0022) != 0)
            return path + " can be changed by other users, so the simulated Mac's stand-ins are not run.";
    }
    return std::nullopt;
}

// The multi-call program: beside this executable, else where the build put it.
std::string multiCallProgram() {
    std::vector<std::string> candidates;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) candidates.push_back(fs::join(fs::dirName(std::string(self, size_t(n))), "simmac-tool"));
    candidates.push_back(ORV_SIMMAC_TOOL);
    for (auto& c : candidates)
        if (!c.empty() && isExecutableFile(c)) return c;
    return {};
}

// Links a missing stand-in that the multi-call program answers.
void linkStandIn(const std::string& name, const std::string& link) {
    if (std::find(std::begin(kMultiCallTools), std::end(kMultiCallTools), name) == std::end(kMultiCallTools)) return;
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) return; // something is there already: judged as it is
    const std::string program = multiCallProgram();
    if (program.empty() || !fs::makePrivateDir(fs::simmacRoot()) || !fs::makePrivateDir(ToolTable::standInFolder()))
        return;
    (void)::symlink(program.c_str(), link.c_str()); // another process may have made it meanwhile
}

} // namespace

ToolResolution ToolTable::resolveEntry(const Entry& entry) const {
    ToolResolution r;
    r.mapped = true;
    if (!entry.standInName.empty()) {
        r.executable = fs::join(standInFolder(), entry.standInName);
        linkStandIn(entry.standInName, r.executable);
        if (auto why = untrustedStandIn(r.executable)) r.missing = *why;
        else if (!isExecutableFile(r.executable))
            r.missing = "The simulated Mac has no stand-in for " + entry.standInName + " (" + r.executable +
                        " is missing or not executable).";
        return r;
    }
    r.executable = entry.executable;
    return r;
}

ToolResolution ToolTable::resolve(const std::string& path) const {
    auto entry = entryFor(path);
    if (!entry) return ToolResolution{path, false, {}};
    bool overridden;
    {
        std::lock_guard lock(mutex_);
        overridden = overrides_.count(path) != 0;
    }
    ToolResolution r = resolveEntry(*entry);
    if (!overridden && entry->standInName.empty() && !isExecutableFile(r.executable)) {
        // A real tool at another place on this Linux (merged /usr or not).
        std::string name = fs::baseName(path);
        for (std::string dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"})
            if (isExecutableFile(dir + name)) return ToolResolution{dir + name, true, {}};
        r.missing = "This system has no " + name + " to run for " + path + ".";
    }
    return r;
}

void ToolTable::map(const std::string& macPath, const std::string& executable) {
    std::lock_guard lock(mutex_);
    overrides_[macPath] = executable;
}

void ToolTable::unmap(const std::string& macPath) {
    std::lock_guard lock(mutex_);
    overrides_.erase(macPath);
}

void ToolTable::resetForTests() {
    std::lock_guard lock(mutex_);
    overrides_.clear();
}

std::optional<std::string> ToolTable::rewriteScript(const std::string& script, std::string* error) const {
    // Every tool whose executable differs from its path, longest path first.
    std::vector<std::pair<std::string, std::string>> swaps;
    {
        std::vector<std::string> paths;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [path, entry] : builtIn_) paths.push_back(path);
            for (const auto& [path, exe] : overrides_)
                if (!builtIn_.count(path)) paths.push_back(path);
        }
        for (const auto& path : paths) {
            std::string exe = resolve(path).executable;
            if (exe != path) swaps.emplace_back(path, exe);
        }
        std::sort(swaps.begin(), swaps.end(),
                  [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    }

    std::string out;
    out.reserve(script.size());
    for (size_t i = 0; i < script.size();) {
        bool boundaryBefore = i == 0 || !isPathChar(script[i - 1]);
        if (script[i] == '/' && boundaryBefore) {
            const std::pair<std::string, std::string>* hit = nullptr;
            for (const auto& swap : swaps) {
                const std::string& p = swap.first;
                if (script.compare(i, p.size(), p) != 0) continue;
                size_t end = i + p.size();
                if (end < script.size() && isPathChar(script[end])) continue;
                hit = &swap;
                break;
            }
            if (hit) {
                if (!shellInert(hit->second)) {
                    if (error)
                        *error = "The stand-in path " + hit->second + " for " + hit->first +
                                 " holds characters a shell script cannot carry.";
                    return std::nullopt;
                }
                out += hit->second;
                i += hit->first.size();
                continue;
            }
        }
        out += script[i++];
    }

    // A bare `open` must reach the simulated Mac's open, never another
    // program of that name further along PATH.
    if (script.find("open") != std::string::npos) {
        ToolResolution open = resolve("/usr/bin/open");
        std::string guard;
        if (open.missing.empty() && shellInert(open.executable))
            guard = "open() { " + open.executable + " \"$@\"; }\n";
        else
            guard = "open() { echo \"open: the simulated Mac has no stand-in for open\" >&2; return 127; }\n";
        out = guard + out;
    }
    return out;
}

} // namespace platform
