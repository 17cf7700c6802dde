#include "Orvelline/foundation/Stats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/intl/DateFormat.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::Stats {
namespace {

using json = nlohmann::json;

struct Counter {
    long long n = 0;
    double first = 0;
    double last = 0;
};

// What the file held, or what memory holds. Writes merge memory's changes
// since the last load into the file as it is now, so the app and a
// command-line run never lose each other's counts.
struct Counts {
    std::map<std::string, Counter> features;
    std::map<std::string, long long> funnels;
    long long launches = 0;
    std::vector<std::string> days;
};

struct State {
    Counts mem;
    Counts base; // memory as last loaded or written
    bool loaded = false;
    bool dirty = false;
    bool flushScheduled = false;
    unsigned epoch = 0; // bumped by a reset: a flush scheduled before it does nothing
    std::string home;
    bool homeSet = false;
};

State& st() {
    static auto* s = new State();
    return *s;
}

platform::SerialQueue& q() {
    static auto* queue = new platform::SerialQueue("com.zentrova.orvelline.stats");
    return *queue;
}

std::string homeOnQueue() {
    auto& s = st();
    if (!s.homeSet) {
        s.home = SUPPORT_DIR;
        s.homeSet = true;
    }
    return s.home;
}

bool isKnownStep(const std::string& flow, const std::string& step) {
    for (const auto& [f, steps] : knownFlows())
        if (f == flow) return std::find(steps.begin(), steps.end(), step) != steps.end();
    return false;
}

bool isKnownFunnelKey(const std::string& key) {
    auto dot = key.find('.');
    return dot != std::string::npos && isKnownStep(key.substr(0, dot), key.substr(dot + 1));
}

// Counts read from the file are range-checked: a count out of range is
// dropped like any other malformed member, and counting stops at the cap.
constexpr long long kMaxCount = 2'147'483'647;

std::optional<long long> countIn(const json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        return u <= uint64_t(kMaxCount) ? std::optional<long long>(static_cast<long long>(u)) : std::nullopt;
    }
    if (!v.is_number_integer()) return std::nullopt;
    const auto n = v.get<int64_t>();
    return n >= 0 && n <= kMaxCount ? std::optional<long long>(n) : std::nullopt;
}

std::optional<double> timeIn(const json& v) {
    if (!v.is_number()) return std::nullopt;
    const double t = v.get<double>();
    return std::isfinite(t) ? std::optional<double>(t) : std::nullopt;
}

void bump(long long& n) {
    if (n < kMaxCount) ++n;
}

// Decodes the file leniently; malformed members are dropped one by one.
bool decodeCounts(const std::string& bytes, Counts& out, std::string& why) {
    out = Counts{};
    why = "not a JSON object with its features";
    json root = platform::jsonio::parseBounded(bytes);
    if (root.is_discarded() || !root.is_object()) return false;
    auto features = root.find("features");
    if (features == root.end() || !features->is_object()) return false;
    for (const auto& [id, entry] : features->items())
        if (!entry.is_object()) return false;
    const double now = platform::Clock::wall();
    for (const auto& [id, entry] : features->items()) {
        if (!known().count(id)) continue;
        auto n = entry.find("n");
        if (n == entry.end()) continue;
        auto count = countIn(*n);
        if (!count) continue;
        Counter c;
        c.n = *count;
        auto first = entry.find("first");
        c.first = first != entry.end() ? timeIn(*first).value_or(now) : now;
        auto last = entry.find("last");
        c.last = last != entry.end() ? timeIn(*last).value_or(c.first) : c.first;
        out.features[id] = c;
    }
    auto funnels = root.find("funnels");
    if (funnels != root.end() && funnels->is_object() &&
        std::all_of(funnels->begin(), funnels->end(), [](const json& v) { return v.is_number_integer(); })) {
        for (const auto& [key, v] : funnels->items())
            if (auto count = countIn(v); count && isKnownFunnelKey(key)) out.funnels[key] = *count;
    }
    auto activity = root.find("activity");
    if (activity != root.end() && activity->is_object()) {
        auto launches = activity->find("launches");
        out.launches = launches != activity->end() ? countIn(*launches).value_or(0) : 0;
        auto days = activity->find("days");
        if (days != activity->end() && days->is_array() &&
            std::all_of(days->begin(), days->end(), [](const json& v) { return v.is_string(); })) {
            for (const auto& d : *days) out.days.push_back(d.get<std::string>());
            if (out.days.size() > size_t(activeDayWindow))
                out.days.erase(out.days.begin(), out.days.end() - activeDayWindow);
        }
    }
    return true;
}

// The counts stored at `file`; a damaged file is kept aside rather than
// replaced by the next write.
Counts loadCounts(const std::string& file) {
    Counts counts;
    StoredFile::Options options;
    options.damagedEventId = "stats.damaged";
    options.whatFollows = "the counts go on from this process's own";
    const auto loaded = StoredFile::load(
        file, [&](const std::string& bytes, std::string& why) { return decodeCounts(bytes, counts, why); }, options);
    return loaded.ok() ? counts : Counts{};
}

void ensureLoaded() {
    auto& s = st();
    if (s.loaded) return;
    s.loaded = true;
    const std::string file = homeOnQueue() + "/usage-stats.json";
    const Counts counts = loadCounts(file);
    s.mem = counts;
    s.base = counts;
}

Counts merged(const Counts& file, const Counts& base, const Counts& mem) {
    Counts out = file;
    for (const auto& [id, c] : mem.features) {
        auto b = base.features.find(id);
        long long added = c.n - (b == base.features.end() ? 0 : b->second.n);
        auto [it, fresh] = out.features.try_emplace(id, c);
        if (!fresh) {
            it->second.n = std::clamp(it->second.n + added, 0LL, kMaxCount);
            it->second.first = std::min(it->second.first, c.first);
            it->second.last = std::max(it->second.last, c.last);
        }
    }
    for (const auto& [key, n] : mem.funnels) {
        auto b = base.funnels.find(key);
        auto& slot = out.funnels[key];
        slot = std::clamp(slot + n - (b == base.funnels.end() ? 0 : b->second), 0LL, kMaxCount);
    }
    out.launches = std::clamp(out.launches + mem.launches - base.launches, 0LL, kMaxCount);
    std::vector<std::string> days = out.days;
    days.insert(days.end(), mem.days.begin(), mem.days.end());
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    if (days.size() > size_t(activeDayWindow)) days.erase(days.begin(), days.end() - activeDayWindow);
    out.days = days;
    return out;
}

void writeOnQueue() {
    auto& s = st();
    if (!s.dirty) return;
    const std::string dir = homeOnQueue();
    const std::string file = dir + "/usage-stats.json";
    if (!platform::fs::makePrivateDir(dir)) return; // a link or another's folder: never written through
    platform::fs::FileLock lock(file);
    const Counts onDisk = loadCounts(file);
    Counts next = merged(onDisk, s.base, s.mem);
    json features = json::object();
    for (const auto& [id, c] : next.features) features[id] = {{"n", c.n}, {"first", c.first}, {"last", c.last}};
    json funnels = json::object();
    for (const auto& [key, n] : next.funnels) funnels[key] = n;
    json root = {{"app", appKey},
                 {"schema", 2},
                 {"updated", platform::Clock::wall()},
                 {"features", features},
                 {"funnels", funnels},
                 {"activity", {{"launches", next.launches}, {"days", next.days}}}};
    (void)StoredFile::save(file, root.dump(2));
    s.mem = next;
    s.base = next;
    s.dirty = false; // also after a failed write: the next change writes everything again
}

void scheduleWrite() {
    auto& s = st();
    s.dirty = true;
    if (s.flushScheduled) return;
    s.flushScheduled = true;
    q().asyncAfter(flushInterval, [epoch = s.epoch] {
        if (st().epoch != epoch) return;
        st().flushScheduled = false;
        writeOnQueue();
    });
}

template <typename F>
auto onQueue(F&& f) {
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
        q().sync([&] { f(); });
    } else {
        std::optional<R> out;
        q().sync([&] { out = f(); });
        return std::move(*out);
    }
}

} // namespace

const std::set<std::string>& known() {
    static const std::set<std::string> ids = {
        "app.launch", "menu.open", "about.open", "settings.open", "settings.change", "module.clock.shown",
        "clock.handoff.tarrowin", "clock.handoff.orvelline", "module.weather.shown", "module.battery.shown",
        "compose.nl_request", "compose.rule_created", "rule.fired", "rule.restored", "compose.rule_model_read",
        "compose.rule_model_kept", "icons.hide", "icons.show", "icons.removed", "preset.applied", "mcp.request",
        "remote.place_divider", "drag.glow", "diagnostics.send", "update_card_shown", "arrangement.saved",
        "arrangement.drift", "cluster.parked", "cluster.repaired", "census.press", "calendar.step",
        "calendar.event_add", "remote.reseat", "remote.combined", "remote.census", "remote.row", "remote.module",
        "remote.bluetooth", "remote.battery", "battery.bluetooth.ask", "swap.evicted", "swap.repaired",
        "collapse.spiral", "cluster.notched", "logo.rows", "logo.chevron", "icons.moved", "icons.moveMissed",
        "icons.barClickMenu", "layout.stranded", "layout.restore", "layout.stage_reclosed", "curtain.autoClose",
        "layout.control_guard", "layout.control_guard.tie_normalized", "plan.auto_return", "bluetooth.connect",
        "bluetooth.disconnect", "bluetooth.power", "bluetooth.failed", "wifi.panel", "wifi.power", "wifi.showName",
        "wifi.join", "wifi.hotspot", "account.signedIn", "account.signedOut", "arrangement.restored",
        "cluster.notchBlocked", "collapse.ateLogo", "collapse.ateLogo.repaired", "collapse.ateLogo.unrepaired",
        "doctor.twin.detected", "layout.bar_unreadable", "remote.render_layout", "remote.render_pane",
        "remote.arrangement"};
    return ids;
}

const std::vector<std::pair<std::string, std::vector<std::string>>>& knownFlows() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> flows = {
        {"compose", {"requested", "parsed", "previewed", "applied"}},
        {"onboard", {"launched", "modules_picked", "done"}}};
    return flows;
}

std::string home() {
    return onQueue([] { return homeOnQueue(); });
}

std::string path() { return home() + "/usage-stats.json"; }

void record(const std::string& id, double now) {
    if (!known().count(id)) return;
    q().async([id, now] {
        ensureLoaded();
        auto& mem = st().mem.features;
        auto [it, fresh] = mem.try_emplace(id, Counter{1, now, now});
        if (!fresh) {
            bump(it->second.n);
            it->second.last = now;
        }
        scheduleWrite();
    });
}

void funnel(const std::string& flow, const std::string& step, double) {
    if (!isKnownStep(flow, step)) return;
    q().async([key = flow + "." + step] {
        ensureLoaded();
        bump(st().mem.funnels[key]);
        scheduleWrite();
    });
}

void noteSession(double now) {
    q().async([now] {
        ensureLoaded();
        auto& mem = st().mem;
        bump(mem.launches);
        const std::string key = dayKey(now);
        if (mem.days.empty() || mem.days.back() != key) {
            mem.days.push_back(key);
            if (mem.days.size() > size_t(activeDayWindow))
                mem.days.erase(mem.days.begin(), mem.days.end() - activeDayWindow);
        }
        scheduleWrite();
    });
}

void flushNow() {
    onQueue([] { writeOnQueue(); });
}

std::vector<FeatureStat> snapshot() {
    auto stats = onQueue([] {
        ensureLoaded();
        std::vector<FeatureStat> out;
        for (const auto& [id, c] : st().mem.features) out.push_back({id, int(c.n), c.first, c.last});
        return out;
    });
    std::stable_sort(stats.begin(), stats.end(), [](const FeatureStat& a, const FeatureStat& b) {
        return a.count != b.count ? a.count > b.count : a.id < b.id;
    });
    return stats;
}

std::vector<std::string> unusedSince(int days, double now) {
    return onQueue([&] {
        ensureLoaded();
        std::vector<std::string> out;
        for (const auto& id : known()) { // a std::set: already in ascending order
            auto it = st().mem.features.find(id);
            if (it == st().mem.features.end() || now - it->second.last > double(days) * 86400.0) out.push_back(id);
        }
        return out;
    });
}

Activity activity(int days, double now) {
    return onQueue([&] {
        ensureLoaded();
        double cutoff = platform::intl::addCalendarDays(now, -days).value_or(now);
        const std::string cutoffKey = dayKey(cutoff);
        Activity a;
        a.launches = int(st().mem.launches);
        for (const auto& d : st().mem.days) a.activeDays += d >= cutoffKey;
        return a;
    });
}

std::vector<FunnelStep> funnelReport(const std::string& flow) {
    const std::vector<std::string>* steps = nullptr;
    for (const auto& [f, s] : knownFlows())
        if (f == flow) steps = &s;
    if (!steps) return {};
    auto counts = onQueue([] {
        ensureLoaded();
        return st().mem.funnels;
    });
    auto countOf = [&](const std::string& step) {
        auto it = counts.find(flow + "." + step);
        return it == counts.end() ? 0LL : it->second;
    };
    const long long base = countOf(steps->front());
    std::vector<FunnelStep> out;
    for (const auto& step : *steps) {
        long long c = countOf(step);
        out.push_back({step, int(c), base >= 1 ? int(c * 100 / base) : 0});
    }
    return out;
}

std::string report(double now) {
    auto snap = snapshot();
    if (snap.empty()) return "usage stats: nothing recorded yet (feature is new)";
    std::string out = "Feature usage (trovanel) \u2014 most used first:";
    for (const auto& f : snap) {
        const std::string age = now - f.last < 86400.0 ? "today" : std::to_string(int((now - f.last) / 86400.0)) + "d ago";
        char buf[256];
        std::snprintf(buf, sizeof buf, "  %-26s %5d uses   last %s", f.id.c_str(), f.count, age.c_str());
        out += "\n";
        out += buf;
    }
    auto unused = unusedSince(30, now);
    if (!unused.empty()) {
        out += "\n\nNot used in 30+ days (" + std::to_string(unused.size()) + ") \u2014 candidates to remove:";
        for (const auto& id : unused) out += "\n  " + id;
    }
    return out;
}

std::string dayKey(double time) {
    // Gregorian and fixed digits whatever the person's locale; local zone.
    return platform::intl::formatDate(time, "yyyy-MM-dd", platform::intl::fixedStyle());
}

void setHome(const std::string& newHome) { _resetForTests(newHome); }

void _resetForTests(const std::string& newHome) {
    onQueue([&] {
        auto& s = st();
        s.home = newHome;
        s.homeSet = !newHome.empty();
        s.mem = Counts{};
        s.base = Counts{};
        s.loaded = false;
        s.dirty = false;
        s.flushScheduled = false;
        ++s.epoch;
    });
}

void carryUsageFile(const std::string& from, const std::string& to) {
    namespace fs = platform::fs;
    if (fs::exists(to) || !fs::exists(from)) return;
    if (!fs::makePrivateDir(fs::dirName(to))) return;
    if (fs::rename(from, to)) return;
    if (auto read = fs::readOwnFile(from); read.ok()) (void)fs::writeOwnFile(to, read.bytes);
}

} // namespace orv::Stats
