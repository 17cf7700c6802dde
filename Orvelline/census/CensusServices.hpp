#pragma once
// Services of higher subsystems that the census, the own-item seats and the
// spacing call: stored positions and the stage guard (arrangements), display
// setups (profiles), the photographs' last verdict and the weather item.
// Each is empty until the app wires it at start (`wireServices`); a caller
// that finds one empty takes the answer given beside it.
// Filled in `app/Wiring.cpp`.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orv::CensusServices {

using Seats = std::map<std::string, double>;

// Whether this process runs from an installed copy; unwired: no.
inline std::function<bool()> runningFromInstalledCopy;
// Told, on the main thread, the identifiers of the app's own items a landed
// walk found; unwired: nobody listens.
inline std::function<void(const std::vector<std::string>& ownIdentifiers)> ownItemsFound;
// Restarts Control Center so its items take up the item spacing; answers
// whether it was restarted. Unwired: nothing is restarted.
inline std::function<bool()> restartControlCenter;
// The UUIDs of the physical screens connected now; unwired: none.
inline std::function<std::vector<std::string>()> currentDisplayUUIDs;
// The stage guard: the controls seated behind a divider, and those seated
// at the curtain's rank. Unwired: none.
inline std::function<std::vector<std::string>(const Seats& seats)> swallowedControls;
inline std::function<std::vector<std::string>(const Seats& seats)> tiedControls;
// Whether the last photograph of the bar was real; unwired: not known.
inline std::function<std::optional<bool>()> lastCaptureOK;

// The system's Accessibility prompt, asked only when it helps (never in a
// command-line run); unwired: the prompt is asked directly.
inline std::function<void()> requestAccessibilityPrompt;

} // namespace orv::CensusServices
