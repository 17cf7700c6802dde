#include "platform/windowserver/ServerTime.hpp"

#include <pthread.h>

namespace platform::ws::serverTime {

namespace {

std::atomic<bool> countingOn{false};

int64_t readClock(clockid_t clock) {
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0) return 0;
    return int64_t(ts.tv_sec) * 1000000000 + int64_t(ts.tv_nsec);
}

} // namespace

void setCounting(bool on) { countingOn.store(on, std::memory_order_relaxed); }
bool counting() { return countingOn.load(std::memory_order_relaxed); }

Account::Account() {
    if (pthread_getcpuclockid(pthread_self(), &clock_) != 0) clock_ = CLOCK_THREAD_CPUTIME_ID;
}

int64_t Account::spentNs() const {
    // Read by another thread while the owner works: an entry that closes
    // between the reads is counted once, from whichever side it is seen.
    const int64_t total = total_.load();
    if (depth_.load() == 0) return total;
    const int64_t opened = openedAt_.load();
    const int64_t now = readClock(clock_);
    const int64_t settled = total_.load();
    if (settled != total) return settled;
    return now > opened ? total + (now - opened) : total;
}

Account& thisThread() {
    static thread_local Account account;
    return account;
}

Scope::Scope() {
    if (!counting()) return;
    account_ = &thisThread();
    // Only the owner writes: the opening time is in place before a reader
    // can see the entry open.
    if (account_->depth_.load() == 0) {
        account_->openedWallAt_.store(readClock(CLOCK_MONOTONIC));
        account_->openedAt_.store(readClock(account_->clock_));
        account_->entries_.fetch_add(1);
    }
    account_->depth_.fetch_add(1);
}

Scope::~Scope() {
    if (!account_) return;
    if (account_->depth_.load() == 1) {
        const int64_t spent = readClock(account_->clock_) - account_->openedAt_.load();
        account_->total_.fetch_add(spent > 0 ? spent : 0);
        const int64_t wall = readClock(CLOCK_MONOTONIC) - account_->openedWallAt_.load();
        account_->wall_.fetch_add(wall > 0 ? wall : 0);
    }
    account_->depth_.fetch_sub(1);
}

} // namespace platform::ws::serverTime
