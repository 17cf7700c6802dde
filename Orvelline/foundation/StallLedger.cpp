#include "Orvelline/foundation/StallLedger.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/OneShot.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/sampler/HostLoad.hpp"
#include "platform/sampler/StackSampler.hpp"

namespace orv {

using json = nlohmann::json;

namespace {

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kSecond = 1'000'000'000;
constexpr uint64_t kHourNs = 3600 * kSecond;
constexpr size_t kPendingCap = 500;
constexpr size_t kOpenSpanCap = 256;
constexpr uint64_t kRotateBytes = 1'000'000;
constexpr int kFrameCap = 64;
constexpr int kOursCap = 6;

// The platform prints a double as its shortest round trip, with ".0" for
// whole values ("0.001", "20.0").
std::string describe(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, res.ptr);
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

std::string hexAddress(uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(v));
    return buf;
}

// The platform's JSON writer escapes "/" as "\/"; a slash only ever occurs
// inside strings, so the dumped text can be rewritten as a whole.
std::string jsonLine(const json& record) {
    std::string text = record.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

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

namespace StallLedgerFormat {

double roundTo(double x, int digits) {
    const double scale = std::pow(10.0, digits);
    return std::round(x * scale) / scale; // std::round: halves away from zero
}

std::optional<double> busyShare(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
    if (before.size() != after.size() || before.empty() || before.size() % 4 != 0) return std::nullopt;
    uint64_t busy = 0, idle = 0;
    for (size_t i = 0; i < before.size(); i += 4) {
        auto d = [&](size_t k) { return static_cast<uint64_t>(static_cast<uint32_t>(after[i + k] - before[i + k])); };
        busy += d(0) + d(1) + d(3);
        idle += d(2);
    }
    if (busy + idle == 0) return std::nullopt;
    return roundTo(static_cast<double>(busy) / static_cast<double>(busy + idle), 3);
}

std::string demangle(const std::string& symbol) {
    std::string text = symbol;
    const bool mangled = symbol.rfind("_Z", 0) == 0 || symbol.rfind("__Z", 0) == 0;
    if (mangled) {
        std::string d = platform::sampler::demangle(symbol[1] == '_' ? symbol.substr(1) : symbol);
        if (d != symbol && d != symbol.substr(1)) {
            // A trailing result type is noise in a frame name.
            const auto arrow = d.rfind(" -> ");
            if (arrow != std::string::npos) {
                const std::string after = d.substr(arrow + 4);
                const bool endsCall = d.size() >= 2 && d.compare(d.size() - 2, 2, "()") == 0;
                if (after.find('(') == std::string::npos || endsCall) d = d.substr(0, arrow);
            }
            text = d;
        }
    }
    if (text.size() > 160) text.resize(160);
    return text;
}

std::optional<std::string> validate(const StallLedgerConfig& c) {
    const double ping = c.pingInterval, thr = c.stallThreshold, beat = c.heartbeatInterval;
    if (!std::isfinite(ping) || !std::isfinite(thr) || !std::isfinite(beat))
        return "an interval is not a finite number";
    if (ping < 0.005 || ping > 1) return "pingInterval " + describe(ping) + " s is outside 0.005 to 1 s";
    if (thr < 2 * ping || thr > 10) return "stallThreshold " + describe(thr) + " s is outside two pings to 10 s";
    if (beat < 1 || beat > 86400)
        return "heartbeatInterval " + describe(beat) + " s is outside 1 s to a day";
    return std::nullopt;
}

std::string ourRoot(const std::string& executable) {
    const std::string mark = ".app/Contents/";
    const auto at = executable.find(mark);
    if (at == std::string::npos) return executable;
    return executable.substr(0, at + mark.size());
}

} // namespace StallLedgerFormat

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

    platform::SerialQueue writer{"stall-ledger.writer", platform::QoS::Utility};
    std::string folder;
    std::string version;
    int pid = 0;
    uint64_t frames[kFrameCap] = {};
    WatchState watch;

    uint64_t now() const { return hooks.nowNs(); }

    json base(const std::string& kind) const {
        json r = json::object();
        r["v"] = 1;
        r["kind"] = kind;
        r["t"] = StallLedgerFormat::roundTo(hooks.wallNow(), 3);
        r["app"] = config.appKey;
        r["ver"] = version;
        r["pid"] = pid;
        return r;
    }

    // Call with the lock held.
    json stateFieldsLocked(uint64_t nowNs) const {
        json s = json::object();
        const bool past = nowNs > startedNs && nowNs - startedNs > 60 * kSecond;
        s["phase"] = (past || launched) ? "running" : "launching";
        std::set<std::string> names;
        for (const auto& [id, span] : openSpans) names.insert(span.first);
        if (!names.empty()) s["spans"] = std::vector<std::string>(names.begin(), names.end());
        return s;
    }

    json stateFields() {
        const uint64_t n = now();
        std::lock_guard<std::mutex> l(lock);
        return stateFieldsLocked(n);
    }

    static void addState(json& record, const json& state) {
        for (auto it = state.begin(); it != state.end(); ++it)
            if (!record.contains(it.key())) record[it.key()] = it.value();
    }

    void enqueue(json record, bool immediately) {
        bool dispatch = false;
        {
            std::lock_guard<std::mutex> l(lock);
            if (!running) return;
            if (pending.size() >= kPendingCap) pending.pop_front();
            pending.push_back(std::move(record));
            if (!flushScheduled || immediately) {
                flushScheduled = true;
                dispatch = true;
            }
        }
        if (!dispatch) return;
        std::weak_ptr<Impl> weak = weak_from_this();
        auto job = [weak] {
            if (auto self = weak.lock()) self->writePending();
        };
        if (immediately)
            writer.async(job);
        else
            writer.asyncAfter(2.0, job);
    }

    // Waits until the writer has done everything handed to it so far.
    void drainWriter() { writer.sync([] {}); }

    void setWriteError(std::string message) {
        std::lock_guard<std::mutex> l(lock);
        writeError = std::move(message);
    }

    bool ensureFolder(const std::string& dir) {
        struct stat st {};
        if (::lstat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
            setWriteError("folder " + dir + ": a file is in the way");
            return false;
        }
        // Private, ours, and never a link to somewhere else; nor is the
        // folder holding it (a refused support folder is not written through).
        std::string why;
        if (!platform::fs::makePrivateDir(platform::fs::dirName(dir), &why) ||
            !platform::fs::makePrivateDir(dir, &why)) {
            setWriteError("folder " + dir + ": " + why);
            return false;
        }
        return true;
    }

    // Names the captured frames: `top` for the innermost, `ours` for up to
    // six frames inside the application.
    void symbolicate(json& record, const json& addresses) {
        // Never destroyed: the writer may still be naming frames while the process exits.
        static const std::string& root = *new std::string(StallLedgerFormat::ourRoot(platform::host::executablePath()));
        std::vector<std::string> ours;
        size_t index = 0;
        for (const auto& a : addresses) {
            const uint64_t addr = a.get<uint64_t>();
            const uint64_t looked = index == 0 ? addr : addr - 1;
            const auto sym = platform::sampler::lookup(looked);
            if (!sym) {
                if (index == 0) record["top"] = hexAddress(addr);
                ++index;
                continue;
            }
            const std::string image = platform::fs::baseName(sym->image);
            const std::string name = sym->name.empty()
                                         ? image + "+" + hexAddress(looked - sym->imageBase)
                                         : StallLedgerFormat::demangle(sym->name);
            if (index == 0) record["top"] = name + " (" + image + ")";
            if (!root.empty() && sym->image.rfind(root, 0) == 0 &&
                static_cast<int>(ours.size()) < kOursCap && (ours.empty() || ours.back() != name))
                ours.push_back(name);
            ++index;
        }
        record["ours"] = ours;
    }

    void writePending() {
        std::vector<json> batch;
        {
            std::lock_guard<std::mutex> l(lock);
            batch.assign(std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end()));
            pending.clear();
            flushScheduled = false;
            if (platform::MainLoop::isMainThread() && !batch.empty()) ++mainWrites;
        }
        if (batch.empty() || !ensureFolder(folder)) return;
        std::string text;
        for (json& record : batch) {
            if (record.contains("_address")) {
                json addresses = std::move(record["_address"]);
                record.erase("_address");
                if (addresses.is_array()) symbolicate(record, addresses);
            }
            if (!record.is_object()) continue;
            text += jsonLine(record);
            text += '\n';
        }
        const std::string file = folder + "/stall-ledger.jsonl";
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) + text.size() > kRotateBytes) {
            if (::rename(file.c_str(), (folder + "/stall-ledger.1.jsonl").c_str()) != 0) {
                setWriteError("rotate " + file + ": errno " + std::to_string(errno) + "; batch of " +
                              std::to_string(batch.size()) + " dropped");
                return;
            }
        }
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            setWriteError("open " + file + ": errno " + std::to_string(errno));
            return;
        }
        // A line cut short by an earlier failed write stays alone on its line
        // (readers skip it) instead of swallowing the first new record.
        struct stat open {};
        char last = '\n';
        if (::fstat(fd, &open) == 0 && open.st_size > 0 && ::pread(fd, &last, 1, open.st_size - 1) == 1 &&
            last != '\n')
            text.insert(text.begin(), '\n');
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            const int err = n < 0 ? errno : EIO;
            setWriteError("write " + file + ": errno " + std::to_string(err) + ", " +
                          std::to_string(text.size() - done) + " bytes left");
            break;
        }
        ::close(fd);
    }

    void flushAndWait() {
        const uint64_t start = now();
        flushing.store(true);
        auto done = std::make_shared<platform::OneShot>();
        std::weak_ptr<Impl> weak = weak_from_this();
        writer.async([weak, done] {
            if (const uint32_t us = StallLedger::_flushDelayForTests.load())
                std::this_thread::sleep_for(std::chrono::microseconds(us));
            if (auto self = weak.lock()) self->writePending();
            done->signal();
        });
        done->waitFor(0.2); // termination never waits longer
        const uint64_t end = now();
        flushWaitNs.fetch_add(end > start ? end - start : 0);
        flushing.store(false);
    }

    // ---- spans ----

    StallSpan beginSpan(const std::string& name) {
        if (!config.actions.count(name)) {
            std::lock_guard<std::mutex> l(lock);
            ++dropped;
            return {};
        }
        const uint64_t t = now();
        std::lock_guard<std::mutex> l(lock);
        if (openSpans.size() >= kOpenSpanCap) {
            auto earliest = std::min_element(openSpans.begin(), openSpans.end(), [](const auto& a, const auto& b) {
                return a.second.second < b.second.second;
            });
            openSpans.erase(earliest);
        }
        ++nextSpan;
        openSpans[nextSpan] = {name, t};
        return StallSpan{nextSpan};
    }

    void endSpan(StallSpan span, bool ok) {
        if (span.id == 0) return;
        const uint64_t t = now();
        std::optional<std::pair<std::string, uint64_t>> found;
        json state;
        {
            std::lock_guard<std::mutex> l(lock);
            auto it = openSpans.find(span.id);
            if (it == openSpans.end()) return;
            found = it->second;
            openSpans.erase(it);
            state = stateFieldsLocked(t);
        }
        if (!(found->second < t)) return;
        json r = base("span");
        r["name"] = found->first;
        r["ms"] = static_cast<int64_t>(std::llround(static_cast<double>(t - found->second) / kMs));
        r["result"] = ok ? "ok" : "failed";
        addState(r, state);
        enqueue(std::move(r), false);
    }

    // ---- the watch ----

    void heartbeat(const char* why, uint64_t nowNs) {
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

    bool outstanding() const { return answeredSeq.load(std::memory_order_acquire) != watch.seq; }

    void sendPing() {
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

    void answer() {
        if (mainPthread.load(std::memory_order_relaxed) == 0)
            mainPthread.store(pthread_self(), std::memory_order_release);
        answeredNs.store(now(), std::memory_order_relaxed);
        answeredSeq.store(sentSeq.load(std::memory_order_relaxed), std::memory_order_release);
    }

    int captureMain() {
        if (hooks.capture) return hooks.capture(frames, kFrameCap);
        if (!watch.mainKnown) {
            const pthread_t t = mainPthread.load(std::memory_order_acquire);
            if (t == 0) return 0;
            watch.mainKnown = platform::sampler::threadRemembered() || platform::sampler::rememberThread(t);
            if (!watch.mainKnown) return 0;
        }
        return platform::sampler::capture(frames, kFrameCap);
    }

    json addressList() const {
        json list = json::array();
        for (int i = 0; i < watch.framesCaptured; ++i) list.push_back(frames[i]);
        return list;
    }

    void hangRecord() {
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
    bool checkOutstanding(uint64_t t) {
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
            if (elapsed >= settings.hangNs) hangRecord();
        } else if (w.flagged && !w.hangReported && !w.traced && elapsed >= settings.hangNs) {
            hangRecord();
        }
        return true;
    }

    void checkAnswered() {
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

    uint64_t chooseSleep() const {
        const WatchState& w = watch;
        if (w.flagged) return settings.tickNs;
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

    uint64_t watchTurn() {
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
        if (!w.inFlight) sendPing();
        return chooseSleep();
    }
};

std::atomic<uint32_t> StallLedger::_flushDelayForTests{0};

StallLedger::StallLedger(StallLedgerConfig config, Hooks hooks) : impl_(std::make_shared<Impl>()) {
    Impl& d = *impl_;
    if (!hooks.nowNs) hooks.nowNs = [] { return static_cast<uint64_t>(platform::Clock::monotonicNanos()); };
    if (!hooks.wallNow) hooks.wallNow = [] { return platform::Clock::wall(); };
    if (!hooks.sleepNs) hooks.sleepNs = [](uint64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); };
    if (!hooks.postMain) hooks.postMain = [](platform::Block b) { platform::MainLoop::post(std::move(b)); };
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

StallLedger::~StallLedger() = default;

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

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // The thread keeps the ledger alive: it never returns.
    auto* keep = new std::shared_ptr<Impl>(impl_);
    pthread_t thread;
    const int rc = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
            std::shared_ptr<Impl> self = *static_cast<std::shared_ptr<Impl>*>(arg);
            delete static_cast<std::shared_ptr<Impl>*>(arg);
            pthread_setname_np(pthread_self(), "stall-ledger.wa"); // the kernel keeps 15 characters
            for (;;) self->hooks.sleepNs(self->watchTurn());
            return nullptr;
        },
        keep);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete keep;
        std::lock_guard<std::mutex> l(d.lock);
        d.running = false;
        d.cfgError = std::string("the watch thread did not start: ") + std::strerror(rc);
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
std::string StallLedger::path() { return shared().ledgerPath(); }
std::optional<std::string> StallLedger::lastWriteError() { return shared().writeError(); }
std::optional<std::string> StallLedger::configError() { return shared().cfgError(); }
void StallLedger::_heartbeatNow() { shared().askHeartbeat(); }
int StallLedger::_writesOnMain() { return shared().writesOnMain(); }
int StallLedger::_droppedNames() { return shared().dropped(); }
bool StallLedger::_failSafeProbe(const std::string& dir) { return shared().ensureFolder(dir); }

} // namespace orv
