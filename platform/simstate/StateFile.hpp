#pragma once
#include "platform/fs/Fs.hpp"
// One JSON state file of the simulated Mac, shared by every process of the
// user: read when its stamp changed, changed under its lock with a fresh
// read first, replaced atomically. A file that cannot be read is moved aside
// ("<file>.damaged-<time>") with a sentence naming the file and the field,
// and the simulated Mac's defaults take its place.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform::simstate {

// A parse result: the value, or a sentence naming the field at fault
// ("displays[0].frame: expected 4 numbers").
template <typename T>
using Parsed = Result<T>;

using FileStamp = fs::FileStamp;
using fs::stampOf;

// A change counter per state file, shared by every process in a small
// mapped file ($ORV_SIMMAC/generations): writers bump it after each
// replace, so readers learn of a change without a system call. A hand edit
// does not bump it; readers still compare the file's stamp every few reads.
uint64_t generation(const std::string& root, const std::string& name);
void bumpGeneration(const std::string& root, const std::string& name);

template <typename T>
class StateFile {
public:
    using Parse = std::function<Parsed<T>(const std::string&)>;
    using Serialize = std::function<std::string(const T&)>;
    using Fresh = std::function<T()>; // the defaults; called under the lock
    // The text of a value the reader accepts, or why not: a file whose
    // reader checks the value as it is encoded spares every write reading
    // its own text back.
    using Encode = std::function<Result<std::string>(const T&)>;

    // The simulated Mac's folder the name is under, asked at every use;
    // empty: this process's ($ORV_SIMMAC).
    using Root = std::function<std::string()>;

    StateFile(std::string fileName, Parse parse, Serialize serialize, Fresh fresh, Encode encode = {}, Root root = {})
        : name_(std::move(fileName)), parse_(std::move(parse)), serialize_(std::move(serialize)),
          fresh_(std::move(fresh)), encode_(std::move(encode)), root_(std::move(root)) {}

    std::string path() const;

    // The current contents, re-read only when the file changed.
    std::shared_ptr<const T> read();

    // What the last read or write left, never waiting on a read in progress
    // nor reading the file: `value` is empty when nothing was read yet under
    // this simulated Mac's folder (read() then); `behind` when the file may
    // have changed since (a writer counted a change, or a look at its stamp
    // was due and found it replaced). This process's own writes are in it
    // at once.
    struct Peek {
        std::shared_ptr<const T> value;
        bool behind = false;
    };
    Peek peek();

    // Runs `change` on a fresh copy under the lock and writes the result when
    // it returns true. Returns what `change` returned (false also when the
    // write failed; see lastProblem()).
    bool mutate(const std::function<bool(T&)>& change);
    // The same, `change` seeing the stored value beside its copy; a change
    // it keeps elsewhere (under this lock) returns false and the file stays.
    bool mutateBeside(const std::function<bool(const std::shared_ptr<const T>& stored, T& copy)>& change);

    // Runs `look` on the stored value under the lock, copying nothing: for a
    // change kept elsewhere under this lock. False when the lock could not
    // be taken (the folder refused; see lastProblem()).
    bool underLock(const std::function<void(const std::shared_ptr<const T>& stored)>& look);

    // Replaces the contents with the defaults.
    bool reset();

    // The last problem met (damaged file, failed write), a sentence.
    std::string lastProblem() const;
    // Drops the cache (tests that stand for a second process).
    void forget();
    // For a file people edit by hand between reads: every read compares the
    // file's stamp instead of every few.
    void compareStampOnEveryRead() { statEvery_ = 1; }
    // The next read compares the file's stamp (a watch saw it replaced
    // before its writer counted the change). Any thread.
    void compareStampNextRead() {
        {
            std::lock_guard lk(mu_);
            readsSinceStat_ = statEvery_;
        }
        std::lock_guard lk(pubMu_);
        stampDue_ = true;
    }

private:
    std::shared_ptr<const T> readLocked();
    std::shared_ptr<const T> loadLocked(bool underFileLock);
    // Hands what the cache holds now to peek(); under `mu_`.
    void publishLocked();
    // `folderChecked`: the caller checked the file's folder under this lock.
    bool storeLocked(const std::shared_ptr<const T>& value, bool folderChecked = false);
    void note(std::string problem);
    std::string rootPath() const;
    // The folder the cache belongs to; none while $ORV_SIMMAC is unset.
    std::optional<std::string> cacheRoot() const;

    std::string name_;
    Parse parse_;
    Serialize serialize_;
    Fresh fresh_;
    Encode encode_;
    Root root_;
    mutable std::recursive_mutex mu_;
    std::string cachedPath_;
    std::string cachedRoot_;
    uint64_t cachedGeneration_ = 0;
    unsigned readsSinceStat_ = 0;
    unsigned statEvery_ = 32;
    FileStamp stamp_;
    std::shared_ptr<const T> cache_;
    std::string problem_;
    // The cache as peek() sees it, under a lock of its own that no read
    // of the file holds.
    struct Published {
        std::shared_ptr<const T> value;
        std::string root, path;
        uint64_t generation = 0;
        FileStamp stamp;
    };
    mutable std::mutex pubMu_;
    Published pub_;
    unsigned peeksSinceStat_ = 0;
    bool stampDue_ = false;
};

// Removes one state file (by name, under its lock) so that every process
// reading it next finds the simulated Mac's defaults; false when it stays.
bool discardStateFile(const std::string& name);

// Logs a problem with a state file ("simmac: ..."), once per sentence.
void reportStateProblem(const std::string& sentence);

} // namespace platform::simstate

#include "platform/simstate/StateFile.ipp"
