#pragma once
// Which permissions the drag companion serves, and the words that tell a
// person what to pick in the "+" panel of a privacy list.
#include <optional>
#include <set>
#include <string>

#include "Orvelline/permissions/Permission.hpp"

namespace orv {

namespace QVDragCompanion {
// The list address of every pane the drag helper knows.
const std::set<std::string>& dragCapablePanes();
bool isDragCapable(const QVPermission& permission);
} // namespace QVDragCompanion

namespace QVPermissionWizard {
// "Applications > Name", "Applications in your home folder > Name", else the
// bundle's folder name + " > " + Name. `home` defaults to the user's home.
std::string pickerPath(const std::string& bundlePath, const std::optional<std::string>& home = std::nullopt);
// "Not in the list? Click + under it and choose …." for a drag-capable
// permission; none otherwise.
std::optional<std::string> plusLine(const QVPermission& permission, const std::string& bundlePath);
} // namespace QVPermissionWizard

} // namespace orv
