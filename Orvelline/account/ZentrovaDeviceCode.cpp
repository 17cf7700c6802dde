// Device-code sign-in: the service hands out a short code the person types
// on another device; the kit polls until the person approved it there, the
// code expired, the service refused, or the caller gave up.
#include "Orvelline/account/ZentrovaDeviceCode.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>

#include <nlohmann/json.hpp>

#include "Orvelline/account/ZentrovaAccountGate.hpp"
#include "Orvelline/account/ZentrovaKit.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "platform/host/Uuid.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/Queue.hpp"
#include "platform/jsonio/JsonReader.hpp"

namespace orv::ZentrovaPro {
namespace {

using nlohmann::json;

constexpr const char* expiredMessage = "The code expired. Ask for a new one.";
constexpr int maxFailures = 13;
// The service's "interval" and "expires_in", bounded.
constexpr double kShortestInterval = 3, kLongestInterval = 60, kLongestLife = 3600;

struct Flow {
    std::string uuid;
    uint64_t ledger = 0;
    std::string deviceCode;
    double interval = 5;
    double deadline = 0; // uptime
    SignInCompletion completion;
};

// Polls wait here; on the process clock, so tests run them on virtual time.
platform::SerialQueue& pollQueue() {
    static auto* queue = new platform::SerialQueue("zentrova.device-code");
    return *queue;
}

std::mutex jitterLock;
std::function<double()> jitterSource;

double jitter() {
    std::function<double()> source;
    {
        std::lock_guard lk(jitterLock);
        source = jitterSource;
    }
    if (source) return source();
    static std::mutex lock;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lk(lock);
    return std::uniform_real_distribution<double>(0, 1)(engine);
}

// The one path that ends an attempt with a word for the caller.
void end(const std::shared_ptr<Flow>& f, std::optional<std::string> token, std::optional<std::string> message) {
    if (!consumeCurrent(f->uuid)) return;
    onMain([completion = f->completion, token = std::move(token), message = std::move(message)] {
        if (completion) completion(token, message);
    });
}

json objectOf(const std::string& text) {
    json j = platform::jsonio::parseBounded(text);
    return j.is_object() ? j : json::object();
}

json bodyOf(const platform::net::HttpResult& r) { return r.response ? objectOf(r.response->body) : json::object(); }

std::optional<double> plainSeconds(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text->c_str(), &end);
    if (*end || !std::isfinite(v) || v < 0) return std::nullopt;
    return v;
}

void poll(const std::shared_ptr<Flow>& f, int failures);

// Every wait is cut to the time left and never shorter than half a second.
void schedule(const std::shared_ptr<Flow>& f, double wait, int failures) {
    const double left = f->deadline - platform::Clock::uptime();
    // A wait cut to the deadline ends there, whatever rounding the clock does.
    const bool last = left <= wait;
    wait = std::max(0.5, std::min(wait, left));
    pollQueue().asyncAfter(wait, [f, failures, last] {
        if (!isCurrent(f->uuid)) return;
        if (last || platform::Clock::uptime() >= f->deadline) return end(f, std::nullopt, expiredMessage);
        poll(f, failures);
    });
}

void answered(const std::shared_ptr<Flow>& f, int failures, const platform::net::HttpResult& r) {
    if (!isCurrent(f->uuid)) return;
    if (!r.response) {
        const int n = failures + 1;
        if (n >= maxFailures) return end(f, std::nullopt, "The account service could not be reached.");
        const double backoff = std::min(f->interval * std::ldexp(1.0, std::min(n, 5)), 60.0) + jitter();
        return schedule(f, backoff, n);
    }
    const long status = r.response->status;
    const json body = bodyOf(r);
    if (status == 200) {
        const auto token = body.find("account_token");
        if (token == body.end() || !token->is_string() || token->get<std::string>().empty())
            return end(f, std::nullopt, "The account service answered without a token");
        if (!consumeCurrent(f->uuid)) return;
        // The ledger number keeps a late approval from replacing a newer
        // sign-in or signing a signed-out Mac back in.
        const bool stored = storeSignIn(signInAnswerFromJson(r.response->body), f->ledger);
        onMain([completion = f->completion, stored, token = token->get<std::string>()] {
            if (!completion) return;
            if (stored) completion(token, std::nullopt);
            else completion(std::nullopt, std::nullopt);
        });
        return;
    }
    if (status == 410) return end(f, std::nullopt, expiredMessage);
    if (status == 428) return schedule(f, f->interval, 0);
    if (status == 429) {
        double wait = plainSeconds(r.response->header("Retry-After")).value_or(2 * f->interval);
        wait = std::max(std::min(wait, 60.0), f->interval);
        return schedule(f, wait, 0);
    }
    const auto error = body.find("error");
    if (error != body.end() && error->is_string()) return end(f, std::nullopt, error->get<std::string>());
    end(f, std::nullopt, "The account service answered " + std::to_string(status));
}

void poll(const std::shared_ptr<Flow>& f, int failures) {
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = hub() + "/native/device/token";
    request.headers = {{"Content-Type", "application/json"}};
    request.timeout = std::min(f->interval * 4, 30.0);
    request.body = json{{"device_code", f->deviceCode}, {"app", product()}}.dump();
    send(std::move(request), [f, failures](platform::net::HttpResult r) { answered(f, failures, r); });
}

} // namespace

std::optional<DeviceCodeStart> deviceCodeStartFromJson(const std::string& text) {
    const json body = objectOf(text);
    const auto member = [&](const char* key) -> std::optional<std::string> {
        const auto it = body.find(key);
        return it != body.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>()) : std::nullopt;
    };
    const auto number = [&](const char* key, double fallback) {
        const auto it = body.find(key);
        return it != body.end() && it->is_number() ? it->get<double>() : fallback;
    };
    auto deviceCode = member("device_code"), userCode = member("user_code"), url = member("verification_url");
    if (!deviceCode || !userCode || !url) return std::nullopt;
    // Bounded: a hostile answer must not turn polling into a tight loop or a
    // wait without end.
    return DeviceCodeStart{std::move(*deviceCode), std::move(*userCode), std::move(*url),
                           std::clamp(number("interval", 5), kShortestInterval, kLongestInterval),
                           std::clamp(number("expires_in", 600), 0.0, kLongestLife)};
}

void signInWithDeviceCode(const std::string& label, std::function<void(const DeviceCode&)> onCode,
                          SignInCompletion completion) {
    auto f = std::make_shared<Flow>();
    f->uuid = platform::host::newUUID();
    f->completion = std::move(completion);
    setDeviceCodeAttempt(f->uuid); // an earlier attempt stops here
    f->ledger = beginAuthAttempt();
    if (!isConfigured()) return end(f, std::nullopt, "ZentrovaPro.configure was not called");
    if (!ZentrovaAccountGate::admit([] { return std::string("device-code sign-in"); }))
        return end(f, std::nullopt, ZentrovaAccountGate::closedMessage);

    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = hub() + "/native/device/start";
    request.headers = {{"Content-Type", "application/json"}};
    request.timeout = 30;
    request.body = json{{"app", product()}, {"device_label", label}}.dump();
    send(std::move(request), [f, onCode = std::move(onCode)](platform::net::HttpResult r) {
        if (!isCurrent(f->uuid)) return;
        if (!r.response) return end(f, std::nullopt, r.error);
        // The status is not examined: a whole answer is used as it is.
        const auto start = deviceCodeStartFromJson(r.response->body);
        if (!start) return end(f, std::nullopt, "The account service could not start a device sign-in");
        f->deviceCode = start->deviceCode;
        f->interval = start->interval;
        const double life = start->life;
        f->deadline = platform::Clock::uptime() + life;
        const DeviceCode code{start->userCode, start->verificationURL, platform::Clock::wall() + life, f->interval};
        onMain([f, onCode, code] {
            if (isCurrent(f->uuid) && onCode) onCode(code);
        });
        if (platform::Clock::uptime() < f->deadline) poll(f, 0);
        else end(f, std::nullopt, expiredMessage);
    });
}

void cancelDeviceCodeSignIn() { setDeviceCodeAttempt(std::nullopt); }

const std::map<std::string, std::string>& knownModels() {
    static const std::map<std::string, std::string> models = {
        {"iPad15,3", "iPad Air 11-inch (M3)"}, {"iPad16,1", "iPad mini (A17 Pro)"}, {"iPhone11,8", "iPhone XR"},
        {"iPhone14,2", "iPhone 13 Pro"},       {"iPhone14,7", "iPhone 14"},         {"iPhone18,1", "iPhone 17 Pro"},
        {"iPhone18,2", "iPhone 17 Pro Max"},   {"iPhone19,3", "iPhone 18 Pro Max"},
    };
    return models;
}

std::string deviceLabel(const std::string& name, const std::string& model, const std::string& machine,
                        bool isiOSAppOnMac) {
    if (isiOSAppOnMac) return "Mac";
    if (name != model || machine.empty()) return name;
    const auto it = knownModels().find(machine);
    return it != knownModels().end() ? it->second : name + " (" + machine + ")";
}

std::string thisMacDeviceLabel() {
    const std::string model = platform::host::sysctlString("hw.model").value_or("");
    return deviceLabel(platform::host::computerName().value_or("Mac"), model, model, false);
}

namespace testing {
void setJitterSource(std::function<double()> source) {
    std::lock_guard lk(jitterLock);
    jitterSource = std::move(source);
}
} // namespace testing

} // namespace orv::ZentrovaPro
