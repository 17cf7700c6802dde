#pragma once
// This Mac's side of the settings record: the declared preferences and
// support files in the value encoding. The vault's members that take and
// encode it are declared in SettingsVault.hpp ("Snapshot and value encoding").
#include "platform/defaults/Value.hpp"

namespace orv {

// One scope's side of the record: declared keys in the value encoding,
// "file:<name>" entries holding parsed JSON, and (account) "owned_keys".
using SettingsBlob = platform::ValueDict;

} // namespace orv
