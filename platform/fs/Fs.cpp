#include "platform/fs/Fs.hpp"
#include "platform/fs/FileTimes.hpp"
#include "platform/fs/Exchange.hpp"

#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/runloop/Clock.hpp"

namespace platform::fs {
namespace {

std::string errnoText(int err) { return std::strerror(err); }

std::string tempSuffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 rng{std::random_device{}()};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%x-%x-%x", unsigned(getpid()), counter.fetch_add(1), unsigned(rng()));
    return buf;
}

} // namespace

bool isAbandonedTemp(const std::string& name) {
    const size_t at = name.rfind(".sb-");
    if (at == std::string::npos) return false;
    const std::string id = name.substr(at + 4);
    const size_t dash = id.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 8) return false;
    unsigned long pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        const char c = id[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        pid = pid * 16 + unsigned(digit);
    }
    if (pid <= 1 || pid > 0x3fffffff || pid_t(pid) == ::getpid()) return false;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

namespace {

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

} // namespace

std::string dirName(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

bool makeDirs(const std::string& path, int mode) {
    if (path.empty()) return false;
    if (isDirectory(path)) return true;
    std::string parent = dirName(path);
    if (parent != path && !isDirectory(parent) && !makeDirs(parent, mode)) return false;
    if (::mkdir(path.c_str(), mode_t(mode)) == 0) return true;
    return errno == EEXIST && isDirectory(path);
}

std::optional<std::string> linkOnPath(const std::string& path) {
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        struct stat st {};
        if (!part.empty() && ::lstat(part.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return part;
        if (end == std::string::npos) return std::nullopt;
    }
}

namespace {

// A file that was never flushed, swapped with the one it replaces instead of
// renamed over it: on ext4 a rename over a file first pushes the new file's
// pages to the disk, which waits behind every other write (over a second
// beside a large copy). True when the swap settled it (`err` 0, or why it
// failed); false when a plain rename should (no file there to swap with, a
// file system without the step).
bool swapIntoPlace(const std::string& tmp, const std::string& path, int& err) {
    // A folder there is refused by the rename, as before.
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    if (exchange(tmp, path) != Exchange::Done) return false;
    // The old file now has the temporary's name; one that cannot be removed
    // is a stale temporary, swept with the others.
    err = 0;
    if (::unlink(tmp.c_str()) == 0 || errno == ENOENT) return true;
    if (::lstat(tmp.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A folder put there meanwhile: back where it was, and refused.
        (void)exchange(tmp, path);
        err = EISDIR;
    }
    return true;
}

} // namespace

WriteResult writeAtomic(const std::string& path, std::string_view bytes, int mode, Durability durability) {
    WriteResult r;
    const std::string dir = dirName(path);
    if (!isDirectory(dir) && !makeDirs(dir, 0700)) {
        r.error = "could not create the folder " + dir + ": " + errnoText(errno);
        return r;
    }
    const std::string tmp = path + ".sb-" + tempSuffix();
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
    if (fd < 0) {
        r.error = "could not create " + tmp + ": " + errnoText(errno);
        return r;
    }
    bool ok = writeAll(fd, bytes) && (durability == Durability::ReplacedOnly || ::fsync(fd) == 0);
    int err = ok ? 0 : errno;
    ::close(fd);
    if (!ok) {
        ::unlink(tmp.c_str());
        r.error = "could not write " + path + ": " + errnoText(err);
        return r;
    }
    if (!(durability == Durability::ReplacedOnly && swapIntoPlace(tmp, path, err)) &&
        ::rename(tmp.c_str(), path.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        r.error = "could not move the new " + baseName(path) + " into place: " + errnoText(err);
        return r;
    }
    r.ok = true;
    return r;
}

WriteResult writeSafe(const std::string& path, std::string_view bytes, bool requireAbsolute) {
    WriteResult r;
    if (path.empty()) {
        r.error = "refused: no path given";
        return r;
    }
    if (requireAbsolute && path.front() != '/') {
        r.error = "refused: '" + path + "' is not an absolute path";
        return r;
    }
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            r.error = "refused: '" + path + "' is a symbolic link";
            return r;
        }
        if (S_ISDIR(st.st_mode)) {
            r.error = "refused: '" + path + "' is a folder";
            return r;
        }
    }
    return writeAtomic(path, bytes, 0644);
}

std::optional<std::string> readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return out;
}

bool exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<double> modificationTime(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

bool setModificationTime(const std::string& path, double seconds) {
    if (!std::isfinite(seconds)) return false;
    const double whole = std::floor(seconds);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // access time unchanged
    times[1].tv_sec = static_cast<time_t>(whole);
    times[1].tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

namespace {

// Removes what it can of the open folder `fd`'s entries; the first folder
// that is not empty, to go into, or nothing once the folder is empty. False
// on an entry that cannot be removed.
bool clearFolder(int fd, std::optional<std::string>& into) {
    into.reset();
    const int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return false;
    DIR* d = ::fdopendir(listing);
    if (!d) {
        ::close(listing);
        return false;
    }
    bool ok = true;
    bool madeWritable = false;
    while (dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st{};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue; // gone meanwhile
        const int how = S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0;
        int r = ::unlinkat(fd, name, how);
        if (r != 0 && errno == EACCES && !madeWritable) {
            // A folder unpacked without write permission for its owner.
            madeWritable = true;
            (void)::fchmod(fd, 0700);
            r = ::unlinkat(fd, name, how);
        }
        if (r == 0 || errno == ENOENT) continue;
        if (how && (errno == ENOTEMPTY || errno == EEXIST)) {
            into = name;
            break;
        }
        ok = false;
        break;
    }
    ::closedir(d);
    return ok;
}

} // namespace

// Depth first, each step relative to the open folder it is in: no path is
// ever longer than one name, so a tree of any depth goes, and only one
// folder is open at a time.
bool removeTree(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES && ::chmod(path.c_str(), 0700) == 0)
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct Step {
        std::string name;      // the folder gone into
        dev_t parentDevice;    // and the folder it is in, to check the way back
        ino_t parentInode;
    };
    std::vector<Step> way;
    for (;;) {
        std::optional<std::string> into;
        if (!clearFolder(fd, into)) break;
        if (into) {
            struct stat here{};
            if (::fstat(fd, &here) != 0) break;
            int child = ::openat(fd, into->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 && errno == EACCES && ::fchmodat(fd, into->c_str(), 0700, 0) == 0)
                child = ::openat(fd, into->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) break;
            way.push_back({std::move(*into), here.st_dev, here.st_ino});
            ::close(fd);
            fd = child;
            continue;
        }
        if (way.empty()) {
            ::close(fd);
            return ::rmdir(path.c_str()) == 0;
        }
        // Emptied: back up, to the very folder it came from, and remove it there.
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat up{};
        if (parent < 0) break;
        if (::fstat(parent, &up) != 0 || up.st_dev != way.back().parentDevice || up.st_ino != way.back().parentInode) {
            ::close(parent);
            break;
        }
        ::close(fd);
        fd = parent;
        int r = ::unlinkat(fd, way.back().name.c_str(), AT_REMOVEDIR);
        if (r != 0 && errno == EACCES && ::fchmod(fd, 0700) == 0) r = ::unlinkat(fd, way.back().name.c_str(), AT_REMOVEDIR);
        if (r != 0 && errno != ENOENT) break;
        way.pop_back();
    }
    ::close(fd);
    return false;
}

bool rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

Exchange exchange(const std::string& a, const std::string& b) {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return Exchange::Done;
    return errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? Exchange::Unsupported : Exchange::Failed;
}

std::vector<std::string> listNames(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

FileStamp stampOfStat(const struct ::stat& st) {
    FileStamp s;
    s.exists = true;
    s.device = uint64_t(st.st_dev);
    s.inode = uint64_t(st.st_ino);
    s.size = int64_t(st.st_size);
    s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return s;
}

FileStamp stampOf(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return {};
    return stampOfStat(st);
}

std::optional<std::string> moveAside(const std::string& path) {
    if (!exists(path)) return std::nullopt;
    const auto stamp = static_cast<long long>(Clock::wall());
    std::string target = path + ".damaged-" + std::to_string(stamp);
    for (int i = 1; exists(target); ++i)
        target = path + ".damaged-" + std::to_string(stamp) + "-" + std::to_string(i);
    if (::rename(path.c_str(), target.c_str()) != 0) return std::nullopt;
    return target;
}

std::string home() {
    const char* h = std::getenv("HOME");
    return (h && *h) ? h : "/";
}

std::string tempDir() {
    const char* t = std::getenv("TMPDIR");
    std::string dir = (t && *t) ? t : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string simmacRoot() {
    const char* s = std::getenv("ORV_SIMMAC");
    if (s && *s) return s;
    return join(home(), ".simmac");
}

std::string systemPath(const std::string& path) {
    static const char* const prefixes[] = {"/Library", "/System", "/Applications", "/var/db",
                                           "/private/var/db"};
    {
        // The system root is laid out at its first use, with its /Applications.
        static std::mutex laidOutLock;
        static std::string laidOut;
        const std::string root = simmacRoot();
        std::lock_guard lock(laidOutLock);
        if (laidOut != root && makeDirs(root, 0700) && makeDirs(root + "/root/Applications", 0755)) laidOut = root;
    }
    for (const char* prefix : prefixes) {
        size_t n = std::strlen(prefix);
        if (path.compare(0, n, prefix) == 0 && (path.size() == n || path[n] == '/'))
            return simmacRoot() + "/root" + path;
    }
    return path;
}

FileLock::FileLock(const std::string& path) {
    const std::string lockPath = path + ".lock";
    makeDirs(dirName(lockPath), 0700);
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

} // namespace platform::fs
