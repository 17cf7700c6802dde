#pragma once
// The layout-sync self test's checks of the Main Stage order: the moves a
// published order plans, item keys and parking, and the app's own seats
// beside its button.
#include "Orvelline/foundation/CheckList.hpp"

namespace orv::LayoutSync::SelfTestFixtures {

void orderPlanning(CheckList& c);
void keysAndParking(CheckList& c);
void seatsAndButton(CheckList& c);

} // namespace orv::LayoutSync::SelfTestFixtures
