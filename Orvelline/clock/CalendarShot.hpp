#pragma once
// The calendar renders: the month grid (August 2026, 9 August as today) and
// the clock dropdown's month header, light and dark, each proved by a
// colour count against a blank negative control and written as a PNG.
#include <cstdint>
#include <string>

#include "platform/graphics/Bitmap.hpp"

namespace orv::CalendarShot {

inline constexpr int fixtureYear = 2026;
inline constexpr int fixtureMonth = 8;
inline constexpr int fixtureDay = 9;

// Writes the eight pictures into `outDir` (made 0700 when missing; a
// relative one under the working directory); 0 when every shot passed.
int32_t run(const std::string& outDir);

// The distinct colours among every second pixel of every second row.
int distinctColors(const platform::Bitmap& bitmap);

} // namespace orv::CalendarShot
