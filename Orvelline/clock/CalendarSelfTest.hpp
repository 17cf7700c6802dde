#pragma once
// The calendar side of the clock from the command line: the month grid and
// ISO week numbers, the month-grid view's text centring and height, the
// date meta line, the time scrubber's knob labels, month stepping and the
// event windows; then the calendar permission, reported without asking.
// Reads and draws only.
#include <cstdint>

namespace orv::CalendarSelfTest {

// 0 when every check passed, else 1.
int32_t run();

} // namespace orv::CalendarSelfTest
