#pragma once
// One stored file of the app's own (JSON state, indexes, records): read with
// a size cap, never through a link and only when it is a regular file; a file
// that is refused or cannot be decoded is kept aside before anything new
// replaces it; writes are atomic and private (0600 in a private folder).
//
// Safe from any thread; the event log line of a damaged file is posted from
// the calling thread.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::StoredFile {

struct Options {
    std::string damagedEventId;  // event log id when the file is set aside ("plan.damaged")
    std::string whatFollows;     // "the plan starts empty"
    size_t maxBytes = size_t(8) << 20;
    // Only the running application moves a live file aside; other runs read
    // it, report it and leave it where it is.
    bool setAsideDamaged = true;
};

struct Loaded {
    enum class Status { Missing, Ok, Damaged };
    Status status = Status::Missing;
    std::string problem;  // a sentence when Damaged
    bool ok() const { return status == Status::Ok; }
    bool missing() const { return status == Status::Missing; }
    bool damaged() const { return status == Status::Damaged; }
};

// `accept(bytes, why)` decodes the bytes and answers whether they were usable,
// setting `why` when not. A refused read (link, not a regular file, over the
// cap) or a rejected decode makes the file Damaged.
using Accept = std::function<bool(const std::string& bytes, std::string& why)>;
Loaded load(const std::string& path, const Accept& accept, const Options& options);

// The file decoded: `decode(bytes)` answers an optional value; a file it
// answers nothing for is Damaged, `refusal` saying why. A value-initialised
// T when the file is missing or refused.
template <class T, class Decode>
T loadDecoded(const std::string& path, Decode decode, const std::string& refusal, const Options& options) {
    T out{};
    (void)load(
        path,
        [&](const std::string& bytes, std::string& why) {
            auto decoded = decode(bytes);
            if (!decoded) {
                why = refusal;
                return false;
            }
            out = std::move(*decoded);
            return true;
        },
        options);
    return out;
}

// Atomic, private write (behind inside WritesBehind); false when it could not
// be written or when it is larger than `maxBytes`, the cap its reader reads with (a file its reader
// would refuse is never written: the last good one stays).
bool save(const std::string& path, std::string_view bytes, size_t maxBytes = Options{}.maxBytes);

// Written behind (platform/fs/WriteBehind.hpp): this process's `load` and
// `exists` answer from the new bytes at once, and the write-behind queue puts
// them in place in turn with every other write handed to it (preferences
// written soon too), so files that belong together land in the order they
// were written. For work on the main thread that must not wait on the disk.
// False, with nothing changed, when the bytes are over `maxBytes`; a failed
// write is logged and the file then reads as the disk has it, and `failed`
// (when given) runs on the main loop with why.
using Failed = std::function<void(const std::string& why)>;
bool saveSoon(const std::string& path, std::string_view bytes, size_t maxBytes = Options{}.maxBytes,
              Failed failed = {});
// The file removed behind, in the same turn.
void removeSoon(const std::string& path);
// Whether the file is there, counting what waits to be written.
bool exists(const std::string& path);
// The names in a folder, sorted, counting what waits to be written or removed.
std::vector<std::string> namesIn(const std::string& folder);

// While one lives on a thread, that thread's `save` and `remove` write
// behind (saveSoon, removeSoon): a piece of main-thread work whose several
// files must land in order without the thread waiting on any of them.
class WritesBehind {
public:
    WritesBehind();
    ~WritesBehind();
    WritesBehind(const WritesBehind&) = delete;
    WritesBehind& operator=(const WritesBehind&) = delete;
    // Whether the calling thread is inside one.
    static bool active();
    // One that writes behind only on the app's main thread (`onAppMainThread`):
    // a store a click or a menu pick reaches keeps that thread off the disk,
    // while the same save on a worker still writes at once and answers
    // whether it landed.
    static WritesBehind onMainThread();

private:
    explicit WritesBehind(bool engage);
    bool outer_;
};
// Removes the file (behind inside WritesBehind); false when it could not be.
bool remove(const std::string& path);

// The running app says so as it starts: from then on its main thread serves
// clicks, and the stores they reach write behind there. A tool, or a test that
// reads a store's file, writes at once until it says so too.
void setAppMainThreadWritesBehind(bool on);
// Whether the calling thread is the app's main thread, writing behind.
bool onAppMainThread();

} // namespace orv::StoredFile
