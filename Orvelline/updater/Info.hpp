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

namespace orv::QVUpdate::detail {
// While set, archives inside this folder (the gate self test's own) are
// read from disk by the gate.
void setOwnArchiveFolder(std::optional<std::string> folder);
} // namespace orv::QVUpdate::detail
