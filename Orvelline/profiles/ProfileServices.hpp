#pragma once
// Services of higher subsystems that the display profiles call. Each is empty
// until the app wires it (`wireServices`); an empty one does nothing and
// answers "no value".
// Filled in `app/Wiring.cpp`; `adoptLayout` in `app/LayoutSyncWiring.cpp`.
#include <functional>
#include <optional>
#include <string>

namespace orv::ProfileServices {

// A restore pass for the setup just settled, some time later.
inline std::function<void()> armRestoreAfterSetupChange;
// Places the curtain's divider for the new setup's bar; its outcome is not used.
inline std::function<void()> applyDivider;
// The value a rule holds for a readout switch ("clockEnabled"), or none.
inline std::function<std::optional<bool>(const std::string& key)> ruleValue;

// Adopts the account's layout for the setup just settled (by its id); the
// outcome is not used.
inline std::function<void(const std::string& configID)> adoptLayout;

} // namespace orv::ProfileServices
