#pragma once
// The row pass: other applications' items dragged into the rows the
// followed plan gives them, those leaving the Main Stage first, arrivals
// last, under a watchdog; and the items macOS refused to move until their
// app runs again. Main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/layoutsync/LayoutRealize.hpp"

namespace orv::LayoutSync {

inline constexpr double rowWatchdogSeconds = 65;
// The width an item of no measured width counts against the room.
inline constexpr double unmeasuredWidth = 28;
// The width an item counts against the Main Stage's room.
inline double widthAgainstRoom(double measured) { return measured > 0 ? measured : unmeasuredWidth; }

// The row pass one reading plans: the items whose planned row differs from
// where they sit, leaving the Main Stage first, arrivals last. None when the
// divider was not measured; no items when nothing needs to move.
std::optional<RowPass> planRowPass(const std::vector<BarItem>& items);
void realizeRows(std::function<void(std::vector<std::string>, std::vector<std::string>)> then);
void rowStep();
void rowFinish();
void afterRows();
void armRowWatchdog();

// Items macOS refused to move because they sit on another bar strip wait
// until their app runs under a new process id.
namespace RelaunchWait {
using Table = std::map<std::string, int32_t>;
Table& refused();
std::optional<int32_t> pid(const std::string& bundle);
bool waiting(const std::string& identity, std::optional<int32_t> pid, const Table* table = nullptr);
void note(const std::string& identity, std::optional<int32_t> pid, const std::string& refusal);
void clear(const std::string& identity);
bool isStructural(const std::string& refusal);
inline constexpr const char* timingMissSentence =
    "macOS did not accept the drag. It will take its place at that app's next launch.";
} // namespace RelaunchWait

} // namespace orv::LayoutSync
