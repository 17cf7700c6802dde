#pragma once
// Failure and journey records: a small local record of where a host's
// features fail the person (merged by kind, counted, coded) and how far the
// person has come (opened, signed in, first action, first success), kept in
// one store file by one serial queue and uploaded in batches to the account
// service under the person's own account token. Nothing in the app starts
// them: a host calls `Feedback::startRecords()` and installs a token hook.
//
// What a record may hold is narrow on purpose: reasons are compile-time
// literals, errors give only their domain and number, and names pass
// `sanitizeID`, so nothing a person typed and no secret can reach the maker.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/runloop/Clock.hpp"

namespace platform {
class SerialQueue;
}

namespace orv {

// The fixed vocabulary of feature tags, in this order.
enum class QuelmarFeature {
    signin, onboarding, open, sync, save, share, purchase, search, ai,
    capture, playback, settings, permission, network, other, importing, exporting
};
std::string_view rawValue(QuelmarFeature feature); // importing: "import", exporting: "export"
std::optional<QuelmarFeature> quelmarFeature(std::string_view raw);
const std::vector<QuelmarFeature>& allQuelmarFeatures();

enum class JourneyStep { opened, signed_in, first_action, first_success };
std::string_view rawValue(JourneyStep step);
std::optional<JourneyStep> journeyStep(std::string_view raw);
const std::vector<JourneyStep>& allJourneySteps();

namespace Feedback {

// A failure's reason: only a string literal, checked at compile time, so
// text made at run time (a typed word, a token, a reply) can never become a
// code that is sent.
class ReasonCode {
public:
    constexpr ReasonCode() = default; // no reason: the code comes from the error
    template <size_t N>
    consteval ReasonCode(const char (&literal)[N]) : text_(literal, N - 1), given_(true) {}
    bool given() const { return given_; }
    std::string_view text() const { return text_; }

private:
    std::string_view text_;
    bool given_ = false;
};

// An error as a domain and an integer code; the description never leaves
// the process (it may hold anything, a password included).
struct Error {
    std::string domain;
    int64_t code = 0;
    std::string description;
};

// Master switch (on), whether the host reports first successes (off), and
// the host's own counters (none). The app sets none of them.
bool recordsEnabled();
void setRecordsEnabled(bool on);
bool tracksSuccess();
void setTracksSuccess(bool on);
using RecordCounts = std::function<std::map<std::string, int64_t>()>;
RecordCounts recordCounts();
void setRecordCounts(RecordCounts counts);

// Host entry points: any thread, each returns at once.
void startRecords();
void failed(std::string_view feature, ReasonCode reason = {},
            const std::optional<Error>& error = std::nullopt, std::string_view event = "action_failed",
            std::optional<std::string_view> account = std::nullopt, int64_t count = 1);
void failed(QuelmarFeature feature, ReasonCode reason = {},
            const std::optional<Error>& error = std::nullopt, std::string_view event = "action_failed",
            std::optional<std::string_view> account = std::nullopt, int64_t count = 1);
void tried(std::string_view feature);
void tried(QuelmarFeature feature);
void succeeded(std::string_view feature);
void succeeded(QuelmarFeature feature);

} // namespace Feedback

namespace FailureRecords {

// One kind of failure.
struct Entry {
    std::string ts; // first time, ISO text; kept when later ones merge in
    std::string event;
    std::string feature;
    std::optional<std::string> account_kind;
    int64_t count = 1; // 1 to 10000
    std::string code;  // at most 60 characters
    bool operator==(const Entry&) const = default;
};

// One journey milestone.
struct Stamp {
    std::string ts;
    std::optional<std::string> feature;
    bool operator==(const Stamp&) const = default;
};

// The whole store.
struct State {
    std::vector<Entry> pending;                // oldest first, at most maxPending
    std::map<std::string, Stamp> journey;      // by step name
    std::vector<std::string> journeySent;      // ascending
    std::optional<std::string> uploadID;       // the batch on its way, kept across retries
    std::string sentDay;                       // yyyy-MM-dd (UTC) that sentToday counts
    int64_t sentToday = 0;
    bool operator==(const State&) const = default;
};

inline constexpr size_t maxPending = 50;
inline constexpr int64_t maxUploadsPerDay = 12;
inline constexpr int64_t maxCount = 10000;
inline constexpr size_t maxCodeLength = 60;
inline constexpr std::string_view allowedCode =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.:/-";
inline constexpr const char* queueLabel = "com.zentrova.feedbackhub.records";
// The store file's largest size read; a bigger one is kept aside.
inline constexpr size_t maxStoreBytes = 1 << 20;

// Seconds from a change of the store to the upload it schedules (45).
double debounce();
void setDebounce(double seconds);

// Owns every read and write of the state (utility quality of service).
platform::SerialQueue& queue();

// Where the state is stored: Application Support, the bundle's identifier
// (without one the app key when it is a safe folder name, else "app"),
// "FeedbackHub", "records.json". Fixed at first use; nothing: in memory only.
std::optional<std::string> storeURL();
void setStoreURL(std::optional<std::string> path);
// The folder name used without a bundle identifier.
std::string storeFolderName(const std::string& bundleIdentifier, const std::string& appKey);

// Entry points (records off: no effect). Each works on the queue.
void start(double now = platform::Clock::wall());
void record(std::string_view event, std::string_view feature, std::optional<std::string_view> account, int64_t count,
            std::string code, double now = platform::Clock::wall());
void step(JourneyStep step, std::optional<std::string> feature, double now = platform::Clock::wall());

std::string sanitize(std::string_view reason);
std::string code(const std::optional<Feedback::Error>& error);
std::string sanitizeID(std::string_view name);
std::string iso(double time);

// The state as the queue holds it, after queued work; never on the queue.
State snapshot();
// Back to a fresh process: empty cache, flags and bundle code cleared,
// schedules dropped, the store location computed afresh. The file stays.
void resetForTests();

// The store file's text, and reading it back (every key required but
// "uploadID", "account_kind" and a stamp's "feature").
std::string encode(const State& state);
std::optional<State> decode(std::string_view text);

// ---- The upload --------------------------------------------------------

// The account service's "/api/app/struggle" (its base: the bundle's Info
// "ZentrovaAccountHub", else https://accounts.zentrova.com).
std::string hubEndpoint();
// The feedback service's "/diagnostics"; nothing without a service address.
std::optional<std::string> diagnosticsEndpoint();
// A body bigger than this is not sent.
inline constexpr size_t maxBodyBytes = 256 * 1024;

// Sends one batch; `done` (off the main thread) gets true only when the
// service accepted it with a 2xx.
void uploadNow(double now, std::function<void(bool)> done);

// Lets exactly one of racing callers through.
class Once {
public:
    bool claim();

private:
    std::mutex lock_;
    bool done_ = false;
};

// The bundle's code from the host's uploader (20 s at most) or from a post
// of its own to the feedback service; nothing on any failure.
inline constexpr double diagnosticsTimeout = 20;
void diagnosticsBundle(std::string reason, std::vector<Entry> events,
                       std::function<void(std::optional<std::string> code)> done);

// ---- The body ------------------------------------------------------------

using JourneyPairs = std::vector<std::pair<std::string, Stamp>>;
// The batch's body ("zentrova.struggle.v1"): at most 50 events, the counters
// filtered (names ^[a-z_]{1,40}$, values 0 or more, the first 64 by name).
nlohmann::json payload(const std::vector<Entry>& events, const JourneyPairs& journey, const std::string& uploadID,
                       const std::optional<std::string>& bundleID, const std::map<std::string, int64_t>& counts);
inline constexpr size_t maxCounters = 64;
// The build text as a signed 64-bit decimal, else 0.
int64_t buildNumber(std::string_view text);

namespace Device {
std::string os();       // "macOS 26.1.0"
std::string model();    // SIMULATOR_MODEL_IDENTIFIER, else hw.model
nlohmann::json hardware();
inline constexpr const char* platform = "macos";
std::string sysctlString(const std::string& name);
// The parts of hardware() that are pure: memory in whole GiB (halves away
// from zero) and the two filtered texts (empty: left out).
int64_t ramGB(uint64_t bytes);
std::string chipText(std::string_view brand);
std::string modelText(std::string_view model);
} // namespace Device

} // namespace FailureRecords
} // namespace orv
