#include "Orvelline/feedback/records/FailureRecords.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "Orvelline/feedback/Feedback.hpp"
#include "Orvelline/feedback/FeedbackDelivery.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/host/Host.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/runloop/Queue.hpp"

namespace orv {

namespace {

struct FeatureName {
    QuelmarFeature feature;
    std::string_view raw;
};
constexpr FeatureName kFeatures[] = {
    {QuelmarFeature::signin, "signin"},         {QuelmarFeature::onboarding, "onboarding"},
    {QuelmarFeature::open, "open"},             {QuelmarFeature::sync, "sync"},
    {QuelmarFeature::save, "save"},             {QuelmarFeature::share, "share"},
    {QuelmarFeature::purchase, "purchase"},     {QuelmarFeature::search, "search"},
    {QuelmarFeature::ai, "ai"},                 {QuelmarFeature::capture, "capture"},
    {QuelmarFeature::playback, "playback"},     {QuelmarFeature::settings, "settings"},
    {QuelmarFeature::permission, "permission"}, {QuelmarFeature::network, "network"},
    {QuelmarFeature::other, "other"},           {QuelmarFeature::importing, "import"},
    {QuelmarFeature::exporting, "export"},
};
constexpr std::string_view kSteps[] = {"opened", "signed_in", "first_action", "first_success"};

} // namespace

std::string_view rawValue(QuelmarFeature feature) {
    for (const auto& f : kFeatures)
        if (f.feature == feature) return f.raw;
    return "other";
}

std::optional<QuelmarFeature> quelmarFeature(std::string_view raw) {
    for (const auto& f : kFeatures)
        if (f.raw == raw) return f.feature;
    return std::nullopt;
}

const std::vector<QuelmarFeature>& allQuelmarFeatures() {
    static const std::vector<QuelmarFeature> all = [] {
        std::vector<QuelmarFeature> v;
        for (const auto& f : kFeatures) v.push_back(f.feature);
        return v;
    }();
    return all;
}

std::string_view rawValue(JourneyStep step) { return kSteps[size_t(step)]; }

std::optional<JourneyStep> journeyStep(std::string_view raw) {
    for (size_t i = 0; i < std::size(kSteps); ++i)
        if (kSteps[i] == raw) return JourneyStep(i);
    return std::nullopt;
}

const std::vector<JourneyStep>& allJourneySteps() {
    static const std::vector<JourneyStep> all = {JourneyStep::opened, JourneyStep::signed_in,
                                                 JourneyStep::first_action, JourneyStep::first_success};
    return all;
}

namespace Feedback {
namespace {

struct Switches {
    std::atomic<bool> enabled{true};
    std::atomic<bool> tracksSuccess{false};
    std::mutex lock;
    RecordCounts counts;
};
Switches& switches() {
    static Switches* s = new Switches; // read by uploads until the process ends
    return *s;
}

} // namespace

bool recordsEnabled() { return switches().enabled; }
void setRecordsEnabled(bool on) { switches().enabled = on; }
bool tracksSuccess() { return switches().tracksSuccess; }
void setTracksSuccess(bool on) { switches().tracksSuccess = on; }

RecordCounts recordCounts() {
    std::lock_guard g(switches().lock);
    return switches().counts;
}

void setRecordCounts(RecordCounts counts) {
    std::lock_guard g(switches().lock);
    switches().counts = std::move(counts);
}

void startRecords() {
    if (recordsEnabled()) FailureRecords::start(platform::Clock::wall());
}

void failed(std::string_view feature, ReasonCode reason, const std::optional<Error>& error,
            std::string_view event, std::optional<std::string_view> account, int64_t count) {
    std::string code = reason.given() ? FailureRecords::sanitize(reason.text()) : FailureRecords::code(error);
    FailureRecords::record(event, feature, account, count, std::move(code), platform::Clock::wall());
}

void failed(QuelmarFeature feature, ReasonCode reason, const std::optional<Error>& error,
            std::string_view event, std::optional<std::string_view> account, int64_t count) {
    failed(rawValue(feature), reason, error, event, account, count);
}

void tried(std::string_view feature) {
    FailureRecords::step(JourneyStep::first_action, std::string(feature), platform::Clock::wall());
}
void tried(QuelmarFeature feature) { tried(rawValue(feature)); }
void succeeded(std::string_view feature) {
    FailureRecords::step(JourneyStep::first_success, std::string(feature), platform::Clock::wall());
}
void succeeded(QuelmarFeature feature) { succeeded(rawValue(feature)); }

} // namespace Feedback

namespace FailureRecords {
namespace {

namespace fs = platform::fs;
using nlohmann::json;

constexpr double kStartDelay = 5;

// Where the store lives: computed once, then fixed for the process (a later
// app key redirects nothing), unless a caller sets it.
struct Location {
    std::mutex lock;
    bool chosen = false;
    std::optional<std::string> path;
    bool standard = false; // the computed one: its bundle folder is private too
};
Location& location() {
    static Location* l = new Location;
    return *l;
}

std::atomic<double>& debounceSeconds() {
    static std::atomic<double> d{45};
    return d;
}

// Touched only on the queue.
struct Records {
    std::optional<State> cached;
    bool scheduled = false;
    bool uploading = false;
    bool sessionBundleTried = false;
    std::optional<std::string> sessionBundle;
    bool storeRefused = false; // a folder was no private folder: memory only for the run
    uint64_t generation = 0;   // drops schedules and uploads of before a reset
};
Records& records() {
    static Records* r = new Records;
    return *r;
}

// Runs `work` on the queue and waits, or at once when already there.
void onQueue(const std::function<void()>& work) {
    if (queue().isCurrent()) work();
    else queue().sync(work);
}

bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool standardLocation() {
    std::lock_guard g(location().lock);
    return location().standard;
}

// The folders that hold the file, the file's own first.
std::vector<std::string> storeFolders(const std::string& path) {
    std::vector<std::string> folders{fs::dirName(path)};
    if (standardLocation()) folders.push_back(fs::dirName(folders.front()));
    return folders;
}

// Makes the folders (0700) and checks they are private; a link refused.
bool prepareFolders(const std::string& path) {
    const auto folders = storeFolders(path);
    (void)fs::makeDirs(fs::dirName(folders.back()));
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        if (!fs::makePrivateDir(*it)) return false;
    return true;
}

State& loadLocked() {
    Records& r = records();
    if (r.cached) return *r.cached;
    State state;
    const auto path = storeURL();
    if (path && !r.storeRefused) {
        const auto folders = storeFolders(*path);
        if (std::any_of(folders.begin(), folders.end(), isLink)) {
            r.storeRefused = true;
        } else {
            const auto read = fs::readOwnFile(*path, maxStoreBytes);
            std::optional<State> decoded;
            if (read.ok()) decoded = decode(read.bytes);
            if (decoded) state = std::move(*decoded);
            // A damaged store is kept aside, never silently written over.
            else if (read.status != fs::OwnRead::Status::Missing) (void)fs::moveAside(*path);
        }
    }
    r.cached = std::move(state);
    return *r.cached;
}

void saveLocked(const State& state) {
    Records& r = records();
    if (!r.cached || &state != &*r.cached) r.cached = state;
    const auto path = storeURL();
    if (!path || r.storeRefused) return;
    if (!prepareFolders(*path)) {
        r.storeRefused = true;
        return;
    }
    (void)fs::writeOwnFile(*path, encode(state)); // a failed write leaves the memory copy current
}

void scheduleLocked(double after) {
    Records& r = records();
    if (r.scheduled) return; // the earliest schedule wins; later changes ride on it
    r.scheduled = true;
    const uint64_t generation = r.generation;
    queue().asyncAfter(after, [generation] {
        Records& r = records();
        if (r.generation != generation) return;
        r.scheduled = false;
        platform::dispatchGlobal(platform::QoS::Utility, [] { uploadNow(platform::Clock::wall(), {}); });
    });
}

bool sameKind(const Entry& a, const Entry& b) {
    return a.event == b.event && a.feature == b.feature && a.account_kind == b.account_kind && a.code == b.code;
}

void mergeLocked(const Entry& entry) {
    State& s = loadLocked();
    const auto match = std::find_if(s.pending.begin(), s.pending.end(), [&](const Entry& e) { return sameKind(e, entry); });
    if (match != s.pending.end()) {
        match->count = std::min(match->count + entry.count, maxCount);
    } else {
        s.pending.push_back(entry);
        if (s.pending.size() > maxPending) s.pending.erase(s.pending.begin(), s.pending.end() - maxPending);
    }
    if (!s.journey.count("first_action")) s.journey["first_action"] = {entry.ts, entry.feature};
    saveLocked(s);
    scheduleLocked(debounce());
}

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code points of UTF-8 text; a broken sequence reads as U+FFFD.
std::vector<char32_t> codePoints(std::string_view s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        out.push_back(ok ? cp : 0xFFFD);
        i += ok ? n : 1;
    }
    return out;
}

} // namespace

double debounce() { return debounceSeconds(); }
void setDebounce(double seconds) { debounceSeconds() = seconds; }

platform::SerialQueue& queue() {
    static platform::SerialQueue* q = new platform::SerialQueue(queueLabel, platform::QoS::Utility);
    return *q;
}

std::string storeFolderName(const std::string& bundleIdentifier, const std::string& appKey) {
    if (!bundleIdentifier.empty()) return bundleIdentifier;
    // The app key comes from a host's configuration: only a plain folder name
    // may name the folder, so no key can move the store elsewhere.
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    };
    const bool safe = !appKey.empty() && appKey.size() <= 64 && appKey != "." && appKey != ".." &&
                      std::all_of(appKey.begin(), appKey.end(), plain) && appKey.front() != '.' &&
                      appKey.front() != '_' && appKey.front() != '-';
    return safe ? appKey : "app";
}

std::optional<std::string> storeURL() {
    Location& l = location();
    std::lock_guard g(l.lock);
    if (!l.chosen) {
        l.chosen = true;
        const std::string home = fs::home();
        if (!home.empty()) {
            const std::string folder = storeFolderName(platform::host::bundleIdentifier(), Feedback::appKey());
            l.path = fs::join(fs::join(fs::join(home, "Library/Application Support"), folder), "FeedbackHub/records.json");
            l.standard = true;
        }
    }
    return l.path;
}

void setStoreURL(std::optional<std::string> path) {
    Location& l = location();
    std::lock_guard g(l.lock);
    l.chosen = true;
    l.path = std::move(path);
    l.standard = false;
}

void start(double now) {
    if (!Feedback::recordsEnabled()) return;
    queue().async([now] {
        State& s = loadLocked();
        if (!s.journey.count("opened")) {
            s.journey["opened"] = {iso(now), std::nullopt};
            saveLocked(s);
        }
        scheduleLocked(kStartDelay);
    });
}

void record(std::string_view event, std::string_view feature, std::optional<std::string_view> account, int64_t count,
            std::string code, double now) {
    if (!Feedback::recordsEnabled()) return;
    Entry entry{iso(now),
                sanitizeID(event),
                sanitizeID(feature),
                account ? std::optional(sanitizeID(*account)) : std::nullopt,
                std::clamp<int64_t>(count, 1, maxCount),
                sanitize(code)}; // a code made here passes unchanged; any other is bounded
    queue().async([entry = std::move(entry)] { mergeLocked(entry); });
}

void step(JourneyStep step, std::optional<std::string> feature, double now) {
    if (!Feedback::recordsEnabled()) return;
    queue().async([step, feature = std::move(feature), now] {
        State& s = loadLocked();
        const std::string name(rawValue(step));
        if (s.journey.count(name)) return;
        s.journey[name] = {iso(now), feature ? std::optional(sanitizeID(*feature)) : std::nullopt};
        saveLocked(s);
        scheduleLocked(debounce());
    });
}

std::string sanitize(std::string_view reason) {
    for (char32_t c : codePoints(reason))
        if (isWhiteSpace(c)) return "unspecified";
    std::string out;
    for (char c : reason) {
        if (out.size() == maxCodeLength) break;
        if (allowedCode.find(c) != std::string_view::npos) out += c;
    }
    return out.empty() ? "none" : out;
}

std::string code(const std::optional<Feedback::Error>& error) {
    if (!error) return "none";
    // Only the domain and the number: a description may hold anything.
    return sanitize(error->domain + "." + std::to_string(error->code));
}

std::string sanitizeID(std::string_view name) {
    const auto tail = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; };
    const bool ok = !name.empty() && name.size() <= 40 && name.front() >= 'a' && name.front() <= 'z' &&
                    std::all_of(name.begin(), name.end(), tail);
    return ok ? std::string(name) : "other";
}

std::string iso(double time) {
    const time_t t = time_t(std::floor(time));
    struct tm parts {};
    gmtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

State snapshot() {
    State out;
    queue().sync([&] { out = loadLocked(); });
    return out;
}

void resetForTests() {
    queue().sync([] {
        Records& r = records();
        const uint64_t next = r.generation + 1;
        r = Records{};
        r.generation = next;
    });
    Location& l = location();
    std::lock_guard g(l.lock);
    l.chosen = false;
    l.path.reset();
    l.standard = false;
}

std::string encode(const State& state) {
    json pending = json::array();
    for (const auto& e : state.pending) {
        json o{{"ts", e.ts}, {"event", e.event}, {"feature", e.feature}, {"count", e.count}, {"code", e.code}};
        if (e.account_kind) o["account_kind"] = *e.account_kind;
        pending.push_back(std::move(o));
    }
    json journey = json::object();
    for (const auto& [name, stamp] : state.journey) {
        json o{{"ts", stamp.ts}};
        if (stamp.feature) o["feature"] = *stamp.feature;
        journey[name] = std::move(o);
    }
    json j{{"pending", std::move(pending)},
           {"journey", std::move(journey)},
           {"journeySent", state.journeySent},
           {"sentDay", state.sentDay},
           {"sentToday", state.sentToday}};
    if (state.uploadID) j["uploadID"] = *state.uploadID;
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<State> decode(std::string_view text) {
    const json j = platform::jsonio::parseBounded(text);
    if (!j.is_object()) return std::nullopt;
    const auto text_ = [](const json& o, const char* key) { return o.contains(key) && o[key].is_string(); };
    const auto optionalText = [](const json& o, const char* key) { return !o.contains(key) || o[key].is_string(); };
    for (const char* key : {"pending", "journeySent"})
        if (!j.contains(key) || !j[key].is_array()) return std::nullopt;
    if (!j.contains("journey") || !j["journey"].is_object() || !text_(j, "sentDay") || !optionalText(j, "uploadID") ||
        !j.contains("sentToday") || !j["sentToday"].is_number_integer())
        return std::nullopt;
    State s;
    for (const json& e : j["pending"]) {
        if (!e.is_object() || !text_(e, "ts") || !text_(e, "event") || !text_(e, "feature") || !text_(e, "code") ||
            !optionalText(e, "account_kind") || !e.contains("count") || !e["count"].is_number_integer())
            return std::nullopt;
        Entry entry{e["ts"], e["event"], e["feature"], std::nullopt, std::clamp<int64_t>(e["count"].get<int64_t>(), 1, maxCount),
                    e["code"]};
        if (e.contains("account_kind")) entry.account_kind = e["account_kind"].get<std::string>();
        s.pending.push_back(std::move(entry));
    }
    if (s.pending.size() > maxPending) s.pending.erase(s.pending.begin(), s.pending.end() - maxPending);
    for (const auto& [name, o] : j["journey"].items()) {
        if (!o.is_object() || !text_(o, "ts") || !optionalText(o, "feature")) return std::nullopt;
        Stamp stamp{o["ts"], std::nullopt};
        if (o.contains("feature")) stamp.feature = o["feature"].get<std::string>();
        s.journey[name] = std::move(stamp);
    }
    for (const json& name : j["journeySent"]) {
        if (!name.is_string()) return std::nullopt;
        s.journeySent.push_back(name);
    }
    if (j.contains("uploadID")) s.uploadID = j["uploadID"].get<std::string>();
    s.sentDay = j["sentDay"];
    s.sentToday = j["sentToday"];
    return s;
}

// ---- The upload --------------------------------------------------------
//
// The single flight and the daily limit are per process: a host that starts
// records in two processes shares the file but not the limit.

namespace {

struct Batch {
    std::vector<Entry> events;
    JourneyPairs journey;
    std::string uploadID;
};

std::optional<Batch> takeBatchLocked(double now) {
    State& s = loadLocked();
    if (!s.journey.count("signed_in")) s.journey["signed_in"] = {iso(now), std::nullopt};
    const std::string today = iso(now).substr(0, 10);
    if (s.sentDay != today) {
        s.sentDay = today;
        s.sentToday = 0;
    }
    Batch batch;
    for (const auto& [name, stamp] : s.journey) // the map keeps names in ascending order
        if (std::find(s.journeySent.begin(), s.journeySent.end(), name) == s.journeySent.end())
            batch.journey.emplace_back(name, stamp);
    if (s.sentToday >= maxUploadsPerDay || (s.pending.empty() && batch.journey.empty())) {
        saveLocked(s);
        return std::nullopt;
    }
    if (!s.uploadID) s.uploadID = platform::host::newUUID();
    saveLocked(s);
    batch.events.assign(s.pending.begin(), s.pending.begin() + std::min(s.pending.size(), maxPending));
    batch.uploadID = *s.uploadID;
    return batch;
}

bool finishLocked(long status, const std::vector<Entry>& sent, const std::vector<std::string>& steps) {
    const bool accepted = status >= 200 && status <= 299;
    if (!accepted && status != 400 && status != 413) {
        Feedback::log("records: hub answered " + std::to_string(status) + ", kept for later");
        if (status == 401)
            if (auto refused = Feedback::accountTokenRefused()) platform::MainLoop::post([refused] { refused(); });
        return false;
    }
    State& s = loadLocked();
    for (const auto& e : sent) {
        const auto match =
            std::find_if(s.pending.begin(), s.pending.end(), [&](const Entry& p) { return sameKind(p, e); });
        if (match == s.pending.end()) continue;
        if (match->count <= e.count) s.pending.erase(match);
        else match->count -= e.count; // more of that kind came while the batch was on its way
    }
    std::vector<std::string> names = s.journeySent;
    names.insert(names.end(), steps.begin(), steps.end());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    s.journeySent = std::move(names);
    s.uploadID.reset();
    ++s.sentToday;
    saveLocked(s);
    if (!accepted) Feedback::log("records: hub refused (" + std::to_string(status) + "), batch dropped");
    if (!s.pending.empty()) scheduleLocked(debounce());
    return accepted;
}

struct Upload : std::enable_shared_from_this<Upload> {
    double now = 0;
    uint64_t generation = 0;
    std::function<void(bool)> done;
    Batch batch;

    void end(bool result) {
        onQueue([this] {
            if (records().generation == generation) records().uploading = false;
        });
        done(result);
    }

    void withToken(std::optional<std::string> token) {
        if (!token) return end(false);
        std::optional<Batch> taken;
        bool askBundle = false;
        onQueue([&] {
            taken = takeBatchLocked(now);
            if (taken && !taken->events.empty() && !records().sessionBundleTried) {
                records().sessionBundleTried = true;
                askBundle = true;
            }
        });
        if (!taken) return end(false);
        batch = std::move(*taken);
        if (!askBundle) return send(std::move(*token));
        diagnosticsBundle("failure:" + batch.events.front().feature, batch.events,
                          [self = shared_from_this(), token = std::move(*token)](std::optional<std::string> code) {
                              onQueue([&] { records().sessionBundle = code; });
                              self->send(token);
                          });
    }

    void send(std::string token) {
        std::optional<std::string> bundle;
        onQueue([&] { bundle = records().sessionBundle; });
        const auto counts = Feedback::recordCounts();
        std::string bytes;
        try {
            bytes = payload(batch.events, batch.journey, batch.uploadID, bundle,
                            counts ? counts() : std::map<std::string, int64_t>{})
                        .dump();
        } catch (const json::exception&) {
            return end(false); // the upload id stays for the next attempt
        }
        if (bytes.size() > maxBodyBytes) return end(false);
        platform::net::HttpRequest request;
        request.method = "POST";
        request.url = hubEndpoint();
        request.timeout = 20;
        request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}};
        request.body = std::move(bytes);
        request.maxBodyBytes = 64 * 1024;
        Feedback::session()(std::move(request), [self = shared_from_this()](platform::net::HttpResult result) {
            self->answered(std::move(result));
        });
    }

    void answered(platform::net::HttpResult result) {
        if (!result.response) {
            Feedback::log("records: offline, " + std::to_string(batch.events.size()) + " kept");
            return end(false);
        }
        const long status = result.response->status >= 100 && result.response->status <= 999 ? result.response->status : 0;
        std::vector<std::string> steps;
        for (const auto& [name, stamp] : batch.journey) steps.push_back(name);
        bool accepted = false;
        onQueue([&] {
            if (records().generation == generation) accepted = finishLocked(status, batch.events, steps);
        });
        end(accepted);
    }
};

} // namespace

void uploadNow(double now, std::function<void(bool)> done) {
    if (!done) done = [](bool) {};
    if (!Feedback::recordsEnabled()) return done(false);
    auto upload = std::make_shared<Upload>();
    upload->now = now;
    upload->done = std::move(done);
    bool claimed = false;
    onQueue([&] {
        Records& r = records();
        if (r.uploading) return;
        r.uploading = claimed = true;
        upload->generation = r.generation;
    });
    if (!claimed) return upload->done(false);
    Feedback::currentAccountToken([upload](std::optional<std::string> token) { upload->withToken(std::move(token)); });
}

} // namespace FailureRecords
} // namespace orv
