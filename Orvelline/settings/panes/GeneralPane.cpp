// The General pane: where the app lives, which of its own items exist, how
// hidden items come back, open at login, permissions, a short orientation,
// software updates and the account. Blocks whose subject is a subsystem above
// this library show only once the app wired its services.
#include "Orvelline/settings/panes/GeneralPane.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/profiles/PersonaCopy.hpp"
#include "Orvelline/readouts/CombinedItem.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "Orvelline/settings/PaneFlow.hpp"
#include "Orvelline/settings/SettingsServices.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "platform/host/Host.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/TextField.hpp"

namespace orv {

namespace ui = platform::ui;
namespace S = SettingsServices;
using Login = S::LoginState;
using Pane = SettingsWindowController::Pane;

namespace {

const char* const kFolded = " On, and currently folded into the Combined item.";

// A hook run through the settings bridge, read when the switch flips.
std::function<void()> hook(std::function<void()>& slot) {
    return [&slot] { SettingsBridge::run(slot); };
}

PaneRow switchRow(const std::string& title, const std::string& subtitle, const std::string& key,
                  std::function<void()> after) {
    return PaneRow(title, subtitle, BoundSwitch::make(key, false, std::move(after)));
}

// The login reading a flip made, for the build it asks for.
std::optional<std::pair<Login, std::string>>& loginAfterFlip() {
    static std::optional<std::pair<Login, std::string>> reading;
    return reading;
}

// The login reading the pane shows.
std::optional<std::pair<Login, std::string>>& loginShown() {
    static std::optional<std::pair<Login, std::string>> reading;
    return reading;
}

// What to do about a state, beside the sentence that names it.
const char* loginNote(Login state) {
    switch (state) {
    case Login::dangling:
        return "Orvelline is registered to open at login, but against a copy of itself that no longer exists, so "
               "nothing happens. Switch this off and on again to point it at the installed app.";
    case Login::danglingBuild:
        return "Orvelline is registered to open at login, but against a build copy that holds none of your "
               "permissions, so your bar would come up unmanaged. Switch this off and on again to point it at the "
               "installed app.";
    case Login::danglingFormer:
        return "A row from the app's old name is still listed in System Settings > General > Login Items. Remove "
               "both Orvelline rows there, then switch this back on.";
    case Login::needsApproval:
        return "macOS keeps its own list, and Orvelline is switched off there. System Settings > General > Login "
               "Items.";
    default: return nullptr;
    }
}

} // namespace

void GeneralPane::build(SettingsWindowController& settings, ui::View& host) {
    PaneFlow flow(host);
    // The pane's buttons: sized by their card row.
    auto button = [](const std::string& title, std::function<void()> run) {
        auto b = ui::Button::push(title, [run = std::move(run)](ui::Control&) { run(); });
        b->setFrame({0, 0, 96, 26});
        return b;
    };

    flow.hero("gearshape", "General", "Orvelline: stage your menu bar.");

    if (S::presencePickerView) {
        if (auto picker = S::presencePickerView()) {
            flow.section("Show Orvelline in");
            flow.custom(picker, 84, 0);
        }
    }

    flow.section("What is in your menu bar");
    const std::string folded = CombinedItem::isEnabled() ? kFolded : "";
    flow.card({
        switchRow("Clock", "The date and time readout, and the calendar behind it." + folded, "clockEnabled",
                  hook(SettingsBridge::syncClock)),
        switchRow("Combined item",
                  "Fold the readouts into one compact bar item (time \u00B7 temperature \u00B7 battery), freeing bar "
                  "width for your icons.",
                  "combinedEnabled", hook(SettingsBridge::syncCombined)),
        switchRow("Weather", "Conditions now, and the hourly forecast on click." + folded, "weatherEnabled",
                  hook(SettingsBridge::syncWeather)),
        switchRow("Battery", "Charge, time remaining, and what is draining it." + folded, "batteryEnabled",
                  hook(SettingsBridge::syncBattery)),
        switchRow("Metrics", "Processor, memory, network, and disk, live." + folded, "metricsEnabled",
                  hook(SettingsBridge::syncMetrics)),
        switchRow("Bluetooth", "What is connected, with its battery. More in Battery.", "bluetoothEnabled",
                  hook(SettingsBridge::syncBluetooth)),
        switchRow("Wi-Fi", "The signal fan at half the width, with speed and band on click.", "wifiEnabled",
                  hook(SettingsBridge::syncWiFi)),
        switchRow("Icon divider", "The divider that hides everything to its left.", "hideEnabled",
                  hook(SettingsBridge::syncHide)),
    });

    flow.section("Show your hidden items");
    flow.card({
        switchRow("Click empty menu bar space", "Click any gap between items and the hidden ones come back.",
                  "revealOnEmptyClick", hook(SettingsBridge::syncReveal)),
        switchRow("Scroll or swipe in the menu bar", "Scroll right to reveal, left to put them away.",
                  "revealOnScroll", hook(SettingsBridge::syncReveal)),
        switchRow("Reveal into Row 1",
                  "The menu bar is the stage; anything that does not fit takes a seat in the Row 1 just below it, so "
                  "the bar itself never changes shape. Off: the menu bar expands in place.",
                  "revealSecondRow", {}),
        PaneRow::note("Clicking the Orvelline logo always opens your whole menu bar as a panel you can rearrange, "
                      "whatever these are set to."),
    });

    if (S::loginState && S::setLoginEnabled) {
        flow.section("When your Mac starts");
        // One reading per build: the service may be slow to answer. A flip
        // reads the new state and builds the pane again with that reading.
        const auto reading = loginAfterFlip() ? *std::exchange(loginAfterFlip(), std::nullopt)
                                              : PaneEnvironment::value("loginState", [] { return S::loginState(); });
        loginShown() = reading;
        const auto& [state, sentence] = reading;
        const bool live = PaneEnvironment::frozen() ? S::loginState().first == Login::on : state == Login::on;
        // The service's sentence also ends log lines; as a row's subtitle it
        // starts with a capital and ends with a full stop, as the others do.
        std::string subtitle = PersonaCopy::capitalized(sentence);
        if (!subtitle.empty() && subtitle.back() != '.') subtitle += '.';
        std::weak_ptr<int> alive = settings.aliveToken();
        std::vector<PaneRow> rows{
            PaneRow("Open Orvelline at login", subtitle, ActionSwitch::make(live, [&settings, alive](bool on) {
                        (void)S::setLoginEnabled(on);
                        auto now = S::loginState();
                        const bool isOn = now.first == Login::on;
                        if (alive.lock() && settings.current == Pane::general) {
                            loginAfterFlip() = std::move(now);
                            settings.renderPane();
                        }
                        return isOn;
                    }))};
        if (const char* note = loginNote(state)) rows.push_back(PaneRow::note(note));
        flow.card(rows);
    }

    if (S::presentPermissionWizard && S::presentReconnectWizard) {
        flow.section("Permissions");
        flow.card({
            PaneRow("Review what Orvelline is allowed to do",
                    "Every permission it asks for, what each one buys you, and what it will never do with it. Nothing "
                    "here is required: skipping one leaves that feature off and the rest working.",
                    button("Review\u2026", [&settings] { settings.openPermissionWizard(); })),
            PaneRow("Check connections",
                    "Everything Orvelline needs on this Mac, on one page. It opens by itself after a move to a new "
                    "Mac.",
                    button("Check\u2026", [&settings] { settings.openConnections(); })),
        });
    }

    flow.section("Finding your way around");
    flow.card({PaneRow(
        "Click the Orvelline logo to open your bar as a panel",
        "Drag an item between the sections to move it; click one to open it.",
        HelpDot::make("Reopen this window any time with Command-comma, by right-clicking the logo and choosing "
                      "Settings, or from the panel's Settings button. Menu Bar Items is where you arrange what is "
                      "shown and what is hidden. Rules is where you say things like \u201Chide everything when I "
                      "present\u201D."))});

    if (S::updatesFullyAutomatic && S::setUpdatesFullyAutomatic && S::updatesSilentWhenActive &&
        S::setUpdatesSilentWhenActive) {
        flow.section("Software update");
        flow.card({
            PaneRow("Keep Orvelline up to date automatically", "Checks quietly in the background and installs on quit.",
                    ActionSwitch::make(S::updatesFullyAutomatic(),
                                       [](bool on) {
                                           S::setUpdatesFullyAutomatic(on);
                                           return S::updatesFullyAutomatic();
                                       })),
            PaneRow("Install updates silently, even while I'm using Orvelline",
                    "Otherwise an update waits until you close Settings, then asks first.",
                    ActionSwitch::make(S::updatesSilentWhenActive(),
                                       [](bool on) {
                                           S::setUpdatesSilentWhenActive(on);
                                           return S::updatesSilentWhenActive();
                                       })),
        });
        const std::string version = "Version " + APP_VERSION + " (build " +
                                    platform::host::infoString("CFBundleVersion").value_or("?") + ")";
        settings.updateStatusField =
            flow.buttons({{"Check Now", [&settings](ui::Control&) { settings.checkForUpdates(); }}},
                         settings.updateLine.value_or(version));
    }

    flow.section("Your account");
    // A render shows the signed-out row whatever the real account.
    const bool frozen = PaneEnvironment::frozen();
    const bool signedIn = !frozen && S::accountSignedIn && S::accountSignedIn();
    const std::string email = signedIn && S::accountEmail ? S::accountEmail() : std::string();
    auto account = button("Account\u2026", [&settings] { settings.openAccountPane(); });
    if (signedIn)
        flow.card({PaneRow(email.empty() ? "Signed in" : email,
                           "Your settings follow this account to any Mac you sign in on.", account)});
    else
        flow.card({PaneRow("Not signed in",
                           "Sign in to carry your settings between your Macs; everything works without it.",
                           account)});
}

void SettingsWindowController::setUpdateLine(const std::string& line) {
    updateLine = line;
    if (auto label = updateStatusField.lock()) label->setText(line);
}

void SettingsWindowController::checkForUpdates() {
    // "checking…" at once; a check that did not start says so instead.
    setUpdateLine("checking\u2026");
    if (!S::checkForUpdatesNow || !S::checkForUpdatesNow()) setUpdateLine("No update check could start just now.");
}

void SettingsWindowController::openPermissionWizard() {
    if (S::presentPermissionWizard) S::presentPermissionWizard(true);
}

void SettingsWindowController::openConnections() {
    if (S::presentReconnectWizard) S::presentReconnectWizard(true);
}

void SettingsWindowController::openAccountPane() {
    current = Pane::account;
    if (sidebar) {
        const int row = int(std::find(allPanes().begin(), allPanes().end(), current) - allPanes().begin());
        sidebar->selectRow(row, false);
    }
    // A pane reached from a button is remembered as one picked in the sidebar.
    rememberPane();
    renderPane();
}

void SettingsWindowController::loginMayHaveChanged() {
    if (!isOpenNow || current != Pane::general || !S::loginState || !S::setLoginEnabled) return;
    auto now = S::loginState();
    if (loginShown() == now) return;
    loginAfterFlip() = std::move(now);
    renderPane();
}

} // namespace orv
