#pragma once
// "--conceal27-selftest": the pure rules of the macOS 27 side of the curtain
// (concealment planning, the concealer's hand-offs, the home-folder notice,
// making room on the built-in display, the button-side tidy) on fixtures
// written here. It reads no census, holds no concealment, moves nothing and
// writes no defaults.
// The curtain's groups come through `logoLookChecks` and `autoCloseChecks`,
// filled in `app/Wiring.cpp`.
#include <functional>

#include "Orvelline/foundation/CheckList.hpp"

namespace orv::Conceal27SelfTest {

// The logo look's and the auto close's checks (groups 18 and 19) belong to
// the curtain, above this library; the wiring fills them in.
inline std::function<void(CheckList&)> logoLookChecks;
inline std::function<void(CheckList&)> autoCloseChecks;

int run();
int run(const CheckList::Output& out);

} // namespace orv::Conceal27SelfTest
