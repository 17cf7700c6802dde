#pragma once
#include "platform/fs/Fs.hpp"
// One preferences domain's property-list file, shared by every process of the
// simulated Mac.
//
// Every write is a read-modify-write under an exclusive lock on
// "<file>.lock": the file is read afresh, only the changed keys are merged
// into it, and it is replaced atomically with a binary property list. Every
// read first compares the file's stamp (inode, size, mtime) with the one it
// last loaded and re-reads on a change. So two processes writing different
// keys never lose each other's keys, and a value written by one process is
// seen by the next read of another.
//
// A file that does not hold a dictionary is moved aside as
// "<file>.damaged-<time>" (never overwritten), reads as empty, and leaves a
// sentence in lastError().
//
// Threads: any thread may read or write; one mutex guards the loaded copy,
// and the file lock orders writers across processes.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults/Value.hpp"

namespace platform::defaults {

enum class Host { Any, Current };

// The global domain's file name and the names that mean it.
inline constexpr const char* kGlobalDomain = ".GlobalPreferences";
bool isGlobalDomain(const std::string& name);

// ~/Library/Preferences
std::string preferencesFolder();
// Where a domain lives: ~/Library/Preferences/<domain>.plist, inside the
// app's container when ~/Library/Containers/<domain> exists, under ByHost with
// the platform UUID for the current host. Empty when the name cannot name a
// file (empty, "." or "..", or holding a '/' or a NUL).
std::string domainPath(const std::string& domain, Host host = Host::Any);

// The simulated Mac's platform UUID (36 upper-case characters), kept in
// machine.json under the simulated Mac's folder; made and stored on first use.
std::string platformUUID();

using FileStamp = fs::FileStamp;

class DomainFile {
public:
    // Key -> new value; an absent value removes the key.
    using Changes = std::map<std::string, std::optional<Value>>;
    // Preferences are binary property lists; small state files of the
    // simulated Mac (the cloud store) keep the same rules in JSON.
    enum class Format { Plist, Json };

    // The process's one view of the file at `path`.
    static std::shared_ptr<DomainFile> at(const std::string& path, Format format = Format::Plist);
    // An independent view with its own cache (what another process holds);
    // tests use it to stand for a second process.
    explicit DomainFile(std::string path, Format format = Format::Plist);

    const std::string& path() const { return path_; }

    // Current contents (empty when there is no file or it was damaged).
    ValueDict read();
    // Absent when there is no file.
    std::optional<ValueDict> readIfExists();
    std::optional<Value> value(const std::string& key);

    // Merges the changes into the file as it is now. False, with lastError(),
    // when the file could not be written; the cache then follows the file.
    bool write(const Changes& changes);
    // Replaces the whole domain; an absent dictionary removes the file.
    bool replace(const std::optional<ValueDict>& all);

    // For a process about to end: waits for a read or write of this view in
    // progress, then keeps every later one waiting for good, so nothing in
    // this process makes the file or its lock again once they are removed.
    void holdUntilExit();

    // The last problem with this file, a sentence; empty when none.
    std::string lastError() const;
    FileStamp stamp() const;

private:
    void refreshLocked();
    std::optional<ValueDict> loadLocked(bool underFileLock);
    bool storeLocked(const ValueDict& all);
    std::optional<Value> decode(const std::string& bytes, std::string* why) const;
    std::string encode(const ValueDict& all) const;
    void setError(std::string e);

    const std::string path_;
    const Format format_;
    mutable std::mutex mu_;
    bool loaded_ = false;
    FileStamp stamp_;
    ValueDict cache_;
    bool cacheExists_ = false;
    bool readable_ = false; // the cache is what the file at stamp_ holds
    std::string error_;
};

} // namespace platform::defaults
