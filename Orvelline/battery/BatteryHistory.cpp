#include "Orvelline/battery/BatteryHistory.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv::BatteryHistory {
namespace {

constexpr double kSince2001 = 978307200; // 2001-01-01 in seconds since 1970

platform::SerialQueue& io() {
    static platform::SerialQueue queue("com.zentrova.orvelline.battery-history", platform::QoS::Utility);
    return queue;
}

History loadFile(bool setAsideDamaged) {
    return StoredFile::loadDecoded<History>(
        path(), [](const std::string& bytes) { return decode(bytes); },
        "it is not a list of samples with \"at\", \"charging\" and a \"percent\" from 0 to 100",
        {"battery.history.damaged", "the battery history starts over", size_t(1) << 20, setAsideDamaged});
}

void writeFile(const History& history) { (void)StoredFile::save(path(), encode(history)); }

} // namespace

std::string path() { return SUPPORT_DIR + "/battery-history.json"; }

History load() { return loadFile(false); }

History loadForWriting() {
    History result;
    io().sync([&] { result = loadFile(true); });
    return result;
}

void save(const History& history) {
    io().async([history] { writeFile(history); });
}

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
    auto step = [&](const History& working, bool write) {
        if (!shouldRecord(working.empty() ? std::nullopt : std::optional(working.back()), now, percent, charging))
            return working;
        History next = appending({now, percent, charging}, working);
        if (write) writeFile(next);
        else save(next);
        return next;
    };
    if (history) return step(*history, false);
    // Read, append and write in one turn, so two recordings close together
    // never read a file the other has not reached.
    History result;
    io().sync([&] { result = step(loadFile(true), true); });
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
}

} // namespace orv::BatteryHistory
