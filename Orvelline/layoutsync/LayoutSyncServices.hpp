#pragma once
// What layout sync needs of settings sync and of the app above it. Each is
// empty until the app wires it (`wireServices`); an empty one answers as said.
// The settings vault's hooks are filled in `app/SettingsSyncWiring.cpp`;
// `rawDeviceID`, `computerName` and `applyDivider` in
// `app/LayoutSyncWiring.cpp`.
#include <functional>
#include <optional>
#include <string>

namespace orv::LayoutSyncServices {

// Runs a block on the settings vault's serial queue. Unwired: on layout
// sync's own serial queue, so layout writes still never overlap.
inline std::function<void(std::function<void()>)> onVaultQueue;
// Uploads at once. Unwired: nothing is uploaded.
inline std::function<void()> backupNow;
// Whether the vault syncs (signed in, gate open). Unwired: no.
inline std::function<bool()> isSyncing;
// Forgets the account copy on sign-out. Unwired: nothing to forget.
inline std::function<void()> invalidateAccount;
// This hardware's platform id; none when unreadable. Unwired: none.
inline std::function<std::optional<std::string>()> rawDeviceID;
// The Mac's computer name; none when not set. Unwired: none.
inline std::function<std::optional<std::string>()> computerName;
// A pull of the account copy; `done(applied)` on any thread. Unwired:
// nothing is pulled and nothing answers.
inline std::function<void(const std::string& reason, bool cheap, std::function<void(bool applied)> done)> pullAccount;
// The vault's count of consecutive failed pulls. Unwired: none.
inline std::function<int()> pullFailures;
// Whether the account refused this Mac's last change for good (it waits for
// the next change, not a reconnect). Unwired: no.
inline std::function<bool()> changeRefused;
// Places the curtain's divider after an adoption. Unwired: nothing.
inline std::function<void()> applyDivider;

} // namespace orv::LayoutSyncServices
