#include "platform/net/AccountServiceHost.hpp"

#include <algorithm>

#include "platform/net/AccountServiceState.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/signing/Digest.hpp"

// The simulated Mac's side of the service: what simmac and the tests change
// and read. The web answers and the person's pages are in
// AccountServiceRoutes.cpp.
namespace platform::net::accountservice {

std::vector<AccountRow> accounts() {
    const auto s = stateFile().read();
    ServiceState state;
    if (s) state = *s;
    else state.accounts.push_back(fixtureAccount());
    std::vector<AccountRow> rows;
    for (const auto& a : state.accounts) {
        AccountRow row{a.email, a.state, 0, 0};
        for (const auto& e : state.sessions)
            if (e.email == a.email) (e.live ? row.liveSessions : row.endedSessions)++;
        rows.push_back(row);
    }
    return rows;
}

bool addAccount(const std::string& email, std::string* why) {
    const bool plausible = email.size() <= 254 && email.find('@') != std::string::npos &&
                           email.find_first_of(" \t\r\n\"<>") == std::string::npos;
    if (!plausible) {
        if (why) *why = "not an e-mail address: " + email;
        return false;
    }
    bool exists = false;
    const bool ok = changeState([&](ServiceState& s) {
        if (Account* a = findAccount(s, email)) {
            exists = a->state == "active";
            if (exists) return false;
            a->state = "active";
            return true;
        }
        s.accounts.push_back({email, "active", digest::base64url(digest::randomBytes(12))});
        return true;
    });
    if (!ok && why) *why = exists ? email + " exists" : stateFile().lastProblem();
    return ok;
}

bool revokeAccount(const std::string& email, std::string* why) {
    return changeAccount(email, why, [&](ServiceState& s, Account&) {
        for (auto& e : s.sessions)
            if (e.email == email) e.live = false;
    });
}

bool deleteAccount(const std::string& email, std::string* why) {
    return changeAccount(email, why, [&](ServiceState& s, Account& a) {
        a.state = "deleted";
        for (auto& e : s.sessions)
            if (e.email == email) e.live = false;
        for (auto& k : s.keyrings)
            if (k.email == email) k.revoked = true;
    });
}

bool setTokenLife(std::optional<long long> seconds, std::string* why) {
    const bool ok = changeState([&](ServiceState& s) { return s.life = seconds, true; });
    if (!ok && why) *why = stateFile().lastProblem();
    return ok;
}

bool setTokenAge(std::optional<long long> seconds, std::string* why) {
    const bool ok = changeState([&](ServiceState& s) { return s.age = seconds, true; });
    if (!ok && why) *why = stateFile().lastProblem();
    return ok;
}

bool setLoopbackCallbacks(const std::string& mode, std::string* why) {
    if (mode != "allow" && mode != "refuse" && mode != "elsewhere") {
        if (why) *why = "loopback: expected allow, refuse or elsewhere";
        return false;
    }
    const bool ok = changeState([&](ServiceState& s) { return s.loopback = mode, true; });
    if (!ok && why) *why = stateFile().lastProblem();
    return ok;
}

bool scriptNext(const std::string& path, long status, const std::string& body, std::string* why) {
    const bool ok = changeState([&](ServiceState& s) { return s.next.push_back({path, status, body}), true; });
    if (!ok && why) *why = stateFile().lastProblem();
    return ok;
}

std::vector<DeviceCodeRow> deviceCodes() {
    std::vector<DeviceCodeRow> rows;
    const auto s = stateFile().read();
    if (!s) return rows;
    for (const auto& g : s->grants) {
        const bool expired = g.expires <= (long long)Clock::wall() && g.state != "used";
        rows.push_back({g.userCode, expired ? "expired" : g.state, g.email});
    }
    return rows;
}

bool decideDeviceCode(const std::string& userCode, const std::optional<std::string>& email, std::string* why) {
    std::string problem;
    const bool ok = changeState([&](ServiceState& s) {
        auto g = std::find_if(s.grants.begin(), s.grants.end(), [&](const DeviceGrant& e) { return e.userCode == userCode; });
        if (g == s.grants.end() || g->state != "pending" || g->expires <= (long long)Clock::wall()) {
            problem = "no waiting device code " + userCode;
            return false;
        }
        if (email) {
            Account* a = findAccount(s, *email);
            if (!a || a->state != "active") {
                problem = "no active account " + *email;
                return false;
            }
            g->email = *email, g->state = "approved";
        } else {
            g->state = "denied";
        }
        return true;
    });
    if (!ok && why) *why = problem.empty() ? stateFile().lastProblem() : problem;
    return ok;
}

} // namespace platform::net::accountservice
