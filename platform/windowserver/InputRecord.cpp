#include "platform/windowserver/InputRecord.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <unistd.h>
#include <utility>

namespace platform::ws {

namespace {

// The record's layout; another layout reads as none.
constexpr uint64_t kInputMagic = 0x4f52'5649'4e50'0001;
// The file's reader takes event times of types 0 to 40.
constexpr int kLastType = 40;

enum : size_t {
    kTag,
    kPointerX,
    kPointerY,
    kCounters,
    kSynthetic = kCounters + 3,
    kFlags,
    kGrab,
    kLastMask,
    kLastTimes,
    kDrag = kLastTimes + kLastType + 1,
    kDragSerial,
    kDragPid,
    kDragLastPost,
    kDragNumber,
    kDragStartX,
    kDragStartY,
    kEnd,
};
static_assert(kEnd == kInputWords);

uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }
double real(uint64_t w) { return std::bit_cast<double>(w); }

using Fields = InputFields;

Fields take(State& s) {
    Fields f{s.pointer, std::move(s.lastEvent), {s.counters[0], s.counters[1], s.counters[2]}, s.lastSyntheticPress,
             s.flagsState, std::move(s.drag), s.grabWindow};
    s.lastEvent.clear();
    s.drag.reset();
    return f;
}

void put(State& s, Fields&& f) {
    s.pointer = f.pointer;
    s.lastEvent = std::move(f.lastEvent);
    for (int i = 0; i < 3; ++i) s.counters[i] = f.counters[i];
    s.lastSyntheticPress = f.lastSyntheticPress;
    s.flagsState = f.flagsState;
    s.drag = std::move(f.drag);
    s.grabWindow = f.grabWindow;
}

bool finite(uint64_t w) { return std::isfinite(real(w)); }

// The fields the words hold, checked as the file's reader checks its text.
std::optional<Fields> decode(const InputWords& in) {
    const uint64_t* w = in.w;
    constexpr int64_t kHalf = std::numeric_limits<int64_t>::max() / 2;
    if (!finite(w[kPointerX]) || !finite(w[kPointerY])) return std::nullopt;
    Fields f;
    f.pointer = {real(w[kPointerX]), real(w[kPointerY])};
    for (int i = 0; i < 3; ++i) {
        if (w[kCounters + i] > 0xFFFFFFFFu) return std::nullopt;
        f.counters[i] = w[kCounters + i];
    }
    if (w[kSynthetic] > uint64_t(kHalf)) return std::nullopt;
    f.lastSyntheticPress = int64_t(w[kSynthetic]);
    if (w[kFlags] > (uint64_t(1) << 40)) return std::nullopt;
    f.flagsState = w[kFlags];
    if (w[kGrab] > 0xFFFFFFFFu) return std::nullopt;
    f.grabWindow = uint32_t(w[kGrab]);
    if (w[kLastMask] >> (kLastType + 1)) return std::nullopt;
    for (int t = 0; t <= kLastType; ++t) {
        if (!(w[kLastMask] >> t & 1)) continue;
        if (!finite(w[kLastTimes + t])) return std::nullopt;
        f.lastEvent[t] = real(w[kLastTimes + t]);
    }
    if (w[kDrag] > 1) return std::nullopt;
    if (w[kDrag]) {
        const int64_t number = int64_t(w[kDragNumber]);
        if (w[kDragSerial] > (uint64_t(1) << 53) || w[kDragPid] > uint64_t(std::numeric_limits<int>::max()) ||
            !finite(w[kDragLastPost]) || number < std::numeric_limits<int64_t>::min() / 2 || number > kHalf ||
            !finite(w[kDragStartX]) || !finite(w[kDragStartY]))
            return std::nullopt;
        f.drag = Drag{w[kDragSerial], int(w[kDragPid]), real(w[kDragLastPost]), number,
                      {real(w[kDragStartX]), real(w[kDragStartY])}};
    }
    return f;
}

} // namespace

InputFields InputFields::of(const State& s) {
    return {s.pointer, s.lastEvent, {s.counters[0], s.counters[1], s.counters[2]}, s.lastSyntheticPress,
            s.flagsState, s.drag, s.grabWindow};
}

void InputFields::into(State& s) && { put(s, std::move(*this)); }

InputRecord::InputRecord() : record_("windowserver.input", kInputMagic, kInputWords) {}

std::optional<uint64_t> InputRecord::read(const std::shared_ptr<const State>& base, InputWords& out) {
    {
        std::lock_guard lk(missingMu_);
        if (missingFor_.lock() == base) return std::nullopt;
    }
    bool missing = false;
    auto sequence = record_.read(out.w, &missing);
    if (missing) {
        std::lock_guard lk(missingMu_);
        missingFor_ = base;
    }
    return sequence;
}

std::optional<uint64_t> InputRecord::write(const InputFields& s, uint64_t tag) {
    InputWords out;
    uint64_t* w = out.w;
    w[kTag] = tag;
    w[kPointerX] = bits(s.pointer.x);
    w[kPointerY] = bits(s.pointer.y);
    for (int i = 0; i < 3; ++i) w[kCounters + i] = s.counters[i];
    w[kSynthetic] = uint64_t(s.lastSyntheticPress);
    w[kFlags] = s.flagsState;
    w[kGrab] = s.grabWindow;
    for (auto& [type, at] : s.lastEvent) {
        if (type < 0 || type > kLastType) return std::nullopt;
        w[kLastMask] |= uint64_t(1) << type;
        w[kLastTimes + type] = bits(at);
    }
    if (s.drag) {
        w[kDrag] = 1;
        w[kDragSerial] = s.drag->serial;
        w[kDragPid] = uint64_t(s.drag->pressPid);
        w[kDragLastPost] = bits(s.drag->lastPost);
        w[kDragNumber] = uint64_t(s.drag->eventNumber);
        w[kDragStartX] = bits(s.drag->start.x);
        w[kDragStartY] = bits(s.drag->start.y);
    }
    // What the record would not read back goes to the file, whose writer
    // refuses it with the field named.
    if (tag == 0 || !decode(out)) return std::nullopt;
    return record_.write(w);
}

bool InputRecord::applyTo(const InputWords& w, State& s) {
    if (w.w[kTag] == 0 || w.w[kTag] != s.inputTag) return false;
    auto f = decode(w);
    if (!f) return false;
    put(s, std::move(*f));
    return true;
}

std::optional<InputFields> InputRecord::fieldsOf(const InputWords& w, uint64_t tag) {
    if (w.w[kTag] == 0 || w.w[kTag] != tag) return std::nullopt;
    return decode(w);
}

bool onlyInputDiffers(const State& stored, State& changed) {
    Fields mine = take(changed);
    put(changed, InputFields::of(stored));
    const bool same = changed == stored;
    put(changed, std::move(mine));
    return same;
}

uint64_t freshInputTag() {
    static std::mutex m;
    static std::mt19937_64 gen{[] {
        std::random_device rd;
        return (uint64_t(rd()) << 32) ^ rd();
    }()};
    // The process number mixed in: a child forked with the same generator
    // draws other tags.
    const uint64_t own = uint64_t(::getpid()) * 0x9E3779B97F4A7C15u;
    std::lock_guard lk(m);
    uint64_t t = 0;
    while (!t) t = (gen() ^ own) & ((uint64_t(1) << 53) - 1);
    return t;
}

} // namespace platform::ws
