#pragma once
// The wizard's one window: built around the root view in the chosen style,
// shown with or without focus, resized per step, moved beside System
// Settings when a pane opens, and cleaned up when it closes (the grant
// record rewritten, the window-closed hook told). Also the step
// bookkeeping: which permissions' steps were on screen since it opened.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"

#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/wizard/ChecklistScreen.hpp"

namespace orv::QVPermissionWizard {

// The checklist's extra rows that are not permissions; nothing in the
// product adds one.
extern std::vector<QVChecklistStep> checklistSteps;

// Ids whose step has been on screen since the window opened.
extern std::set<std::string> shownIDs;
// The pane whose checklist row needs a page of its own.
inline constexpr const char* switchOnlyPaneID = "com.apple.LoginItems-Settings.extension";

inline constexpr double stepperWidth = 660;
inline constexpr double stepperMinHeight = 560;
inline constexpr double stepperOpenHeight = 640;
inline constexpr double stepperNoScreenHeight = 600;
inline constexpr double pageTargetHeight = 860;
inline constexpr double screenMargin = 40;
inline constexpr double checklistMargin = 24;
inline constexpr double contentHeight = 700;
inline constexpr double sideGap = 16;
inline constexpr int stepAsideTries = 12;
inline constexpr double stepAsideRetry = 0.1;

// A negative step (summary or checklist) adds every configured id; a
// permission's page adds its id; the done page adds nothing.
void noteStepShown(int step);
// The stepper's content height for a step: 860 for a permission's page,
// else 640, within the visible height less 40 and never below 560.
// `visibleHeight` absent: the main screen's, else the target itself.
double windowHeight(int step, int count, std::optional<double> visibleHeight);
double windowHeight(int step = 0, int count = 1);

// Builds the window (or brings the open one forward without rebuilding or
// resizing it). Nothing before configuration.
void present(bool activate = true);
bool isPresented();
void close();
// The stepper's resize keeping the top edge; nothing within 1 point.
void resizeWindow(int step, int count);
// The checklist's resize keeping the top-left corner.
void fitWindow(bool checklist);
// A rectangle of the root view (origin top left) on the screen; none
// without a window.
std::optional<platform::Rect> screenRect(const platform::Rect& viewRect);
// A picture of that part of the root view (origin top left); none without
// a window or when the part lies outside it.
std::optional<platform::Image> snapshot(const platform::Rect& viewRect);
// Makes the open window key and brings it to the front (the drag helper's Back).
void bringWindowForward();
// Moves the wizard beside System Settings' window, waiting up to `tries`
// tenths of a second for it to appear.
void stepAsideForSettings(int tries = stepAsideTries);
// The placement rule: none when the two do not overlap or neither side has room.
std::optional<platform::Rect> sideBySide(const platform::Rect& wizard, const platform::Rect& settings,
                                         const platform::Rect& visible, double gap = sideGap);
bool checklistNeedsOwnScreen(const std::string& openURL, bool requiresManualDrag);
// System Settings' main window in bottom-left screen coordinates; none
// when it shows none.
std::optional<platform::Rect> settingsWindowFrame();
// Prints its line; true when every check passed.
bool checklistSelftest();
// The built-in check of the launch, stale-grant and restart rules: one
// line on standard output; true when every check passed. Writes only a
// scratch ledger, which it removes.
bool staleSelftest();

// The engine's window hooks (`windowHooks`), filled with this window, its
// helpers and demos.
WindowHooks windowHooksForEngine();

} // namespace orv::QVPermissionWizard
