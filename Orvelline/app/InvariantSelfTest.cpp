#include "Orvelline/app/InvariantSelfTest.hpp"

#include <cstdio>
#include <string>

#include "Orvelline/app/Shell.hpp"

namespace orv::InvariantSelfTest {

int run() {
    using platform::Rect;
    const Rect screen(0, 0, 1512, 982);
    const Rect left(0, 938, 656, 44);
    const Rect right(856, 938, 656, 44);
    auto at = [](double x, double y) { return Rect(x, y, 24, 24); };
    auto height = [&](const Rect& f) { return Shell::frameAtBarHeight(f, left, right, screen); };
    auto visible = [&](const Rect& f) { return Shell::frameVisiblyOnBar(f, left, right, screen); };
    const Rect eaten = at(-3784, 944), shown = at(1200, 944), corner = at(0, 0);

    int failures = 0;
    auto check = [&](const std::string& label, bool computed, bool expected) {
        const bool pass = computed == expected;
        if (!pass) ++failures;
        std::printf("%s %s\n", pass ? "PASS" : "FAIL", label.c_str());
    };
    check("DECOY: the eaten logo frame reads AT BAR HEIGHT to the watchdog (hidden, not parked)", height(eaten), true);
    check("DECOY: the same frame is NOT VISIBLE to the invariant — the answer 242 shipped wrong", visible(eaten),
          false);
    check("control: a frame on the visible strip satisfies BOTH questions", height(shown) && visible(shown), true);
    check("a corner-parked frame satisfies NEITHER", height(corner) || visible(corner), false);
    check("a window not laid out yet (x 0, y 0, the Air's 3:21am reading) is NOT YET PLACED",
          Shell::frameNotYetPlaced(corner), true);
    check("control: the eaten logo (off screen, a real position) IS placed, so it is still rescued",
          Shell::frameNotYetPlaced(eaten), false);
    check("control: the visible logo is placed", Shell::frameNotYetPlaced(shown), false);
    check("a frame under the notch is not visible", visible(at(700, 944)), false);
    check("non-notched screen: the visible frame is visible on the plain strip",
          Shell::frameVisiblyOnBar(shown, std::nullopt, std::nullopt, screen), true);
    check("non-notched screen: the eaten frame is still not visible",
          Shell::frameVisiblyOnBar(eaten, std::nullopt, std::nullopt, screen), false);

    if (failures == 0)
        std::printf("ALL CHECKS PASSED\n");
    else
        std::printf("%d check(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}

} // namespace orv::InvariantSelfTest
