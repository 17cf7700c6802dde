#pragma once
// The former product (Trovanel) and the one-time carry-over of its
// preferences and support files to the current names. It also decides which
// support folder the whole app uses: the former one while a carry-over is
// owed, so an interrupted one loses nothing.
//
// Runs at the very start of the process, before the application object;
// only the installed running app ever migrates.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/defaults/Value.hpp"

namespace platform {
class Defaults;
}

namespace orv::LegacyIdentity {

inline constexpr const char* previousBundleID = FORMER_BUNDLE_ID;
inline constexpr const char* currentBundleID = ORVELLINE_BUNDLE_ID;
inline constexpr const char* previousSupportName = "Trovanel";
inline constexpr const char* currentSupportName = "Orvelline";
// True in the current domain once the preferences are carried over.
inline constexpr const char* markerKey = "com.zentrova.orvelline.migratedFromTrovanel";
// Inside the current support folder once the files are carried over.
inline constexpr const char* folderMarker = ".migrated-from-trovanel";
// While an attempt left keys that did not read back: those keys, so a retry
// writes only them and never re-imposes what the person changed since.
inline constexpr const char* owedKeysKey = "com.zentrova.orvelline.migrationOwedKeys";
// Beside the marker while the folder step is unfinished: the entries it
// created, which a retry copies again (the app kept writing the former ones).
inline constexpr const char* carriedList = ".migration-carried";

// "~/Library/Application Support", unless set (the self test's scratch root).
std::string supportRoot();
// Nothing: the home's again. Returns the one it replaced.
std::optional<std::string> setSupportRoot(std::optional<std::string> root);
std::string previousSupportDir();
std::string currentSupportDir();

// Set by runAtLaunchIfNeeded(): the former domain held keys in the launch
// that carried the preferences over.
extern bool hadPreviousInstall;

// The installed running app: our bundle identifier, the bundle at
// "/Applications/Orvelline.app" or "~/Applications/Orvelline.app", and no
// argument after the program path beginning with "--".
bool isTheRunningApp();
bool isTheRunningApp(const std::optional<std::string>& bundleIdentifier,
                     const std::optional<std::string>& bundlePath, const std::vector<std::string>& arguments);

// The launch entry: the lines it logged (preferences first); empty when
// nothing ran or nothing was worth saying.
std::vector<std::string> runAtLaunchIfNeeded();
// The support folder the whole app uses.
std::string supportDir();

// The preferences step; its outcome line.
std::string migratePreferences(platform::Defaults& defaults, const std::string& from = previousBundleID,
                               const std::string& to = currentBundleID);
// The folder step; its outcome line, nothing when already done. Files over
// the launch bound are only noted (".migration-behind"), for copyBehind().
std::optional<std::string> migrateFolder();
// Copies the noted large files (the launch runs it on a thread of its own),
// holes as holes; one that would leave the disk less than a margin free
// stays in the former folder, with a log line, for a later launch. Its
// line, nothing when none were owed.
std::optional<std::string> copyBehind();
// Rewrites the ".json" files directly inside `path`; how many it rewrote.
int translateFolder(const std::string& path);
// The folder marker: "<ISO time> <text>".
void writeMarker(const std::string& text);

// Every key and value of a domain of the current user, any host.
platform::ValueDict domain(const std::string& name);
// What the preferences step writes (`current` is not consulted: the former
// value always wins, and keys only the current domain holds are left alone).
platform::ValueDict plan(const platform::ValueDict& old, const platform::ValueDict& current);

// The value rules on one text.
std::string modernize(const std::string& text);
// A preference key: the value rules, then the camel rule.
std::string modernizeKey(const std::string& key);
// The value rules inside any stored value (dictionary keys, arrays, JSON data).
platform::Value modernizeAny(const platform::Value& value);
// The value rules on a file's text; other bytes come back as they are.
std::string modernizeFileBytes(const std::string& bytes);

// Each line to the system log ("[migrate-orvelline] ..."), then all to the
// migration log.
void log(const std::vector<std::string>& lines);
// The migration log only: supportDir() + "/orvelline-migration.log".
void appendLog(const std::vector<std::string>& lines);

// The checks of "--legacy-selftest", one call of `check` each.
void selfTest(const std::function<void(const std::string& label, bool passed)>& check);

// The former product's bundle identifiers (its preferences are read, never written).
const std::vector<std::string>& formerBundleIds();

// Tests: the copy of this top-level entry fails (nothing: none fails).
void setCopyFaultForTests(std::optional<std::string> entryName);
// Tests: files over this many bytes are copied behind. Returns the bound it replaced.
uint64_t setCopyAtLaunchBytesForTests(uint64_t bytes);
// Tests: the free space a large file's copy must leave on the disk (1 GiB);
// returns the margin it replaced.
uint64_t setDiskMarginForTests(uint64_t bytes);

} // namespace orv::LegacyIdentity
