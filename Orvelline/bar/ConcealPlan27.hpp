#pragma once
// Pure rules of the macOS 27 concealment: which applications are concealed
// at a reveal level, and when a cached census may be reused.
#include <set>
#include <string>
#include <vector>

#include "Orvelline/bar/HideItem.hpp"
#include "Orvelline/bar/PlacedItem.hpp"

namespace orv::ConcealPlan27 {

// The census items, then the carried items it missed whose application still runs.
std::vector<PlacedItem> placeable(const std::vector<PlacedItem>& census, const std::vector<PlacedItem>& carried,
                                  const std::set<std::string>& running);
// Only without force, under 5 s old and with the same running applications.
bool cacheUsable(double age, const std::set<std::string>& cachedRunning, const std::set<std::string>& running,
                 bool force);
// Applications every one of whose rows sits on a side the level hides.
std::set<std::string> concealed(const std::vector<ConcealRow>& rows, RevealLevel27 level,
                                const std::set<std::string>& neverConceal);

} // namespace orv::ConcealPlan27
