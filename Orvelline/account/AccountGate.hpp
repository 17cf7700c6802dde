#pragma once
// The product's account facade: the rest of the product asks it, never the
// kit. While the gate is shut every read answers as signed out and counts
// one refusal of the facade's own; open, it forwards to the kit.
#include <functional>
#include <optional>
#include <string>

#include "Orvelline/foundation/AccountGate.hpp"

namespace platform::ui {
class Window;
}

namespace orv::AccountGate {

// Opens both gates, the facade first (sets the foundation hook's target).
void installKitOpener();

bool signedIn();
std::string email();
std::string signedInLine();
std::optional<std::string> syncToken();
void signOut();
bool handleBrowserCallback(const std::string& url);
bool browserReturnWired();
void setBrowserReturnWired(bool wired);

using SignInCompletion = std::function<void(std::optional<std::string> token, std::optional<std::string> error)>;
// While shut the completion runs at once, on the caller's thread, before
// this returns (unlike every other completion of the kit, which arrives on
// the main queue later): the self test relies on it.
void signInPreferringPasskey(platform::ui::Window* window, SignInCompletion completion);

// Copies the former identity's sign-in items; a log line.
std::string carryPreMoveSignIn();
// Not signed in here, but the former identity still holds a sign-in item.
bool signInLeftBehind();
int refusals();
// The former identity's keychain service.
std::string preMoveService();

// `--selftest-keyring`: prints one line, answers the exit code.
int keyringSelftest();
// The facade's section of the settings self test.
void selfTest(const std::function<void(const std::string&, bool)>& check);

// The self test's two settings-vault checks, filled by settings sync: the
// vault's token read on a CLI path, and a backup scheduled and drained.
// Empty: those checks are not run.
struct VaultProbe {
    std::function<std::optional<std::string>()> readToken;
    std::function<void()> scheduleBackupAndDrain;
};
inline std::optional<VaultProbe> vaultProbe;

namespace testing {
void reset(); // the facade shut again, its count at zero
} // namespace testing

} // namespace orv::AccountGate
