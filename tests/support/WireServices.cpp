// Test and benchmark processes of the application wire the services between
// its libraries as the app does at start, before the first test runs.
#include "Orvelline/app/Wiring.hpp"
// Every header that defines a hook the wiring fills comes first in this
// file, so the hooks are set up before `wired` fills them wherever the
// linker puts this file among the others.
#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/barstate/HandMoves.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/barstate/SettingsKit.hpp"
#include "Orvelline/battery/BatteryServices.hpp"
#include "Orvelline/boards/RowDrag.hpp"
#include "Orvelline/census/CensusServices.hpp"
#include "Orvelline/clock/ClockServices.hpp"
#include "Orvelline/conceal27/Conceal27SelfTest.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/glyphs/GlyphStore.hpp"
#include "Orvelline/glyphs/GlyphsSelfTest.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/profiles/ProfileServices.hpp"
#include "Orvelline/restore/LayoutRestore.hpp"
#include "Orvelline/rules/RuleOverlay.hpp"
#include "Orvelline/rules/RulesServices.hpp"
#include "Orvelline/settings/panes/PersonaTierStrip.hpp"
#include "Orvelline/settings/SettingsServices.hpp"

namespace {
const bool wired = [] {
    orv::wireServices();
    return true;
}();
} // namespace
