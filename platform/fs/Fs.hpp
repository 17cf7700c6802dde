#pragma once
// File needs of the product: atomic writes, the safe writer for paths a
// caller names, private folders, locks, and the simulated system paths.
//
// Rules for every file the app and the simulated Mac keep (its own data,
// preferences, the simulated Mac's state, the notification sockets):
// - Owner and mode: a folder the program keeps files in is checked with lstat
//   (never through a link) and must belong to this user; one that does not is
//   refused with a sentence, and nothing is changed in it; so is one any user
//   may write to. Work that must not be redirected by a swap of the folder
//   after the check goes through its descriptor. Folders it creates
//   are 0700 (an own looser folder is tightened through its descriptor);
//   files holding a person's data are 0600.
// - No link following: own files are opened with O_NOFOLLOW; a link in a
//   file's place is refused, never read or written through.
// - Atomic writes: a temporary "<name>.sb-<id>" beside the target, then rename.
// - Bounded reads: a file read whole has a size cap and a larger one is
//   refused before it is parsed; parsers limit their nesting depth.
// - Damaged files are moved aside ("<name>.damaged-<time>") with a sentence,
//   never silently overwritten; numbers read from a file are range-checked.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/Result.hpp"

struct stat;

namespace platform::fs {

using WriteResult = Result<>;

// Whether a write must survive a power cut (fsync before the rename) or only
// be replaced whole: the simulated Mac's own state is a simulation, so its
// files skip the flush; a person's support folder and preferences keep it.
// A file replaced whole is swapped with the one it replaces, so the write
// never waits on the disk; after a power cut it may read as damaged.
enum class Durability { Synced, ReplacedOnly };

// Writes through a temporary "<name>.sb-<id>" beside the target, then renames.
// Creates missing parent folders (0700 for the ones it creates).
WriteResult writeAtomic(const std::string& path, std::string_view bytes, int mode = 0600,
                        Durability durability = Durability::Synced);
// True when a file name is such a temporary whose writing process has ended
// (the id starts with the writer's process number); false when it cannot tell.
bool isAbandonedTemp(const std::string& name);

// The safe writer for caller-named paths: refuses relative paths (when
// requireAbsolute) and a target that is a symbolic link; otherwise atomic.
WriteResult writeSafe(const std::string& path, std::string_view bytes, bool requireAbsolute = true);

std::optional<std::string> readFile(const std::string& path);

bool exists(const std::string& path);
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);
std::optional<double> modificationTime(const std::string& path); // seconds since 1970
// Creates the folder and its parents; new folders get `mode`.
bool makeDirs(const std::string& path, int mode = 0700);
// The first folder or file along the path, from the root down, that is a
// symbolic link; nothing when none is (parts that do not exist are no link).
std::optional<std::string> linkOnPath(const std::string& path);
// Creates the folder (0700) when missing; refuses a link, a folder of
// another user or one any user may write to (with a sentence in `error`);
// tightens an own folder to 0700.
bool makePrivateDir(const std::string& path, std::string* error = nullptr);
// The same check, answering a descriptor (O_PATH) of the checked folder, so
// later work relative to it is not redirected by a swap of the path; -1 on
// refusal.
int openPrivateDir(const std::string& path, std::string* error = nullptr);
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
    int64_t ctimeNs = 0; // any write, even one that puts the date back, moves it
    bool operator==(const FileStamp&) const = default;
};
FileStamp stampOf(const std::string& path); // absent file: !exists
FileStamp stampOfStat(const struct ::stat& st);

// Caps for files read whole.
inline constexpr size_t kMaxStateFileBytes = size_t(8) << 20;
inline constexpr size_t kMaxLogFileBytes = size_t(1) << 20;

// One of the program's own files, read whole: no link followed, a regular
// file only, at most `maxBytes`. `error` is a sentence when refused.
struct OwnRead {
    enum class Status { Ok, Missing, Refused };
    Status status = Status::Missing;
    std::string bytes;
    std::string error;
    FileStamp stamp; // of the file read
    bool ok() const { return status == Status::Ok; }
    bool refused() const { return status == Status::Refused; }
};
OwnRead readOwnFile(const std::string& path, size_t maxBytes = kMaxStateFileBytes);

// Writes one of the program's own files (0600, atomic) after checking that
// its folder is a private folder of this user (see makePrivateDir).
WriteResult writeOwnFile(const std::string& path, std::string_view bytes);

// Appends one line, stamped with the wall clock, to a log of the simulated
// Mac under "<path>.lock", so lines of several processes are all kept; the
// newest `keepBytes` of the log stay. False when the log could not be written.
bool appendLogLine(const std::string& path, const std::string& line, size_t keepBytes = 64 * 1024);

// A damaged file is moved aside as "<path>.damaged-<timestamp>"; returns the new path.
std::optional<std::string> moveAside(const std::string& path);

std::string home();       // $HOME
std::string tempDir();    // the per-user temporary folder, ending in "/"
// A new private scratch folder "<prefix>XXXXXX" made by mkdtemp in the
// user's own temporary folder ($TMPDIR, else /tmp/orvelline-<uid>, checked).
std::optional<std::string> makeScratchDir(const std::string& prefix, std::string* error = nullptr);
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
