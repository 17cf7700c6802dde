#pragma once
// Settings sync's place in the app: the savers that end in a backup, the
// hooks layout sync and the account facade ask for, and the launch step.
// Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Orvelline/settingssync/SettingsVault.hpp"

namespace orv {

// In every process (wireServices). Savers schedule a backup only where the
// account gate is open (the running application).
void wireSettingsSync();
// A settings backup one second from now, only in the running application.
void scheduleBackupIfLive();
// The running application only, at launch: restore the account's settings
// (then layout sync's first adoption), observe defaults changes, and follow
// sign-ins and sign-outs.
void startSettingsVault();
// The one restore of a sign-in: a second call for the same sign-in (the
// Account pane's and the account-change notice's) joins the restore under
// way, or gets the outcome it had, never starting a second read. `done`
// runs on the main thread. Main thread.
void restoreForThisSignIn(std::function<void(RestoreOutcome)> done);

// The joining itself, for one sign-in at a time, known by its token's mark.
class SignInRestore {
public:
    using Done = std::function<void(RestoreOutcome)>;
    // Starts the restore; its completion may come on any thread.
    using Start = std::function<void(Done)>;
    void join(const std::optional<std::string>& mark, const Start& start, Done done);
    // Signed out: the next sign-in restores afresh.
    void forget();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace orv
