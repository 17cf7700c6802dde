#pragma once
// The account service's state as the simulated Mac keeps it: accounts,
// sessions, keyring tokens, one-time codes, device-code grants, passkeys and
// the scripted answers, in one file under a lock between processes. For the
// service's own sources only.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/simstate/StateFile.hpp"

namespace platform::net::accountservice {

inline constexpr long long kDefaultLife = 30LL * 24 * 3600;
inline constexpr size_t kMaxLabel = 64;

struct Account {
    std::string email, state = "active", cid;
};
struct Session {
    std::string sid, email, device;
    bool live = true;
};
struct Keyring {
    std::string digest, email;
    bool revoked = false;
};
// A one-time code the sign-in page minted: only its digest is kept.
struct Code {
    std::string digest, challenge, callback, app, email;
    long long expires = 0;
    bool used = false;
};
// A device-code sign-in: only the device code's digest is kept; the user
// code is what the person types on the other device.
struct DeviceGrant {
    std::string digest, userCode, app, email;
    std::string state = "pending"; // "approved", "denied", "used"
    long long expires = 0;
    double lastPoll = 0;
};
// A passkey the person added on the website: its public key (DER, base64url).
struct PasskeyCred {
    std::string id, email, publicKey;
    long long counter = 0;
};
// A passkey challenge handed out: the relay value's digest and the bytes
// (base64url) the passkey must sign; spent at its first use.
struct PasskeyChallenge {
    std::string digest, challenge;
    long long expires = 0;
};
struct Scripted {
    std::string path;
    long status = 200;
    std::string body;
};
struct ServiceState {
    std::string key; // the service's signing key (raw bytes; empty until first use)
    std::vector<Account> accounts;
    std::vector<Session> sessions;
    std::vector<Keyring> keyrings;
    std::vector<Code> codes;
    std::vector<DeviceGrant> grants;
    std::optional<long long> life, age;
    std::vector<Scripted> next;
    std::string loopback = "allow"; // how the authorize page treats a loopback callback
    std::vector<PasskeyCred> passkeys;
    std::vector<PasskeyChallenge> passkeyChallenges;
};

// The state file in the service's folder (the shared Mac's while shared);
// nothing stored yet reads as the fixture account alone.
simstate::StateFile<ServiceState>& stateFile();
Account fixtureAccount();
// Runs `work` under the lock between processes, the folder and the signing
// key made first; false when nothing was stored.
bool changeState(const std::function<bool(ServiceState&)>& work);
Account* findAccount(ServiceState& s, const std::string& email);
// Changes the account under the lock; false with why (no such account, or
// the file's problem) when nothing was stored.
bool changeAccount(const std::string& email, std::string* why, const std::function<void(ServiceState&, Account&)>& f);

// The session a token's "sid" names while it and its account stand; else
// nothing, with why: "unknown_session", "account_deleted" or "session_revoked".
template <class State>
auto standingSession(State& s, const std::string& sid, std::string* why) -> decltype(&s.sessions.front()) {
    const auto session =
        std::find_if(s.sessions.begin(), s.sessions.end(), [&](const Session& e) { return e.sid == sid; });
    if (session == s.sessions.end()) return *why = "unknown_session", nullptr;
    const bool accountStands = std::any_of(s.accounts.begin(), s.accounts.end(), [&](const Account& a) {
        return a.email == session->email && a.state != "deleted";
    });
    if (!accountStands) return *why = "account_deleted", nullptr;
    if (!session->live) return *why = "session_revoked", nullptr;
    return &*session;
}

} // namespace platform::net::accountservice
