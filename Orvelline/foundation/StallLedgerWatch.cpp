// The stall ledger's watch: pings the main thread, measures how late each
// answer comes, photographs a late main thread and records stalls, hangs and
// the heartbeat. Runs on the watch thread only (watchTurn).
#include "Orvelline/foundation/StallLedgerImpl.hpp"

#include <algorithm>
#include <cmath>

#include "platform/runloop/Clock.hpp"
#include "platform/sampler/HostLoad.hpp"
#include "platform/sampler/StackSampler.hpp"

namespace orv {

using namespace stall_ledger;

void StallLedger::Impl::heartbeat(const char* why, uint64_t nowNs) {
    WatchState& w = watch;
    json r = base("heartbeat");
    r["why"] = why;
    r["pings"] = w.pings;
    r["stalls"] = w.stalls;
    r["ambiguous"] = w.ambiguous;
    r["own_waits"] = w.ownWaits;
    if (w.openMs != 0) r["open_ms"] = w.openMs;
    const double cpu = platform::Clock::threadCpuTime();
    r["watch_cpu_ms"] = cpu >= 0 ? StallLedgerFormat::roundTo(cpu * 1000.0, 2) : -1.0;
    uint64_t started;
    std::vector<std::pair<std::string, uint64_t>> abandoned;
    {
        std::lock_guard<std::mutex> l(lock);
        started = startedNs;
        for (auto it = openSpans.begin(); it != openSpans.end();) {
            const uint64_t s = it->second.second;
            if (s < nowNs && nowNs - s > kHourNs) {
                abandoned.push_back(it->second);
                it = openSpans.erase(it);
            } else {
                ++it;
            }
        }
    }
    r["up_s"] = StallLedgerFormat::roundTo(static_cast<double>(nowNs - std::min(nowNs, started)) / 1e9, 2);
    r["ping_ms"] = static_cast<int64_t>(config.pingInterval * 1000);
    r["threshold_ms"] = static_cast<int64_t>(config.stallThreshold * 1000);
    enqueue(std::move(r), false);
    for (const auto& [name, s] : abandoned) {
        json a = base("span");
        a["name"] = name;
        a["ms"] = (nowNs - s) / kMs;
        a["result"] = "abandoned";
        enqueue(std::move(a), false);
    }
}

void StallLedger::Impl::sendPing() {
    WatchState& w = watch;
    w.seq += 1;
    sentSeq.store(w.seq, std::memory_order_release);
    w.flushWaitAtSend = flushWaitNs.load();
    w.preSendNs = now();
    std::weak_ptr<Impl> weak = weak_from_this();
    hooks.postMain([weak] {
        if (auto self = weak.lock()) self->answer();
    });
    w.sendNs = now();
    w.onsetState.reset();
    w.onsetTicks.reset();
    w.framesCaptured = 0;
    w.flagged = w.hangReported = w.traced = false;
    w.slackNs = (w.lastAnswerNs != 0 && w.lastAnswerNs <= w.preSendNs)
                    ? std::min(settings.tickNs / 2, (w.preSendNs - w.lastAnswerNs) / 2)
                    : 0;
    w.pings += 1;
    w.inFlight = true;
}

void StallLedger::Impl::answer() {
    if (mainPthread.load(std::memory_order_relaxed) == 0)
        mainPthread.store(pthread_self(), std::memory_order_release);
    answeredNs.store(now(), std::memory_order_relaxed);
    answeredSeq.store(sentSeq.load(std::memory_order_relaxed), std::memory_order_release);
}

int StallLedger::Impl::captureMain() {
    if (hooks.capture) return hooks.capture(frames, kFrameCap);
    if (!watch.mainKnown) {
        const pthread_t t = mainPthread.load(std::memory_order_acquire);
        if (t == 0) return 0;
        watch.mainKnown = platform::sampler::threadRemembered() || platform::sampler::rememberThread(t);
        if (!watch.mainKnown) return 0;
    }
    return platform::sampler::capture(frames, kFrameCap);
}

json StallLedger::Impl::addressList() const {
    json list = json::array();
    for (int i = 0; i < watch.framesCaptured; ++i) list.push_back(frames[i]);
    return list;
}

void StallLedger::Impl::hangRecord() {
    WatchState& w = watch;
    if (flushing.load()) return; // the main thread waits for our own writer: try again next wake
    json r = base("hang");
    r["id"] = w.seq;
    r["ms_seen"] = w.openMs;
    addState(r, w.onsetState.value_or(json::object()));
    r["sampled"] = w.framesCaptured > 0;
    r["_address"] = addressList();
    w.hangReported = true;
    enqueue(std::move(r), true);
}

// Steps taken while the ping is outstanding; false when the onset found a
// debugger (the rest of the turn is skipped).
bool StallLedger::Impl::checkOutstanding(uint64_t t) {
    WatchState& w = watch;
    const uint64_t elapsed = t - std::min(t, w.sendNs);
    w.openMs = elapsed / kMs;
    if (!w.flagged && elapsed >= settings.thresholdNs) {
        w.onsetState = stateFields();
        if (hooks.traced()) {
            w.flagged = w.traced = true;
            return false;
        }
        w.onsetTicks = platform::sampler::cpuTicks();
        if (outstanding()) {
            w.framesCaptured = captureMain();
        }
        w.flagged = true;
        std::function<void()> tell;
        {
            std::lock_guard<std::mutex> l(lock);
            tell = late;
        }
        if (tell && outstanding()) tell();
        if (elapsed >= settings.hangNs) hangRecord();
    } else if (w.flagged && !w.hangReported && !w.traced && elapsed >= settings.hangNs) {
        hangRecord();
    }
    return true;
}

void StallLedger::Impl::checkAnswered() {
    WatchState& w = watch;
    const uint64_t answered = answeredNs.load(std::memory_order_relaxed);
    const int64_t latency = static_cast<int64_t>(answered) - static_cast<int64_t>(w.sendNs);
    const uint64_t ownWait = flushWaitNs.load() - w.flushWaitAtSend;
    w.inFlight = false;
    w.openMs = 0;
    w.lastAnswerNs = answered;
    if (latency <= 0) {
        if (w.sendNs - w.preSendNs >= settings.thresholdNs) w.ambiguous += 1;
        return;
    }
    const auto lat = static_cast<uint64_t>(latency);
    if (lat < settings.thresholdNs) return;
    if (lat < settings.thresholdNs + ownWait) {
        w.ownWaits += 1;
        return;
    }
    if (w.traced || hooks.traced()) return;
    w.stalls += 1;
    json r = base("stall");
    r["id"] = w.seq;
    r["ms_seen"] = lat / kMs;
    r["ms"] = static_cast<int64_t>(std::llround(static_cast<double>(w.slackNs + lat) / kMs));
    addState(r, w.onsetState ? *w.onsetState : stateFields());
    r["sampled"] = w.framesCaptured > 0;
    r["_address"] = addressList();
    json load = json::object();
    load["cores"] = platform::sampler::activeProcessorCount();
    if (auto la = platform::sampler::loadAverage1()) load["la1"] = StallLedgerFormat::roundTo(*la, 2);
    if (w.onsetTicks) {
        if (auto ticks = platform::sampler::cpuTicks())
            if (auto share = StallLedgerFormat::busyShare(*w.onsetTicks, *ticks)) load["cpu"] = *share;
    }
    r["load"] = load;
    enqueue(std::move(r), false);
}

uint64_t StallLedger::Impl::chooseSleep() const {
    const WatchState& w = watch;
    if (w.flagged || !w.inFlight) return settings.tickNs;
    const int64_t remaining = static_cast<int64_t>(settings.thresholdNs) -
                              static_cast<int64_t>(now() - std::min(now(), w.sendNs));
    uint64_t ns;
    if (remaining <= 0)
        ns = kMs;
    else if (remaining <= static_cast<int64_t>(kMs))
        ns = std::min<uint64_t>(settings.tickNs, kMs);
    else
        ns = std::min<uint64_t>(static_cast<uint64_t>(remaining), settings.tickNs);
    return (ns + 999) / 1000 * 1000; // whole microseconds, rounded up
}

uint64_t StallLedger::Impl::watchTurn() {
    WatchState& w = watch;
    if (!w.started) {
        w.started = true;
        heartbeat("start", now());
        w.nextBeatNs = now() + settings.beatNs;
    } else if (w.inFlight) {
        const uint64_t t = now();
        if (outstanding()) {
            checkOutstanding(t);
        } else {
            checkAnswered();
        }
    }
    const uint64_t t = now();
    if (t >= w.nextBeatNs) {
        heartbeat("hourly", t);
        w.nextBeatNs = t + settings.beatNs;
        w.stalls = 0;
    } else if (heartbeatAsked.exchange(false)) {
        heartbeat("asked", t);
        w.stalls = 0;
    }
    if (!w.inFlight) {
        // An idle main thread would answer at once: waking it 20 times a
        // second for that is most of an idle app's cost. The look counts as
        // a ping answered now; a main thread that is busy gets a real one.
        if (hooks.mainWaitsIdle && hooks.mainWaitsIdle()) {
            w.lastAnswerNs = now();
            w.pings += 1;
        } else {
            sendPing();
        }
    }
    return chooseSleep();
}

} // namespace orv
