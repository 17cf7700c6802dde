#pragma once
// The window server's input fields (the pointer, the press counters, the
// event times, the modifier flags, the Command-drag in flight, the press's
// window) as a shared record beside the state file
// ($ORV_SIMMAC/windowserver.input). Every event changes them, so an event
// that changes nothing else is kept there instead of replacing the whole
// file. The record continues one text of the file, named by its inputTag:
// readers take the record's fields over the text's while the tags match; a
// write of the file folds the fields in under a new tag, so the record of the
// old tag no longer applies. Internal to the window server.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/simstate/SharedRecord.hpp"
#include "platform/windowserver/Model.hpp"

namespace platform::ws {

inline constexpr size_t kInputWords = 58;

struct InputWords {
    uint64_t w[kInputWords] = {};
};

// The input fields of a State, apart from it: an event that changes only
// these is applied to them without a copy of the whole state.
struct InputFields {
    Point pointer;
    std::map<int, double> lastEvent;
    uint64_t counters[3] = {0, 0, 0};
    int64_t lastSyntheticPress = 0;
    uint64_t flagsState = 0;
    std::optional<Drag> drag;
    uint32_t grabWindow = 0;

    static InputFields of(const State& s);
    void into(State& s) &&;
};

class InputRecord {
public:
    InputRecord();

    // The record continuing the text `base` and its sequence number; none
    // when there is none. Every read of the state asks, so a record found
    // missing is not looked for again while the text is the same: only a
    // write of the file makes it (make).
    std::optional<uint64_t> read(const std::shared_ptr<const State>& base, InputWords& out);
    // The same under the state file's lock.
    std::optional<uint64_t> readLocked(InputWords& out) { return record_.readLocked(out.w); }
    // Keeps `s`'s input fields as the continuation of the text tagged `tag`,
    // under the state file's lock: the new sequence number, or none when they
    // cannot be kept here (the file must take them).
    std::optional<uint64_t> write(const State& s, uint64_t tag) { return write(InputFields::of(s), tag); }
    std::optional<uint64_t> write(const InputFields& f, uint64_t tag);
    // Makes the record, under the state file's lock, before the file takes a
    // text the record may continue.
    void make() { (void)record_.make(); }

    static uint64_t tagOf(const InputWords& w) { return w.w[0]; }
    // Puts the record's fields into `s` when they continue s's text and read
    // as the file's reader would take them; false (s unchanged) otherwise.
    static bool applyTo(const InputWords& w, State& s);
    // The record's fields when they continue the text tagged `tag` and read
    // as the file's reader would take them.
    static std::optional<InputFields> fieldsOf(const InputWords& w, uint64_t tag);

private:
    simstate::SharedRecord record_;
    std::mutex missingMu_;
    std::weak_ptr<const State> missingFor_; // the text the record was last found missing for
};

// Whether `changed` differs from `stored` in its input fields alone.
bool onlyInputDiffers(const State& stored, State& changed);

// A new tag for a text of the state file (never 0, within the reader's range).
uint64_t freshInputTag();

} // namespace platform::ws
