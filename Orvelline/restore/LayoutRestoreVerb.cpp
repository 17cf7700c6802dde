// The restore-layout remote verb: another process asks the running app for
// one pass. It never counts as the person's request, so its drags wait for
// the idle floor like any automatic pass.
#include "Orvelline/restore/LayoutRestore.hpp"

#include "Orvelline/verbs/RemoteVerb.hpp"

namespace orv::LayoutRestoreVerb {
namespace {
bool gArmed = false;
} // namespace

void arm() {
    if (gArmed) return;
    gArmed = true;
    RemoteVerb::handle(RemoteVerb::nameFor(RemoteVerb::restoreLayoutSuffix),
                       [](const platform::Notification&, RemoteVerb::Reply reply) {
                           LayoutRestore::restore(remoteIsUserInitiated, [reply](const LayoutRestore::Outcome& o) {
                               reply(o.summary, LayoutRestore::landed(o), !o.turnedAway);
                           });
                       });
}

bool isArmed() { return gArmed; }

void resetForTests() { gArmed = false; }

} // namespace orv::LayoutRestoreVerb
