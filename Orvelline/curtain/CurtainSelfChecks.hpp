#pragma once
// The concealment self test's checks of the logo look and the curtain's
// auto close: pure rules on fixtures written here, no live state. They
// live with the curtain, which the concealment library cannot see; the
// wiring hands them to that self test.
#include "Orvelline/foundation/CheckList.hpp"

namespace orv::CurtainSelfChecks {

void logoLook(CheckList& c);
void autoClose(CheckList& c);

} // namespace orv::CurtainSelfChecks
