#pragma once
// The hooks that apply a changed setting, filled by the shell at launch;
// callers run a hook when it is set and skip it otherwise. So far: the
// rebuild of the app's own status items, and the curtain's apply and rebuild.
#include <functional>

namespace orv::SettingsBridge {

// Recreates the app's own status items at their seats.
inline std::function<void()> rebuildOwnItems;
// Applies the curtain's collapsed flag to its items on the bar.
inline std::function<void()> syncHide;
// Recreates the curtain's items, so the system seats them at their stored positions.
inline std::function<void()> rebuildHide;

// Runs a hook when it is set; answers whether it was.
inline bool run(const std::function<void()>& hook) {
    if (!hook) return false;
    hook();
    return true;
}

} // namespace orv::SettingsBridge
