#pragma once
// The main run loop and the main queue.
//
// Rules callers rely on:
// - The main queue is a serial FIFO drained only while the main thread turns
//   the loop. It is never re-entered: while a main-queue block runs, later
//   blocks wait for it, even if it turns the loop itself (runUntil). Input
//   (deliverInput) is no main-queue block: a loop its handler turns runs
//   the blocks queued meanwhile.
// - Run-loop timers fire in nested turns too, but a repeating timer whose
//   handler is still running is not fired again re-entrantly.
// - While the loop is in tracking mode (a menu or modal session) only timers
//   added for common modes fire.
#include <cstdint>
#include <functional>

namespace platform {

using Block = std::function<void()>;
using TimerId = uint64_t;

enum class LoopMode { Default, Tracking };
enum class TimerModes { Default, Common };

class MainLoop {
public:
    // Makes the calling thread the main thread (main() and test mains).
    static void adoptCurrentThread();
    static bool isMainThread();

    // Main-queue blocks.
    static void post(Block block);
    // Input for this process (a press, a pointer event over its window, a
    // tap's event), handled on the main thread in order with the main
    // queue but not as a main-queue block: a loop the handler turns (a
    // menu's tracking, a modal session, a drag) still runs main-queue
    // blocks, as the platform's event loop does. Input handlers do not
    // nest: the next one waits until this one returns.
    static void deliverInput(Block handler);
    static TimerId postAfter(double seconds, Block block);

    // Run-loop timers. `tolerance` is the allowed lateness (live only).
    static TimerId schedule(double interval, bool repeats, Block block,
                            TimerModes modes = TimerModes::Default, double tolerance = 0);
    static TimerId repeating(double interval, Block block,
                             TimerModes modes = TimerModes::Default, double tolerance = 0) {
        return schedule(interval, true, std::move(block), modes, tolerance);
    }
    // Runs `block` on a coming turn as a one-shot timer of the common modes,
    // not as a main-queue block: a menu or modal session it starts leaves the
    // main queue running meanwhile. Any thread.
    static TimerId performOnTurn(Block block) { return schedule(0, false, std::move(block), TimerModes::Common); }
    // A one-shot timer whose deadline is a wall-clock instant (seconds since
    // 1970): it follows changes of the system clock, so a deadline that a
    // clock change passed fires at once, in due order. `leeway` is the
    // lateness the caller allows (live only). Cancel it like any timer.
    // Common modes let it fire while a menu or modal session tracks.
    static TimerId scheduleAtWall(double wallDeadline, double leeway, Block block,
                                  TimerModes modes = TimerModes::Default);
    static bool isWallTimer(TimerId id);
    // Cancels a timer or delayed block; unknown or fired ids are ignored.
    static void cancel(TimerId id);
    static bool isPending(TimerId id);

    // Runs until stop() (the application role).
    static void run();
    static void stop();
    // One nested turn until the deadline (uptime seconds). Main-queue blocks
    // run only when the caller is not itself a main-queue block.
    static void runUntil(double uptimeDeadline);
    static void runFor(double seconds);
    // One turn: returns as soon as one block or timer has run, or at the
    // deadline (uptime seconds), whichever comes first.
    static void runOnce(double uptimeDeadline);
    // Makes the runOnce under way (or the next one) return: a loop that
    // waits for a notice from another thread is woken by it. Any thread.
    static void wake();
    // The main thread waits in its loop where a block posted now runs at
    // once (not inside a main-queue block, live time): nothing keeps it
    // from answering. Any thread.
    static bool waitsIdle();

    // The process is ending (a termination the system asked for): from now
    // on nested turns (one inside another) return at once and the loops that
    // run them (menu tracking, modal sessions, drags) give up, so control
    // comes back to the outermost turn, which runs the queued blocks that end
    // the process. Any thread.
    static void requestExit();
    static bool exitRequested();

    // Tracking mode while a menu or modal session is up.
    static void enterTracking();
    static void leaveTracking();
    static LoopMode currentMode();

    // Number of pending timers and delayed blocks (tests check for leaks).
    static size_t pendingCount();
    // Of those, the wall-clock timers.
    static size_t pendingWallCount();
    // Drops every pending timer, delayed block and queued block (test set-up).
    static void resetForTests();
};

// Aborts when called off the main thread: code that owns UI state asserts it.
void assertMain(const char* where = nullptr);

} // namespace platform
