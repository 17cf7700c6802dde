#pragma once
// The end of the process: before main returns or exit runs, every thread of
// the process's own stops taking work, finishes what it was given and ends,
// so none runs under static destruction.
//
// - Serial queues: the work given to them so far runs (and what it gives on
//   in turn), then their threads end; a block given to one later runs at once
//   on the caller, still in turn, so a write asked for at exit still lands.
// - The global queues: likewise (bounded: a block may wait for the main
//   thread, which no longer turns).
// - Timers: delayed blocks for queues that are not due yet are dropped; the
//   timer threads end.
// - A facility with a thread of its own says how to stop it (`atStop`).
// - A thread started through `startThread` is woken and joined.
#include <cstddef>
#include <functional>
#include <memory>

namespace platform::ending {

// `stop` finishes or drops what the facility's thread was given, makes the
// thread end and waits for it. Stops run once the queues are idle, the latest
// registered first; one registered after the end began runs at once.
void atStop(std::function<void()> stop);

// The end began: queues run what they are given on the caller.
bool begun();

// The end was asked for: a thread of its own stops taking work.
bool stopping();

// Every thread of the process's own that is not a queue's starts here, never
// detached: once the queues are idle and the stops ran, `wake` (when given)
// makes a long wait return, and the thread is joined before static
// destruction (bounded: one still busy is named on stderr and left). False,
// and `work` never runs, once that joining began.
[[nodiscard]] bool startThread(const char* name, std::function<void()> work, std::function<void()> wake = {},
                               std::size_t stackBytes = 0);

// A thread started through `startThread` that its owner also waits for: a
// facility stopped and started again, or one piece of work run on a stack
// of its own. The end joins it as any other; `join` waits until its work
// returned. Not copied or moved: the owner keeps it where it is.
class OwnedThread {
public:
    OwnedThread() = default;
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;
    ~OwnedThread(); // waits for a thread still running, as its owner must have
    // As `startThread`; false (and `work` never runs) once the end's joining
    // began, or while a thread started here has not been joined.
    [[nodiscard]] bool start(const char* name, std::function<void()> work, std::function<void()> wake = {},
                             std::size_t stackBytes = 0);
    bool joinable() const { return latch_ != nullptr; } // started and not joined
    void join(); // waits until the work returned; at once when none was started
private:
    struct Latch;
    std::shared_ptr<Latch> latch_;
};

// A pause of real time for such a thread, cut short (true) once the end was asked for.
bool sleepUnlessStopping(double seconds);

// Readable once the end was asked for: a thread that blocks in poll adds it.
int stoppingFd();

// Runs the end described above; once, later calls wait for it. Bounded: a
// queue still busy after a few seconds is named on stderr and left.
void stopBackgroundWork();

// stopBackgroundWork, then exit(code): every exit of the process goes here.
[[noreturn]] void exitProcess(int code);

} // namespace platform::ending
