#pragma once
// `--combined-selftest`: the combined item's bar text (its runs in the bar's
// font and lift, the calendar glyph kept), the joins, switches, orders,
// separators and formats with their stores, and the width budget, with
// negative controls. Reads the live battery, clock format and switch; writes
// nothing.
namespace orv::CombinedSelfTest {

int run();

} // namespace orv::CombinedSelfTest
