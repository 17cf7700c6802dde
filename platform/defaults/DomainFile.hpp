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
// sentence in lastError(); in a view set read-only it stays where it is.
//
// Bounded: one value over kMaxValueBytes (as encoded, roughly), or a value
// that would take the domain over kMaxDomainBytes, is refused with a
// sentence naming its key. Such a value found in the file reads as absent
// and stays in the file until the next write, which first keeps a copy of
// the whole file as "<file>.refused-<time>" and then leaves it out; a load
// says so in one line, how many and a few of them, once in the process. A large
// binary file's values over the bounds are left out before it is decoded,
// so they cost a walk over their first megabyte, never a copy. A write
// costs the changed keys and one encoding of the (bounded) domain: the
// loaded copy is changed in place and never decoded again.
//
// A write may also be left to the process's preferences writer (writeSoon):
// this process reads the changes at once, a thread of their own puts them in
// the file, later changes of a key winning, and the process's end waits for
// them. A caller who must not wait on the disk (a click) writes that way.
// Such a change remembers the key's value in the file as this process last
// read or wrote it; when it lands, under the file lock, a key another
// process changed since then keeps the other's value (it came later), and
// this process's reads follow the file for that key from the moment they
// see it. A change this process makes after seeing another's still wins.
//
// Reads come from the loaded copy, the file read again only when its stamp
// moved; the writer's own view of the file starts from that copy, and hands
// the file as written back to it, so a process reads an unchanged domain
// once.
//
// Threads: any thread may read or write; one mutex guards the loaded copy and
// is never held across a write to disk, another orders this view's writes,
// and the file lock orders writers across processes.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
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

inline constexpr size_t kMaxValueBytes = size_t(256) << 10;
inline constexpr size_t kMaxDomainBytes = size_t(1) << 20;
// Past this a domain's whole encoding is too costly for a caller's thread.
inline constexpr size_t kWriteAtOnceBytes = size_t(64) << 10;
// Roughly what the value takes in a binary property list.
size_t approxEncodedBytes(const Value& v);

class DomainFile : public std::enable_shared_from_this<DomainFile> {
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
    ~DomainFile();
    DomainFile(const DomainFile&) = delete;
    DomainFile& operator=(const DomainFile&) = delete;

    const std::string& path() const { return path_; }

    // Current contents (empty when there is no file or it was damaged).
    ValueDict read();
    // Absent when there is no file.
    std::optional<ValueDict> readIfExists();
    std::optional<Value> value(const std::string& key);

    // Merges the changes into the file as it is now. False, with lastError(),
    // when the file could not be written; the cache then follows the file.
    // `durability`: ReplacedOnly for values kept elsewhere too, which a
    // crash of the machine may take back to the last flushed file.
    bool write(const Changes& changes, fs::Durability durability = fs::Durability::Synced);
    // What a store's set writes through. The changes are checked here (the
    // bounds, the file readable, its folder writable) and read back at once
    // as writeSoon's are; the domain is encoded and written by the
    // write-behind queue, always (`Always`: a store's set, so a busy disk
    // never holds up the caller) or once it is over kWriteAtOnceBytes or
    // its next write first keeps the file aside (`WhenLarge`: a small one is
    // in the file for readers of the file itself when this returns). This
    // process's end waits for them. False when the checks refuse them; a
    // disk write that fails later (a full disk) is logged and its values
    // then read as the file has them. A view no shared pointer holds, or a
    // file not yet read whole, writes at once.
    enum class Behind { Always, WhenLarge };
    // `durability` is the at-once write's.
    bool writeKeys(const Changes& changes, Behind behind = Behind::Always,
                   fs::Durability durability = fs::Durability::Synced);
    // Replaces the whole domain; an absent dictionary removes the file.
    // Changes still waiting from writeSoon are folded into a write and
    // dropped by a replace (it came later).
    bool replace(const std::optional<ValueDict>& all);

    // Merges the changes into what this process reads at once and leaves
    // writing them to the write-behind queue (fs/WriteBehind.hpp), in turn
    // with every other write handed to it; other processes see them a disk
    // write later. A view no shared pointer holds writes at once. A change
    // past the bounds is refused at once as writeKeys refuses it (false,
    // with lastError()), the others still go. A failed disk write later is
    // logged and left in lastError(); its values then read as the file has
    // them.
    bool writeSoon(const Changes& changes);
    // Reads the file again when another process changed it (what
    // synchronize asks for), without copying the domain out.
    void refresh();

    // Writes the waiting changes on the calling thread, or waits for the
    // queue's write of them. False when they could not be written.
    bool flush();
    bool hasWaitingChanges() const;
    // Waits for everything written soon (a process about to end; a normal
    // exit waits as well).
    static void flushAll();

    // For a process about to end: waits for a read or write of this view in
    // progress, then keeps every later one waiting for good, so nothing in
    // this process makes the file or its lock again once they are removed.
    void holdUntilExit();

    // Hears, once per file in this process (whichever of its views refused),
    // that a value was refused
    // because the domain is full (the sentence names what fills it); called
    // under the view's lock, so it must not use the domain. Any thread.
    static void setFullDomainNotice(std::function<void(const std::string& sentence)> notice);

    // The last problem with this file, a sentence; empty when none.
    std::string lastError() const;
    // Whether the last value refused was refused for want of room in the
    // domain (it would fit an emptier one).
    bool lastRefusalFull() const;
    // This process only reads the file (another app's): a damaged one is
    // left exactly as it is and reads as no file.
    void setReadOnly();
    FileStamp stamp() const;

    // Tests: how many times this process has read the file at `path`.
    static uint64_t fileReadsForTests(const std::string& path);

private:
    // One change written soon: the value (absent: removed) and the key's
    // value in the file as this process knew it when the change was made.
    struct Made {
        uint64_t serial = 0;
        std::optional<Value> value;
        std::optional<Value> base;
    };

    void refreshLocked();
    // Drops waiting changes of keys the file no longer holds as they were
    // when the change was made: another process changed them after.
    void followNewerLocked();
    void queueLocked(const std::shared_ptr<DomainFile>& self, const Changes& changes);
    // `expected`: keys written only while the file still holds that value;
    // the others are left as the file has them and named in `keptTheirs`.
    bool writeLocked(const Changes& changes, const Changes& expected, std::set<std::string>* keptTheirs,
                     fs::Durability durability);
    // False when the file exists but could not be read.
    bool loadLocked(bool underFileLock);
    bool storeLocked(const ValueDict& all, fs::Durability durability = fs::Durability::Synced);
    // `leftOut`: keys already left out of the cache, with their sizes.
    void boundLoadedLocked(std::map<std::string, size_t> leftOut = {});
    bool keepRefusedAsideLocked();
    std::optional<Value> asStored(const std::string& key, const Value& v) const;
    std::optional<Value> decode(const std::string& bytes, std::string* why) const;
    std::string encode(const ValueDict& all) const;
    void setError(std::string e);
    void refuseLocked(const std::string& refused, bool full);
    // The changes that fit the bounds, as they will be stored; the others
    // named in `refusedNow` (`full` when one would fit an emptier domain).
    Changes fittingLocked(const Changes& changes, std::string& refusedNow, bool& full);
    std::string fillsLocked() const;
    void overlayWaitingLocked(ValueDict& all) const;
    bool flushUpTo(uint64_t serial);
    // The domain as this process reads it, roughly as encoded: the cache
    // with the waiting changes.
    size_t bytesWithWaitingLocked() const;
    size_t bytesOfKeyLocked(const std::string& key) const;

    const std::string path_;
    const Format format_;
    mutable std::mutex mu_;
    bool loaded_ = false;
    FileStamp stamp_;
    ValueDict cache_;
    bool cacheExists_ = false;
    bool readable_ = false; // the cache is what the file at stamp_ holds
    bool damagedLoad_ = false; // the last read found the file damaged
    // Keys the file holds but the cache leaves out, over the bounds, and
    // the cache's size as encoded, roughly.
    std::map<std::string, size_t> refused_;
    size_t cacheBytes_ = 0;
    bool readOnly_ = false;
    bool toldFull_ = false; // a full domain was said once already
    bool lastRefusalFull_ = false;
    std::string error_;

    // Changes written soon and not yet in the file: each key's in the order
    // made, with the serial of the writeSoon that made it.
    // A queued job writes each key as its last change up to the job's cutoff
    // left it, so no change passes a write handed to the queue after it.
    std::map<std::string, std::vector<Made>> waiting_;
    uint64_t serial_ = 0;
    // The cutoff of this view's last queued job, raised while it waits last,
    // and the first serial it covers.
    std::shared_ptr<uint64_t> lastCutoff_;
    uint64_t jobFirst_ = 0;
    // The queue's write of this view while it lands: each key's value and
    // the value it was made over, so a read meanwhile tells this write in
    // the file from another process's.
    bool landing_ = false;
    Changes landingValues_, landingBases_;
    // Held across every write of this view, before mu_: the writer thread's
    // disk write never holds mu_, so reads go on meanwhile.
    std::mutex io_;
    // The writing side's own view of the file (its cache and lock are not
    // the readers'); used only under io_.
    std::unique_ptr<DomainFile> writer_;
};

} // namespace platform::defaults
