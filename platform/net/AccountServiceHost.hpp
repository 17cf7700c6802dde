#pragma once
// The maker's account service as the simulated Mac plays it
// (https://accounts.zentrova.com): accounts, their sessions, and the tokens
// it issues and checks. Account and sync tokens are
// base64url(claims).base64url(HMAC-SHA256) under the service's own key;
// keyring tokens and one-time codes are kept only as SHA-256 digests. State
// in $ORV_SIMMAC/services/accounts.zentrova.com/ under a lock between
// processes. Nothing here logs or prints a token.
//
// Its sources: AccountServiceState (the state file), AccountServiceTokens
// (minting and checking tokens, the callers), AccountServiceRoutes (the web
// answers and the person's pages), AccountServicePasskeys (passkey
// sign-ins) and AccountServiceHost.cpp (the simulated Mac's side).
#include <optional>
#include <string>
#include <vector>

#include "platform/net/AccountServiceNames.hpp"
#include "platform/net/HttpClient.hpp"

namespace platform::net::accountservice {

// The built-in host's answer (BuiltInHosts' table).
HttpResult answer(const HttpRequest& request, const Url& url);

// The simulated Mac's side (simmac account, tests).
struct AccountRow {
    std::string email;
    std::string state; // "active" or "deleted"
    int liveSessions = 0;
    int endedSessions = 0;
};
std::vector<AccountRow> accounts();
// False (with a sentence in `why`) when the change could not be made.
bool addAccount(const std::string& email, std::string* why);
bool revokeAccount(const std::string& email, std::string* why);  // its sessions end
bool deleteAccount(const std::string& email, std::string* why);
// Tokens issued from now on: their life in seconds (nothing: 30 days), and
// an age the "iat" of a sign-in's tokens is set back by (nothing: none; a
// renewal's token is always issued now).
bool setTokenLife(std::optional<long long> seconds, std::string* why);
bool setTokenAge(std::optional<long long> seconds, std::string* why);
// How the authorize page treats a loopback callback: "allow" (its sign-in
// page, the default), "refuse" (400) or "elsewhere" (a 302 to /maintenance).
bool setLoopbackCallbacks(const std::string& mode, std::string* why);
// The next answer to `path` (any method): the status and body given, once,
// in the order scripted.
bool scriptNext(const std::string& path, long status, const std::string& body, std::string* why);
// A keyring token for the account, as the maker's other app receives it at
// sign-in; nothing (with `why`) for an unknown or deleted account.
std::optional<std::string> issueKeyringToken(const std::string& email, std::string* why);

// Who a settings request comes from: the account and the device label of the
// live session a sync token ("use":"sync") stands for. Nothing otherwise,
// with the 401 body in `refusal` (an account or keyring token is an
// "invalid_token"; an ended session or a deleted account gives its "reason").
struct SyncCaller {
    std::string email;
    std::string device;
};
std::optional<SyncCaller> syncCaller(const HttpRequest& request, std::string* refusal);
// Who a request with an account token comes from: the account of the live
// session the token stands for. Nothing otherwise, with the 401 body in
// `refusal` (a session ended: {"reason":"session_revoked"}; any other token
// {"error":"invalid_token"}).
std::optional<std::string> accountCaller(const HttpRequest& request, std::string* refusal);
// A new session of the account on `device` and its account token, as a
// sign-in on that Mac receives it; nothing (with `why`) for an unknown or
// deleted account.
std::optional<std::string> issueAccountToken(const std::string& email, const std::string& device, std::string* why);
// A new session of the account on `device`, as another Mac's sign-in makes
// it; its sync token, or nothing (with `why`) for an unknown or deleted account.
std::optional<std::string> issueSyncToken(const std::string& email, const std::string& device, std::string* why);
// The person on the sign-in page (the authorize address or the /login page
// it leads to): signing in as `email` mints a one-time code (10 minutes,
// bound to the page's challenge, callback and app) and answers the return
// address (the callback with "state" and "code"); refusing answers it with
// "error" items. Nothing (with `why`) for a page the service refuses.
std::optional<std::string> signInOnPage(const std::string& pageAddress, const std::string& email, std::string* why);
std::optional<std::string> denyOnPage(const std::string& pageAddress, std::string* why);

// Passkeys the person added on the website: the credential id (base64url)
// and its public key (DER SubjectPublicKeyInfo, P-256) for the account.
bool registerPasskey(const std::string& email, const std::string& credentialId, const std::string& publicKeyDer,
                     std::string* why);
bool forgetPasskeys(const std::string& email, std::string* why);
// The person presses "Delete my account" on the account's data page
// ("/account"): the account is deleted; the address the page goes to next
// (the app's "orvelline://account-deleted" for the app's page, else the
// page saying the account is deleted).
std::optional<std::string> deleteAccountOnPage(const std::string& pageAddress, const std::string& email, std::string* why);

// Device-code sign-ins: the user codes with their state ("pending",
// "approved", "denied", "used", "expired"), never a device code. The person
// on the other device approves one as `email`, or denies it (no email).
struct DeviceCodeRow {
    std::string userCode, state, email;
};
std::vector<DeviceCodeRow> deviceCodes();
bool decideDeviceCode(const std::string& userCode, const std::optional<std::string>& email, std::string* why);

} // namespace platform::net::accountservice
