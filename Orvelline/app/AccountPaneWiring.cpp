#include "Orvelline/app/AccountPaneWiring.hpp"

#include "Orvelline/account/AccountGate.hpp"
#include "Orvelline/account/ZentrovaPro.hpp"
#include "Orvelline/app/SettingsSyncWiring.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/layoutsync/LayoutSync.hpp"
#include "Orvelline/migration/OrvellineReconnect.hpp"
#include "Orvelline/settings/SettingsServices.hpp"
#include "Orvelline/settingssync/SettingsVault.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Feedback.hpp"

namespace orv {

void wireAccountPane() {
    namespace S = SettingsServices;
    S::accountSignedInLine = &AccountGate::signedInLine;
    S::accountSignIn = [](platform::ui::Window* from, std::function<void(std::optional<std::string>)> done) {
        // A token or neither ends without a sentence; the pane asks whether
        // the Mac is signed in now.
        AccountGate::signInPreferringPasskey(
            from, [done = std::move(done)](std::optional<std::string>, std::optional<std::string> message) {
                if (done) done(std::move(message));
            });
    };
    S::accountSignOut = &AccountGate::signOut;
    // The reconnect page's account row.
    auto& reconnect = OrvellineReconnect::accountHooks();
    reconnect.signedIn = &AccountGate::signedIn;
    reconnect.email = &AccountGate::email;
    reconnect.signIn = [](platform::ui::Window* from) { AccountGate::signInPreferringPasskey(from, [](auto, auto) {}); };
    S::accountLinkTitle = [] { return std::string(ZentrovaPro::accountLinkTitle); };
    // Only the account service's own page, through the workspace.
    S::openAccountPage = [] { (void)platform::ui::feedback::openURL(ZentrovaPro::accountURL()); };

    S::syncPullAccount = [](const std::string& reason, bool cheap, std::function<void(bool)> done) {
        SettingsVault::shared()->pullAccount(reason, cheap, [done = std::move(done)](bool changed) {
            if (done) platform::MainLoop::post([done, changed] { done(changed); });
        });
    };
    S::syncRestoreOnSignIn = [](std::function<void(std::optional<int>)> done) {
        restoreForThisSignIn([done = std::move(done)](RestoreOutcome outcome) {
            if (!done) return;
            done(outcome.kind == RestoreOutcome::Kind::restored ? std::optional<int>(outcome.values) : std::nullopt);
        });
    };

    S::syncStatus = [](bool signedIn, double wait) {
        const auto status = SettingsVault::shared()->syncStatus(signedIn, wait);
        return std::pair<int, SyncHealth>(status.epoch, status.health);
    };
    S::syncHealth = [](bool signedIn) { return SettingsVault::shared()->syncHealth(signedIn); };
    S::syncHealthFrom = [](bool signedIn, std::optional<int> code, std::optional<double> heard,
                           std::optional<double> sent, std::optional<double> received, bool firstPending) {
        return SettingsVault::health(signedIn, code, heard, sent, received, firstPending);
    };
    S::firstSyncPending = &SettingsVault::firstSyncPending;

    S::layoutAfterPull = &LayoutSync::afterPull;
    S::layoutForgetAccount = &LayoutSync::forgetAccount;
    S::layoutProfiles = [] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& p : LayoutSync::profiles()) out.emplace_back(p.id, p.name);
        return out;
    };
    S::layoutActiveProfile = &LayoutSync::activeProfile;
    S::layoutStatusLine = &LayoutSync::statusLine;
    S::layoutProfileName = &LayoutSync::profileName;
    S::layoutUseProfile = &LayoutSync::useProfile;
    S::layoutNewProfile = [](const std::string& name, std::function<void(bool)> done) {
        LayoutSync::newProfile(name, [done = std::move(done)](std::optional<std::string> id) {
            if (done) done(id.has_value());
        });
    };
    S::layoutRenameProfile = [](const std::string& id, const std::string& name, std::function<void(bool)> done) {
        LayoutSync::renameProfile(id, name, std::move(done));
    };
    S::layoutDeleteProfile = [](const std::string& id, std::function<void(bool)> done) {
        LayoutSync::deleteProfile(id, std::move(done));
    };
    S::layoutPublishThisMac = &LayoutSync::publishThisMac;
    S::layoutHasArrangement = [] { return !IconPlan::load().isEmpty(); };
}

} // namespace orv
