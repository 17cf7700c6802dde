#pragma once
// Services of subsystems above the settings library that the panes use.
// Each is empty until the app wires it at start (`wireServices`) once that
// subsystem exists; a pane leaves out the block whose hook is empty and
// never shows a result for something that did not happen. Main thread only.
// Filled in `app/Wiring.cpp`; the account, settings sync and layout sync hooks
// in `app/AccountPaneWiring.cpp`.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Orvelline/settings/panes/AccountSyncStatus.hpp"

namespace platform::ui {
class View;
class Window;
} // namespace platform::ui

namespace orv::SettingsServices {

// ---- Where the app shows itself
// The picker of Dock or menu bar, ready to place.
inline std::function<std::shared_ptr<platform::ui::View>()> presencePickerView;
// Applies the activation policy again (a window of the app opened).
inline std::function<void()> applyPresencePolicy;
// The stored choice resolved (its index among the choices), and the
// current choice's index and the number of choices.
inline std::function<int(std::optional<int64_t> stored, bool migrated)> resolvePresence;
inline std::function<int()> presenceChoiceIndex;
inline std::function<int()> presenceChoiceCount;

// ---- Open at login
// A dangling registration by its cause: a copy that is gone, a build copy,
// or a row left over from the former product.
enum class LoginState { on, off, dangling, danglingBuild, danglingFormer, needsApproval, unavailable, trouble };
// The state and the sentence that explains it.
inline std::function<std::pair<LoginState, std::string>()> loginState;
// Asks for the change; answers the sentence of what happened.
inline std::function<std::string(bool enabled)> setLoginEnabled;

// ---- Permissions and connections
inline std::function<void(bool activate)> presentPermissionWizard;
inline std::function<void(bool fromPersonClick)> presentReconnectWizard;

// ---- Software update
inline std::function<bool()> updatesFullyAutomatic;
inline std::function<void(bool)> setUpdatesFullyAutomatic;
inline std::function<bool()> updatesSilentWhenActive;
inline std::function<void(bool)> setUpdatesSilentWhenActive;
// Starts a check the person asked for; answers whether one started.
inline std::function<bool()> checkForUpdatesNow;

// ---- Account
// Posted (on the main queue) whenever the account's sign-in changes.
inline constexpr const char* accountDidChangeNotice = "ZentrovaAccountDidChange";
inline std::function<bool()> accountSignedIn;
inline std::function<std::string()> accountEmail;
// The subtitle of a signed-in Mac ("Signed into your Zentrova account as …").
inline std::function<std::string()> accountSignedInLine;
// Starts the sign-in (passkey first, then the browser). `done` runs once on
// the main thread: a sentence for the person, or none when it ended
// without one (signed in, or cancelled).
inline std::function<void(platform::ui::Window* from, std::function<void(std::optional<std::string> message)> done)>
    accountSignIn;
inline std::function<void()> accountSignOut;
// The account page's link title, and opening that page in the browser.
inline std::function<std::string()> accountLinkTitle;
inline std::function<void()> openAccountPage;

// ---- Settings sync
// Pulls the account copy now; `done` runs on the main thread with whether
// the pull changed anything here.
inline std::function<void(const std::string& reason, bool cheap, std::function<void(bool changed)> done)>
    syncPullAccount;
// The sign-in's one restore of the account's settings; `done` runs on the
// main thread with the number of values restored, none when nothing was.
inline std::function<void(std::function<void(std::optional<int> restored)> done)> syncRestoreOnSignIn;
// The vault's account epoch and status, waiting at most `wait` seconds.
inline std::function<std::pair<int, SyncHealth>(bool signedIn, double wait)> syncStatus;
inline std::function<SyncHealth(bool signedIn)> syncHealth;
// The pure builders: a status from an answer code and the times, and
// whether the first sync is still pending.
inline std::function<SyncHealth(bool signedIn, std::optional<int> code, std::optional<double> heard,
                                 std::optional<double> sent, std::optional<double> received, bool firstPending)>
    syncHealthFrom;
inline std::function<bool(std::optional<int> known, std::optional<double> heard)> firstSyncPending;

// ---- Layout sync
// The shared layout's display name.
inline const std::string sharedLayoutName = "Shared by all my Macs";
inline std::function<void(const std::string& reason)> layoutAfterPull;
inline std::function<void()> layoutForgetAccount;
// The named layouts (id, name) in order; the one this Mac follows (empty:
// the shared one); the status line of the layout, none when it has none.
inline std::function<std::vector<std::pair<std::string, std::string>>()> layoutProfiles;
inline std::function<std::string()> layoutActiveProfile;
inline std::function<std::optional<std::string>()> layoutStatusLine;
inline std::function<std::string(const std::string& id)> layoutProfileName;
// The named layouts' operations behind the layout card's pop-up and its
// prompts: follow a layout (empty id: the shared one); create one from this
// Mac's bar, rename one, delete one, each `done` once on the main thread
// with whether it worked; publish this Mac's layout (true when something was
// published: signed in and something arranged).
inline std::function<bool(const std::string& id)> layoutUseProfile;
inline std::function<void(const std::string& name, std::function<void(bool)> done)> layoutNewProfile;
inline std::function<void(const std::string& id, const std::string& name, std::function<void(bool)> done)>
    layoutRenameProfile;
inline std::function<void(const std::string& id, std::function<void(bool)> done)> layoutDeleteProfile;
inline std::function<bool()> layoutPublishThisMac;
// Whether this Mac has arranged anything to share (its plan is not empty).
// Unwired: nothing arranged.
inline std::function<bool()> layoutHasArrangement;

} // namespace orv::SettingsServices
