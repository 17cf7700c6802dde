#include "platform/host/Processes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <openssl/evp.h>
#include <string_view>
#include <unistd.h>

#include "platform/fs/Fs.hpp"

namespace platform::host {
namespace {

std::string procEntry(int32_t pid, const char* what) {
    return "/proc/" + std::to_string(pid) + "/" + what;
}

// SHA-1 of everything the descriptor reads; absent on a read error.
std::optional<CodeHash> sha1OfDescriptor(int fd) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return std::nullopt;
    bool ok = EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1;
    char buf[1 << 16];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        ok = EVP_DigestUpdate(ctx, buf, size_t(n)) == 1;
    }
    CodeHash hash{};
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, hash.data(), &length) == 1 && length == hash.size();
    EVP_MD_CTX_free(ctx);
    if (!ok) return std::nullopt;
    if (std::all_of(hash.begin(), hash.end(), [](uint8_t b) { return b == 0; })) return std::nullopt;
    return hash;
}

std::optional<CodeHash> sha1OfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto hash = sha1OfDescriptor(fd);
    ::close(fd);
    return hash;
}

} // namespace

std::optional<std::vector<int32_t>> livePIDs() {
    DIR* dir = ::opendir("/proc");
    if (!dir) return std::nullopt;
    std::vector<int32_t> pids;
    while (const dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long v = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || v <= 0 || v > INT32_MAX) continue;
        pids.push_back(int32_t(v));
    }
    ::closedir(dir);
    if (pids.empty()) return std::nullopt;
    return pids;
}

std::optional<std::string> livePath(int32_t pid) {
    if (pid <= 0) return std::nullopt;
    char buf[4096];
    const ssize_t n = ::readlink(procEntry(pid, "exe").c_str(), buf, sizeof buf);
    if (n <= 0 || size_t(n) >= sizeof buf) return std::nullopt;
    std::string path(buf, size_t(n));
    static const std::string deleted = " (deleted)";
    if (path.size() >= deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        return std::nullopt;
    return path;
}

std::optional<CodeHash> kernelCodeHash(int32_t pid) {
    if (pid <= 0) return std::nullopt;
    return sha1OfFile(procEntry(pid, "exe"));
}

std::optional<CodeHash> fileCodeHash(const std::string& path) { return sha1OfFile(path); }

namespace {

// The fields of /proc/<pid>/stat after the command name (which may hold
// spaces and parentheses): [0] is the state, [1] the parent, [19] the start.
std::vector<std::string> statFields(int32_t pid) {
    std::vector<std::string> fields;
    if (pid <= 0) return fields;
    const int fd = ::open(procEntry(pid, "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fields;
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return fields;
    const std::string text(buf, size_t(n));
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return fields;
    size_t at = close + 1;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        const size_t end = text.find(' ', at);
        const std::string field = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!field.empty()) fields.push_back(field);
        if (end == std::string::npos) break;
        at = end;
    }
    return fields;
}

// The kernel's clock ticks per second, read once.
double ticksPerSecond() {
    static const double ticks = [] {
        const long t = ::sysconf(_SC_CLK_TCK);
        return t > 0 ? double(t) : 100.0;
    }();
    return ticks;
}

std::string launchRecord(int32_t pid) {
    return fs::join(fs::simmacRoot(), "processes/system-launched-" + std::to_string(pid));
}

} // namespace

std::optional<ProcessTime> processTime(int32_t pid) {
    if (pid <= 0) return std::nullopt;
    const int fd = ::open(procEntry(pid, "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    const std::string_view text(buf, size_t(n));
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    // After the name: state, parent, ... utime is the 12th field, stime the 13th.
    unsigned long long ticks = 0;
    int field = 0;
    size_t at = close + 1;
    while (at < text.size() && field < 13) {
        while (at < text.size() && text[at] == ' ') ++at;
        const size_t end = std::min(text.find(' ', at), text.size());
        if (end == at) break;
        ++field;
        if (field == 12 || field == 13) {
            char* stop = nullptr;
            const std::string digits(text.substr(at, end - at));
            const unsigned long long v = std::strtoull(digits.c_str(), &stop, 10);
            if (stop == digits.c_str() || *stop != '\0') return std::nullopt;
            ticks += v;
        }
        at = end;
    }
    if (field < 13) return std::nullopt;
    ProcessTime out;
    out.pid = pid;
    out.cpuSeconds = double(ticks) / ticksPerSecond();
    char exe[4096];
    const ssize_t length = ::readlink(procEntry(pid, "exe").c_str(), exe, sizeof exe);
    out.command = length > 0 && size_t(length) < sizeof exe ? std::string(exe, size_t(length))
                                                             : std::string(text.substr(open + 1, close - open - 1));
    return out;
}

namespace {
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}
} // namespace

bool ofThisMac(int32_t pid) {
    if (pid <= 0) return false;
    if (pid == ::getpid()) return true;
    // The simulated Mac a process sees is named by its environment, which
    // only its own user may read (a kernel thread has none).
    const int fd = ::open(procEntry(pid, "environ").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string env;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        env.append(buf, size_t(n));
        if (env.size() > (1u << 20)) break; // far past any real environment
    }
    ::close(fd);
    std::optional<std::string> simmac, home;
    for (size_t at = 0; at < env.size();) {
        const size_t end = std::min(env.find('\0', at), env.size());
        const std::string_view entry(env.data() + at, end - at);
        if (entry.rfind("ORV_SIMMAC=", 0) == 0) simmac = std::string(entry.substr(11));
        else if (entry.rfind("HOME=", 0) == 0) home = std::string(entry.substr(5));
        at = end + 1;
    }
    std::string root;
    if (simmac && !simmac->empty()) root = *simmac;
    else if (home && !home->empty()) root = fs::join(*home, ".simmac");
    else return false;
    return withoutTrailingSlash(root) == withoutTrailingSlash(fs::simmacRoot());
}

std::optional<std::vector<ProcessTime>> processTimes() {
    const auto pids = livePIDs();
    if (!pids) return std::nullopt;
    std::vector<ProcessTime> out;
    out.reserve(pids->size());
    for (const int32_t pid : *pids)
        if (ofThisMac(pid))
            if (auto one = processTime(pid)) out.push_back(std::move(*one));
    return out;
}

namespace {
// One trim at a time: the allocator sets itself up on its first trim, and a
// second trim on another thread meanwhile walks its lists half made (under
// the sanitizers no allocation has set it up before). A second trim at the
// same moment would have nothing more to give back anyway.
std::mutex trimMutex;
} // namespace

void relieveMemoryPressure() {
    std::lock_guard lock(trimMutex);
    (void)::malloc_trim(0);
}

bool recordSystemLaunch(int32_t pid) {
    const auto fields = statFields(pid);
    if (fields.size() < 20) return false;
    if (!fs::makeDirs(fs::dirName(launchRecord(pid)))) return false;
    return bool(fs::writeAtomic(launchRecord(pid), fields[19]));
}

int32_t parentPidOf(int32_t pid) {
    const auto fields = statFields(pid);
    if (fields.size() < 20) return -1;
    if (const auto stamp = fs::readFile(launchRecord(pid)); stamp && *stamp == fields[19]) return 1;
    char* end = nullptr;
    const long parent = std::strtol(fields[1].c_str(), &end, 10);
    return end && *end == '\0' ? int32_t(parent) : -1;
}

int32_t parentPid() {
    const int32_t parent = parentPidOf(int32_t(::getpid()));
    return parent >= 0 ? parent : int32_t(::getppid());
}

} // namespace platform::host
