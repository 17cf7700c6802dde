// What the app's libraries remember for the process, forgotten before every
// test of a binary linked with them: the support folder unset (until the test
// fixes the process values), usage counts read afresh from that folder, no
// repeated log lines held back, no own synthetic move yet, the press
// numbering decided at its next use, stored positions read from this
// test's HOME with nothing cached or stalled, and the route peer's port
// moved to a free one.
#include <string>

#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/barstate/SyntheticMouse.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "Orvelline/system/AppPresence.hpp"
#include "Orvelline/system/FocusGate.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/weather/WeatherLocations.hpp"
#include "Orvelline/wifi/InternetRoute.hpp"
#include "Orvelline/wifi/RoutePeer.hpp"
#include "platform/net/Tcp.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/TestEnv.hpp"

namespace {
const bool forgets = orvtest::forgetBeforeEachTest([] {
    static const std::string unsetSupportDir = orv::SUPPORT_DIR;
    orv::SUPPORT_DIR = unsetSupportDir;
    orv::Stats::_resetForTests("");
    orv::EventLog::forgetRepeatsForTests();
    orv::HandMoves::lastSyntheticMoveAt = orv::HandMoves::distantPast;
    orv::SyntheticMouse::forgetForTests();
    // The Library folder is otherwise fixed at first use, to an earlier test's HOME.
    orv::BarPositions::setLibraryRoot(platform::fs::home() + "/Library");
    orv::BarPositions::ReadCache::clear();
    for (const auto& domain : orv::BarPositions::Stalled::all()) orv::BarPositions::Stalled::forget(domain);
    orv::CurrentLocation::resetForTests();
    orv::WeatherLocations::resetCacheForSelfTest();
    orv::InternetRoute::forgetForTests();
    // A shell started in a test listens for route peers on a free port, never the product's.
    platform::net::testing::clearPortRemaps();
    platform::net::testing::remapPort(orv::RoutePeer::port);
    // The presence is made afresh on the test's own store; the gates' hooks
    // and held actions start as a fresh process has them.
    orv::AppPresence::resetSharedForTests();
    orv::FocusGate::resetForTests();
    orv::PersonGate::resetForTests();
});
} // namespace
