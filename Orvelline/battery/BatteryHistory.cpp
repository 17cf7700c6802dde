#include "Orvelline/battery/BatteryHistory.hpp"

#include <sys/stat.h>

#include <cmath>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::BatteryHistory {
namespace {

constexpr double kSince2001 = 978307200; // 2001-01-01 in seconds since 1970

// Turns of read, append and queue; the file itself is written on its own
// queue, so a recording never waits for the disk.
platform::SerialQueue& io() {
    static platform::SerialQueue queue("com.zentrova.orvelline.battery-history", platform::QoS::Utility);
    return queue;
}

platform::SerialQueue& writer() {
    static platform::SerialQueue queue("com.zentrova.orvelline.battery-history.write", platform::QoS::Utility);
    return queue;
}

platform::fs::FileStamp stampOf(const std::string& file) {
    struct stat st{};
    if (::lstat(file.c_str(), &st) != 0) return {};
    return platform::fs::stampOfStat(st);
}

// What the file holds, or will once its queued writes land: a turn reads it
// again only when the file's stamp moved since it was read or written.
struct Known {
    std::string path;
    History history;
    std::optional<platform::fs::FileStamp> stamp; // none while written or after a failed write
};

struct Shared {
    std::mutex lock;
    std::optional<Known> known;
    std::map<std::string, History> queued; // the newest unwritten history of each file
    std::string writing;                   // the file being written now
    bool pendingFor(const std::string& file) const { return queued.count(file) || writing == file; }
};

// Never destroyed: a write may still be landing while the process exits.
Shared& shared() {
    static auto* s = new Shared();
    return *s;
}

std::string refusal() { return "it is not a list of samples with \"at\", \"charging\" and a \"percent\" from 0 to 100"; }

History loadFile(const std::string& file, bool setAsideDamaged) {
    Shared& s = shared();
    {
        std::unique_lock hold(s.lock);
        const bool pending = s.pendingFor(file);
        if (s.known && s.known->path == file) {
            if (pending) return s.known->history;
            if (s.known->stamp && *s.known->stamp == stampOf(file)) return s.known->history;
        } else if (pending) {
            // Another file's history is held: let this one's writes land first.
            hold.unlock();
            writer().sync([] {});
        }
    }
    const platform::fs::FileStamp before = stampOf(file); // a change after it is caught by the next turn
    History history;
    const StoredFile::Loaded loaded = StoredFile::load(
        file,
        [&history](const std::string& bytes, std::string& why) {
            auto decoded = decode(bytes);
            if (!decoded) {
                why = refusal();
                return false;
            }
            history = std::move(*decoded);
            return true;
        },
        {"battery.history.damaged", "the battery history starts over", size_t(1) << 20, setAsideDamaged});
    if (loaded.damaged()) return {}; // read again next time: only a writer keeps it aside
    std::lock_guard hold(s.lock);
    if (!s.pendingFor(file)) s.known = Known{file, history, before};
    return history;
}

void drainWrites() {
    Shared& s = shared();
    for (;;) {
        std::string file;
        History history;
        {
            std::lock_guard hold(s.lock);
            if (s.queued.empty()) return;
            auto first = s.queued.begin();
            file = first->first;
            history = std::move(first->second);
            s.queued.erase(first);
            s.writing = file;
        }
        const bool ok = StoredFile::save(file, encode(history));
        const platform::fs::FileStamp after = stampOf(file);
        std::lock_guard hold(s.lock);
        s.writing.clear();
        if (s.queued.count(file) || !s.known || s.known->path != file || s.known->history != history) continue;
        // A failed write leaves no stamp: the next turn reads what the file still holds.
        if (ok) s.known->stamp = after;
        else s.known->stamp.reset();
    }
}

// Atomic, on the write queue; a burst of writes lands as its newest.
void queueWrite(const std::string& file, const History& history) {
    Shared& s = shared();
    {
        std::lock_guard hold(s.lock);
        s.queued.insert_or_assign(file, history);
        s.known = Known{file, history, std::nullopt};
    }
    writer().async(drainWrites);
}

} // namespace

std::string path() { return SUPPORT_DIR + "/battery-history.json"; }

History load() { return loadFile(path(), false); }

History loadForWriting() {
    History result;
    io().sync([&] { result = loadFile(path(), true); });
    return result;
}

void save(const History& history) { queueWrite(path(), history); }

bool shouldRecord(const std::optional<BatterySample>& last, double now, int64_t percent, bool charging) {
    if (!last) return true;
    if (charging != last->charging) return true;
    const double elapsed = now - last->at;
    if (percent != last->percent && elapsed >= 60) return true;
    return elapsed >= cadence;
}

History appending(const BatterySample& sample, const History& history) {
    if (!history.empty() && !(sample.at > history.back().at)) return history;
    History out;
    out.reserve(history.size() + 1);
    const double cutoff = sample.at - window;
    for (const BatterySample& s : history)
        if (!(s.at < cutoff)) out.push_back(s);
    out.push_back(sample);
    if (out.size() > maxSamples) out.erase(out.begin(), out.begin() + long(out.size() - maxSamples));
    return out;
}

History record(int64_t percent, bool charging, double now, const std::optional<History>& history) {
    const std::string file = path();
    auto step = [&](const History& working) {
        if (!shouldRecord(working.empty() ? std::nullopt : std::optional(working.back()), now, percent, charging))
            return working;
        History next = appending({now, percent, charging}, working);
        queueWrite(file, next);
        return next;
    };
    if (history) return step(*history);
    // Read and append in one turn, so two recordings close together never
    // read a file the other has not reached.
    History result;
    io().sync([&] { result = step(loadFile(file, true)); });
    return result;
}

std::optional<std::vector<double>> series(const History& history, int buckets) {
    if (history.size() < minimumToDraw || buckets < 2) return std::nullopt;
    const double first = history.front().at, last = history.back().at;
    if (!(last > first)) return std::nullopt;
    const double span = last - first;
    std::vector<double> out;
    out.reserve(size_t(buckets));
    for (int i = 0; i < buckets; ++i) {
        const double target = first + span * i / (buckets - 1);
        size_t best = 0; // on a tie the earlier sample stays
        for (size_t k = 1; k < history.size(); ++k)
            if (std::fabs(history[k].at - target) < std::fabs(history[best].at - target)) best = k;
        out.push_back(double(history[best].percent));
    }
    return out;
}

std::optional<std::string> spanText(const History& history) {
    if (history.empty() || !(history.back().at > history.front().at)) return std::nullopt;
    const long long hours = std::llround((history.back().at - history.front().at) / 3600);
    if (hours < 1) return "under an hour";
    return std::to_string(hours) + (hours == 1 ? " hour" : " hours");
}

std::string encode(const History& history) {
    nlohmann::json list = nlohmann::json::array();
    for (const BatterySample& s : history)
        list.push_back({{"at", s.at - kSince2001}, {"charging", s.charging}, {"percent", s.percent}});
    return list.dump();
}

std::optional<History> decode(std::string_view text) {
    const auto j = platform::jsonio::parseBounded(text); // a deep list never reaches a recursive walk
    if (j.is_discarded() || !j.is_array()) return std::nullopt;
    History out;
    for (const auto& o : j) {
        if (!o.is_object()) return std::nullopt;
        const auto at = o.find("at"), charging = o.find("charging"), percent = o.find("percent");
        if (at == o.end() || !at->is_number() || charging == o.end() || !charging->is_boolean() ||
            percent == o.end() || !percent->is_number_integer())
            return std::nullopt;
        const double seconds = at->get<double>();
        const int64_t p = percent->get<int64_t>();
        if (!std::isfinite(seconds) || p < 0 || p > 100) return std::nullopt;
        out.push_back({seconds + kSince2001, p, charging->get<bool>()});
    }
    return out;
}

void waitForWrites() {
    io().sync([] {});
    writer().sync([] {});
}

} // namespace orv::BatteryHistory
