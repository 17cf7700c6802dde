#include "platform/host/Processes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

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

} // namespace platform::host
