#pragma once
// The Main Stage order pass: the bar put in the order another Mac
// published, at most a capped number of moves a pass, retried a few times,
// and followed again when the bar drifts from it. Main thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "Orvelline/layoutsync/LayoutRealize.hpp"

namespace orv::LayoutSync {

inline constexpr size_t moveCap = 30;
inline constexpr double orderRetryDelay = 600;
inline constexpr int orderRetryLimit = 2;
inline constexpr double followCoolDown = 600;

void readBar(std::function<void(std::optional<std::vector<BarItem>>)> then);
void reorderMain();
void planOrderPass(const std::optional<std::vector<BarItem>>& items);
// Moves past the cap wait for the next pass; each is noted among those left.
void noteOverCap(OrderPass& pass);
void orderStep(double waitedSince);
void finishOrderPass();
void endOrderPass(const std::optional<std::vector<BarItem>>& items);
void followOrderIfDrifted(const std::optional<std::vector<BarItem>>& items);

} // namespace orv::LayoutSync
