#pragma once
// Backups: the copy of the account record a read-free upload builds on.
// The vault's members that build, send and answer a backup are declared in
// SettingsVault.hpp ("The record protocol", "Engine").
#include <optional>
#include <string>

#include "Orvelline/settingssync/SettingsSnapshot.hpp"

namespace orv {

// The last account record this Mac saw or sent. `token` is the token's mark,
// never the token.
struct AccountCopy {
    int revision = 0;
    int epoch = 0;
    std::string token;
    std::optional<SettingsBlob> blob;
    std::optional<std::string> blobString;
};

} // namespace orv
