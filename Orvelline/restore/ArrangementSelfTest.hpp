#pragma once
// "--arrangement-selftest": the stored-positions layer and the keeper's pure
// parts, checked on a scratch library folder and scratch defaults suites so
// the person's preferences, defaults and arrangements stay as they were.
// Only the scan high-water ("scan-high-water.txt") is kept in the support
// folder, so the next run compares against it.
#include <cstdint>

namespace orv::ArrangementSelfTest {

int32_t run();

} // namespace orv::ArrangementSelfTest
