#pragma once
// "--conceal27-selftest": the pure rules of the macOS 27 side of the curtain
// (concealment planning, the concealer's hand-offs, the home-folder notice,
// making room on the built-in display, the button-side tidy) on fixtures
// written here. It reads no census, holds no concealment, moves nothing and
// writes no defaults.
#include "Orvelline/foundation/CheckList.hpp"

namespace orv::Conceal27SelfTest {

int run();
int run(const CheckList::Output& out);

} // namespace orv::Conceal27SelfTest
