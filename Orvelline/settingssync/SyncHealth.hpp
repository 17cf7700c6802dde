#pragma once
// The sync status's JSON form, mirrored into ".sync-status.json" for outside
// observers: keys exactly the field names, no nulls, dates as seconds since
// 1 January 2001 UTC.
#include <optional>
#include <string>

#include "Orvelline/settings/panes/AccountSyncStatus.hpp"

namespace orv {

std::optional<std::string> syncHealthJSON(const SyncHealth& health);
std::optional<SyncHealth> syncHealthFromJSON(const std::string& text);

} // namespace orv
