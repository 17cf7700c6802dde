// The stall ledger: its construction and start (the watch thread), and the
// static operations on the process's one ledger. Its parts are in
// StallLedgerRecords.cpp, StallLedgerSpans.cpp, StallLedgerWatch.cpp and
// StallLedgerFormat.cpp.
#include "Orvelline/foundation/StallLedgerImpl.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Ending.hpp"
#include "platform/sampler/HostLoad.hpp"

namespace orv {

using namespace stall_ledger;

namespace {

std::vector<std::string> processArguments() {
    std::vector<std::string> args;
    const auto text = platform::fs::readFile("/proc/self/cmdline");
    if (!text) return args;
    size_t start = 0;
    while (start < text->size()) {
        size_t end = text->find('\0', start);
        if (end == std::string::npos) end = text->size();
        args.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::string infoOr(const char* key) { return platform::host::infoString(key).value_or("?"); }

} // namespace

std::atomic<uint32_t> StallLedger::_flushDelayForTests{0};

StallLedger::StallLedger(StallLedgerConfig config, Hooks hooks) : impl_(std::make_shared<Impl>()) {
    Impl& d = *impl_;
    if (!hooks.nowNs) hooks.nowNs = [] { return static_cast<uint64_t>(platform::Clock::monotonicNanos()); };
    if (!hooks.wallNow) hooks.wallNow = [] { return platform::Clock::wall(); };
    if (!hooks.sleepNs)
        hooks.sleepNs = [impl = impl_.get()](uint64_t ns) {
            std::unique_lock<std::mutex> l(impl->watchLock);
            impl->watchCv.wait_for(l, std::chrono::nanoseconds(ns), [impl] { return impl->watchEnds; });
        };
    if (!hooks.postMain) {
        hooks.postMain = [](platform::Block b) { platform::MainLoop::post(std::move(b)); };
        if (!hooks.mainWaitsIdle) hooks.mainWaitsIdle = [] { return platform::MainLoop::waitsIdle(); };
    }
    if (!hooks.traced) hooks.traced = [] { return platform::sampler::debuggerAttached(); };
    if (!hooks.arguments) hooks.arguments = processArguments;
    d.config = std::move(config);
    d.hooks = std::move(hooks);
    d.folder = d.config.homeOverride.empty()
                   ? platform::fs::home() + "/Library/Application Support/" + d.config.supportName + "/stalls"
                   : d.config.homeOverride + "/stalls";
    d.version = infoOr("CFBundleShortVersionString") + " (" + infoOr("CFBundleVersion") + ")";
    d.pid = static_cast<int>(::getpid());
}

StallLedger::StallLedger() : StallLedger(StallLedgerConfig{}, Hooks{}) {}

StallLedger::~StallLedger() {
    Impl& d = *impl_;
    std::unique_lock<std::mutex> l(d.watchLock);
    d.watchEnds = true;
    d.watchCv.notify_all();
    d.watchCv.wait(l, [&] { return !d.watchRunning; });
}

StallLedger& StallLedger::shared() {
    static StallLedger* ledger = new StallLedger();
    return *ledger;
}

void StallLedger::startWatch() {
    Impl& d = *impl_;
    if (!d.config.enabled) return;
    if (d.config.homeOverride.empty()) {
        for (const auto& a : d.hooks.arguments())
            if (a.rfind("--selftest", 0) == 0) return; // self-test runs never start the watch
    }
    if (auto refusal = StallLedgerFormat::validate(d.config)) {
        std::lock_guard<std::mutex> l(d.lock);
        d.cfgError = *refusal;
        return;
    }
    Settings s;
    s.tickNs = static_cast<uint64_t>(d.config.pingInterval * 1e9);
    s.thresholdNs = static_cast<uint64_t>(d.config.stallThreshold * 1e9);
    s.beatNs = static_cast<uint64_t>(d.config.heartbeatInterval * 1e9);
    s.hangNs = 4 * std::max<uint64_t>(s.thresholdNs, 500'000'000);
    {
        std::lock_guard<std::mutex> l(d.lock);
        if (d.running) return;
        d.running = true;
        d.startedNs = d.now();
        d.settings = s;
    }
    if (platform::MainLoop::isMainThread()) d.mainPthread.store(pthread_self(), std::memory_order_release);
    if (!d.hooks.spawnThread) return;

    // The thread runs until its ledger is gone or the process ends; each waits for it.
    std::shared_ptr<Impl> keep = impl_;
    const auto ends = [](Impl& self) {
        std::lock_guard<std::mutex> l(self.watchLock);
        return self.watchEnds;
    };
    {
        std::lock_guard<std::mutex> l(d.watchLock);
        d.watchRunning = true;
    }
    const bool started = platform::ending::startThread(
        "stall ledger watch",
        [keep, ends] {
            pthread_setname_np(pthread_self(), "stall-ledger.wa"); // the kernel keeps 15 characters
            while (!platform::ending::stopping() && !ends(*keep)) {
                const uint64_t pause = keep->watchTurn();
                if (ends(*keep)) break;
                keep->hooks.sleepNs(pause);
            }
            std::lock_guard<std::mutex> l(keep->watchLock);
            keep->watchRunning = false;
            keep->watchCv.notify_all();
        },
        [keep] {
            std::lock_guard<std::mutex> l(keep->watchLock);
            keep->watchEnds = true;
            keep->watchCv.notify_all();
        },
        256 * 1024);
    if (!started) {
        {
            std::lock_guard<std::mutex> l(d.watchLock);
            d.watchRunning = false;
        }
        std::lock_guard<std::mutex> l(d.lock);
        d.running = false;
        d.cfgError = std::string("the watch thread did not start");
    }
}

void StallLedger::answer() { impl_->answer(); }
StallSpan StallLedger::beginSpan(const std::string& name) { return impl_->beginSpan(name); }
void StallLedger::endSpan(StallSpan span, bool ok) { impl_->endSpan(span, ok); }
void StallLedger::flushAndWait() { impl_->flushAndWait(); }
void StallLedger::setLaunched() {
    std::lock_guard<std::mutex> l(impl_->lock);
    impl_->launched = true;
}
void StallLedger::askHeartbeat() { impl_->heartbeatAsked.store(true); }
bool StallLedger::running() const {
    std::lock_guard<std::mutex> l(impl_->lock);
    return impl_->running;
}
std::string StallLedger::folder() const { return impl_->folder; }
std::string StallLedger::ledgerPath() const { return impl_->folder + "/stall-ledger.jsonl"; }
std::optional<std::string> StallLedger::writeError() const {
    std::lock_guard<std::mutex> l(impl_->lock);
    return impl_->writeError;
}
std::optional<std::string> StallLedger::cfgError() const {
    std::lock_guard<std::mutex> l(impl_->lock);
    return impl_->cfgError;
}
int StallLedger::writesOnMain() const {
    std::lock_guard<std::mutex> l(impl_->lock);
    return impl_->mainWrites;
}
int StallLedger::dropped() const {
    std::lock_guard<std::mutex> l(impl_->lock);
    return impl_->dropped;
}
bool StallLedger::ensureFolder(const std::string& dir) { return impl_->ensureFolder(dir); }
void StallLedger::writePending() { impl_->writePending(); }
void StallLedger::drainWriter() { impl_->drainWriter(); }
uint64_t StallLedger::watchTurn() { return impl_->watchTurn(); }

void StallLedger::start() { shared().startWatch(); }
void StallLedger::markLaunched() { shared().setLaunched(); }
StallSpan StallLedger::begin(const std::string& name) { return shared().beginSpan(name); }
void StallLedger::end(StallSpan span, bool ok) { shared().endSpan(span, ok); }
void StallLedger::flushNow() { shared().flushAndWait(); }
bool StallLedger::isRunning() { return shared().running(); }
void StallLedger::whenLate(std::function<void()> hook) { shared().setLateHook(std::move(hook)); }

void StallLedger::setLateHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> l(impl_->lock);
    impl_->late = std::move(hook);
}
std::string StallLedger::path() { return shared().ledgerPath(); }
std::optional<std::string> StallLedger::lastWriteError() { return shared().writeError(); }
std::optional<std::string> StallLedger::configError() { return shared().cfgError(); }
void StallLedger::_heartbeatNow() { shared().askHeartbeat(); }
int StallLedger::_writesOnMain() { return shared().writesOnMain(); }
int StallLedger::_droppedNames() { return shared().dropped(); }
bool StallLedger::_failSafeProbe(const std::string& dir) { return shared().ensureFolder(dir); }

} // namespace orv
