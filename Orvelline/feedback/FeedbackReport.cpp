#include "Orvelline/feedback/FeedbackReport.hpp"

#include <cmath>
#include <ctime>

#include <nlohmann/json.hpp>

#include "Orvelline/feedback/Feedback.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/intl/Utf8.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/windowserver/WindowServer.hpp"

namespace orv::Feedback {
namespace {

using nlohmann::json;
using platform::Value;
using platform::ValueDict;

std::string utcTimestamp(double wall) {
    const std::time_t t = std::time_t(std::floor(wall));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// The simulated Mac reports no thermal pressure: nominal.
int thermalState() { return 0; }

// The value as JSON, when the serialiser takes it without loss: no NaN or
// infinity, no data or date, text that is valid UTF-8.
std::optional<json> asJson(const Value& v, int depth = 0) {
    if (depth > 64) return std::nullopt;
    switch (v.kind()) {
    case Value::Kind::Null: return json(nullptr);
    case Value::Kind::Bool: return json(*v.asBool());
    case Value::Kind::Integer: return json(std::get<int64_t>(v.storage()));
    case Value::Kind::Real:
    case Value::Kind::Number: {
        if (v.kind() == Value::Kind::Number && !std::get<platform::NumberObject>(v.storage()).isReal)
            return json(std::get<platform::NumberObject>(v.storage()).integer);
        const double d = *v.asDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return json(d);
    }
    case Value::Kind::String: {
        const std::string& s = std::get<std::string>(v.storage());
        if (!platform::intl::isValidUtf8(s)) return std::nullopt;
        return json(s);
    }
    case Value::Kind::Data:
    case Value::Kind::Date:
    case Value::Kind::Uid: return std::nullopt;
    case Value::Kind::Array: {
        json out = json::array();
        for (const auto& e : *v.asArray()) {
            auto j = asJson(e, depth + 1);
            if (!j) return std::nullopt;
            out.push_back(std::move(*j));
        }
        return out;
    }
    case Value::Kind::Dictionary: {
        json out = json::object();
        for (const auto& [k, e] : *v.asDictionary()) {
            auto j = asJson(e, depth + 1);
            if (!j || !platform::intl::isValidUtf8(k)) return std::nullopt;
            out[k] = std::move(*j);
        }
        return out;
    }
    }
    return std::nullopt;
}

// Cut at a character boundary at or below `bytes`.
std::string cutUtf8(const std::string& s, size_t bytes) {
    if (s.size() <= bytes) return s;
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

ValueDict bundle(const Identity& who, const std::optional<std::string>& screenshotError) {
    ValueDict b;
    b["app_version"] = who.version + " (" + who.build + ")";
    b["ts"] = utcTimestamp(platform::Clock::wall());
    if (screenshotError) b["screenshot_upload"] = "failed: " + *screenshotError;
    b["os"] = operatingSystemVersionString();
    b["thermal"] = thermalState();
    b["channel"] = distributionChannel();
    if (auto attachment = diagnosticsAttachment())
        if (auto text = attachment()) b["diagnostics"] = cutUtf8(platform::intl::repairUtf8(*text), kMaxDiagnosticsText);
    if (auto extras = bundleExtras()) {
        size_t size = Value(b).toJsonText().size();
        for (const auto& [key, value] : extras()) {
            if (b.count(key)) continue;
            const auto j = asJson(value);
            if (!j || !platform::intl::isValidUtf8(key)) continue;
            // The entry as the object would carry it: "key":value, and a comma.
            const size_t entry = json(key).dump().size() + 1 + j->dump().size() + 1;
            if (size + entry > kMaxBundleBytes) continue;
            size += entry;
            b[key] = value;
        }
    }
    if (b.count("diag_code")) return b;
    if (const auto code = composerDiagCode(); code && !code->empty()) {
        b["diag_code"] = *code;
        b["diag_reason"] = "user-report";
    }
    return b;
}

} // namespace

ValueDict reportPayload(FeedbackIntent intent, const std::string& message, const std::string& contact,
                        const std::string& screenshotURL, const std::optional<std::string>& screenshotError) {
    const auto who = identity();
    return {
        {"app_key", who->appKey},
        {"version", who->version},
        {"platform", "macos"},
        {"product", who->productName},
        {"intent", std::string(rawValue(intent))},
        {"message", message},
        {"contact", contact},
        {"screenshot_url", screenshotURL},
        {"bundle", bundle(*who, screenshotError)},
        {"client_report_id", platform::host::newUUID()},
    };
}

std::optional<std::string> serializeReport(const ValueDict& report) {
    auto j = asJson(Value(report));
    if (!j) return std::nullopt;
    try {
        return j->dump();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::string distributionChannel(const std::optional<std::string>& receiptAddress) {
    if (!receiptAddress) return "unknown";
    std::string name = *receiptAddress;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    if (const auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (name == "sandboxReceipt") return "testflight";
    if (name == "receipt") return "appstore";
    return "unknown";
}

std::string distributionChannel() { return distributionChannel(std::nullopt); }

std::string operatingSystemVersionString() {
    std::string text = "Version " + platform::ws::WindowServer::shared().osVersion();
    if (const auto build = platform::host::sysctlString("kern.osversion"); build && !build->empty())
        text += " (Build " + *build + ")";
    return text;
}

} // namespace orv::Feedback
