#pragma once
// The hooks that apply a changed setting, filled by the shell at launch;
// callers run a hook when it is set and skip it otherwise. So far: the
// rebuild of the app's own status items.
#include <functional>

namespace orv::SettingsBridge {

// Recreates the app's own status items at their seats.
inline std::function<void()> rebuildOwnItems;

} // namespace orv::SettingsBridge
