#pragma once
// The hooks that apply a changed setting, filled by the shell at launch;
// callers run a hook when it is set and skip it otherwise.
#include <functional>

namespace orv::SettingsBridge {

// Recreates the app's own status items at their seats.
inline std::function<void()> rebuildOwnItems;
// Applies the curtain's current state after its settings or collapsed state changed.
inline std::function<void()> syncHide;

} // namespace orv::SettingsBridge
