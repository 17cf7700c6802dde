#pragma once
// Services of subsystems above the settings library that the panes use.
// Each is empty until the app wires it at start (`wireServices`) once that
// subsystem exists; a pane leaves out the block whose hook is empty and
// never shows a result for something that did not happen. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace platform::ui {
class View;
}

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
enum class LoginState { on, off, dangling, needsApproval, unavailable, trouble };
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
inline std::function<bool()> accountSignedIn;
inline std::function<std::string()> accountEmail;

} // namespace orv::SettingsServices
