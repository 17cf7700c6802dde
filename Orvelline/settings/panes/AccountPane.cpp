// The Account pane: signed in or not, what signing in carries between Macs,
// the live sync status and the shared layout this Mac follows. Account,
// settings sync and layout sync sit above this library and come through
// `SettingsServices`; a block whose hooks are empty is left out, and a call
// through an empty hook is skipped. A render draws the signed-in look from
// fixtures only while the pane probes are frozen.
#include "Orvelline/settings/panes/AccountPane.hpp"

#include <algorithm>
#include <cstdlib>

#include "Orvelline/foundation/OutsideText.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/kit/MenuKitPopUp.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "Orvelline/settings/PaneFlow.hpp"
#include "Orvelline/settings/SettingsServices.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

namespace ui = platform::ui;
namespace S = SettingsServices;
using MKPopUp = MenuKitBridge::MKPopUp;

namespace {

bool accountSaysSignedIn() { return S::accountSignedIn && S::accountSignedIn(); }

bool layoutHooksFilled() {
    return S::layoutProfiles && S::layoutActiveProfile && S::layoutStatusLine && S::layoutProfileName &&
           S::layoutUseProfile && S::layoutNewProfile && S::layoutRenameProfile && S::layoutDeleteProfile &&
           S::layoutPublishThisMac;
}

std::shared_ptr<ui::Button> sizedButton(const std::string& title, double w, double h, std::function<void()> run) {
    auto b = ui::Button::push(title, [run = std::move(run)](ui::Control&) { run(); });
    b->setFrame({0, 0, w, h});
    return b;
}

} // namespace

bool SettingsWindowController::renderSignedIn() {
    const char* value = std::getenv("ORVELLINE_RENDER_SIGNED_IN");
    return PaneEnvironment::frozen() && value && std::string(value) == "1";
}

std::string SettingsWindowController::syncStatusText(const SyncHealth& health) {
    // Said as sentences, each with its full stop.
    const auto detail = health.detail();
    std::string line = detail ? health.headline() + ". " + *detail : health.headline();
    if (!line.empty() && line.back() != '.') line += '.';
    return line;
}

void AccountPane::build(SettingsWindowController& settings, ui::View& host) {
    PaneFlow flow(host);
    const bool frozen = PaneEnvironment::frozen();
    const bool signedIn = frozen ? SettingsWindowController::renderSignedIn() : accountSaysSignedIn();
    if (!frozen) settings.accountShownSignedIn = signedIn;
    const std::string address = frozen ? (signedIn ? SettingsWindowController::fixtureAddress : std::string())
                                       : (S::accountEmail ? S::accountEmail() : std::string());

    // The account refused this Mac's sign-in (a session it revoked): the
    // sign-in has ended in all but the stored token, so a new one is offered.
    const bool refused =
        signedIn && !frozen && S::syncHealth && S::syncHealth(true).state == SyncHealth::State::expired;
    if (!frozen) {
        // The line under the pane spoke of the sign-in before the refusal
        // ("Signed into your Zentrova account with…"): it no longer holds.
        if (refused && !settings.accountShownRefused) settings.accountLine.reset();
        settings.accountShownRefused = refused;
    }

    std::string subtitle = "Not signed in on this Mac.";
    if (refused)
        subtitle = "Your Zentrova account no longer accepts this Mac's sign-in.";
    else if (signedIn)
        subtitle = frozen ? "Signed into your Zentrova account as " + address + "."
                          : (S::accountSignedInLine ? S::accountSignedInLine() : std::string("Signed in."));
    flow.hero("person.crop.circle", "Account", subtitle);

    if (refused) {
        flow.section("Sign in again");
        auto signIn = sizedButton("Sign In\u2026", 116, 28, [&settings] { settings.zentrovaSignIn(); });
        signIn->setEnabled(bool(S::accountSignIn));
        flow.card({PaneRow(address.empty() ? "Sign-in refused" : address,
                           "Sign in again to keep this Mac following your account.", signIn),
                   PaneRow("Sign out instead", "Orvelline keeps working exactly as it is on this Mac.",
                           sizedButton("Sign Out", 116, 28, [&settings] { settings.zentrovaSignOut(); }))});
    } else if (signedIn) {
        flow.section("Signed in");
        std::vector<PaneRow> rows{
            PaneRow(address.empty() ? "Signed in" : address, "This Mac is signed in to your Zentrova account.",
                    sizedButton("Sign Out", 116, 28, [&settings] { settings.zentrovaSignOut(); }))};
        if (S::accountLinkTitle && S::openAccountPage)
            rows.emplace_back(
                "Your Zentrova profile", "See the account these apps share.",
                sizedButton(S::accountLinkTitle(), 200, 28, [&settings] { settings.zentrovaOpenProfile(); }));
        rows.push_back(PaneRow::note("Signing out leaves Orvelline working exactly as it is on this Mac."));
        rows.push_back(PaneRow::note("It only stops this Mac from following your account."));
        flow.card(rows);
    } else {
        flow.section("Sign in");
        // Without the account's sign-in the button is there but does nothing.
        auto signIn = sizedButton("Sign In\u2026", 116, 28, [&settings] { settings.zentrovaSignIn(); });
        signIn->setEnabled(bool(S::accountSignIn));
        flow.card({PaneRow("Not signed in", "One click, and a browser window does the rest.", signIn),
                   PaneRow::note("Everything in Orvelline already works. Signing in is optional.")});
    }

    settings.stopSyncStatusTimer();
    settings.syncStatusField.reset();
    if (signedIn && (frozen ? bool(S::syncHealthFrom) : bool(S::syncHealth))) {
        flow.section("Sync");
        constexpr double heard = SettingsWindowController::fixtureHeardAt;
        const SyncHealth health =
            frozen ? S::syncHealthFrom(true, 200, heard, heard - 60, heard, false) : S::syncHealth(true);
        settings.syncStatusField = flow.buttons({}, SettingsWindowController::syncStatusText(health));
        if (!frozen) settings.refreshSyncStatus();
    }

    flow.section("What signing in does");
    flow.card({
        PaneRow::note("Your preferences come with you: which readouts you show, how they are formatted and styled, "
                      "and every rule you have written."),
        PaneRow::note("Your menu bar layout follows you too: which icons sit on the Main Stage, in the second row or "
                      "always hidden, and their order. Change it on one Mac and every Mac on the same layout matches "
                      "within a few minutes."),
        PaneRow::note("Icons that exist on only one Mac keep their place there, and the exact spacing stays with each "
                      "Mac's own displays."),
    });

    if (signedIn && layoutHooksFilled()) {
        const std::string active = frozen ? std::string() : S::layoutActiveProfile();
        const bool named = !active.empty();
        auto popUp = MKPopUp::make("Layout on this Mac");
        popUp->addItem(S::sharedLayoutName, std::string());
        if (!frozen)
            for (const auto& [id, name] : S::layoutProfiles()) popUp->addItem(name, id);
        popUp->addItem("New Layout from This Mac\u2026", std::string("+new"));
        if (named) {
            popUp->addItem("Rename\u2026", std::string("+rename"));
            popUp->addItem("Delete This Layout\u2026", std::string("+delete"));
        }
        popUp->select(active);
        popUp->fit(210);
        std::weak_ptr<int> alive = settings.aliveToken();
        popUp->action = [&settings, alive](MKPopUp& sender) {
            const std::any id = sender.selectedID();
            const auto* text = std::any_cast<std::string>(&id);
            if (!alive.lock()) return;
            // Its prompts run on the next turn, outside the pick's handling.
            platform::MainLoop::performOnTurn([&settings, alive, id = text ? *text : std::string()] {
                if (alive.lock()) settings.layoutProfileChosen(id);
            });
        };
        std::string status;
        if (frozen) status = "Last arranged on this Mac.";
        else if (S::syncHealth && S::syncHealth(true).changeRefused)
            status = "This layout could not be sent: the account refused this Mac's last change.";
        else if (auto line = S::layoutStatusLine(); line && !line->empty()) status = *line;
        else status = named ? "Macs on this layout will match this one." : "Your other Macs will match this one.";
        flow.card({
            PaneRow("Layout on this Mac",
                    "Macs on the same layout match each other. Pick a separate one for a Mac whose menu bar needs a "
                    "different arrangement.",
                    popUp),
            PaneRow(named ? "Save this Mac's arrangement to this layout" : "Use this Mac's layout everywhere", status,
                    sizedButton(named ? "Update Layout" : "Use on All Macs", 128, 26,
                                [&settings, alive] {
                                    platform::MainLoop::performOnTurn([&settings, alive] {
                                        if (alive.lock()) settings.publishLayoutEverywhere();
                                    });
                                })),
        });
    }

    settings.accountStatusField = flow.buttons({}, settings.accountLine.value_or(""));
}

void SettingsWindowController::setAccountLine(const std::string& line) {
    accountLine = line;
    if (auto label = accountStatusField.lock()) label->setText(line);
}

void SettingsWindowController::zentrovaSignIn() {
    setAccountLine("Opening the sign-in window\u2026");
    if (!S::accountSignIn) return;
    std::weak_ptr<int> alive = alive_;
    const uint64_t press = ++accountSignInPress;
    S::accountSignIn(window.get(), [this, alive, press](std::optional<std::string> message) {
        // A press the person has since repeated speaks no more: the line is the newer one's.
        if (!alive.lock() || press != accountSignInPress) return;
        if (message) return setAccountLine(accountMessageSentence(*message));
        // Ended without a word and not signed in: cancelled.
        if (!accountSaysSignedIn()) return setAccountLine("");
        Stats::record("account.signedIn");
        setAccountLine(S::accountSignedInLine ? S::accountSignedInLine() : std::string());
        openAccountPane();
        if (!S::syncRestoreOnSignIn) return;
        S::syncRestoreOnSignIn([this, alive](std::optional<int> restored) {
            if (!alive.lock() || !restored) return;
            setAccountLine("Signed in. Restored " + std::to_string(*restored) +
                           " settings from your account (relaunch Orvelline to see all of them applied).");
        });
    });
}

std::string SettingsWindowController::accountMessageSentence(const std::string& message) {
    // A sentence reads as one; a bare code is lower case, digits and "_.-".
    const bool code = !message.empty() && message.size() <= 64 &&
                      std::all_of(message.begin(), message.end(), [](unsigned char c) {
                          return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
                      });
    // The service's own description may carry controls or run on: quoted
    // short, written out, so it cannot reorder or take over the line.
    if (!code && (OutsideText::hasUnsafe(message) || message.size() > 160))
        return "The account service refused the sign-in: \"" + OutsideText::quotedPrefix(message) + "\"";
    if (!code) return message;
    static const std::pair<const char*, const char*> known[] = {
        {"invalid_grant", "The sign-in code was refused. Choose Sign In\u2026 again."},
        {"expired_token", "The sign-in took too long and expired. Choose Sign In\u2026 again."},
        {"access_denied", "Sign-in was declined. Choose Sign In\u2026 to try again."},
        {"passkey_refused", "The passkey was not accepted. Choose Sign In\u2026 to sign in with your browser."},
        {"unavailable", "The account service is not available right now. Try again in a few minutes."},
        {"server_error", "The account service is not available right now. Try again in a few minutes."},
        {"temporarily_unavailable", "The account service is not available right now. Try again in a few minutes."},
    };
    for (const auto& [name, sentence] : known)
        if (message == name) return sentence;
    return "The account service refused the sign-in. Choose Sign In\u2026 again. (" + message + ")";
}

void SettingsWindowController::accountDidChange() {
    if (!isOpenNow || PaneEnvironment::frozen()) return;
    const bool now = accountSaysSignedIn();
    // The line spoke of the state before ("Opening the sign-in window…",
    // "Signed into…"): it no longer holds.
    if (now != accountShownSignedIn) accountLine.reset();
    accountShownSignedIn = now;
    if (current == Pane::account || current == Pane::general) renderPane();
}

void SettingsWindowController::zentrovaOpenProfile() {
    if (S::openAccountPage) S::openAccountPage();
}

void SettingsWindowController::zentrovaSignOut() {
    if (S::accountSignOut) S::accountSignOut();
    if (S::layoutForgetAccount) S::layoutForgetAccount();
    Stats::record("account.signedOut");
    setAccountLine("Signed out on this Mac.");
    openAccountPane();
}

void SettingsWindowController::stopSyncStatusTimer() {
    if (syncStatusTimer) platform::MainLoop::cancel(*syncStatusTimer);
    syncStatusTimer.reset();
}

bool SettingsWindowController::updateSyncStatus(int epoch) {
    auto label = syncStatusField.lock();
    if (!label || !inPane(label.get()) || !isOpen() || PaneEnvironment::frozen() || !accountSaysSignedIn() ||
        !S::syncStatus)
        return false;
    const auto [now, health] = S::syncStatus(true, 0.05);
    if (now != epoch) return false;
    // A refusal heard (or mended) since the build changes what the pane offers.
    // The rebuild stops this timer and starts its own.
    if ((health.state == SyncHealth::State::expired) != accountShownRefused) {
        renderPane();
        return true;
    }
    label->setText(syncStatusText(health));
    return true;
}

void SettingsWindowController::refreshSyncStatus() {
    if (!S::syncStatus) return;
    const int epoch = S::syncStatus(true, 0.05).first;
    std::weak_ptr<int> alive = alive_;
    if (S::syncPullAccount)
        S::syncPullAccount("settings", true, [this, alive, epoch](bool changed) {
            if (!alive.lock()) return;
            if (changed && S::syncStatus && S::syncStatus(true, 0.05).first == epoch && S::layoutAfterPull)
                S::layoutAfterPull("pulled from the account");
            (void)updateSyncStatus(epoch);
        });
    stopSyncStatusTimer();
    syncStatusTimer = platform::MainLoop::repeating(2.0, [this, alive, epoch] {
        if (!alive.lock()) return;
        if (!updateSyncStatus(epoch)) stopSyncStatusTimer();
    });
}

} // namespace orv
