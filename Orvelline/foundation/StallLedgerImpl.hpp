#pragma once
// Inside the stall ledger, shared by its parts (foundation only): the state
// the watch thread, the writer queue and the callers share, and the watch
// loop's own. The record file is StallLedgerRecords.cpp, spans
// StallLedgerSpans.cpp, the watch StallLedgerWatch.cpp, the format helpers
// StallLedgerFormat.cpp, and the ledger's start and its statics StallLedger.cpp.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/StallLedger.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv {

using json = nlohmann::json;

namespace stall_ledger {

inline constexpr uint64_t kMs = 1'000'000;
inline constexpr uint64_t kSecond = 1'000'000'000;
inline constexpr uint64_t kHourNs = 3600 * kSecond;
inline constexpr size_t kPendingCap = 500;
inline constexpr size_t kOpenSpanCap = 256;
inline constexpr uint64_t kRotateBytes = 1'000'000;
inline constexpr int kFrameCap = 64;
inline constexpr int kOursCap = 6;

} // namespace stall_ledger

// The watch loop's own state (watch thread only).
struct WatchState {
    bool started = false;
    uint64_t pings = 0, ambiguous = 0, ownWaits = 0, stalls = 0;
    uint64_t seq = 0;
    bool inFlight = false;
    uint64_t preSendNs = 0, sendNs = 0, flushWaitAtSend = 0, slackNs = 0, openMs = 0;
    bool flagged = false, hangReported = false, traced = false;
    uint64_t lastAnswerNs = 0;
    std::optional<json> onsetState;
    std::optional<std::vector<uint32_t>> onsetTicks;
    int framesCaptured = 0;
    uint64_t nextBeatNs = 0;
    bool mainKnown = false;
};

struct StallLedger::Impl : std::enable_shared_from_this<StallLedger::Impl> {
    StallLedgerConfig config;
    Hooks hooks;
    Settings settings;

    mutable std::mutex lock; // held only for short copies and updates
    bool running = false;
    std::function<void()> late; // told when a ping goes unanswered past the threshold
    bool launched = false;
    std::optional<std::string> cfgError;
    std::map<uint64_t, std::pair<std::string, uint64_t>> openSpans;
    uint64_t nextSpan = 0;
    std::deque<json> pending;
    bool flushScheduled = false;
    std::optional<std::string> writeError;
    int mainWrites = 0;
    int dropped = 0;
    uint64_t startedNs = 0;

    std::atomic<uint64_t> sentSeq{0};
    std::atomic<uint64_t> answeredSeq{0};
    std::atomic<uint64_t> answeredNs{0};
    std::atomic<bool> heartbeatAsked{false};
    std::atomic<pthread_t> mainPthread{0};
    std::atomic<uint64_t> flushWaitNs{0};
    std::atomic<bool> flushing{false};
    // The watch thread ends once its ledger is gone or the process ends.
    std::mutex watchLock;
    std::condition_variable watchCv;
    bool watchEnds = false;
    bool watchRunning = false;

    platform::SerialQueue writer{"stall-ledger.writer", platform::QoS::Utility};
    std::string folder;
    std::string version;
    int pid = 0;
    uint64_t frames[stall_ledger::kFrameCap] = {};
    WatchState watch;

    uint64_t now() const { return hooks.nowNs(); }

    // ---- records and the ledger file (StallLedgerRecords.cpp)
    json base(const std::string& kind) const;
    // Call with the lock held.
    json stateFieldsLocked(uint64_t nowNs) const;
    json stateFields();
    static void addState(json& record, const json& state);
    void enqueue(json record, bool immediately);
    void setWriteError(std::string message);
    bool ensureFolder(const std::string& dir);
    // Names the captured frames: `top` for the innermost, `ours` for up to
    // six frames inside the application.
    void symbolicate(json& record, const json& addresses);
    void writePending();
    void flushAndWait();
    // Waits until the writer has done everything handed to it so far.
    void drainWriter() { writer.sync([] {}); }

    // ---- spans (StallLedgerSpans.cpp)
    StallSpan beginSpan(const std::string& name);
    void endSpan(StallSpan span, bool ok);

    // ---- the watch (StallLedgerWatch.cpp)
    bool outstanding() const { return answeredSeq.load(std::memory_order_acquire) != watch.seq; }
    void heartbeat(const char* why, uint64_t nowNs);
    void sendPing();
    void answer();
    int captureMain();
    json addressList() const;
    void hangRecord();
    // Steps taken while the ping is outstanding; false when the onset found a
    // debugger (the rest of the turn is skipped).
    bool checkOutstanding(uint64_t t);
    void checkAnswered();
    uint64_t chooseSleep() const;
    uint64_t watchTurn();
};

} // namespace orv
