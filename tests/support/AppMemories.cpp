// What the app's libraries remember for the process, forgotten before every
// test of a binary linked with them: the support folder unset (until the test
// fixes the process values), events logged there again (a command-line
// run diverts them), usage counts read afresh from that folder, no
// repeated log lines held back, no own synthetic move yet, the press
// numbering decided at its next use, stored positions read from this
// test's HOME with nothing cached or stalled, the route peer's port
// moved to a free one, no reading of the bar yet, the feedback client and
// reporter as a fresh process has them, and no default registered (a launch registers the
// atlas).
#include <string>

#include "Orvelline/account/AccountGate.hpp"
#include "Orvelline/account/ZentrovaAccountGate.hpp"
#include "Orvelline/account/ZentrovaPro.hpp"
#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/feedback/Feedback.hpp"
#include "Orvelline/feedback/FeedbackOutbox.hpp"
#include "Orvelline/feedback/FeedbackReporter.hpp"
#include "Orvelline/feedback/FeedbackRewards.hpp"
#include "Orvelline/barstate/SyntheticMouse.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/foundation/EventLog.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/StoredFile.hpp"
#include "Orvelline/permissions/TestMacHooks.hpp"
#include "Orvelline/profiles/ProfileWatcher.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "Orvelline/system/AppPresence.hpp"
#include "Orvelline/system/FocusGate.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/weather/WeatherLocations.hpp"
#include "Orvelline/wifi/InternetRoute.hpp"
#include "Orvelline/wifi/RoutePeer.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/keychain/Keychain.hpp"
#include "platform/net/Tcp.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/fs/Fs.hpp"
#include "tests/support/TestEnv.hpp"

namespace {
const bool forgets = orvtest::forgetBeforeEachTest([] {
    // First: a count an earlier test recorded may still be on the counts'
    // queue, which reads the support folder; the reset waits for it.
    orv::Stats::_resetForTests("");
    // A walk of the bar an earlier test started off the main thread records
    // its events under the support folder, which is set anew below.
    orv::Census::waitForWalks();
    // The app always sets its support folder; a test that does not still
    // writes its events and records inside its own scratch, never at "/".
    orv::SUPPORT_DIR = orvtest::scratchRoot() + "/support";
    // Only the app's main thread writes a click's stores behind; a test writes at once.
    orv::StoredFile::setAppMainThreadWritesBehind(false);
    orv::EventLog::divert(""); // a command-line run sends its events to a folder of its own
    orv::EventLog::forgetRepeatsForTests();
    orv::HandMoves::lastSyntheticMoveAt = orv::HandMoves::distantPast;
    orv::SyntheticMouse::forgetForTests();
    orv::BucketModel::resetForTests(); // a fresh process has not read the bar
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
    // A launch sets the feedback keys and registers the ingest key.
    orv::Feedback::testing::reset();
    orv::FeedbackReporter::forgetForTesting(); // a launch activates it
    orv::Feedback::setContactEmail("");
    orv::FeedbackOutbox::setDirectory(platform::fs::home() + "/Library/Application Support/FeedbackOutbox");
    // Nothing registered (a launch registers the atlas and the ingest key);
    // nothing read either: a read here would boot this test's simulated Mac
    // on the wall clock, before the test's own clock starts.
    platform::Defaults::standard().forgetRegisteredForTests();
    // Both account gates shut, the kit unconfigured, as in a fresh process.
    orv::AccountGate::testing::reset();
    orv::ZentrovaAccountGate::testing::reset();
    orv::ZentrovaPro::testing::reset();
    platform::keychain::setUserInteractionAllowed(true);
    // The presence is made afresh on the test's own store; the gates' hooks
    // and held actions start as a fresh process has them.
    orv::AppPresence::resetSharedForTests();
    orv::FocusGate::resetForTests();
    orv::PersonGate::resetForTests();
    // The machine's model and the test-Mac files are read afresh; no act poll runs.
    orv::QVActHook::stopForTests();
    orv::QVForcedWindowSwitch::resetForTests();
    // A launch starts the display watcher 6 s in; left watching, it takes the
    // next test's screens for a change that never settles on that test's clock.
    orv::ProfileWatcher::shared().stop();
});
} // namespace
