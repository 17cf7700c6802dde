#include "Orvelline/foundation/StallWatch.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <unistd.h>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/HangRecovery.hpp"
#include "Orvelline/foundation/MainStack.hpp"
#include "Orvelline/foundation/StallLedger.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/sampler/StackSampler.hpp"

namespace orv {

namespace {
constexpr size_t kKeptStalls = 50;
constexpr int kWatchFrameCap = 64;
constexpr int kPhotographs = 30;      // one every 0.1 s: about 3 s of them
constexpr double kPhotoStep = 0.1;
constexpr double kProbeGap = 0.5;
constexpr double kSampleGap = 60;
constexpr size_t kKeptSamples = 4;    // before a new one is started

std::string hexOffset(uint64_t v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "Orvelline+0x%lx", static_cast<unsigned long>(v));
    return buf;
}
} // namespace

struct StallWatch::Impl : std::enable_shared_from_this<StallWatch::Impl> {
    Hooks hooks;
    platform::SerialQueue q{"com.zentrova.orvelline.stallwatch", platform::QoS::UserInitiated};
    bool running = false; // on q only
    std::atomic<bool> stopped{false};
    double lastSampleAt = 0;
    mutable std::mutex stallsLock;
    std::deque<Stall> stalls;
    uint64_t buf[kWatchFrameCap] = {};

    void schedule() {
        std::weak_ptr<Impl> weak = weak_from_this();
        q.asyncAfter(kProbeGap, [weak] {
            if (auto self = weak.lock()) {
                if (self->stopped) {
                    self->running = false;
                    return;
                }
                self->probe();
                self->schedule();
            }
        });
    }

    std::string sentence(double t0, const std::optional<std::string>& sample) const {
        const auto ms = static_cast<long long>((hooks.uptime() - t0) * 1000);
        std::string s = "the main thread did not answer for " + std::to_string(ms) + " ms";
        if (sample) s += "; sampled to " + *sample;
        return s;
    }

    void logStacks(const std::vector<std::vector<uint64_t>>& stacks) {
        if (auto summary = where_(stacks)) hooks.record("main.stack", *summary);
    }

    void probe() {
        const double t0 = hooks.uptime();
        auto answer = std::make_shared<MainAnswer>();
        hooks.postMain([answer] { answer->signal(); });
        if (hooks.wait(*answer, threshold)) return;

        // Photographs while waiting. The freeze limit counts time, so the
        // attempts are counted, not the photographs that succeeded: a main
        // thread that cannot be photographed still reaches the relaunch.
        std::vector<std::vector<uint64_t>> stacks;
        bool answered = false;
        for (int attempt = 1;; ++attempt) {
            const int n = hooks.capture(buf, kWatchFrameCap);
            if (n > 0) stacks.push_back(MainStack::ownOffsets(buf, n));
            if (attempt >= kPhotographs) break;
            if (hooks.wait(*answer, kPhotoStep)) {
                answered = true;
                break;
            }
        }
        // A process on its way out answers no more and tears down what a
        // sample or a relaunch would use.
        if (stopped) return;
        const auto sample = sampleIfDue();
        if (!answered && !hooks.wait(*answer, HangRecovery::limit - kPhotographs * kPhotoStep)) {
            if (stopped) return;
            hooks.record("main.hang", sentence(t0, sample));
            logStacks(stacks);
            hooks.relaunch(); // when the relaunch starts, the process ends in there
            hooks.wait(*answer, -1);
        }
        const double ms = (hooks.uptime() - t0) * 1000;
        {
            std::lock_guard<std::mutex> l(stallsLock);
            stalls.push_back({hooks.wallNow(), ms});
            while (stalls.size() > kKeptStalls) stalls.pop_front();
        }
        hooks.record("main.stall", sentence(t0, sample));
        logStacks(stacks);
    }

    std::optional<std::string> sampleIfDue() {
        const double now = hooks.uptime();
        if (now - lastSampleAt <= kSampleGap) return std::nullopt;
        lastSampleAt = now;
        const std::string dir = SUPPORT_DIR + "/stalls";
        // Never a link, nor inside a refused support folder: old samples are deleted from it.
        if (!platform::fs::makePrivateDir(SUPPORT_DIR) || !platform::fs::makePrivateDir(dir)) return std::nullopt;
        // Every entry counts, hidden files and the stall ledger's own files
        // included; sample names sort first, so the oldest samples go first.
        std::vector<std::string> names = platform::fs::listNames(dir);
        std::sort(names.begin(), names.end());
        if (names.size() > kKeptSamples) {
            for (size_t i = 0; i < names.size() - kKeptSamples; ++i) {
                const std::string p = dir + "/" + names[i];
                if (platform::fs::isDirectory(p))
                    platform::fs::removeTree(p);
                else
                    platform::fs::removeFile(p);
            }
        }
        const std::string path = dir + "/stall-" +
                                 platform::intl::formatDate(hooks.wallNow(), "yyyy-MM-dd-HHmmss",
                                                            platform::intl::fixedStyle()) +
                                 ".txt";
        if (!hooks.startSampler(path)) return std::nullopt;
        return path;
    }
};

StallWatch::StallWatch(Hooks hooks) : impl_(std::make_shared<Impl>()) {
    if (!hooks.uptime) hooks.uptime = [] { return platform::Clock::uptime(); };
    if (!hooks.wallNow) hooks.wallNow = [] { return platform::Clock::wall(); };
    // A timer of the common modes: it fires whenever the main thread turns its
    // loop, also while a menu tracks inside a queued block that holds the queue.
    if (!hooks.postMain)
        hooks.postMain = [](platform::Block b) {
            platform::MainLoop::schedule(0, false, std::move(b), platform::TimerModes::Common);
        };
    // The main thread is what is late: the wait is real time, whatever the clock.
    if (!hooks.wait) hooks.wait = [](MainAnswer& a, double s) { return a.waitFor(s); };
    if (!hooks.capture) hooks.capture = MainStack::capture;
    if (!hooks.startSampler)
        hooks.startSampler = [](const std::string& path) {
            // One second of samples at one-millisecond intervals of this process.
            return platform::sampler::startSample(static_cast<int>(::getpid()), 1, 1, path);
        };
    if (!hooks.relaunch)
        hooks.relaunch = [] {
            HangRecovery::relaunch(SUPPORT_DIR + "/.hang-relaunches", HangRecovery::mainBundlePath(),
                                   HangRecovery::logToEventLog);
        };
    if (!hooks.record)
        hooks.record = [](const std::string& id, const std::string& detail) { EventLog::record(id, detail); };
    impl_->hooks = std::move(hooks);
}

StallWatch::~StallWatch() = default;

StallWatch& StallWatch::shared() {
    static StallWatch* watch = new StallWatch();
    return *watch;
}

void StallWatch::stop() { impl_->stopped = true; }

void StallWatch::start() {
    impl_->stopped = false;
    std::weak_ptr<Impl> weak = impl_;
    // The stall ledger pings the main thread anyway: with it watching, a
    // probe runs only when the ledger found the main thread late, and an
    // idle app wakes for no probe of its own.
    if (this == &shared() && StallLedger::isRunning()) {
        StallLedger::whenLate([weak] {
            auto self = weak.lock();
            if (!self || self->stopped) return;
            self->q.async([weak] {
                auto again = weak.lock();
                if (again && !again->stopped) again->probe();
            });
        });
        return;
    }
    impl_->q.async([weak] {
        auto self = weak.lock();
        if (!self || self->running) return;
        self->running = true;
        self->schedule();
    });
}

std::vector<StallWatch::Stall> StallWatch::stalls() const {
    std::lock_guard<std::mutex> l(impl_->stallsLock);
    return {impl_->stalls.begin(), impl_->stalls.end()};
}

void StallWatch::probe() { impl_->probe(); }
std::optional<std::string> StallWatch::sampleIfDue() { return impl_->sampleIfDue(); }

std::optional<std::string> StallWatch::where_(const std::vector<std::vector<uint64_t>>& stacks) {
    std::map<std::vector<uint64_t>, int> counts;
    std::vector<std::vector<uint64_t>> order; // first-seen order settles equal counts
    for (const auto& stack : stacks) {
        std::vector<uint64_t> key(stack.begin(), stack.begin() + static_cast<long>(std::min<size_t>(4, stack.size())));
        if (key.empty()) continue;
        if (counts[key]++ == 0) order.push_back(key);
    }
    if (order.empty()) {
        if (stacks.empty()) return std::nullopt;
        return std::to_string(stacks.size()) + " stacks, none in Orvelline's own code (waiting on the system)";
    }
    const std::vector<uint64_t>* best = &order.front();
    for (const auto& key : order)
        if (counts[key] > counts[*best]) best = &key;
    std::vector<std::string> names = MainStack::names(*best);
    if (names.size() != best->size()) {
        names.clear();
        for (uint64_t o : *best) names.push_back(hexOffset(o));
    }
    std::string text = std::to_string(counts[*best]) + " of " + std::to_string(stacks.size()) + " stacks: ";
    for (size_t i = 0; i < names.size(); ++i) text += (i ? " < " : "") + names[i];
    return text;
}

} // namespace orv
