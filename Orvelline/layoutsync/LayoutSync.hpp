#pragma once
// Layout sync: this Mac's menu-bar layout published into the account's
// shared layout file, and a newer one from another Mac adopted into this
// Mac's plan. Settings sync carries the files; this library never talks to
// the account service. Main thread unless said.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/layoutsync/LayoutRecords.hpp"

namespace orv::DisplayProfiles {
struct Move;
}

namespace orv::LayoutSync {

inline constexpr const char* fileName = "layout.json";
inline constexpr const char* namedFileName = "layouts.json";
inline constexpr const char* deviceIDKey = "layoutDeviceID";
inline constexpr const char* deviceFingerprintKey = "layoutDeviceFingerprint";
inline constexpr const char* appliedKey = "layoutAppliedAtByConfig";
inline constexpr const char* enabledKey = "layoutSyncEnabled";

std::string path();
std::string namedPath();
std::string preSyncBackupPath();

// "layoutSyncEnabled"; missing or not a Boolean reads as on.
bool enabled();
// layout.json; none when missing, unreadable or not a layout.
std::optional<AccountLayout> readShared();
// The layout this Mac follows: the live named layout it follows, else the shared one.
std::optional<AccountLayout> read();

// layouts.json: the strict read is none when the file exists but does not
// read, so a writer can refuse to replace it; the lenient one takes that as empty.
std::optional<NamedLayouts> readNamedStrict();
NamedLayouts readNamed();
bool writeNamed(const NamedLayouts& named);
// The named layout this Mac follows: the stored choice when the file reads
// and holds it live, else empty (the shared layout).
std::string activeProfile();

// Any thread (the vault's queue in practice). Stores the layout where this
// Mac follows it; false when nothing was written (the stored choice names a
// layout that cannot be confirmed, or the write failed). An undecodable
// layout.json is set aside before it is replaced.
bool write(const AccountLayout& layout);

// The settings vault's queue (layout sync's own serial queue while unwired),
// whether the vault syncs, and an upload at once.
void onVaultQueue(std::function<void()> block);
bool syncing();
void backupNow();

// This Mac's name ("another Mac" without one) and its layout device id,
// resolved once per process (re-minted when it came from other hardware).
std::string deviceName();
std::string deviceID();

// Publishing.
using Placements = std::vector<DisplayProfiles::Move>;
void noteEdit(const IconPlan& plan, double now, const std::optional<std::vector<std::string>>& order,
              bool byRequest, const Placements& moves);
Placements everyPlacement(const IconPlan& plan);
MoveRecords recording(const Placements& moves, double at, MoveRecords into);
IconPlan applyingRecords(const std::optional<MoveRecords>& records, const IconPlan& plan);
void noteReorder(const std::set<std::string>& domains);
bool publishThisMac();
void forgetAccount();

std::string appliedSlot(const std::string& configID);
void markApplied(double stamp, const std::string& configID);
double applied(const std::string& configID);

// Resolving and adopting. `resolve` runs on the vault's queue and touches
// only its arguments.
std::optional<std::string> resolve(const std::optional<std::string>& local, const std::string& incoming);
MoveRecords unionOf(const std::optional<MoveRecords>& a, const std::optional<MoveRecords>& b);
bool shouldAdopt(const std::optional<AccountLayout>& layout, const std::string& thisDevice, double appliedAt);
// Bounds of what another Mac's layout may bring: a layout file (or a named
// layout) past them is refused and this Mac's copy stays.
inline constexpr size_t maxPlanEntries = 500;
size_t planEntries(const IconPlan& plan);
// The entries of this Mac's plan the incoming plan lacks keep their row when
// `seenHere` is empty (nothing recorded yet) or holds the entry's app (its
// key, as the census records first sightings): an entry adopted from another
// Mac and since dropped there does not stay here for good.
IconPlan merge(const IconPlan& incoming, const IconPlan& local, const std::set<std::string>& seenHere = {});
IconPlan adopting(const AccountLayout& layout, const IconPlan& local, const std::set<std::string>& seenHere = {});
bool adoptIfNeeded(const std::string& configID, const std::string& reason, bool force = false);
void afterPull(const std::string& reason);
// When the named layout this Mac follows was deleted elsewhere: back to the
// shared layout, adopted with force; whether that adopted. None otherwise.
std::optional<bool> leaveDeletedLayout();
// Set when a deleted named layout sends this Mac back to the shared one;
// the order pass reads and clears it.
bool& forceOrderOnce();

// After an adoption: the divider placed, the settled notice posted and a
// restore pass armed.
void settleAfterAdoption();

// Named layouts. The shared layout's name, which no named layout may take.
inline constexpr const char* sharedName = "Shared by all my Macs";
struct Profile {
    std::string id;
    std::string name;
    friend bool operator==(const Profile&, const Profile&) = default;
};
// Queues a change of layouts.json on the vault's queue; `then(written)` runs
// later on the main thread. A file that does not read is never changed.
void mutateNamed(std::function<bool(NamedLayouts&)> change, std::function<void(bool)> then);
// A fresh id (8 lower-case hex digits) that no entry of `existing` holds.
std::string newProfileID(const NamedLayouts& existing);
std::string profileName(const std::string& id);
// The live named layouts, by name under the localized case-insensitive order.
std::vector<Profile> profiles();
bool nameIsFree(const std::string& name, const std::vector<std::string>& among);
// The vault's resolver of layouts.json (its queue; touches only its arguments).
std::optional<std::string> resolveNamed(const std::optional<std::string>& local, const std::string& incoming);
// Follows a live named layout, or the shared one for the empty id.
bool useProfile(const std::string& id);
void newProfile(const std::string& name, std::function<void(std::optional<std::string>)> done = {});
void renameProfile(const std::string& id, const std::string& name, std::function<void(bool)> done = {});
void deleteProfile(const std::string& id, std::function<void(bool)> done = {});
// "Travel: last arranged on this Mac, Mar 3 at 4:05pm."; none before any edit.
std::optional<std::string> statusLine();

// Tests: forget the device id resolved in this process.
void forgetResolvedDeviceIDForTests();

} // namespace orv::LayoutSync
