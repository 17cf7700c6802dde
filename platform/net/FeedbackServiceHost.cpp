#include "platform/net/FeedbackService.hpp"

#include <algorithm>
#include <array>
#include <ctime>
#include <random>
#include <string_view>

#include "platform/fs/Fs.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/net/BuiltInHosts.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/jsonio/JsonReader.hpp"
#include "platform/simstate/StateFile.hpp"

// (This file is built on its own, outside the folder's unity batch, since the
// embedded web's declaration below repeats the simulated internet's.)
namespace platform::net::siminternet {
struct EmbeddedWebFile {
    std::string_view path;
    std::string_view bytes;
};
std::vector<EmbeddedWebFile> embeddedWeb();
} // namespace platform::net::siminternet

namespace platform::net::feedbackservice {

namespace {

using jsonio::json;
using siminternet::jsonAnswer;

constexpr const char* kStateFile = "state.json";
constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
constexpr std::string_view kPaths[] = {"/report", "/screenshot", "/rewards", "/diagnostics"};
constexpr size_t kMaxScripted = 64;

// The fixture as built in: the key the service accepts and its wording.
const json& fixture() {
    static const json kFixture = [] {
        for (const auto& f : siminternet::embeddedWeb())
            if (f.path == std::string(kHost) + "/service.json") return jsonio::parseBounded(f.bytes);
        return json::object();
    }();
    return kFixture;
}

std::string fixtureKey() {
    const json& f = fixture();
    return f.is_object() && f.contains("ingestKey") && f["ingestKey"].is_string() ? f["ingestKey"].get<std::string>()
                                                                                  : std::string();
}

std::string nowIso() {
    const std::time_t t = std::time_t(Clock::wall());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::string newCode(const char* prefix) {
    static thread_local std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, kCodeAlphabet.size() - 1);
    std::string code = prefix;
    for (int i = 0; i < 8; ++i) {
        if (i == 4) code.push_back('-');
        code.push_back(kCodeAlphabet[pick(rng)]);
    }
    return code;
}

// 32 lower-case hexadecimal digits.
std::string newPictureId() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 2; ++i)
        for (uint64_t v = rng(), n = 0; n < 16; ++n, v >>= 4) id.push_back(kHex[v & 15]);
    return id;
}

bool isCode(const std::string& code) {
    if (code.size() != 12 || code[2] != '-' || code[7] != '-') return false;
    for (size_t i : {3u, 4u, 5u, 6u, 8u, 9u, 10u, 11u})
        if (kCodeAlphabet.find(code[i]) == std::string_view::npos) return false;
    return true;
}

bool isPictureId(const std::string& id) {
    return id.size() == 32 &&
           std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The index of what arrived: reports, bundles, scripted answers and the
// picture limit. Read and written under the folder's lock.
struct State {
    json j = json::object();
    json& list(const char* name) {
        if (!j.contains(name) || !j[name].is_array()) j[name] = json::array();
        return j[name];
    }
};

State readState(const std::string& dir) {
    State s;
    const std::string path = fs::join(dir, kStateFile);
    auto read = fs::readOwnFile(path);
    if (!read.ok()) return s;
    std::string why;
    json parsed = jsonio::parseBounded(read.bytes, &why);
    if (parsed.is_object()) {
        s.j = std::move(parsed);
    } else {
        (void)fs::moveAside(path);
        simstate::reportStateProblem(path + ": " + (why.empty() ? "expected an object" : why));
    }
    return s;
}

bool writeState(const std::string& dir, const State& s, std::string* error = nullptr) {
    auto w = fs::writeOwnFile(fs::join(dir, kStateFile), s.j.dump(2));
    if (!w && error) *error = w.error;
    return bool(w);
}

std::string subFolder(const std::string& dir, const char* name) {
    const std::string sub = fs::join(dir, name);
    return fs::makePrivateDir(sub, nullptr) ? sub : std::string();
}

HttpResult failedAnswer(const std::string& why) { return {std::nullopt, why}; }

std::string header(const HttpRequest& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
        if (intl::lower(k) == intl::lower(name)) return v;
    return {};
}

bool hasHeader(const HttpRequest& r, const std::string& name) {
    return std::any_of(r.headers.begin(), r.headers.end(),
                       [&](const auto& h) { return intl::lower(h.first) == intl::lower(name); });
}

// The ten keys of a report, each in its type.
bool wellFormedReport(const json& r) {
    if (!r.is_object()) return false;
    for (const char* k : {"app_key", "version", "platform", "product", "intent", "message", "contact",
                          "screenshot_url", "client_report_id"})
        if (!r.contains(k) || !r[k].is_string()) return false;
    if (!r.contains("bundle") || !r["bundle"].is_object()) return false;
    if (r["platform"] != "macos") return false;
    const std::string intent = r["intent"];
    return intent == "idea" || intent == "bug" || intent == "praise";
}

HttpResult postReport(const HttpRequest& request, const std::string& dir) {
    const std::string key = fixtureKey();
    if (key.empty() || header(request, "x-fb-key") != key) return jsonAnswer(401, R"({"error":"bad_key"})");
    if (request.body.size() > kMaxReportBytes) return jsonAnswer(413, R"({"error":"too_large"})");
    const json report = jsonio::parseBounded(request.body);
    if (!wellFormedReport(report)) return jsonAnswer(400, R"({"error":"bad_report"})");
    const std::string clientId = report["client_report_id"];
    fs::FileLock lock(fs::join(dir, kStateFile));
    State s = readState(dir);
    for (const auto& e : s.list("reports"))
        if (e.is_object() && e.value("clientReportId", "") == clientId)
            return jsonAnswer(200, json{{"code", e.value("code", "")}}.dump());
    const std::string folder = subFolder(dir, "reports");
    if (folder.empty()) return failedAnswer("the feedback service could not keep the report");
    std::string code = newCode("FB-");
    while (fs::exists(fs::join(folder, code + ".json"))) code = newCode("FB-");
    if (!fs::writeOwnFile(fs::join(folder, code + ".json"), report.dump(2)))
        return failedAnswer("the feedback service could not keep the report");
    // Whether a token came, never the token.
    s.list("reports").push_back({{"code", code},
                                 {"received", nowIso()},
                                 {"clientReportId", clientId},
                                 {"authorization", hasHeader(request, "Authorization")}});
    if (!writeState(dir, s)) return failedAnswer("the feedback service could not keep the report");
    return jsonAnswer(201, json{{"code", code}}.dump());
}

bool isPicture(const std::string& b) {
    static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
    return (b.size() >= 3 && b.compare(0, 3, "\xFF\xD8\xFF") == 0) || std::string_view(b).starts_with(kPng);
}

HttpResult postScreenshot(const HttpRequest& request, const std::string& dir) {
    if (header(request, "X-App").empty()) return jsonAnswer(400, R"({"error":"no_app"})");
    if (request.body.size() > screenshotLimit()) return jsonAnswer(413, R"({"error":"too_large"})");
    if (!isPicture(request.body)) return jsonAnswer(400, R"({"error":"not_a_picture"})");
    const std::string folder = subFolder(dir, "screenshots");
    if (folder.empty()) return failedAnswer("the feedback service could not keep the picture");
    const std::string id = newPictureId();
    if (!fs::writeOwnFile(fs::join(folder, id), request.body))
        return failedAnswer("the feedback service could not keep the picture");
    return jsonAnswer(201, json{{"id", id}}.dump());
}

HttpResult getRewards(const Url& url) {
    const auto app = queryValue(url.query, "app");
    const json& f = fixture();
    if (!app || *app != "trovanel" || !f.contains("rewards")) return jsonAnswer(404, R"({"error":"unknown_app"})");
    return jsonAnswer(200, f["rewards"].dump());
}

HttpResult postDiagnostics(const HttpRequest& request, const std::string& dir) {
    for (const char* h : {"X-App", "X-App-Version", "X-Platform", "X-Diag-Reason"})
        if (!hasHeader(request, h)) return jsonAnswer(400, R"({"error":"missing_header"})");
    if (request.body.size() > kMaxDiagnosticsBytes) return jsonAnswer(400, R"({"error":"too_large"})");
    const json bundle = jsonio::parseBounded(request.body);
    if (!bundle.is_object() || bundle.value("schema", json()) != "feedbackhub.failure-bundle.v1")
        return jsonAnswer(400, R"({"error":"bad_bundle"})");
    fs::FileLock lock(fs::join(dir, kStateFile));
    State s = readState(dir);
    const std::string folder = subFolder(dir, "diagnostics");
    if (folder.empty()) return failedAnswer("the feedback service could not keep the bundle");
    std::string code = newCode("DG-");
    while (fs::exists(fs::join(folder, code + ".json"))) code = newCode("DG-");
    if (!fs::writeOwnFile(fs::join(folder, code + ".json"), request.body))
        return failedAnswer("the feedback service could not keep the bundle");
    const size_t events = bundle.contains("events") && bundle["events"].is_array() ? bundle["events"].size() : 0;
    s.list("diagnostics").push_back({{"code", code},
                                     {"received", nowIso()},
                                     {"reason", header(request, "X-Diag-Reason")},
                                     {"events", events},
                                     {"bytes", request.body.size()}});
    if (!writeState(dir, s)) return failedAnswer("the feedback service could not keep the bundle");
    return jsonAnswer(201, json{{"code", code}}.dump());
}

// The first scripted answer of `path`, taken out of the list.
std::optional<HttpResult> scripted(const std::string& path, const std::string& dir) {
    fs::FileLock lock(fs::join(dir, kStateFile));
    State s = readState(dir);
    json& next = s.list("next");
    for (auto it = next.begin(); it != next.end(); ++it) {
        if (!it->is_object() || it->value("path", "") != path) continue;
        const long status = it->value("status", 500L);
        const std::string file = fs::join(dir, fs::join("next", it->value("file", "")));
        auto body = fs::readOwnFile(file, HttpClient::maxBodyBytes);
        (void)fs::removeFile(file);
        next.erase(it);
        (void)writeState(dir, s);
        HttpResponse r;
        r.status = status;
        r.headers = {{"Content-Type", "application/json"}};
        r.body = body.ok() ? std::move(body.bytes) : std::string();
        return HttpResult{std::move(r), {}};
    }
    return std::nullopt;
}

std::string stored(const std::string& dir, const char* sub, const std::string& name, size_t cap) {
    auto read = fs::readOwnFile(fs::join(fs::join(dir, sub), name), cap);
    return read.ok() ? std::move(read.bytes) : std::string();
}

size_t characters(const std::string& s) {
    const auto b = intl::graphemeBoundaries(s);
    return b && !b->empty() ? b->size() - 1 : s.size();
}

} // namespace

std::string folder() {
    const std::string dir = fs::join(fs::simmacRoot(), "feedback-service");
    if (!fs::makePrivateDir(fs::simmacRoot(), nullptr) || !fs::makePrivateDir(dir, nullptr)) return {};
    return dir;
}

HttpResult answer(const HttpRequest& request, const Url& url) {
    const std::string dir = folder();
    if (dir.empty()) return failedAnswer("the feedback service's folder cannot be used");
    const std::string path = url.path.empty() ? "/" : url.path;
    if (auto r = scripted(path, dir)) return *r;
    if (path == "/report" && request.method == "POST") return postReport(request, dir);
    if (path == "/screenshot" && request.method == "POST") return postScreenshot(request, dir);
    if (path == "/rewards" && (request.method == "GET" || request.method == "HEAD")) return getRewards(url);
    if (path == "/diagnostics" && request.method == "POST") return postDiagnostics(request, dir);
    return jsonAnswer(404, R"({"error":"not_found"})");
}

std::vector<ReportEntry> reports() {
    std::vector<ReportEntry> out;
    const std::string dir = folder();
    if (dir.empty()) return out;
    fs::FileLock lock(fs::join(dir, kStateFile));
    State s = readState(dir);
    for (const auto& e : s.list("reports")) {
        if (!e.is_object() || !e.contains("code") || !e["code"].is_string()) continue;
        ReportEntry r;
        r.code = e["code"];
        if (!isCode(r.code)) continue;
        r.received = e.value("received", "");
        r.authorization = e.value("authorization", false);
        const json report = jsonio::parseBounded(stored(dir, "reports", r.code + ".json", 4 * kMaxReportBytes));
        if (report.is_object()) {
            r.intent = report.value("intent", "");
            r.product = report.value("product", "");
            r.version = report.value("version", "");
            r.messageCharacters = characters(report.value("message", ""));
            r.contact = !report.value("contact", "").empty();
            r.snapshot = !report.value("screenshot_url", "").empty();
        }
        out.push_back(std::move(r));
    }
    std::reverse(out.begin(), out.end());
    return out;
}

std::optional<StoredReport> report(const std::string& code) {
    const std::string dir = folder();
    if (dir.empty() || !isCode(code) || code.rfind("FB-", 0) != 0) return std::nullopt;
    const json r = jsonio::parseBounded(stored(dir, "reports", code + ".json", 4 * kMaxReportBytes));
    if (!r.is_object()) return std::nullopt;
    StoredReport out;
    out.json = r.dump(2);
    const std::string address = r.value("screenshot_url", "");
    out.hasSnapshotAddress = !address.empty();
    const std::string prefix = std::string("https://") + kHost + "/screenshot/";
    if (address.rfind(prefix, 0) == 0) {
        const std::string id = address.substr(prefix.size());
        const std::string file = fs::join(fs::join(dir, "screenshots"), id);
        if (isPictureId(id) && fs::isRegularFile(file)) out.snapshotFile = file;
    }
    return out;
}

std::vector<DiagnosticsEntry> diagnostics() {
    std::vector<DiagnosticsEntry> out;
    const std::string dir = folder();
    if (dir.empty()) return out;
    fs::FileLock lock(fs::join(dir, kStateFile));
    State s = readState(dir);
    for (const auto& e : s.list("diagnostics")) {
        if (!e.is_object()) continue;
        DiagnosticsEntry d;
        d.code = e.value("code", "");
        d.received = e.value("received", "");
        d.reason = e.value("reason", "");
        d.events = e.value("events", size_t(0));
        d.bytes = e.value("bytes", size_t(0));
        out.push_back(std::move(d));
    }
    std::reverse(out.begin(), out.end());
    return out;
}

bool scriptNext(const std::string& path, long status, const std::string& body, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (std::find(std::begin(kPaths), std::end(kPaths), path) == std::end(kPaths))
        return fail("the feedback service answers /report, /screenshot, /rewards and /diagnostics");
    if (status < 100 || status > 599) return fail("a status is a number from 100 to 599");
    if (body.size() > HttpClient::maxBodyBytes) return fail("the answer is too large");
    const std::string dir = folder();
    if (dir.empty()) return fail("the feedback service's folder cannot be used");
    fs::FileLock lock(fs::join(dir, kStateFile));
    State s = readState(dir);
    if (s.list("next").size() >= kMaxScripted) return fail("too many answers are waiting already");
    const std::string next = subFolder(dir, "next");
    if (next.empty()) return fail("the feedback service's folder cannot be used");
    const std::string file = newPictureId();
    if (auto w = fs::writeOwnFile(fs::join(next, file), body); !w) return fail(w.error);
    s.list("next").push_back({{"path", path}, {"status", status}, {"file", file}});
    return writeState(dir, s, error);
}

size_t screenshotLimit() {
    const std::string dir = folder();
    if (dir.empty()) return kDefaultScreenshotLimit;
    State s = readState(dir);
    const json& v = s.j.contains("screenshotLimit") ? s.j["screenshotLimit"] : json();
    if (!v.is_number_unsigned() || v.get<uint64_t>() > kDefaultScreenshotLimit) return kDefaultScreenshotLimit;
    return v.get<size_t>();
}

bool setScreenshotLimit(std::optional<size_t> bytes, std::string* error) {
    const std::string dir = folder();
    if (dir.empty()) {
        if (error) *error = "the feedback service's folder cannot be used";
        return false;
    }
    fs::FileLock lock(fs::join(dir, kStateFile));
    State s = readState(dir);
    if (bytes) s.j["screenshotLimit"] = std::min(*bytes, kDefaultScreenshotLimit);
    else s.j.erase("screenshotLimit");
    return writeState(dir, s, error);
}

bool clear(std::string* error) {
    const std::string dir = fs::join(fs::simmacRoot(), "feedback-service");
    if (!fs::exists(dir)) return true;
    fs::FileLock lock(fs::join(dir, kStateFile));
    if (!fs::removeTree(dir)) {
        if (error) *error = "could not remove " + dir;
        return false;
    }
    return true;
}

} // namespace platform::net::feedbackservice
