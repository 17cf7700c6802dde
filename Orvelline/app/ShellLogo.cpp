// The logo item, its click and menu, the main menu and quitting.
#include "Orvelline/app/Shell.hpp"

#include "Orvelline/account/AccountGate.hpp"

#include "Orvelline/barstate/RowPanelHooks.hpp"
#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/census/CensusMenu.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/feedback/FeedbackComposerWindow.hpp"
#include "Orvelline/restore/LayoutRestore.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/foundation/OrvellineMark.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "Orvelline/system/AppPresence.hpp"
#include "Orvelline/system/FocusGate.hpp"
#include "Orvelline/updater/Experience.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/migration/ReconnectWizard.hpp"
#include "Orvelline/wizard/WizardWindow.hpp"
#include "Orvelline/updater/QVUpdate.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/ui/AboutPanel.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Event.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

using platform::ui::Application;
using platform::ui::Menu;
using platform::ui::MenuItem;
using platform::ui::StatusBar;
using platform::ui::StatusItem;

namespace {

// The Help menu the app's own items go into.
constexpr const char* kLogoToolTip = "Orvelline: click to open your menu bar";
constexpr const char* kSignInAgainToolTip = "Orvelline: sign in again (right-click, then Sign in to Orvelline again)";
const std::string kLossToolTipPrefix = "Orvelline lost ";

// A menu row whose action reaches the shell while it exists.
std::shared_ptr<MenuItem> row(const std::weak_ptr<Shell>& weak, const std::string& title, void (Shell::*fn)(),
                              const std::string& key = {}) {
    return MenuItem::make(
        title,
        [weak, fn](MenuItem&) {
            if (auto self = weak.lock()) ((*self).*fn)();
        },
        key);
}

} // namespace

void Shell::makeLogoItem() {
    if (Concealer27::inUse() && !SeatStore::seat(OwnItems::logoName) && !OwnItems::storedSnapshot().count(OwnItems::logoName))
        SeatStore::setSeat(OwnItems::logoName, OwnItems::rightEndLogoSeat);
    OwnItems::ensureSeat(OwnItems::logoName); // a fresh item lands on the visible side
    item_ = StatusBar::system().statusItem(StatusItem::variableLength, OwnItems::logoName);
    if (auto button = item_->button()) {
        button->setIdentifier(OwnItems::logoName);
        if (auto mark = orvellineMark(LogoLook::markSide)) {
            mark->setTemplate(true);
            mark->setAccessibilityDescription(Curtain::logoLabel);
            button->setImage(*mark);
        }
        button->setToolTip(kLogoToolTip);
        std::weak_ptr<Shell> weak = weak_from_this();
        button->action = [weak](platform::ui::Control&) {
            if (auto self = weak.lock()) self->logoClicked();
        };
        button->sendActionOn = platform::ui::mask::leftMouseUp | platform::ui::mask::rightMouseUp;
        // From here on the logo look owns image, tooltip and label.
        LogoLook::setButton(button);
        LogoLook::watchSetting();
        LogoLook::refresh();
        // The logo look keeps this tooltip while it stands.
        if (AccountGate::signInLeftBehind()) button->setToolTip(kSignInAgainToolTip);
    }
    if (logoHiddenByChoice()) item_->setVisible(false); // Dock only: the item exists, unseen
}

void Shell::buildLogoMenu() {
    std::weak_ptr<Shell> weak = weak_from_this();
    auto menu = Menu::make();
    auto header = MenuItem::make("Orvelline " + APP_VERSION + ": stage your menu bar");
    header->setEnabled(false);
    menu->addItem(header);
    menu->addItem(AppPresence::shared().openWindowMenuItem());
    menu->addSeparator();
    auto census = MenuItem::make("Menu Bar Items");
    census->setSubmenu(censusMenu_->submenu);
    menu->addItem(census);
    // The bar is read while the person is still in the logo menu, so the
    // submenu opens on a fresh reading.
    menu->needsUpdate = [weak](Menu&) {
        if (auto self = weak.lock()) self->censusMenu_->refresh();
    };
    rulesMenu_->needsUpdate = [weak](Menu& m) {
        if (auto self = weak.lock()) self->menuNeedsUpdate(m);
    };
    auto rulesRow = MenuItem::make("Rules");
    rulesRow->setSubmenu(rulesMenu_);
    menu->addItem(rulesRow);
    menu->addSeparator();
    signInAgainRow_ = row(weak, "Sign in to Orvelline again…", &Shell::signInAgainClicked);
    signInAgainRow_->hidden = true;
    menu->addItem(signInAgainRow_);
    menu->addItem(row(weak, "Open the bar panel…", &Shell::openBarPanel));
    menu->addItem(row(weak, "Restore my layout", &Shell::restoreLayoutClicked));
    menu->addSeparator();
    menu->addItem(row(weak, "Settings…", &Shell::openSettings, ","));
    menu->addItem(AppPresence::shared().showInMenuItem());
    menu->addSeparator();
    menu->addItem(row(weak, "Quit Orvelline", &Shell::quit, "q"));
    shellMenu_ = menu;
}

void Shell::showPermissionLossMark(const std::set<std::string>& ids) {
    auto button = item_ ? item_->button() : nullptr;
    if (permissionLossRow_) {
        if (shellMenu_) shellMenu_->removeItem(permissionLossRow_);
        permissionLossRow_.reset();
    }
    if (permissionLossDot_) {
        permissionLossDot_->removeFromSuperview();
        permissionLossDot_.reset();
    }
    if (ids.empty()) {
        // The logo look's own tooltip again.
        if (button) {
            if (AccountGate::signInLeftBehind()) button->setToolTip(kSignInAgainToolTip);
            else if (auto shown = LogoLook::shown()) button->setToolTip(LogoLook::toolTip(*shown));
            else button->setToolTip(kLogoToolTip);
            button->setNeedsDisplay();
        }
        return;
    }
    std::string titles;
    for (const auto& title : QVPermissionWizard::permissionTitles(ids)) titles += (titles.empty() ? "" : " and ") + title;
    permissionLossRow_ = row(weak_from_this(), "Turn on " + titles + "…", &Shell::openPermissionWizardFromMark);
    if (shellMenu_) shellMenu_->insertItem(permissionLossRow_, 0);
    if (!button) return;
    // Part of the logo's own picture, so it shows on the bar.
    const auto bounds = button->bounds();
    permissionLossDot_ = std::make_shared<platform::ui::View>(platform::Rect{bounds.maxX() - 6, bounds.maxY() - 7, 5, 5});
    permissionLossDot_->layer().backgroundColor = platform::Color::systemRed();
    permissionLossDot_->layer().cornerRadius = 2.5;
    button->addSubview(permissionLossDot_);
    button->setToolTip(kLossToolTipPrefix + titles + ". Click the logo, then Turn on.");
    button->setNeedsDisplay();
}

void Shell::openPermissionWizardFromMark() { QVPermissionWizard::present(true); }

void Shell::logoClicked() {
    (void)FocusGate::runHeld(); // a window held back at launch shows now; the click goes on
    if (QVReconnectWizard::showHeldIfAny()) return; // the click showed the held reconnect page
    const auto& e = Application::shared().currentEvent();
    const bool menuGesture =
        e && (e->type == platform::ui::EventType::RightMouseUp || (e->modifierFlags & platform::ui::modifier::control));
    if (menuGesture && shellMenu_ && item_ && item_->button()) {
        auto button = item_->button();
        if (signInAgainRow_) signInAgainRow_->hidden = !AccountGate::signInLeftBehind();
        shellMenu_->popUp(nullptr, {0, button->bounds().maxY() + 4}, button.get());
        return;
    }
    // The row panel instead of the curtain: the chevron's closed curtain, or
    // a laptop screen alone.
    auto toggleRows = [&](const char* feature) {
        Stats::record(feature);
        std::optional<platform::ui::Screen> screen;
        if (item_ && item_->button())
            if (auto* window = item_->button()->window()) screen = window->screen();
        if (!screen) screen = platform::ui::Screen::main();
        if (!screen) screen = platform::ui::Screen::primary();
        if (!screen) return;
        const bool row2 = e && (e->modifierFlags & platform::ui::modifier::option);
        RowPanelHooks::toggleOn(*screen, row2);
    };
    if (LogoLook::style() == LogoLook::Style::chevron && Curtain::isEnabled() && Curtain::collapsed()) {
        toggleRows("logo.chevron");
        return;
    }
    auto stored = platform::Defaults::standard().get(OwnItems::logoOpensRowsKey);
    const std::optional<bool> setting = stored && stored->isBool() ? stored->asBool() : std::nullopt;
    if (OwnItems::logoOpensRows(OwnItems::isPortableMode(), setting)) {
        toggleRows("logo.rows");
        return;
    }
    if (hide_) hide_->toggleCollapseFromLogo();
}

void Shell::openSettings() { SettingsWindowController::shared().show(); }

void Shell::signInAgainClicked() {
    if (openAccountSettings) openAccountSettings();
}

void Shell::openBarPanel() {
    BucketController::shared().toggle(item_ ? item_->button().get() : nullptr);
}

// The person's own request: it may drag at once and close the stage back.
void Shell::restoreLayoutClicked() { LayoutRestore::restore(true); }

void Shell::installMainMenu() {
    std::weak_ptr<Shell> weak = weak_from_this();
    auto& app = Application::shared();
    auto& presence = AppPresence::shared();
    auto standard = [](const std::string& title, const std::string& action, const std::string& key,
                       std::function<void(MenuItem&)> run = {}) {
        auto item = MenuItem::make(title, std::move(run), key);
        item->actionName = action;
        return item;
    };
    auto main = Menu::make();
    auto holding = [&main](const std::shared_ptr<Menu>& menu) {
        auto holder = MenuItem::make("");
        holder->setSubmenu(menu);
        main->addItem(holder);
    };

    auto appMenu = Menu::make(APP_NAME);
    appMenu->addItem(row(weak, "About " + APP_NAME, &Shell::showAbout));
    appMenu->addSeparator();
    auto settings = row(weak, "Settings…", &Shell::openSettings, ",");
    settings->actionName = "openSettings:";
    appMenu->addItem(settings);
    appMenu->addItem(presence.showInMenuItem());
    appMenu->addSeparator();
    appMenu->addItem(standard("Hide " + APP_NAME, "hide:", "h"));
    appMenu->addItem(row(weak, "Quit " + APP_NAME, &Shell::quit, "q"));
    holding(appMenu);

    auto editMenu = Menu::make("Edit");
    editMenu->addItem(standard("Undo", "undo:", "z"));
    editMenu->addItem(standard("Redo", "redo:", "Z"));
    editMenu->addSeparator();
    editMenu->addItem(standard("Cut", "cut:", "x"));
    editMenu->addItem(standard("Copy", "copy:", "c"));
    editMenu->addItem(standard("Paste", "paste:", "v"));
    editMenu->addItem(standard("Select All", "selectAll:", "a"));
    holding(editMenu);

    auto windowMenu = Menu::make("Window");
    // Close and Minimize go to the key window along the responder chain.
    windowMenu->addItem(standard("Close", "performClose:", "w"));
    windowMenu->addItem(standard("Minimize", "performMiniaturize:", "m"));
    windowMenu->addSeparator();
    windowMenu->addItem(presence.openWindowMenuItem());
    holding(windowMenu);
    app.setWindowsMenu(windowMenu);

    auto help = helpMenu();
    // "Send Feedback…" is the Help menu's last item, after the updater's.
    help->addSeparator();
    help->addItem(FeedbackMenu::item());
    holding(help);
    app.setHelpMenu(help);

    app.setMainMenu(main); // replaces the presence's fallback menu
    // The updater's rows, now that there is an application menu to put them
    // in: its own posted try may have run before this menu existed.
    QVUpdateExperience::ensureMenu();
}

void Shell::showAbout() {
    platform::ui::AboutPanelOptions options;
    options.applicationName = APP_NAME;
    aboutPanel_ = platform::ui::orderFrontStandardAboutPanel(options);
    Application::shared().activate(true);
}

void Shell::quit() {
    Stats::flushNow();
    // A pending update is handed to its shim first (its signature checked
    // again off the main thread), then the app ends.
    QVUpdate::installPendingOnQuitThen([] { Application::shared().terminate(); });
}

} // namespace orv
