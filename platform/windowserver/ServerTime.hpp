#pragma once
// The thread CPU time a thread spends inside the simulated Mac's own work:
// the window server's operations, the answers other apps give to
// Accessibility requests, and the delivery of posted events. On a Mac that
// work runs in other processes (the window server, the apps asked), so a
// benchmark sets it apart from the app's own time. Counting is off by
// default, and an entry then costs one relaxed load; a benchmark switches it
// on for the whole process.
//
// Entries nest: only the outermost scope of a thread counts. Each thread's
// account is written by that thread alone and may be read from any thread.
#include <atomic>
#include <cstdint>
#include <ctime>

namespace platform::ws::serverTime {

void setCounting(bool on);
bool counting();

class Account {
public:
    // The CPU time spent in the simulated Mac so far, in nanoseconds, an
    // entry under way included up to now.
    int64_t spentNs() const;
    // The wall time of the entries closed so far, in nanoseconds: the
    // simulated Mac's work with its waits (its files' writes among them).
    int64_t wallNs() const { return wall_.load(); }
    // Outermost entries so far. Each costs two reads of the thread's CPU
    // clock, which fall partly inside the counted time and partly outside;
    // a benchmark measures that cost on an empty scope and takes it out.
    int64_t entries() const { return entries_.load(); }

private:
    friend class Scope;
    friend Account& thisThread();
    Account();
    clockid_t clock_{};
    std::atomic<int> depth_{0};
    std::atomic<int64_t> openedAt_{0};
    std::atomic<int64_t> openedWallAt_{0};
    std::atomic<int64_t> wall_{0};
    std::atomic<int64_t> total_{0};
    std::atomic<int64_t> entries_{0};
};

// The calling thread's account.
Account& thisThread();

// Marks one entry into the simulated Mac for the calling thread.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Account* account_ = nullptr;
};

} // namespace platform::ws::serverTime
