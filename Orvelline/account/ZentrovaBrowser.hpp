#pragma once
// Browser sign-in: the default browser through the app's URL scheme, or the
// web sheet on an anchor window, with PKCE; the return's handling; and the
// account's web pages (the data page, in the browser or a private sheet).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/account/ZentrovaSignInMethod.hpp"
#include "Orvelline/account/ZentrovaStore.hpp"

namespace platform::ui {
class Window;
}

namespace orv::ZentrovaPro {

// ---- Browser sign-in -----------------------------------------------------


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
std::vector<std::string> macOneClickProblems(const std::optional<std::string>& scheme);
// The return handling's self check: failure sentences, empty when all pass.
std::vector<std::string> browserCallbackSelftest();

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

namespace testing {
// The bundle's URL schemes as a test states them (nothing: the bundle's).
void setRegisteredSchemes(std::optional<std::vector<std::string>> schemes);
// Random bytes for the verifier (false: no bytes); empty: the system's.
void setRandomSource(std::function<bool(unsigned char*, size_t)> source);
std::optional<BrowserAttempt> pendingBrowserAttempt();
// Whether a sheet (sign-in or data page) is up.
bool sheetLive();
} // namespace testing

} // namespace orv::ZentrovaPro
