#include "Orvelline/app/SettingsSyncWiring.hpp"

#include <optional>
#include <string>
#include <vector>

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

SignInRestore& signInRestore() {
    static SignInRestore joiner;
    return joiner;
}

} // namespace

struct SignInRestore::State {
    std::optional<std::string> mark;
    bool running = false;
    std::optional<RestoreOutcome> outcome;
    std::vector<Done> waiting;
};

void SignInRestore::join(const std::optional<std::string>& mark, const Start& start, Done done) {
    if (state_ && mark && state_->mark == mark && (state_->running || state_->outcome)) {
        if (state_->running) state_->waiting.push_back(std::move(done));
        else if (done) platform::MainLoop::post([done, outcome = *state_->outcome] { done(outcome); });
        return;
    }
    auto state = std::make_shared<State>();
    state->mark = mark;
    state->running = true;
    state->waiting.push_back(std::move(done));
    state_ = state;
    std::weak_ptr<State> weak = state;
    start([weak](RestoreOutcome outcome) {
        platform::MainLoop::post([weak, outcome] {
            // Signed out, or another sign-in, meanwhile: nobody waits for this one.
            const auto now = weak.lock();
            if (!now || !now->running) return;
            now->running = false;
            now->outcome = outcome;
            const auto waiting = std::move(now->waiting);
            now->waiting.clear();
            for (const auto& d : waiting)
                if (d) d(outcome);
        });
    });
}

void SignInRestore::forget() { state_.reset(); }

void restoreForThisSignIn(std::function<void(RestoreOutcome)> done) {
    signInRestore().join(
        currentMark(), [](SignInRestore::Done finished) { SettingsVault::shared()->restoreOnSignIn(std::move(finished)); },
        std::move(done));
}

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
    LayoutSyncServices::changeRefused = [] { return SettingsVault::shared()->syncHealth(true).changeRefused; };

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
    vault->holdBackupsFor(SettingsVault::launchSettleSeconds);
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
                signInRestore().forget();
            }
            lastMark = mark;
            if (mark) restoreForThisSignIn([](RestoreOutcome) { LayoutSync::afterPull("signed in"); });
        });
}

} // namespace orv
