// Token renewal: one request per token on the wire, every caller of that
// token answered with its result, and a compare-and-write under renewLock so
// a late answer never overwrites a newer sign-in or a sign-out.
#include "Orvelline/account/ZentrovaRenew.hpp"

#include <nlohmann/json.hpp>

#include "Orvelline/account/ZentrovaAccountGate.hpp"
#include "Orvelline/account/ZentrovaKit.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv::ZentrovaPro {
namespace {

using nlohmann::json;
using Kind = RenewResult::Kind;

void finish(const std::string& token, const RenewResult& result) {
    std::vector<RenewCompletion> waiting;
    {
        std::lock_guard lk(kit().renewLock);
        auto it = kit().renewWaiters.find(token);
        if (it != kit().renewWaiters.end()) {
            waiting = std::move(it->second);
            kit().renewWaiters.erase(it);
        }
    }
    onMain([waiting = std::move(waiting), result] {
        for (const auto& c : waiting) c(result);
    });
}

// Whether the stored sign-in is still the one renewed; renewLock held.
bool unchangedLocked(uint64_t noted, const std::string& token) {
    if (kit().ledger.current != noted) return false;
    if (!ZentrovaAccountGate::admit([] { return std::string("keychain read of token"); })) return false;
    const auto stored = kcRead(service(), "token");
    return stored && *stored == token;
}

RenewResult answered(const platform::net::HttpResult& r, const std::string& token, uint64_t noted) {
    if (!r.response) return {Kind::failed, r.error};
    const long status = r.response->status;
    json body = json::parse(r.response->body, nullptr, false);
    if (!body.is_object()) body = json::object();
    auto text = [&](const char* name) {
        return body.contains(name) && body[name].is_string() ? body[name].get<std::string>() : std::string();
    };
    if (status == 400 || status == 401) {
        auto isText = [&](const char* name) { return body.contains(name) && body[name].is_string(); };
        const std::string reason = isText("reason") ? text("reason") : isText("error") ? text("error") : "refused";
        {
            std::lock_guard lk(kit().renewLock);
            if (!unchangedLocked(noted, token)) return {Kind::failed, "The sign-in changed while renewing"};
            for (const char* account : {"token", "email", "sync"}) kcSave(account, "");
            if (reason == "session_revoked" || reason == "account_deleted")
                (void)platform::Defaults::standard().set(declinedDefaultsKey, platform::Value(true));
        }
        publishSignedInAddress();
        postAccountDidChange();
        return {Kind::refused, reason};
    }
    if (status == 200 && !text("account_token").empty()) {
        {
            std::lock_guard lk(kit().renewLock);
            if (!unchangedLocked(noted, token))
                return {Kind::failed, "The sign-in changed while renewing; nothing was saved"};
            kcSave("token", text("account_token"));
            if (const std::string address = text("email"); !address.empty()) kcSave("email", address);
        }
        publishSignedInAddress();
        return {Kind::renewed, {}};
    }
    const std::string error = text("error");
    return {Kind::failed, error.empty() ? "The account service answered " + std::to_string(status) : error};
}

} // namespace

void renewToken(RenewCompletion completion) {
    if (!ZentrovaAccountGate::admit([] { return std::string("renew"); })) {
        onMain([completion] { completion({Kind::notSignedIn, {}}); });
        return;
    }
    const auto current = token();
    if (!current) {
        onMain([completion] { completion({Kind::notSignedIn, {}}); });
        return;
    }
    uint64_t noted = 0;
    {
        std::lock_guard lk(kit().renewLock);
        auto& waiting = kit().renewWaiters[*current];
        waiting.push_back(std::move(completion));
        if (waiting.size() > 1) return; // the renewal in flight answers it too
        noted = kit().ledger.current;
    }
    platform::net::HttpRequest request;
    request.method = "POST";
    request.url = hub() + "/native/renew";
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + *current}};
    request.body = json{{"app", product()}}.dump();
    request.timeout = 30;
    request.maxBodyBytes = 64 * 1024;
    send(std::move(request), [token = *current, noted](platform::net::HttpResult r) {
        finish(token, answered(r, token, noted));
    });
}

void renewIfOlder(double seconds, RenewCompletion completion) {
    if (const auto t = token()) {
        if (const auto iat = issuedAt(*t); iat && platform::Clock::wall() - *iat < seconds) {
            onMain([completion] { completion({Kind::renewed, {}}); });
            return;
        }
    }
    renewToken(std::move(completion));
}

bool renewDue(std::optional<double> issuedAt, double now, std::optional<double> age) {
    if (!issuedAt || !age) return false;
    return now - *issuedAt >= *age;
}

std::optional<double> autoRenewAge() { return kit().autoRenewAge; }
void setAutoRenewAge(std::optional<double> age) { kit().autoRenewAge = age; }

void keepSignInFresh() {
    if (kit().autoRenewInFlight || !kit().autoRenewAge) return;
    const auto t = token();
    if (!t) return;
    if (!renewDue(issuedAt(*t), platform::Clock::wall(), kit().autoRenewAge)) return;
    kit().autoRenewInFlight = true;
    renewToken([](const RenewResult&) { kit().autoRenewInFlight = false; });
}

} // namespace orv::ZentrovaPro
