#include "platform/net/AccountServiceState.hpp"

#include <nlohmann/json.hpp>

#include "platform/jsonio/JsonReader.hpp"
#include "platform/net/AccountServiceNames.hpp"
#include "platform/net/AccountServiceShare.hpp"
#include "platform/signing/Digest.hpp"

namespace platform::net::accountservice {
namespace {

using nlohmann::json;

simstate::Parsed<ServiceState> parse(const std::string& text) {
    using P = simstate::Parsed<ServiceState>;
    std::string unread;
    const json j = jsonio::parseBounded(text, &unread);
    if (j.is_discarded()) return P::failure(unread);
    if (!j.is_object()) return P::failure("expected an object");
    try {
        ServiceState s;
        if (auto k = digest::fromBase64url(j.value("key", std::string()))) s.key = *k;
        for (const json& a : j.value("accounts", json::array()))
            s.accounts.push_back({a.at("email").get<std::string>(), a.at("state").get<std::string>(),
                                  a.at("cid").get<std::string>()});
        for (const json& e : j.value("sessions", json::array()))
            s.sessions.push_back({e.at("sid").get<std::string>(), e.at("email").get<std::string>(),
                                  e.value("device", std::string()), e.at("live").get<bool>()});
        for (const json& e : j.value("keyrings", json::array()))
            s.keyrings.push_back(
                {e.at("digest").get<std::string>(), e.at("email").get<std::string>(), e.at("revoked").get<bool>()});
        for (const json& e : j.value("codes", json::array()))
            s.codes.push_back({e.at("digest").get<std::string>(), e.at("challenge").get<std::string>(),
                               e.at("callback").get<std::string>(), e.at("app").get<std::string>(),
                               e.at("email").get<std::string>(), e.at("expires").get<long long>(),
                               e.at("used").get<bool>()});
        for (const json& e : j.value("grants", json::array()))
            s.grants.push_back({e.at("digest").get<std::string>(), e.at("userCode").get<std::string>(),
                                e.at("app").get<std::string>(), e.value("email", std::string()),
                                e.at("state").get<std::string>(), e.at("expires").get<long long>(),
                                e.value("lastPoll", 0.0)});
        if (j.contains("tokenLife") && !j["tokenLife"].is_null()) s.life = j["tokenLife"].get<long long>();
        if (j.contains("tokenAge") && !j["tokenAge"].is_null()) s.age = j["tokenAge"].get<long long>();
        for (const json& e : j.value("next", json::array()))
            s.next.push_back({e.at("path").get<std::string>(), e.at("status").get<long>(), e.at("body").get<std::string>()});
        s.loopback = j.value("loopback", std::string("allow"));
        for (const json& e : j.value("passkeys", json::array()))
            s.passkeys.push_back({e.at("id").get<std::string>(), e.at("email").get<std::string>(),
                                  e.at("publicKey").get<std::string>(), e.value("counter", 0LL)});
        for (const json& e : j.value("passkeyChallenges", json::array()))
            s.passkeyChallenges.push_back({e.at("digest").get<std::string>(), e.at("challenge").get<std::string>(),
                                           e.at("expires").get<long long>()});
        return P::success(std::move(s));
    } catch (const json::exception& e) {
        return P::failure(e.what());
    }
}

std::string serialize(const ServiceState& s) {
    json j{{"key", digest::base64url(s.key)}};
    j["accounts"] = json::array();
    for (const auto& a : s.accounts) j["accounts"].push_back({{"email", a.email}, {"state", a.state}, {"cid", a.cid}});
    j["sessions"] = json::array();
    for (const auto& e : s.sessions)
        j["sessions"].push_back({{"sid", e.sid}, {"email", e.email}, {"device", e.device}, {"live", e.live}});
    j["keyrings"] = json::array();
    for (const auto& k : s.keyrings)
        j["keyrings"].push_back({{"digest", k.digest}, {"email", k.email}, {"revoked", k.revoked}});
    j["codes"] = json::array();
    for (const auto& c : s.codes)
        j["codes"].push_back({{"digest", c.digest}, {"challenge", c.challenge}, {"callback", c.callback},
                              {"app", c.app}, {"email", c.email}, {"expires", c.expires}, {"used", c.used}});
    j["grants"] = json::array();
    for (const auto& g : s.grants)
        j["grants"].push_back({{"digest", g.digest}, {"userCode", g.userCode}, {"app", g.app}, {"email", g.email},
                               {"state", g.state}, {"expires", g.expires}, {"lastPoll", g.lastPoll}});
    j["tokenLife"] = s.life ? json(*s.life) : json(nullptr);
    j["tokenAge"] = s.age ? json(*s.age) : json(nullptr);
    j["next"] = json::array();
    for (const auto& n : s.next) j["next"].push_back({{"path", n.path}, {"status", n.status}, {"body", n.body}});
    j["loopback"] = s.loopback;
    j["passkeys"] = json::array();
    for (const auto& p : s.passkeys)
        j["passkeys"].push_back({{"id", p.id}, {"email", p.email}, {"publicKey", p.publicKey}, {"counter", p.counter}});
    j["passkeyChallenges"] = json::array();
    for (const auto& c : s.passkeyChallenges)
        j["passkeyChallenges"].push_back({{"digest", c.digest}, {"challenge", c.challenge}, {"expires", c.expires}});
    return j.dump(1);
}

} // namespace

Account fixtureAccount() { return {kFixtureAccount, "active", "ada-0001-fixture"}; }

simstate::StateFile<ServiceState>& stateFile() {
    static simstate::StateFile<ServiceState> f(
        std::string("services/") + kHost + "/state.json", parse, serialize,
        [] {
            ServiceState s;
            s.accounts.push_back(fixtureAccount());
            return s;
        },
        {}, &serviceRoot);
    return f;
}

bool changeState(const std::function<bool(ServiceState&)>& work) {
    if (serviceFolder().empty()) return false;
    return stateFile().mutate([&](ServiceState& s) {
        if (s.key.empty()) s.key = digest::randomBytes(32);
        if (s.key.empty()) return false;
        return work(s);
    });
}

Account* findAccount(ServiceState& s, const std::string& email) {
    for (auto& a : s.accounts)
        if (a.email == email) return &a;
    return nullptr;
}

bool changeAccount(const std::string& email, std::string* why, const std::function<void(ServiceState&, Account&)>& f) {
    bool found = false;
    const bool ok = changeState([&](ServiceState& s) {
        Account* a = findAccount(s, email);
        if (!a) return false;
        found = true;
        f(s, *a);
        return true;
    });
    if (!ok && why) *why = found ? stateFile().lastProblem() : "no account " + email;
    return ok;
}

} // namespace platform::net::accountservice
