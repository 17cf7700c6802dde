#pragma once
// The stall ledger: measures from outside the main thread how long it takes
// to answer, and keeps a JSON-lines record of stalls, hangs, named spans of
// work and an hourly heartbeat. It only observes; the stall watch acts.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/runloop/MainLoop.hpp"

namespace orv {

// The ledger's configuration. The engine names no product: every product
// value comes from here, and tests give their own.
struct StallLedgerConfig {
    bool enabled = true;
    std::string appKey = "orvelline";
    std::string supportName = "Orvelline";
    // Takes the place of the Application Support folder and `supportName` as
    // the ledger's root; also lets the watch start in a "--selftest" run.
    std::string homeOverride;
    std::set<std::string> actions = {"panel.open"};
    double pingInterval = 0.05;   // seconds
    double stallThreshold = 0.25; // seconds
    double heartbeatInterval = 3600;
};

// A span of named work; id 0 is the empty span.
struct StallSpan {
    uint64_t id = 0;
};

class StallLedger {
public:
    // The watch thread's settings, in nanoseconds.
    struct Settings {
        uint64_t tickNs = 0;
        uint64_t thresholdNs = 0;
        uint64_t beatNs = 0;
        uint64_t hangNs = 0;
    };

    // What the ledger reads of the world; the defaults are the live process.
    // Tests give their own clocks and drive the watch turn by turn.
    struct Hooks {
        std::function<uint64_t()> nowNs;           // monotonic
        std::function<double()> wallNow;           // seconds since 1970
        std::function<void(uint64_t)> sleepNs;     // the watch thread's pause
        std::function<void(platform::Block)> postMain;
        // The main thread is parked where a ping would be answered at once:
        // the watch takes that as the answer and does not wake it.
        std::function<bool()> mainWaitsIdle;
        std::function<bool()> traced;              // a debugger is attached
        std::function<int(uint64_t*, int)> capture; // photograph of the main thread
        std::function<std::vector<std::string>()> arguments; // the process's arguments
        bool spawnThread = true; // false: the caller runs watchTurn() itself
    };

    StallLedger();
    StallLedger(StallLedgerConfig config, Hooks hooks);
    ~StallLedger();
    StallLedger(const StallLedger&) = delete;
    StallLedger& operator=(const StallLedger&) = delete;

    // The one ledger of the process; never destroyed.
    static StallLedger& shared();

    // Static operations on the shared ledger.
    static void start();
    static void markLaunched();
    static StallSpan begin(const std::string& name);
    static void end(StallSpan span, bool ok = true);
    static void flushNow();
    static bool isRunning();
    static std::string path();
    static std::optional<std::string> lastWriteError();
    static std::optional<std::string> configError();
    // What else watches the main thread is told on the watch thread each
    // time a ping first goes unanswered past the threshold, so it need not
    // ping on its own (not while a debugger holds the process).
    static void whenLate(std::function<void()> hook);
    // Test hooks.
    static void _heartbeatNow();
    static int _writesOnMain();
    static int _droppedNames();
    static bool _failSafeProbe(const std::string& dir);
    static std::atomic<uint32_t> _flushDelayForTests; // microseconds

    // The instance's own operations (the statics above call them on shared()).
    void startWatch();
    void answer(); // main thread, for each ping
    StallSpan beginSpan(const std::string& name);
    void endSpan(StallSpan span, bool ok = true);
    void flushAndWait();
    void setLaunched();
    void setLateHook(std::function<void()> hook);
    void askHeartbeat();
    bool running() const;
    std::string ledgerPath() const;
    std::string folder() const;
    std::optional<std::string> writeError() const;
    std::optional<std::string> cfgError() const;
    int writesOnMain() const;
    int dropped() const;
    bool ensureFolder(const std::string& dir);
    // Writes what is pending now (the writer's job; tests call it directly).
    void writePending();
    // Waits until the writer queue has run everything handed to it (tests).
    void drainWriter();
    // One turn of the watch loop; returns how long to sleep before the next.
    // Only with spawnThread false, and only from one thread.
    uint64_t watchTurn();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_; // shared with the watch thread and queued blocks
};

// Whole records are lines of JSON; these are the few pure helpers the
// ledger's format rests on, shared with its tests.
namespace StallLedgerFormat {
// round(x * 10^digits) / 10^digits, halves away from zero.
double roundTo(double x, int digits);
// The busy share of all processors between two tick readings (four counters
// per processor: user, system, idle, nice), or absent when they cannot be compared.
std::optional<double> busyShare(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after);
// The demangled name of a symbol, cut to 160 characters.
std::string demangle(const std::string& symbol);
// The checks of the configuration; the refusal message or nothing.
std::optional<std::string> validate(const StallLedgerConfig& config);
// "<prefix up to .app/Contents/>" of the executable, or its whole path.
std::string ourRoot(const std::string& executable);
} // namespace StallLedgerFormat

} // namespace orv
