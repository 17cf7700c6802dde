#pragma once
// The account kit's configuration and sign-in store: three keychain items
// under the app's account service, the token's claims, the ledger of sign-in
// attempts, the sign-ins under way and the last sign-in method. Every
// keychain call asks the kit's gate first (ZentrovaAccountGate); the change
// notice arrives on the main queue. Tokens never reach a log line, a status
// text or a message.
//
// The claims are read without checking the token's signature: they serve
// local expiry, renewal age and display only, never access.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "Orvelline/account/ZentrovaSignInMethod.hpp"
#include "platform/net/HttpClient.hpp"

namespace orv::ZentrovaPro {

// ---- Configuration -------------------------------------------------------

// Stores both, then schedules the keyring launch check on the main queue.
void configure(const std::string& product, const std::string& urlScheme);
// Read before configure(): one log line each time and a placeholder.
std::string product();
std::string urlScheme();
bool isConfigured();
// The account service's base address: the bundle's "ZentrovaAccountHub",
// else https://accounts.zentrova.com.
std::string hub();
void setHub(const std::string& hub);
// The main bundle's identifier followed by ".account".
std::string service();

inline constexpr const char* notSignedInLine = "Not signed in on this Mac.";
inline constexpr const char* accountLinkTitle = "Open your Zentrova account";
inline constexpr const char* accountDidChange = "ZentrovaAccountDidChange";
inline constexpr const char* emailDefaultsKey = "zentrova.account.email";
inline constexpr const char* declinedDefaultsKey = "zentrova.account.keyringHandoffDeclined";
std::string accountURL();

// ---- The sign-in store ---------------------------------------------------

std::optional<std::string> token(); // nil 60 s before its "exp"
bool signedIn();
std::string email();
std::optional<std::string> syncToken();
std::string signedInLine();
std::optional<double> tokenIssuedAt();
std::optional<std::string> cid();

// The gate self test's control: a plain read of an item that never exists,
// past the gate, counted as one keychain call.
std::optional<std::string> absentKeychainProbeForSelfTest();

using ClaimValue = std::variant<std::monostate, bool, double, std::string>; // objects and lists: monostate
using Claims = std::map<std::string, ClaimValue>;
std::optional<Claims> claims(const std::string& token);
std::optional<double> expiry(const std::string& token);   // seconds since 1970
std::optional<double> issuedAt(const std::string& token); // seconds since 1970
std::optional<std::string> cid(const std::string& token);
std::optional<std::string> loginEmail(const std::string& token);

// The string members of a successful sign-in answer ("account_token",
// "email", "sync_token", "keyring_token"); other members are dropped.
using SignInAnswer = std::map<std::string, std::string>;
SignInAnswer signInAnswerFromJson(const std::string& body);

// Stores the answer when `attempt` is none or still current; false otherwise
// (nothing written).
bool storeSignIn(const SignInAnswer& answer, std::optional<uint64_t> attempt);
void signOut();
void publishSignedInAddress();

struct ZentrovaAuthLedger {
    uint64_t current = 0;
    uint64_t begin() { return ++current; }
    bool isCurrent(uint64_t attempt) const { return attempt == current; }
    void end() { ++current; }
};
uint64_t beginAuthAttempt();
// The ledger's number now, without starting anything.
uint64_t ledgerNow();

// The device-code attempt slot.
void setDeviceCodeAttempt(const std::optional<std::string>& uuid);
bool isCurrent(const std::string& uuid);
bool consumeCurrent(const std::string& uuid);

// Whether the person's own sign-in is under way (a browser attempt, a sheet,
// a passkey ceremony, a loopback listener): the flows register their query.
bool personSignInPending();
void registerPendingSignIn(std::function<bool()> pending);

// Whether a browser sign-in may come back through the app's URL scheme.
bool browserReturnWired();
void setBrowserReturnWired(bool wired);

// Every sign-in ends in one call on the main queue, later: a token, or a
// sentence for the person, or neither (cancelled, or overtaken).
using SignInCompletion = std::function<void(std::optional<std::string> token, std::optional<std::string> message)>;

// ---- Sign-in methods -----------------------------------------------------

std::optional<ZentrovaSignInMethod> lastSignInMethod();
void setLastSignInMethod(std::optional<ZentrovaSignInMethod> method);

namespace testing {
using Transport = std::function<void(platform::net::HttpRequest, std::function<void(platform::net::HttpResult)>)>;
// Requests go here in place of the HTTP client; empty: the client again.
void setTransport(Transport transport);
// The bundle's settings as a test states them (nothing: as the bundle says).
void setAccessGroupSetting(std::optional<std::string> group);
void setTokenPrefixSetting(std::optional<std::string> prefix);
// Forgets configuration, memos, ledger, waiters and the launch check.
void reset();
} // namespace testing

} // namespace orv::ZentrovaPro
