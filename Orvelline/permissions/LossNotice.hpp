#pragma once
// A privacy permission that was held and now reads off: a mark the shell
// draws on its logo every time the loss is surfaced, and one notification
// per episode (from the first notice until the permission reads held
// again). Main thread only.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv::QVLossNotice {

using IDs = std::set<std::string>;

// The shell's mark; told the whole lost set on every change.
extern std::function<void(const IDs&)> onLossMarkChanged;
// Surfaced in this process and not seen held since.
extern IDs lostIDs;
inline constexpr const char* requestID = "qv-permission-loss";
inline constexpr const char* userInfoKey = "qvPermissionLoss";

// "QVPermissionWizard.lossSurfaced." + slug, and the ids notified in the
// open episode (kept in the wizard's defaults, sorted).
std::string surfacedKey();
IDs surfaced();
void setSurfaced(const IDs& ids);
// Running from an .app bundle with an identifier: only then are
// notifications posted, removed or clicked.
bool isBundledApp();
// Tests: stands in for the main bundle's answer.
extern std::optional<bool> bundledAppForTests;

// The mark always; a notice for the ids not notified this episode.
void surface(const std::vector<std::string>& ids);
void post(const std::string& title, const std::string& body, const IDs& ids);
// Ends the episode of each held id and takes it off the mark.
void clear(const std::vector<std::string>& heldIDs);

// Which outstanding ids count as lost on a quiet launch, in their order.
std::vector<std::string> quietLossIDs(const std::vector<std::string>& outstanding, const IDs& optional,
                                      const IDs& priorGranted, bool identityChanged);
IDs toNotify(const IDs& lost, const IDs& surfaced);
IDs afterRecovery(const IDs& surfaced, const IDs& held);

// Sets the click handler as the notification delegate unless one is set.
void installClickHandlerIfNone();
// A click on a loss notice opens the wizard (on the next main-queue turn).
bool handle(const std::string& requestIdentifier);

using Check = std::function<void(const std::string& name, bool passed)>;
void selftest(const Check& check);

// Tests: no hook, nothing lost, no process-wide handler.
void resetForTests();

} // namespace orv::QVLossNotice
