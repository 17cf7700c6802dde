// The settings window's actions on stored arrangements rather than looks:
// the "Manage…" popover of display setups and its copy to the others, saving
// and putting back the stored item order, importing the other manager's
// arrangement as the plan, and the Account pane's named-layout choices with
// their prompts. Anything that overwrites data runs only after the person
// confirms its dialog; a cancel changes nothing and says nothing.
#include <algorithm>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/ProfileImport.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/kit/MenuKitDialogs.hpp"
#include "Orvelline/profiles/DisplayProfiles.hpp"
#include "Orvelline/profiles/ReadoutSwitches.hpp"
#include "Orvelline/profiles/SetupPlans.hpp"
#include "Orvelline/restore/ArrangementKeeper.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/PaneFlow.hpp"
#include "Orvelline/settings/SettingsServices.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "platform/hardware/HostFacts.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Popover.hpp"
#include "platform/ui/View.hpp"

namespace orv {

namespace ui = platform::ui;
namespace S = SettingsServices;
using platform::Rect;
using Kind = QVDialogResult::Kind;

namespace {

std::string arrangeQuotedName(const std::string& name) { return "\u201C" + name + "\u201D"; }

std::string arrangeFollowedLayout() { return S::layoutActiveProfile ? S::layoutActiveProfile() : std::string(); }

std::string arrangeLayoutName(const std::string& id) { return S::layoutProfileName ? S::layoutProfileName(id) : id; }

} // namespace

// ---- Display setups

void SettingsWindowController::manageProfilesPopover(ui::View& anchor) {
    const auto summaries = DisplayProfiles::summaries(DisplayProfiles::currentID());
    std::vector<PaneRow> rows;
    for (const auto& s : summaries)
        rows.emplace_back(s.title() + (s.isActive ? "   \u00B7   ACTIVE NOW" : ""), s.detail());
    rows.push_back(PaneRow::note("Orvelline keeps one arrangement per set of attached displays and swaps between them "
                                 "when you dock or undock."));
    if (const std::string active = ReadoutSwitches::activeID(); !active.empty()) {
        const bool own = ReadoutSwitches::hasOverride(active);
        auto readouts = ActionSwitch::make(own, [](bool requested) {
            const std::string id = ReadoutSwitches::activeID();
            if (id.empty()) return false;
            if (requested) {
                ReadoutSwitches::Overrides seed;
                for (const auto& key : ReadoutSwitches::keys())
                    seed[key] = ReadoutSwitches::isOn(key, key != "metricsEnabled");
                ReadoutSwitches::enableOverride(id, seed);
            } else {
                ReadoutSwitches::disableOverride(id);
            }
            for (const auto* hook : {&SettingsBridge::syncClock, &SettingsBridge::syncWeather,
                                     &SettingsBridge::syncBattery, &SettingsBridge::syncMetrics})
                SettingsBridge::run(*hook);
            return requested;
        });
        rows.emplace_back(own ? "This setup keeps its own readouts" : "This setup uses your usual readouts",
                          own ? "Clock, weather, battery and metrics are remembered for THIS set of displays alone."
                              : "Turn this on and the readout switches apply to this set of displays alone. Nothing "
                                "changes until you flip one.",
                          readouts);
    }
    auto card = PaneFlow::rowsCard(440, rows);
    const bool others = std::any_of(summaries.begin(), summaries.end(), [](const auto& s) { return !s.isActive; });
    const double bottom = others ? 44 : 12;
    const double cardH = card->frame().height();
    auto content = std::make_shared<ui::View>(Rect{0, 0, 464, bottom + cardH + 12});
    card->setFrameOrigin({12, bottom});
    content->addSubview(card);
    if (others) {
        std::weak_ptr<int> alive = alive_;
        // Its dialog runs on the next turn, outside the click's handling.
        auto copy = ui::Button::push("Copy the active arrangement to the others", [this, alive](ui::Control&) {
            platform::MainLoop::performOnTurn([this, alive] {
                if (alive.lock()) copyActiveProfile();
            });
        });
        copy->sizeToFit();
        copy->setFrame({12, 8, copy->frame().width() + 8, 28});
        content->addSubview(copy);
    }
    closeProfilesPopover();
    auto popover = ui::Popover::make();
    popover->behavior = ui::PopoverBehavior::Transient;
    popover->animates = false;
    popover->setContentView(content);
    popover->show(anchor.bounds(), anchor.shared_from_this(), ui::RectEdge::MaxY);
    profilesPopover = popover;
}

void SettingsWindowController::copyActiveProfile() {
    std::vector<DisplayProfiles::Summary> others;
    for (const auto& s : DisplayProfiles::summaries(DisplayProfiles::currentID()))
        if (!s.isActive) others.push_back(s);
    if (others.empty()) return;
    std::vector<std::string> titles;
    for (const auto& s : others) titles.push_back(s.title());
    if (MenuKitBridge::run(MenuKitBridge::copyArrangement(titles), window).kind != Kind::confirmed) return;
    const IconPlan plan = IconPlan::load();
    for (const auto& s : others) DisplayProfiles::stash(plan, s.id);
    Stats::record("preset.applied");
    dividerNote = "This arrangement is now the one every stored setup uses (" + std::to_string(others.size()) +
                  " replaced).";
    renderPane();
}

// ---- The stored order

void SettingsWindowController::saveArrangementNow() {
    auto& keeper = ArrangementKeeper::shared();
    (void)keeper.captureNow({ArrangementKeeper::CaptureTrigger::Kind::person, "saved by you"});
    arrangementNote = keeper.note();
    renderPane();
}

void SettingsWindowController::restoreArrangementNow() {
    const auto answer = MenuKitBridge::run(MenuKitBridge::putOrderBack(), window);
    if (answer.kind == Kind::canceled) return;
    const auto result = ArrangementKeeper::shared().restore(answer.kind == Kind::confirmed, true);
    arrangementNote = ArrangementKeeper::sentence(result);
    renderPane();
}

void SettingsWindowController::importProfile() {
    const auto plan = ProfileImport::read();
    if (!plan) {
        MenuKitBridge::notice("Nothing to import",
                              "No arrangement from another menu-bar manager was found on this Mac.", window);
        return;
    }
    (void)plan->save(true);
    Stats::record("preset.applied");
    renderPane();
    const size_t all = plan->show.size() + plan->hide.size() + plan->alwaysHide.size();
    const size_t hidden = plan->hide.size() + plan->alwaysHide.size();
    MenuKitBridge::notice("Imported " + std::to_string(all) + (all == 1 ? " icon" : " icons"),
                          "Orvelline now knows the arrangement you keep in your other menu-bar manager. Because it hides by "
                          "position "
                          "rather than by moving other apps' icons, this is a target rather than a rearrangement: "
                          "Command-drag the " +
                              std::to_string(hidden) + (hidden == 1 ? " hidden one" : " hidden ones") +
                              " to the left of the divider once, and the divider keeps them there.",
                          window);
}

// ---- Named layouts

void SettingsWindowController::layoutProfileChosen(const std::string& id) {
    const std::string following = arrangeFollowedLayout();
    std::weak_ptr<int> alive = alive_;
    // Completions come later, after the account's files changed.
    auto renderWhenDone = [this, alive](std::string title, std::string message) {
        return [this, alive, title = std::move(title), message = std::move(message)](bool worked) {
            if (!alive.lock()) return;
            if (!worked && !title.empty()) MenuKitBridge::notice(title, message, window);
            renderPane();
        };
    };
    if (id == "+new") {
        const auto host = platform::host::computerName();
        const auto answer =
            MenuKitBridge::run(MenuKitBridge::newLayout(host && !host->empty() ? *host : "This Mac"), window);
        if (answer.kind == Kind::confirmed && S::layoutNewProfile)
            S::layoutNewProfile(answer.text.value_or(""),
                                renderWhenDone("That layout was not saved",
                                               "Use a name no other layout has, sign in to your Zentrova account, "
                                               "and arrange a few icons first."));
    } else if (id == "+rename") {
        const auto answer = MenuKitBridge::run(MenuKitBridge::renameLayout(arrangeLayoutName(following)), window);
        if (answer.kind == Kind::confirmed && S::layoutRenameProfile)
            S::layoutRenameProfile(following, answer.text.value_or(""),
                                   renderWhenDone("Not renamed", "Another layout already has that name."));
    } else if (id == "+delete") {
        const auto answer = MenuKitBridge::run(MenuKitBridge::deleteLayout(arrangeLayoutName(following)), window);
        // A refusal (the account's layouts could not be read) changes nothing and says so.
        if (answer.kind == Kind::confirmed && S::layoutDeleteProfile)
            S::layoutDeleteProfile(following,
                                   renderWhenDone("Not deleted", "Orvelline could not change your layouts just now, "
                                                                 "so this layout is still there."));
    } else if (id != following && S::layoutUseProfile) {
        (void)S::layoutUseProfile(id);
    }
    renderPane();
}

void SettingsWindowController::publishLayoutEverywhere() {
    const bool published = S::layoutPublishThisMac && S::layoutPublishThisMac();
    const std::string following = arrangeFollowedLayout();
    renderPane();
    if (!published) {
        // Name only what is missing.
        const bool signedIn = S::accountSignedIn && S::accountSignedIn();
        const bool arranged = S::layoutHasArrangement && S::layoutHasArrangement();
        MenuKitBridge::notice("Nothing to share yet",
                              signedIn && arranged ? "Orvelline could not share this Mac's layout just now. Try again "
                                                     "in a moment."
                              : signedIn           ? "Arrange a few icons first."
                              : arranged           ? "Sign in to your Zentrova account first."
                                                   : "Sign in to your Zentrova account and arrange a few icons first.",
                              window);
    }
    else if (S::syncHealth && S::syncHealth(true).changeRefused)
        MenuKitBridge::notice("The layout could not be sent",
                              "The account refused this Mac's last change. It is kept here and sent with the next "
                              "change the account takes.",
                              window);
    else if (!following.empty())
        MenuKitBridge::notice("Saved to " + arrangeQuotedName(arrangeLayoutName(following)),
                              "Every Mac using this layout picks it up within a few minutes.", window);
    else
        MenuKitBridge::notice("Your other Macs will match this one",
                              "Any Mac signed in to your Zentrova account picks up this layout within a few minutes.",
                              window);
}

} // namespace orv
