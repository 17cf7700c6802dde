#pragma once
// The Mac's battery charge over the last two days, for the dropdown's chart:
// a sample at least every 5 minutes, on every change of the charging state
// and at most once a minute while the percent moves. Kept in
// "battery-history.json" in the support folder: reads and appends run in
// turn on one serial queue, which reads the file again only when it changed
// since; each write replaces the file atomically on a queue of its own.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct BatterySample {
    double at = 0; // seconds since 1970
    int64_t percent = 0;
    bool charging = false;
    bool operator==(const BatterySample&) const = default;
};

namespace BatteryHistory {

using History = std::vector<BatterySample>;

inline constexpr double window = 172800; // 48 hours
inline constexpr double cadence = 300;
inline constexpr size_t maxSamples = 700;
inline constexpr size_t minimumToDraw = 6;

std::string path();

// The stored history, queued writes included; empty when the file is
// missing or damaged.
History load();
// The same for the one who writes the file next (the battery item): a
// damaged file is first kept aside with its event, never written over.
History loadForWriting();
// Written atomically on the write queue, at once for the caller; of writes
// queued faster than the disk takes them the newest lands.
void save(const History& history);
bool shouldRecord(const std::optional<BatterySample>& last, double now, int64_t percent, bool charging);
// With the sample, older than the window and over the cap dropped; the
// history unchanged when the sample is not newer than its last.
History appending(const BatterySample& sample, const History& history);
// Records a sample when one is due, the write queued as `save` does.
// Without a history, the stored one is read and appended to in one turn of
// the history queue (a damaged file is kept aside first); the caller waits
// for that turn, not for the write.
History record(int64_t percent, bool charging, double now, const std::optional<History>& history = std::nullopt);
// `buckets` evenly spaced percents, oldest first, or none.
std::optional<std::vector<double>> series(const History& history, int buckets = 48);
// "under an hour", "1 hour", "2 hours", or none.
std::optional<std::string> spanText(const History& history);

// The stored form: a compact array of {"at", "charging", "percent"}, "at" in
// seconds since 2001-01-01. Decoding refuses a missing key, a wrong type or
// a percent outside 0...100.
std::string encode(const History& history);
std::optional<History> decode(std::string_view json);

// Tests: waits until every queued write has landed.
void waitForWrites();

} // namespace BatteryHistory

} // namespace orv
