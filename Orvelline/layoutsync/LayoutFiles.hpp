#pragma once
// Layout sync's files in the support folder: the shared layout.json, the
// named layouts.json, the pre-sync backup of this Mac's plan, the switch,
// and this Mac's name and layout device id. Main thread unless said.
#include <optional>
#include <string>

#include "Orvelline/layoutsync/LayoutRecords.hpp"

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

// This Mac's name ("another Mac" without one) and its layout device id,
// resolved once per process (re-minted when it came from other hardware).
std::string deviceName();
std::string deviceID();

// Tests: forget the device id resolved in this process.
void forgetResolvedDeviceIDForTests();

} // namespace orv::LayoutSync
