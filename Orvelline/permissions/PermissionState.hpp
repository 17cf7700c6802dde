#pragma once
// The grant record: ~/.<slug>/permissions.json, what this copy could use
// when it last looked, what this identity held at least once and what the
// person skipped. Only the installed copy writes it (under an advisory lock
// beside it); every file of the hidden folder is private from the start.
// Unrelated to the census's record of the same name in the support folder.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Orvelline/permissions/Permission.hpp"
#include "platform/defaults/Value.hpp"

namespace orv::QVPermissionState {

// When set, the record lives exactly here; the writer's gates and the
// defaults mirror are bypassed. Nothing in the product sets it.
extern std::optional<std::string> fileURLOverride;
extern std::string fileName; // "permissions.json"
extern std::set<std::string> storedHeldOnce;
extern std::set<std::string> confirmedLost;
extern std::set<std::string> heldOnce;

// The running copy's team as its signature names it: "" for ad hoc or no
// team, absent when the signature cannot be read. Read once per process.
const std::optional<std::string>& ownTeamID();

// The running bundle's identifier; absent outside a bundle or without one.
std::optional<std::string> ownBundleID();

// The hidden folder ~/.<slug> (made 0700 when missing) and the record in it.
std::string folder();
std::string fileURL();
std::string lockURL();
std::string heldOnceMirrorKey();
std::string launchedBeforeKey();
std::string skippedKey();

// Seconds the writer tries for the lock before it writes without it.
inline constexpr double lockWaitSeconds = 2.0;

// Merges held-once and rewrites the record, when this copy may.
void write(const std::vector<QVPermission>& permissions, const std::set<std::string>& skipped);
void confirmLoss(const std::vector<std::string>& ids);
// The record's "bundle_id" when it names another bundle than this one.
std::optional<std::string> recordWrittenByOtherIdentity();
std::set<std::string> grantedIDs(const std::string& recordBytes, const std::optional<std::string>& ownBundleID);
bool isForeignRecord(const std::string& bytes);
bool defaultFileHeldByAnotherWriter();

// Private files of the hidden folder: 0600, atomic, never through a link.
bool writePrivate(const std::string& path, const std::string& bytes);
// A set of ids as the defaults store keeps it.
platform::Value textArray(const std::set<std::string>& ids);

// Tests: stand for a copy with this bundle id and team (absent: the
// process's own again).
struct Identity {
    std::optional<std::string> bundleID;
    std::optional<std::string> teamID;
};
void setIdentityForTests(const std::optional<Identity>& identity);

// Tests: the in-memory sets empty, the override and file name back.
void resetForTests();

} // namespace orv::QVPermissionState

namespace orv::QVPermissionWizard {

std::set<std::string> skippedIDs();
void markSkipped(const std::string& id);
void clearSkipped(const std::string& id);
void skipOutstanding(const std::map<std::string, bool>& granted);
void recordStateChanged();

} // namespace orv::QVPermissionWizard
