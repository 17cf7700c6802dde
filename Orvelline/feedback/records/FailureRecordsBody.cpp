// The records' report body and the Mac's facts in it, the account service's
// address, and the diagnostics bundle asked of the feedback service.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "Orvelline/feedback/records/FailureRecords.hpp"
#include "Orvelline/feedback/Feedback.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "platform/host/Host.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/net/Url.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::FailureRecords {
namespace {

using nlohmann::json;

constexpr const char* kDefaultHub = "https://accounts.zentrova.com";
constexpr size_t kMaxFactCharacters = 40;
constexpr size_t kMaxReplyBytes = 64 * 1024;

// A plain "https://host" or nothing.
std::optional<std::string> plainHttpsBase(const std::string& address) {
    auto url = platform::net::Url::parse(address);
    if (!url || url->scheme != "https" || !url->hasAuthority || url->hasUserInfo || url->host.empty() ||
        !url->port.empty() || !(url->path.empty() || url->path == "/") || !url->query.empty() ||
        !url->fragment.empty() || url->absoluteString.find_first_of("?#") != std::string::npos)
        return std::nullopt;
    return "https://" + url->lowerHost();
}

// Keeps the characters Unicode counts as letters or numbers and the `extra`
// ones, then the first 40 of them.
std::string filtered(std::string_view text, std::string_view extra) {
    const std::string valid = platform::intl::repairUtf8(text);
    std::string out;
    size_t kept = 0;
    for (size_t i = 0; i < valid.size() && kept < kMaxFactCharacters;) {
        const unsigned char c = static_cast<unsigned char>(valid[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        const std::string_view one(valid.data() + i, std::min(n, valid.size() - i));
        i += one.size();
        const bool keep = n == 1 ? (std::isalnum(c) || extra.find(char(c)) != std::string_view::npos)
                                 : platform::intl::regexFind(one, "^[\\p{L}\\p{N}]$");
        if (!keep) continue;
        out += one;
        ++kept;
    }
    return out;
}

json eventObject(const Entry& e) {
    return {{"ts", e.ts},
            {"event", e.event},
            {"feature", e.feature},
            {"count", e.count},
            {"code", e.code},
            {"account_kind", e.account_kind ? json(*e.account_kind) : json(nullptr)}};
}

bool counterName(const std::string& name) {
    return !name.empty() && name.size() <= 40 &&
           std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

} // namespace

std::string hubEndpoint() {
    const auto stated = platform::host::infoString("ZentrovaAccountHub");
    const auto base = stated ? plainHttpsBase(*stated) : std::nullopt;
    return base.value_or(kDefaultHub) + "/api/app/struggle";
}

std::optional<std::string> diagnosticsEndpoint() { return Feedback::diagnosticsEndpoint(); }

int64_t buildNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return 0; // one sign at most
    }
    if (text.empty() || text.front() == '+') return 0;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

json payload(const std::vector<Entry>& events, const JourneyPairs& journey, const std::string& uploadID,
             const std::optional<std::string>& bundleID, const std::map<std::string, int64_t>& counts) {
    const auto who = Feedback::identity();
    json body{{"schema", "zentrova.struggle.v1"},
              {"upload_id", uploadID},
              {"version", who->version},
              {"build", buildNumber(who->build)},
              {"os", Device::os()},
              {"hw", Device::hardware()},
              {"signed_in", true},
              {"tracks_success", Feedback::tracksSuccess()}};
    json list = json::array();
    for (size_t i = 0; i < events.size() && i < maxPending; ++i) list.push_back(eventObject(events[i]));
    body["events"] = std::move(list);
    json steps = json::array();
    for (const auto& [name, stamp] : journey) {
        json o{{"step", name}, {"ts", stamp.ts}};
        if (stamp.feature) o["feature"] = *stamp.feature;
        steps.push_back(std::move(o));
    }
    body["journey"] = std::move(steps);
    if (bundleID) body["bundle_id"] = *bundleID;
    json kept = json::object();
    for (const auto& [name, value] : counts) { // the map walks names in order: the first 64 stay
        if (kept.size() == maxCounters) break;
        if (value >= 0 && counterName(name)) kept[name] = value;
    }
    if (!kept.empty()) body["counts"] = std::move(kept);
    return body;
}

namespace Device {

std::string os() {
    const std::string version = platform::ws::WindowServer::shared().osVersion();
    long parts[3] = {0, 0, 0};
    size_t at = 0;
    for (int i = 0; i < 3 && at <= version.size(); ++i) {
        const size_t dot = std::min(version.find('.', at), version.size());
        const std::string_view part(version.data() + at, dot - at);
        long v = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), v);
        parts[i] = error == std::errc() && end == part.data() + part.size() ? v : 0;
        at = dot + 1;
    }
    return "macOS " + std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

std::string sysctlString(const std::string& name) {
    const auto value = platform::host::sysctlString(name);
    if (!value) return {};
    return value->substr(0, value->find('\0'));
}

std::string model() {
    if (const char* simulated = std::getenv("SIMULATOR_MODEL_IDENTIFIER")) return simulated;
    return sysctlString("hw.model");
}

int64_t ramGB(uint64_t bytes) { return std::llround(double(bytes) / 1073741824.0); }

std::string chipText(std::string_view brand) { return filtered(brand, " .()+_-"); }
std::string modelText(std::string_view text) { return filtered(text, ",._-"); }

json hardware() {
    json hw{{"ram_gb", ramGB(platform::host::physicalMemory())}};
    if (auto chip = chipText(sysctlString("machdep.cpu.brand_string")); !chip.empty()) hw["chip"] = chip;
    if (auto name = modelText(model()); !name.empty()) hw["model"] = name;
    return hw;
}

} // namespace Device

bool Once::claim() {
    std::lock_guard g(lock_);
    const bool was = done_;
    done_ = true;
    return !was;
}

void diagnosticsBundle(std::string reason, std::vector<Entry> events,
                       std::function<void(std::optional<std::string>)> done) {
    if (auto uploader = Feedback::diagnosticsUploader()) {
        // The host's completion may come from any thread, twice, late or never:
        // whichever of it and the time limit comes first decides.
        auto once = std::make_shared<Once>();
        auto finish = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(done));
        queue().asyncAfter(diagnosticsTimeout, [once, finish] {
            if (once->claim()) platform::dispatchGlobal(platform::QoS::Default, [finish] { (*finish)(std::nullopt); });
        });
        uploader(reason, [once, finish](std::optional<std::string> code) {
            if (once->claim()) (*finish)(std::move(code));
        });
        return;
    }
    const auto url = diagnosticsEndpoint();
    if (!url) return done(std::nullopt);
    const auto counts = Feedback::recordCounts();
    json body = payload(events, {}, "", std::nullopt, counts ? counts() : std::map<std::string, int64_t>{});
    body["schema"] = "feedbackhub.failure-bundle.v1";
    body["app"] = Feedback::appKey();
    body["reason"] = reason;
    body.erase("upload_id");
    std::string bytes;
    try {
        bytes = body.dump();
    } catch (const json::exception&) {
        return done(std::nullopt);
    }
    const auto who = Feedback::identity();
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.timeout = diagnosticsTimeout;
    request.headers = {{"Content-Type", "application/json"},
                       {"X-App", who->appKey},
                       {"X-App-Version", who->version + " (" + who->build + ")"},
                       {"X-Platform", Device::platform},
                       {"X-Diag-Reason", "failure"}};
    request.body = std::move(bytes);
    request.maxBodyBytes = kMaxReplyBytes;
    Feedback::session()(std::move(request), [done = std::move(done)](platform::net::HttpResult result) {
        if (!result.response || result.response->status < 200 || result.response->status > 299) return done(std::nullopt);
        const json reply = json::parse(result.response->body, nullptr, false);
        if (!reply.is_object() || !reply.contains("code") || !reply["code"].is_string() ||
            reply["code"].get<std::string>().empty())
            return done(std::nullopt);
        done(reply["code"].get<std::string>());
    });
}

} // namespace orv::FailureRecords
