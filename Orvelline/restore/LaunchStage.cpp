#include "Orvelline/restore/LaunchStage.hpp"

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"

namespace orv::LaunchStage {

bool closedAtLaunch() { return closedAtLaunch(platform::Defaults::standard()); }

bool closedAtLaunch(platform::Defaults& store) { return store.getBool(closedKey).value_or(true); }

bool enforceAtLaunch() {
    if (!closedAtLaunch()) return false;
    const bool wasCollapsed = CurtainState::collapsed();
    if (!wasCollapsed) CurtainState::setCollapsed(true);
    const bool sectionShown = CurtainState::alwaysHiddenExpanded;
    if (sectionShown) CurtainState::alwaysHiddenExpanded = false;
    if (!sectionShown && wasCollapsed) return false;
    platform::host::systemLog("Orvelline: launch found the second stage OPEN; closed it per the closed-at-launch default.");
    Stats::record("layout.stage_reclosed");
    return true;
}

} // namespace orv::LaunchStage
