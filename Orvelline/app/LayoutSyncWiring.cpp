#include "Orvelline/app/LayoutSyncWiring.hpp"

#include "Orvelline/account/AccountGate.hpp"
#include "Orvelline/account/ZentrovaPro.hpp"
#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/battery/BatteryComposition.hpp"
#include "Orvelline/boards/DividerApplier.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlanPublishHooks.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/layoutsync/LayoutSyncServices.hpp"
#include "Orvelline/profiles/EditCarry.hpp"
#include "Orvelline/profiles/ProfileServices.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {

void wireLayoutSync() {
    LayoutSyncServices::computerName = [] { return BatteryItem::computerName(); };
    LayoutSyncServices::rawDeviceID = []() -> std::optional<std::string> { return platform::defaults::platformUUID(); };
    // Until the settings vault carries the files, "syncing" is being signed
    // in with the gate open.
    LayoutSyncServices::isSyncing = [] { return AccountGate::isOpen && AccountGate::signedIn(); };
    LayoutSyncServices::applyDivider = [] { DividerApplier::apply([](const DividerApplier::Outcome&) {}); };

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
}

void startLayoutSync() {
    static bool wasSignedIn = AccountGate::signedIn();
    platform::MainLoop::post([] { LayoutSync::afterPull("launch"); });
    platform::NotificationCenter::defaultCenter().addObserver(
        ZentrovaPro::accountDidChange, platform::Delivery::MainQueue, [](const platform::Notification&) {
            const bool signedIn = AccountGate::signedIn();
            if (signedIn && !wasSignedIn) LayoutSync::afterPull("signed in");
            if (!signedIn && wasSignedIn) LayoutSync::forgetAccount();
            wasSignedIn = signedIn;
        });
}

} // namespace orv
