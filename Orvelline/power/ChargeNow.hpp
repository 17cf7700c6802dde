#pragma once
// Whether a held charge is charging right now. When the charge limit is
// lifted or put back the system changes its charging icon at once (a Darwin
// notification) while the power-source readings lag; for a short time after
// that signal the charging flag is derived from the limit in force, until a
// reading agrees. The same notice comes when a charge merely pauses: when
// the limit in force is the one before the signal, the reading is right.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/runloop/Clock.hpp"

namespace orv::ChargeNow {

inline constexpr const char* systemSignal = "com.apple.system.powersources.chargingiconography";
inline constexpr double holdSeconds = 300;

// The limit in force.
struct Limit {
    enum class Kind { percent, none, unknown };
    Kind kind = Kind::unknown;
    int value = 0; // percent only

    static Limit percent(int p) { return {Kind::percent, p}; }
    static Limit none() { return {Kind::none, 0}; }
    static Limit unknown() { return {Kind::unknown, 0}; }
    friend bool operator==(const Limit&, const Limit&) = default;
};

// The last signal: when it arrived (wall seconds), whether a reading has
// agreed since, and the limit known to be in force before it; and the
// limit last read. Read and written as one under one lock, by the main
// thread's handler and by resolve on a reader's queue.
namespace Signal {
struct State {
    std::optional<double> at;
    bool settled = true;
    std::optional<Limit> before; // unknown: the signal cannot show a change
    std::optional<Limit> known;
    friend bool operator==(const State&, const State&) = default;
};
State get();
void set(const State& state);
} // namespace Signal

// Registers the handler for systemSignal on the main queue: it opens the
// signal, then runs `callback`; and reads the limit in force off the main
// thread, so the first signal has one to compare with. The token, or
// nothing when registration failed.
std::optional<int32_t> watch(std::function<void()> callback);
void stop(std::optional<int32_t> token);

std::optional<double> pendingSignal(double now = platform::Clock::wall());
// Pure: whether the Mac counts as charging. A pending signal decides only
// when the limit in force (`after`) differs from the one before it; else
// the report holds.
bool charging(bool reported, bool plugged, int percent, std::optional<Limit> before, Limit after, bool signalPending);
// The reported flag unless a signal is pending; then a changed limit decides
// and an agreeing reading closes the signal. May run pmset (off the main thread).
bool resolve(bool reported, bool plugged, int percent);
Limit limitNow();
Limit parseLimit(std::string_view text);

// "--charge-selftest"'s second half: prints its checks, true when all passed.
bool selftest();

} // namespace orv::ChargeNow
