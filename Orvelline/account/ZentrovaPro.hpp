#pragma once
// The account kit: configuration, the sign-in store (three keychain items
// under the app's account service), the token's claims, the ledger of
// sign-in attempts, token renewal and the shared keyring hand-off. Every
// keychain call asks the kit's gate first (ZentrovaAccountGate). Completions
// and the change notice arrive on the main queue. Tokens never reach a log
// line, a status text or a message.
//
// The claims are read without checking the token's signature: they serve
// local expiry, renewal age and display only, never access.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Orvelline/account/ZentrovaSignInMethod.hpp"
#include "platform/auth/Passkeys.hpp"
#include "platform/net/HttpClient.hpp"

namespace platform::ui {
class Window;
}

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

// ---- Browser sign-in -----------------------------------------------------

// Every sign-in ends in one call on the main queue, later: a token, or a
// sentence for the person, or neither (cancelled, or overtaken).
using SignInCompletion = std::function<void(std::optional<std::string> token, std::optional<std::string> message)>;

struct BrowserAttempt {
    std::string state; // an upper-case UUID
    std::string verifier;
    uint64_t attempt = 0;
    SignInCompletion completion;
    // When it was made (uptime): past the authorize code's life it no longer
    // holds back the keyring hand-off.
    double startedAt = 0;
};

// How long the service's authorize code lives; a waiting browser attempt
// older than this is taken as abandoned.
inline constexpr double authorizeCodeLifeSeconds = 600;

// The sheets ask for a private browsing session.
inline constexpr bool sheetIsEphemeral = true;

// Where the kit's system sheets attach: the remembered window while it
// exists; else the application's key window, its first window, or a new
// empty window.
class Anchor {
public:
    explicit Anchor(platform::ui::Window* window = nullptr);
    std::shared_ptr<platform::ui::Window> resolve() const;

private:
    std::weak_ptr<platform::ui::Window> window_;
};

// Chooses the flow: the default browser when the app forwards its URL
// scheme and the bundle registers it; else the web sheet.
void signIn(platform::ui::Window* window, std::optional<ZentrovaSignInMethod> method, SignInCompletion completion);
void signInInBrowser(std::optional<ZentrovaSignInMethod> method, SignInCompletion completion);
void signInInBrowserByScheme(std::optional<ZentrovaSignInMethod> method, SignInCompletion completion);
// The web sheet on the anchor: its return goes straight back to the kit.
void signInShared(const Anchor& anchor, std::optional<ZentrovaSignInMethod> method, SignInCompletion completion);
// The authorize address (hub + "/native/authorize" with app, callback,
// state, the S256 challenge and the method's hint); nothing when the hub
// does not form a web address.
std::optional<std::string> authorizeURL(const std::string& state, const std::string& verifier,
                                        std::optional<ZentrovaSignInMethod> method,
                                        const std::optional<std::string>& callback);
// 32 random bytes, base64url without padding (43 characters); nothing when
// no random source answers.
std::optional<std::string> pkceVerifier();
std::string pkceChallenge(const std::string& verifier);
// Trades a code at hub + "/native/token"; the answer's body decides.
void exchange(const std::string& code, const std::optional<std::string>& verifier, uint64_t attempt,
              SignInCompletion completion);
// True when the address is this app's return ("<scheme>://auth", either
// case); acted on only with the pending attempt's exact state and a code,
// or with that state and the service's "error" alone, which ends the attempt
// with `refusedReturnMessage`.
bool handleBrowserCallback(const std::string& url);
// The service's description (printable, at most about 300 bytes), else a
// sentence for the error code.
std::string refusedReturnMessage(const std::optional<std::string>& description, const std::string& error);
// Ends a waiting browser attempt with (none, none).
void retireBrowserAttempt();
bool callbackSchemeRegistered();
bool prefersBrowserTab(bool wired, bool schemeRegistered);
// ---- Passkey sign-in ------------------------------------------------------

// The passkey first; any failure but the person cancelling goes on to the
// browser sign-in with no method.
void signInPreferringPasskey(platform::ui::Window* window, SignInCompletion completion);
void signInWithPasskey(platform::ui::Window* window, SignInCompletion completion);
void signInWithPasskeyShared(const Anchor& anchor, SignInCompletion completion);
// The token request for a signed assertion; the body decides.
void exchangePasskeyAssertion(const platform::auth::passkeys::Assertion& assertion, const std::string& relayChallenge,
                              uint64_t attempt, SignInCompletion completion);
// Receives the ceremony's outcome once: an assertion, or an error (a
// credential of another kind becomes one).
struct PasskeyDelegate {
    std::function<void(std::optional<platform::auth::passkeys::Assertion>, std::optional<platform::auth::AuthError>)>
        onResult;
    void didComplete(const platform::auth::passkeys::Result& result) const;
};
// Base64url read back: "-" and "_" to "+" and "/", "=" up to a multiple
// of 4, then strict Base64; nothing for other text.
std::optional<std::string> base64urlDecoded(const std::string& text);

// ---- Loopback return ----------------------------------------------------

// Off at every launch and never turned on by the product: when on, the
// browser sign-ins come back to a one-shot listener on 127.0.0.1.
bool loopbackReturn();
void setLoopbackReturn(bool on);
enum class LoopbackPreflight { allowed, refused, unknown };
const char* loopbackPreflightName(LoopbackPreflight verdict);
// `gate` empty: the account gate's "browser sign-in" admission.
void signInViaLoopback(std::optional<ZentrovaSignInMethod> method, SignInCompletion completion,
                       std::function<void()> otherwise, std::function<bool()> gate = {});
// One GET of the authorize address that follows no redirect, keeps no
// cookie and waits 4 s; the verdict arrives on a background queue.
void loopbackPreflight(const std::string& authorizeAddress, const std::string& callback,
                       std::function<void(LoopbackPreflight)> completion);
LoopbackPreflight loopbackPreflightVerdict(long status, const std::optional<std::string>& location,
                                           const std::string& hub, const std::string& callback);
// The services that accepted a loopback callback in this process (memory only).
bool loopbackHubAllows(const std::string& hub, const std::string& product);
void rememberLoopbackAllowed(const std::string& hub, const std::string& product);
void forgetLoopbackAllowed();
using LoopbackPreflightHook =
    std::function<void(const std::string& authorizeAddress, const std::string& callback,
                       std::function<void(LoopbackPreflight)> completion)>;
void setLoopbackPreflightHook(LoopbackPreflightHook hook);
void setLoopbackOpenHook(std::function<bool(const std::string& address)> hook);
// Product and scheme both set to `name` while `body` runs, put back after,
// also when it throws.
void withBorrowedProduct(const std::string& name, const std::function<void()>& body);
// The bundle's display name, else its name, else "the app".
std::string loopbackAppName();
// The listener's self checks: failure sentences, empty when all pass.
std::vector<std::string> loopbackReturnSelftest();
std::vector<std::string> loopbackLiveSelftest(double timeout);

std::vector<std::string> macOneClickProblems(const std::optional<std::string>& scheme);
// The return handling's self check: failure sentences, empty when all pass.
std::vector<std::string> browserCallbackSelftest();

// ---- Device-code sign-in -------------------------------------------------

// The code the person types on another device, and where.
struct DeviceCode {
    std::string userCode;
    std::string verificationURL;
    double expiresAt = 0; // wall clock, seconds since 1970
    double interval = 5;  // the polling interval in use, at least 3 s
    bool operator==(const DeviceCode&) const = default;
};
// The service's answer to a start, read: the code polled with, the code the
// person types and where, the polling interval (3-60 s, 5 when absent) and
// the code's life (0-3600 s, 600 when absent). Nothing unless the three
// codes are text; any other member and the text's status are not looked at.
struct DeviceCodeStart {
    std::string deviceCode;
    std::string userCode;
    std::string verificationURL;
    double interval = 5;
    double life = 600;
    bool operator==(const DeviceCodeStart&) const = default;
};
std::optional<DeviceCodeStart> deviceCodeStartFromJson(const std::string& body);
// Starts a new attempt (a running one ends silently). `onCode` at most once
// and the completion at most once, both on the main queue; the completion
// gets a token or a sentence, or neither when a later sign-in or a
// sign-out overtook the approval.
void signInWithDeviceCode(const std::string& deviceLabel, std::function<void(const DeviceCode&)> onCode,
                          SignInCompletion completion);
// The running attempt ends silently: no completion, no further poll.
void cancelDeviceCodeSignIn();
// How the account service names a device: "Mac" for a phone app on a Mac;
// the device name when it is its own; else the model's name.
std::string deviceLabel(const std::string& name, const std::string& model, const std::string& machine,
                        bool isiOSAppOnMac);
const std::map<std::string, std::string>& knownModels();
// This Mac's label: its computer name and "hw.model".
std::string thisMacDeviceLabel();

// ---- Account web pages ---------------------------------------------------

inline constexpr const char* downloadMyDataTitle = "Download my data";
inline constexpr const char* deleteMyAccountTitle = "Delete my account";
inline constexpr const char* accountDeletedLine = "Your Zentrova account is deleted and this app is signed out.";
// hub + "/account?app=<product>#data"; hub + "/account#data".
std::string yourDataURL();
std::string yourDataBrowserURL();
// The data page in the default browser; false when refused or not opened.
bool openDownloadMyData();
// The data page in a private sheet; true once the account was deleted
// there (the renewal after the sheet is refused with "account_deleted").
// False at once while another sheet is up.
void openYourData(platform::ui::Window* window, std::function<void(bool)> completion);
void openYourDataShared(const Anchor& anchor, std::function<void(bool)> completion);

// ---- Renewal -------------------------------------------------------------

struct RenewResult {
    enum class Kind { refused, failed, renewed, notSignedIn } kind = Kind::notSignedIn;
    std::string text; // the reason of `refused`, the sentence of `failed`
    bool operator==(const RenewResult&) const = default;
};
using RenewCompletion = std::function<void(const RenewResult&)>;

void renewToken(RenewCompletion completion);
void renewIfOlder(double seconds, RenewCompletion completion);
void keepSignInFresh();
bool renewDue(std::optional<double> issuedAt, double now, std::optional<double> age);
std::optional<double> autoRenewAge(); // 604800 s unless changed
void setAutoRenewAge(std::optional<double> age);

// ---- The shared keyring --------------------------------------------------

inline constexpr const char* keyringService = "app.zentrova.keyring";
std::optional<std::string> keyringAccessGroup();
std::optional<std::string> keyringLoad();
void keyringSave(const std::string& token);
void keyringDelete();
bool keyringAvailable();
void signInFromKeyring(std::function<void(bool)> completion);
void forgetKeyring(std::function<void()> completion);
void keyringLaunchCheck();
// The Mac's computer name for the hand-off's device label ("Mac" without one).
void setDeviceNameSource(std::function<std::optional<std::string>()> source);

// ---- Sign-in methods -----------------------------------------------------

std::optional<ZentrovaSignInMethod> lastSignInMethod();
void setLastSignInMethod(std::optional<ZentrovaSignInMethod> method);

// ---- Tests ---------------------------------------------------------------

namespace testing {
using Transport = std::function<void(platform::net::HttpRequest, std::function<void(platform::net::HttpResult)>)>;
// Requests go here in place of the HTTP client; empty: the client again.
void setTransport(Transport transport);
// The bundle's settings as a test states them (nothing: as the bundle says).
void setAccessGroupSetting(std::optional<std::string> group);
void setTokenPrefixSetting(std::optional<std::string> prefix);
// Forgets configuration, memos, ledger, waiters and the launch check.
void reset();
// The bundle's URL schemes as a test states them (nothing: the bundle's).
void setRegisteredSchemes(std::optional<std::vector<std::string>> schemes);
// Random bytes for the verifier (false: no bytes); empty: the system's.
void setRandomSource(std::function<bool(unsigned char*, size_t)> source);
std::optional<BrowserAttempt> pendingBrowserAttempt();
// Whether a sheet (sign-in or data page) or a passkey ceremony is up.
bool sheetLive();
bool passkeyLive();
// The up-to-a-second spread added to a device-code poll's back-off (empty:
// the system's random source).
void setJitterSource(std::function<double()> source);
} // namespace testing

} // namespace orv::ZentrovaPro
