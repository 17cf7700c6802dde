#pragma once
// Two scripted demos a test run watches unattended, reporting as JSON lines:
// the drag demo shows the drag helper under System Settings and reports
// every second where it sits; the checklist demo opens the checklist with
// every probe read from a demo file and acts on each row on a timetable.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.hpp"

namespace orv {

namespace QVChecklistDemo {

// Posted with a permission id as its object; the wizard acts on that row.
inline constexpr const char* act = "QVChecklistDemoAct";
// The demo's grants, one id per line (~/.orvelline/checklist-demo-granted, 0600).
std::string grantFile();

struct Step {
    double at = 0; // seconds after the start
    std::function<void()> run;
};
extern std::vector<Step> plan;
extern double start; // uptime of the demo's start

// Writes {"t":<seconds since the start>} and runs the step.
void runStep(size_t index);
// The timetable for these ids: act on the k-th at 2 + 7k s, grant ids 0…k at
// 6 + 7k s, end at 7n + 3 s.
std::vector<Step> timetable(const std::vector<std::string>& ids, std::function<void(const std::string&)> actOn,
                            std::function<void(const std::vector<std::string>&)> grant, std::function<void()> end);

} // namespace QVChecklistDemo

namespace QVPermissionWizard {

// The demos' JSON lines, keys in this order (the values escaped).
std::string dragRefusalLine(long idleSeconds);
std::string dragPaneErrorLine(const std::string& paneName);
std::string dragStartLine(const std::string& pane, const std::string& title, const std::string& os,
                          const std::string& bundle, bool grantedAtStart);
struct DragTick {
    long t = 0;
    std::optional<platform::Rect> panel, settings;
    std::optional<bool> dockedUnder;
    std::string placement = "none";
    std::string front = "?";
    bool authDialog = false;
    bool granted = false;
};
std::string dragTickLine(const DragTick& tick);
std::string dragEndLine(bool authSeen, bool granted, long panelTicks, long offTicks, const std::string& verdict);
std::string checklistStartLine(const std::vector<std::string>& ids, const std::string& hwModel);

// Where the panel sits against System Settings' window (both bottom-left).
std::string dragPlacement(const platform::Rect& panel, const platform::Rect& settings, bool& dockedUnder);

int32_t runDragDemo(const std::string& paneName, const std::vector<std::string>& args);
int32_t runChecklistDemo(const std::vector<std::string>& args);

} // namespace QVPermissionWizard

} // namespace orv
