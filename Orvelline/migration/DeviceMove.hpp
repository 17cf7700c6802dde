#pragma once
// Which Mac this is: the platform identifier, the salted fingerprint kept in
// the reconnect record, and the record itself. A record written on another
// Mac (the data carried over from a backup) names that Mac, so the app can
// tell the person their settings came from it.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orv::QVDeviceMove {

// The fingerprint's fixed salt. Frozen: changing it makes every stored
// record look like another Mac's (layout sync relies on it too).
inline constexpr std::string_view fingerprintTag = "qv-device-v1";
static_assert(fingerprintTag.size() == 12);

struct Record {
    std::string fingerprint;
    std::optional<std::string> deviceName;
    double lastSeen = 0; // seconds since 1970, whole seconds once stored
    std::map<std::string, std::string> lastConnected;
    friend bool operator==(const Record&, const Record&) = default;
};

struct Result {
    enum class Kind { moved, firstRun, sameDevice };
    Kind kind = Kind::firstRun;
    std::optional<std::string> movedFrom; // moved only: the other Mac's name
    static Result moved(std::optional<std::string> name) { return {Kind::moved, std::move(name)}; }
    static Result firstRun() { return {Kind::firstRun, std::nullopt}; }
    static Result sameDevice() { return {Kind::sameDevice, std::nullopt}; }
    friend bool operator==(const Result&, const Result&) = default;
};

// This Mac's platform UUID; none when it cannot be read.
std::optional<std::string> rawDeviceID();
// 24 lower-case hex digits: the first 12 bytes of SHA-256 over
// tag "|" slug "|" id.
std::string fingerprint(const std::string& rawID, const std::string& slug);

// The record's keys, exactly: "fingerprint", "deviceName", "lastSeen",
// "lastConnected"; any other text is not one of them.
std::optional<std::string_view> codingKey(std::string_view text);
// Pretty-printed JSON with sorted keys and ISO 8601 dates.
std::string encode(const Record& record);
// None for text that is not a whole record.
std::optional<Record> decode(std::string_view bytes);

// ~/Library/Application Support/<slug>/device.json, the slug's folder found
// ignoring case among the folders that exist (the Mac's disk ignores case).
std::string recordURL(const std::string& slug);
// The stored record; none when missing, refused or not a record.
std::optional<Record> load(const std::string& slug);
// Through the safe writer (private folder, no link followed, atomic).
bool save(const Record& record, const std::string& slug);

// "--reconnect-selftest": PASS/FAIL lines and the closing line; true when
// every check passed.
bool selftest();

} // namespace orv::QVDeviceMove
