#pragma once
// Services of higher subsystems that the bar's lower libraries call. Each
// is empty until the app wires it at start (`wireServices`); a caller that
// finds one empty takes the answer that disturbs nothing.
// Filled in `app/Wiring.cpp`; `noteReorder` and `publishedOrder` in
// `app/LayoutSyncWiring.cpp`.
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace orv::BarServices {

// Seconds since the person's last input (restore's idle gate reading).
// Unwired, no time has passed: unasked synthetic input waits.
inline std::function<double()> secondsSinceLastInput;

// Seconds without input after which unasked work that disturbs the bar may run.
inline constexpr double inputIdleFloor = 300.0;

inline double secondsSinceLastInputNow() { return secondsSinceLastInput ? secondsSinceLastInput() : 0.0; }

// The logo look's refresh and the curtain's concealment refresh, for the
// libraries below the curtain. Unwired, nothing is redrawn or re-applied.
inline std::function<void()> refreshLogo;
inline std::function<void(bool force)> refreshConcealment;

// Tells the arrangement keeper to ignore stored-position changes for this
// many seconds while the app moves items itself. Unwired, there is no keeper.
inline std::function<void(double seconds)> suppressOwnWrites;

// Arms a layout-restore pass after drift, naming the drifted items.
// Unwired, there is no restore.
inline std::function<void(const std::string& reason)> armRestoreAfterDrift;

// A hand reorder of the Main Stage with no change of rows, naming the
// applications whose items moved (layout sync publishes it). Unwired, it
// goes nowhere.
inline std::function<void(const std::set<std::string>& domains)> noteReorder;

// The Main Stage order the bar follows now (layout sync's), item keys left
// to right. Unwired, there is none.
inline std::function<std::vector<std::string>()> publishedOrder;

// The app's one feedback for a refused press. Unwired, nothing is felt.
inline std::function<void()> refusalFeedback;

// The application that shows the time in the bar in the clock's stead (the
// sibling calendar app while it owns the clock); its items are never
// concealed. Unwired, or empty, there is none.
inline std::function<std::string()> clockOwnerBundle;

// Opens the bar-click menu at a point of the bar. Unwired, nothing opens.
inline std::function<void(double x, double y)> showBarClickMenu;

} // namespace orv::BarServices
