#pragma once
// Reading a bundle's Info.plist for the updater (internal).
#include <optional>
#include <string>

#include "platform/defaults/Value.hpp"

namespace orv::QVUpdate::detail {

// The bundle's Contents/Info.plist as a dictionary; absent when unreadable.
std::optional<platform::ValueDict> readInfo(const std::string& bundle);
std::optional<std::string> infoString(const platform::ValueDict& info, const std::string& key);

} // namespace orv::QVUpdate::detail
