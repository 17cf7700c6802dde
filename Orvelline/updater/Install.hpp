#pragma once
// The check queue, the pending update and its install: at once, on quit,
// or held while the app has live work (Install.cpp).
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "Orvelline/updater/Gate.hpp"

namespace orv::QVUpdate {

// ---- The check queue and failures

// The serial queue every check, held retry and install-now swap runs on
// ("qv.update", utility).
void onUpdateQueue(std::function<void()> work);
// The timer's id (MainLoop::cancel takes it back).
uint64_t onUpdateQueueAfter(double seconds, std::function<void()> work);

// A failure of the network itself (not an answer of the service).
struct NetworkError : UpdateError {
    using UpdateError::UpdateError;
};
// The sentence a person sees for a failed download or install.
std::string plainFailure(const std::exception& error);

// ---- The pending update

bool hasPendingUpdate();
std::optional<std::string> pendingUpdateVersion();
std::optional<std::string> pendingUpdateNotes();
std::optional<std::string> pendingUpdateNotesURL();
bool pendingUpdateIsCritical();
bool isLiveWorkRetryArmed();

inline constexpr int maxHeldInstallFailures = 3;
extern double liveWorkRetryInterval; // seconds, 300

enum class HeldRetry { stop, wait, install };
HeldRetry heldRetry(bool pending, bool autoInstall, bool holds);
// False when the person chose silent installs; else `shouldDeferInstall()`.
bool courtesyHolds();
// Schedules one held-install retry; a second call while one waits does nothing.
void armLiveWorkRetry();
// The update card's install button: at once, relaunching in front.
void installPendingNow();
// The quit path: installs a pending update without relaunch.
void installPendingOnQuitIfAny();
// The same off the main thread, then `then` on the main queue (at once when
// nothing is pending).
void installPendingOnQuitThen(std::function<void()> then);
// A pretend pending update, for looking at the card and the menus.
void _devStagePreview(const std::string& version, const std::optional<std::string>& notes,
                      const std::optional<std::string>& notesURL, bool critical);

namespace testing {
// The held-install failures counted so far.
int heldInstallFailures();
} // namespace testing

} // namespace orv::QVUpdate
