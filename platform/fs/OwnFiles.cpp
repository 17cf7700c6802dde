// Private folders and the program's own files: checked owner, no links
// followed, bounded reads.
#include "platform/fs/Fs.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fs {
namespace {

bool refuse(std::string* error, std::string sentence) {
    if (error) *error = std::move(sentence);
    return false;
}

} // namespace

int openPrivateDir(const std::string& path, std::string* error) {
    if (path.empty()) {
        refuse(error, "No folder was named.");
        return -1;
    }
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT || !makeDirs(path, 0700)) {
            refuse(error, "Could not create the folder " + path + ": " + std::strerror(errno) + ".");
            return -1;
        }
    }
    // Checked through the descriptor: what is checked is what is used.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            refuse(error, "The folder " + path + " is a symbolic link; it is not followed.");
        else if (err == ENOTDIR)
            refuse(error, path + " is not a folder.");
        else
            refuse(error, "Could not open the folder " + path + ": " + std::strerror(err) + ".");
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        ::close(fd);
        refuse(error, path + " is not a folder.");
        return -1;
    }
    if (st.st_uid != ::getuid()) {
        ::close(fd);
        refuse(error, "The folder " + path + " belongs to another user; it is not used.");
        return -1;
    }
    // A folder anyone may write to (like /tmp) is shared, never made ours.
    if ((st.st_mode & (S_ISVTX | S_IWOTH)) != 0) {
        ::close(fd);
        refuse(error, "The folder " + path + " can be changed by any user; it is not used.");
        return -1;
    }
    if ((st.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0) {
        ::close(fd);
        refuse(error, "The folder " + path + " could not be made private (0700).");
        return -1;
    }
    return fd;
}

bool makePrivateDir(const std::string& path, std::string* error) {
    int fd = openPrivateDir(path, error);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

OwnRead readOwnFile(const std::string& path, size_t maxBytes) {
    OwnRead r;
    // Non-blocking: a FIFO planted in the file's place must not hang us.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return r;
        r.status = OwnRead::Status::Refused;
        r.stamp.exists = true;
        r.error = err == ELOOP ? path + " is a symbolic link; it is not followed"
                               : "could not open " + path + ": " + std::strerror(err);
        return r;
    }
    struct stat st{};
    r.status = OwnRead::Status::Refused;
    if (::fstat(fd, &st) != 0) {
        r.error = "could not read " + path + ": " + std::strerror(errno);
        r.stamp.exists = true;
    } else if (r.stamp = stampOfStat(st); S_ISDIR(st.st_mode)) {
        r.error = path + " is a folder, not a file";
    } else if (!S_ISREG(st.st_mode)) {
        r.error = path + " is not a regular file";
    } else if (uint64_t(st.st_size) > maxBytes) {
        r.error = path + " is " + std::to_string(st.st_size) + " bytes, over the limit of " +
                  std::to_string(maxBytes);
    } else {
        r.bytes.reserve(size_t(st.st_size));
        char buf[65536];
        r.status = OwnRead::Status::Ok;
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r.status = OwnRead::Status::Refused;
                r.error = "could not read " + path + ": " + std::strerror(errno);
                break;
            }
            if (n == 0) break;
            r.bytes.append(buf, size_t(n));
            if (r.bytes.size() > maxBytes) { // grew while being read
                r.status = OwnRead::Status::Refused;
                r.error = path + " is over the limit of " + std::to_string(maxBytes) + " bytes";
                break;
            }
        }
        if (!r.ok()) r.bytes.clear();
    }
    ::close(fd);
    return r;
}

WriteResult writeOwnFile(const std::string& path, std::string_view bytes) {
    WriteResult r;
    if (!makePrivateDir(dirName(path), &r.error)) return r;
    return writeAtomic(path, bytes, 0600);
}

std::optional<std::string> makeScratchDir(const std::string& prefix, std::string* error) {
    std::string base;
    if (const char* t = std::getenv("TMPDIR"); t && *t) {
        base = t;
    } else {
        base = "/tmp/orvelline-" + std::to_string(::getuid());
        if (!makePrivateDir(base, error)) return std::nullopt;
    }
    std::string templ = join(base, prefix + "XXXXXX");
    if (!::mkdtemp(templ.data())) {
        if (error) *error = "Could not create a scratch folder in " + base + ": " + std::strerror(errno) + ".";
        return std::nullopt;
    }
    return templ;
}

} // namespace platform::fs
