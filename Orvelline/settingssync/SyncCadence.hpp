#pragma once
// How often a signed-in Mac checks the account's settings record: every 4 s
// while pulls succeed, backing off while they fail. Layout sync's polling
// and the sync probe share it.
#include <algorithm>
#include <cmath>

namespace orv::SyncCadence {

inline constexpr double checkEvery = 4;

// 4 s with no failure; after n failed pulls in a row min(5 × 2^min(n, 6), 60).
inline double checkInterval(int failures) {
    if (failures <= 0) return checkEvery;
    return std::min(5.0 * std::ldexp(1.0, std::min(failures, 6)), 60.0);
}

} // namespace orv::SyncCadence
