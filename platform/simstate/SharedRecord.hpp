#pragma once
// A small record of 64-bit words shared by every process of the user in a
// mapped file under $ORV_SIMMAC, for values that change too often to replace
// a state file each time (the pointer, the input counters). Writers hold the
// lock of the state file the record belongs to; readers take no lock: a
// sequence number, odd while a write is under way, tells them a copy is
// whole. Nothing here is a person's data: a record of another layout, or one
// a writer left halfway, reads as none.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace platform::simstate {

class SharedRecord {
public:
    static constexpr size_t kMaxWords = 480;

    // `fileName` names the record in the simulated Mac's folder; `magic` its
    // layout (a record holding another reads as none); `words` its size (at
    // most kMaxWords).
    SharedRecord(std::string fileName, uint64_t magic, size_t words);
    ~SharedRecord();
    SharedRecord(const SharedRecord&) = delete;
    SharedRecord& operator=(const SharedRecord&) = delete;

    size_t words() const { return words_; }

    // Copies the record into `out` (words() long): the sequence number of
    // the copy, or none (nothing written yet, another layout, no folder, a
    // writer that died halfway). `missing`, when given, tells whether there
    // was no file at all.
    std::optional<uint64_t> read(uint64_t* out, bool* missing = nullptr);
    // The same, for a caller holding the owner's lock: no writer can be
    // under way, so an odd sequence is a writer that died halfway.
    std::optional<uint64_t> readLocked(uint64_t* out);
    // Replaces the record; the caller holds the owner's lock and read it
    // with readLocked under that lock first. The new
    // sequence number, or none when the record cannot be kept (no file made
    // yet, no folder, the file refused); the caller then keeps the values
    // elsewhere.
    std::optional<uint64_t> write(const uint64_t* words);
    // Makes the file (empty) where there is none; the caller holds the
    // owner's lock. Only the owner's own writes make it, so a reader that
    // found none may take that as true until the owner's state changes.
    bool make();

private:
    struct Map;
    // `create`: a writer makes the file; a reader of a missing one reads
    // none and leaves the folder as it was.
    Map* mapFor(bool verify, bool create);
    std::optional<uint64_t> copy(Map* m, uint64_t* out, bool locked);

    std::string name_;
    uint64_t magic_;
    size_t words_;
    std::mutex mu_;
    Map* map_ = nullptr; // of the root last used
    unsigned readsSinceCheck_ = 0;
    bool missing_ = false; // the last look found no file
};

} // namespace platform::simstate
