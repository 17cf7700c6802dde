#pragma once
// "--weather-locations-selftest": the weather places store (the same-place
// rule, the first read, adding, moving, selecting and removing places, the
// current-location row) and above all which place the weather is for when
// the stored fix does or does not fit the clock's zone; zone city names,
// an old stored fix, grid cache keys and the permission texts.
//
// It runs on scratch state only: a private scratch folder for the places
// file and a scratch defaults suite for the stored fix and the zones'
// cities, so the person's files and settings are never written, even when
// the run is killed midway.
namespace orv::WeatherLocationsSelfTest {

// 0 when every check passed, else 1. Main thread.
int run();

} // namespace orv::WeatherLocationsSelfTest
