#pragma once
// The layout-sync self test's checks of the records: named layouts and
// their tombstones, this Mac's identity and the gates, and the files'
// encoding (the older layout's text `preOrder` included).
#include <string>

#include "Orvelline/foundation/CheckList.hpp"
#include "Orvelline/layoutsync/LayoutSelfTest.hpp"

namespace orv::LayoutSync::SelfTestFixtures {

void namedLayouts(CheckList& c);
void identityAndGates(CheckList& c, const SelfTestVault& vault);
void recordsAndEncoding(CheckList& c, const std::string& preOrder);

} // namespace orv::LayoutSync::SelfTestFixtures
