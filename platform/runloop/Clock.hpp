#pragma once
// The process clock. Every delay, timeout, age and "now" in the product reads
// this, never the system clocks directly, so tests can drive time by hand.
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

class Clock {
public:
    // Seconds since 1970 (wall time; follows clock changes).
    static double wall();
    // Seconds since boot; does not advance while the machine sleeps.
    static double uptime();
    static int64_t monotonicNanos();
    static double threadCpuTime();
    static double bootTime();                        // wall time of boot
    static std::optional<double> processStartTime(); // wall time, when known

    // Virtual time: nothing moves until the test advances it. Switch modes
    // only while no timers are pending (start of a test).
    static void useVirtual(double wallStart = 1'780'000'000.0);
    static void useLive();
    static bool isVirtual();

    // Virtual mode only. advance() runs every due timer, delayed block and
    // sleep in due order (ties in FIFO order), draining the main queue between
    // them, as the live loop would. Must be called on the main thread.
    static void advance(double seconds);
    // Moves wall time only and posts "system clock changed".
    static void jumpWall(double seconds);
    // Advances wall time, leaves uptime, then posts did-wake notices.
    static void sleepMachine(double seconds);

    // Receives the clock's notices ("system clock changed", "did wake",
    // "screens did wake") so the notification centres can post them.
    static void setNoticeHandler(std::function<void(const char* notice)> handler);
};

} // namespace platform
