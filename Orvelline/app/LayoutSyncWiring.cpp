#include "Orvelline/app/LayoutSyncWiring.hpp"

#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/battery/BatteryComposition.hpp"
#include "Orvelline/boards/DividerApplier.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlanPublishHooks.hpp"
#include "Orvelline/layoutsync/LayoutPolling.hpp"
#include "Orvelline/layoutsync/LayoutRealize.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/layoutsync/LayoutSyncServices.hpp"
#include "Orvelline/profiles/EditCarry.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "Orvelline/profiles/ProfileServices.hpp"
#include "Orvelline/restore/LayoutRestore.hpp"
#include "Orvelline/settingssync/SettingsVaultConfig.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/runloop/Clock.hpp"

namespace orv {

void wireLayoutSync() {
    LayoutSyncServices::computerName = [] { return BatteryItem::computerName(); };
    LayoutSyncServices::rawDeviceID = []() -> std::optional<std::string> { return platform::defaults::platformUUID(); };
    // Settings sync carries the shared layout; what arrives is merged by
    // layout sync's resolver, and only a layout its strict reader accepts.
    SettingsSyncServices::resolveLayout = &LayoutSync::resolve;
    SettingsSyncServices::resolveNamedLayouts = &LayoutSync::resolveNamed;
    SettingsSyncServices::checkLayout = [](const std::string& bytes) { return LayoutSync::decode(bytes).has_value(); };
    SettingsSyncServices::checkNamedLayouts = [](const std::string& bytes) {
        return LayoutSync::decodeNamed(bytes).has_value();
    };
    LayoutSyncServices::applyDivider = &DividerApplier::applyUnasked;

    // A publishing save stamps the edit into this Mac's layout, then carries
    // it to the other display setups.
    IconPlan::onPublish = [](const IconPlan& previous, const IconPlan& plan) {
        LayoutSync::noteEdit(plan, platform::Clock::wall(), std::nullopt, false,
                             DisplayProfiles::personMoves(previous, plan));
        DisplayProfiles::carryPersonEdit(previous, plan);
    };
    PlanPublishHooks::overNothing = [](const IconPlan& plan) {
        LayoutSync::noteEdit(plan, platform::Clock::wall(), std::nullopt, false,
                             DisplayProfiles::personMoves(IconPlan{}, plan));
    };
    BarServices::noteReorder = [](const std::set<std::string>& domains) { LayoutSync::noteReorder(domains); };
    ProfileServices::adoptLayout = [](const std::string& configID) {
        (void)LayoutSync::adoptIfNeeded(configID, "display setup changed", false);
    };

    // Realization: a restore pass waits for a layout-sync pass and re-arms a
    // realization it deferred; the personas hand over one-off orders; the
    // curtain's make-room ranks by the order the bar follows.
    LayoutRestore::syncPassInFlight = [] { return LayoutSync::passInFlight(); };
    LayoutRestore::syncArmRealize = [] { LayoutSync::armRealize(); };
    auto& personas = Personas::services();
    personas.followOnce = [](const std::vector<std::string>& order, const std::string& label, const std::string& setup,
                             std::function<void(bool)> done) { LayoutSync::followOnce(order, label, setup, std::move(done)); };
    personas.dropPendingLocal = [] { LayoutSync::setPendingLocal(std::nullopt); };
    personas.armRealize = [] { LayoutSync::armRealize(); };
    personas.activeProfile = [] { return LayoutSync::activeProfile(); };
    BarServices::publishedOrder = [] {
        const auto source = LayoutSync::orderSource();
        return source ? source->order : std::vector<std::string>{};
    };
}

void armLayoutSyncVerb() {
    RemoteVerb::handle(RemoteVerb::nameFor(RemoteVerb::layoutSyncSuffix),
                       [](const platform::Notification& request, RemoteVerb::Reply reply) {
                           LayoutSync::answerVerb(request.stringValue("action").value_or(""),
                                                  request.stringValue("arg").value_or(""),
                                                  [reply](const std::string& summary, bool landed) {
                                                      reply(summary, landed, std::nullopt);
                                                  });
                       });
}

} // namespace orv
