#include "Orvelline/app/SettingsSyncWiring.hpp"

#include <optional>
#include <string>

#include "Orvelline/account/AccountGate.hpp"
#include "Orvelline/account/ZentrovaPro.hpp"
#include "Orvelline/layoutsync/LayoutPolling.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/layoutsync/LayoutSyncServices.hpp"
#include "Orvelline/profiles/Personas.hpp"
#include "Orvelline/rules/RuleStore.hpp"
#include "Orvelline/settingssync/SettingsVault.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv {
namespace {

std::optional<std::string> currentMark() {
    const auto token = AccountGate::syncToken();
    if (!token) return std::nullopt;
    return SettingsVault::tokenMark(*token);
}

} // namespace

void scheduleBackupIfLive() {
    if (AccountGate::isOpen) SettingsVault::shared()->scheduleBackup();
}

void wireSettingsSync() {
    RuleStore::onSaved = scheduleBackupIfLive;
    Personas::services().scheduleSettingsBackup = scheduleBackupIfLive;

    LayoutSyncServices::onVaultQueue = [](std::function<void()> block) {
        SettingsVault::shared()->onVaultQueue(std::move(block));
    };
    LayoutSyncServices::backupNow = [] {
        if (AccountGate::isOpen) SettingsVault::shared()->backupNow();
    };
    LayoutSyncServices::isSyncing = [] { return AccountGate::isOpen && SettingsVault::shared()->isSyncing(); };
    LayoutSyncServices::invalidateAccount = [] { SettingsVault::shared()->invalidateAccount(); };
    LayoutSyncServices::pullAccount = [](const std::string& reason, bool cheap, std::function<void(bool)> done) {
        SettingsVault::shared()->pullAccount(reason, cheap, std::move(done));
    };
    LayoutSyncServices::pullFailures = [] { return SettingsVault::shared()->currentPullFailures(); };

    AccountGate::vaultProbe = AccountGate::VaultProbe{
        [] { return SettingsVault::shared()->tokenForSelfTest(); },
        [] {
            const auto vault = SettingsVault::shared();
            vault->scheduleBackup();
            vault->drainForSelfTest();
        },
    };
}

void startSettingsVault() {
    const auto vault = SettingsVault::shared();
    // The mark at launch counts as seen: this launch's restore is its one.
    static std::optional<std::string> lastMark = currentMark();
    vault->restoreOnSignIn([](RestoreOutcome) { platform::MainLoop::post([] { LayoutSync::afterPull("launch"); }); });
    vault->startObserving();
    LayoutSync::startPolling(LayoutSync::pollPeriod);
    platform::NotificationCenter::defaultCenter().addObserver(
        ZentrovaPro::accountDidChange, platform::Delivery::MainQueue, [](const platform::Notification&) {
            const auto mark = currentMark();
            if (mark == lastMark) return;
            const auto shared = SettingsVault::shared();
            if (lastMark) { // signed out, or another account
                shared->invalidateAccount();
                LayoutSync::forgetAccount();
            }
            lastMark = mark;
            if (mark)
                shared->restoreOnSignIn(
                    [](RestoreOutcome) { platform::MainLoop::post([] { LayoutSync::afterPull("signed in"); }); });
        });
}

} // namespace orv
