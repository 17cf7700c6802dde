#pragma once
// File needs of the product: atomic writes, the safe writer for paths a
// caller names, private folders, locks, and the simulated system paths.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/Result.hpp"

struct stat;

namespace platform::fs {

using WriteResult = Result<>;

// Writes through a temporary "<name>.sb-<id>" beside the target, then renames.
// Creates missing parent folders (0700 for the ones it creates).
WriteResult writeAtomic(const std::string& path, std::string_view bytes, int mode = 0644);

// The safe writer for caller-named paths: refuses relative paths (when
// requireAbsolute) and a target that is a symbolic link; otherwise atomic.
WriteResult writeSafe(const std::string& path, std::string_view bytes, bool requireAbsolute = true);

std::optional<std::string> readFile(const std::string& path);
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);
std::optional<double> modificationTime(const std::string& path); // seconds since 1970
// Creates the folder and its parents; new folders get `mode`.
bool makeDirs(const std::string& path, int mode = 0755);
bool makePrivateDir(const std::string& path); // 0700, tightened if it exists
bool removeFile(const std::string& path);
bool removeTree(const std::string& path);
bool rename(const std::string& from, const std::string& to);
std::vector<std::string> listNames(const std::string& dir); // names only, unsorted

// What identifies one version of a file: a reader re-reads when it changes.
struct FileStamp {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stampOf(const std::string& path); // absent file: !exists
FileStamp stampOfStat(const struct ::stat& st);

// A damaged file is moved aside as "<path>.damaged-<timestamp>"; returns the new path.
std::optional<std::string> moveAside(const std::string& path);

std::string home();       // $HOME
std::string tempDir();    // the per-user temporary folder, ending in "/"
std::string simmacRoot(); // $ORV_SIMMAC, default ~/.simmac
std::string dirName(const std::string& path);
std::string baseName(const std::string& path);
std::string join(const std::string& a, const std::string& b);

// Absolute macOS system paths (/Library, /System, /Applications, /var/db,
// /private/var/db) live under the simulated Mac's root; others are unchanged.
std::string systemPath(const std::string& path);

// An exclusive advisory lock on "<path>.lock", held for the object's life.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }
private:
    int fd_ = -1;
};

} // namespace platform::fs
