#pragma once
// "--chrome-selftest": every text-on-surface pair of chrome tokens holds the
// WCAG AA floor (4.5:1) in both appearances; the caret clamp and the
// anchored host's band behave.
#include <vector>

#include "Orvelline/foundation/Chrome.hpp"

namespace orv::ChromeSelfTest {

double luminance(const Chrome::RGB& rgb);
double ratio(const Chrome::RGB& foreground, const Chrome::RGB& background);

// A text-on-surface pair held to the floor.
struct PairCheck {
    const char* label;
    Chrome::Token foreground;
    Chrome::Token background;
};
// The twelve pairs of the shipped tokens, in the order they are printed.
const std::vector<PairCheck>& shippedPairs();

// Prints its lines on standard output; 0 when every check passed, else 1.
int run();
// The same checks over other pairs (tests: a token that drifts below the floor).
int run(const std::vector<PairCheck>& pairs);

} // namespace orv::ChromeSelfTest
