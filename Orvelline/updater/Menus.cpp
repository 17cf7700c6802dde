// The Help menu, the update items and the "Software Update" submenu.
#include "Orvelline/updater/Menus.hpp"

#include "Orvelline/updater/BundleInfo.hpp"
#include "Orvelline/updater/QVUpdate.hpp"
#include "platform/net/Url.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Feedback.hpp"
#include "platform/ui/Menu.hpp"

namespace orv {

using platform::ui::Menu;
using platform::ui::MenuItem;

namespace {

bool shipsHelpBook() {
    const auto bundle = QVUpdate::runningBundlePath();
    if (!bundle) return false;
    const auto info = QVUpdate::detail::readInfo(*bundle);
    return info && info->count("CFBundleHelpBookName") > 0;
}

// Opens a stored web address when it is one.
void openStored(const std::optional<std::string>& address) {
    if (address && platform::net::Url::parse(*address)) (void)platform::ui::feedback::openURL(*address);
}

std::shared_ptr<MenuItem> actionItem(const std::string& title, const std::string& actionName,
                                     void (QVMenuController::*action)()) {
    auto item = MenuItem::make(title, [action](MenuItem&) { (QVMenuController::shared().*action)(); });
    item->actionName = actionName;
    return item;
}

// A separator unless the menu is empty or already ends in one.
void separateIfNeeded(Menu& menu) {
    if (menu.numberOfItems() == 0 || menu.items().back()->isSeparator()) return;
    menu.addSeparator();
}

} // namespace

// ---- QVMenuController

QVMenuController::QVMenuController() { wrapStatusHook(); }

void QVMenuController::wrapStatusHook() {
    // The status line follows what the updater reports, after whoever
    // listened before.
    auto earlier = QVUpdate::onStatus;
    QVUpdate::onStatus = [earlier](const std::string& text) {
        if (earlier) earlier(text);
        platform::MainLoop::post([text] {
            if (auto item = QVMenuController::shared().statusMenuItem.lock()) item->title = "Updates: on · " + text;
        });
    };
}

QVMenuController& QVMenuController::shared() {
    static auto* controller = new QVMenuController();
    return *controller;
}

std::string QVMenuController::statusLine() const {
    if (auto version = QVUpdate::pendingUpdateVersion(); version && QVUpdate::hasPendingUpdate())
        return "Update v" + *version + " ready: choose Check for Updates to install";
    return QVUpdate::autoCheck() ? "Updates: automatic" : "Updates: manual (auto-check off)";
}

void QVMenuController::menuNeedsUpdate(Menu& menu) const {
    if (menu.title != "Software Update") return;
    for (const auto& item : menu.items()) {
        const std::string& a = item->actionName;
        std::optional<bool> on;
        if (a == toggleMaster) on = QVUpdate::fullyAutomatic();
        else if (a == toggleCheck) on = QVUpdate::autoCheck();
        else if (a == toggleDownload) on = QVUpdate::autoDownload();
        else if (a == toggleInstall) on = QVUpdate::autoInstall();
        else if (a == toggleSilent) on = QVUpdate::silentWhenActive();
        if (on) item->state = *on ? platform::ui::ControlState::On : platform::ui::ControlState::Off;
    }
}

void QVMenuController::checkNow() { (void)QVUpdate::checkNow(true); }
void QVMenuController::updToggleMaster() { QVUpdate::setFullyAutomatic(!QVUpdate::fullyAutomatic()); }
void QVMenuController::updToggleCheck() { QVUpdate::setAutoCheck(!QVUpdate::autoCheck()); }
void QVMenuController::updToggleDownload() { QVUpdate::setAutoDownload(!QVUpdate::autoDownload()); }
void QVMenuController::updToggleInstall() { QVUpdate::setAutoInstall(!QVUpdate::autoInstall()); }
void QVMenuController::updToggleSilent() { QVUpdate::setSilentWhenActive(!QVUpdate::silentWhenActive()); }

void QVMenuController::openHelp() {
    if (shipsHelpBook()) {
        (void)platform::ui::Application::shared().sendAction("showHelp:");
        return;
    }
    openStored(websiteURL);
}

void QVMenuController::openReleaseNotes() { openStored(releaseNotesURL); }
void QVMenuController::openWebsite() { openStored(websiteURL); }

std::optional<std::string> QVMenuController::supportMailAddress() const {
    if (!supportEmail) return std::nullopt;
    const std::string subject = appName + " support (" + QVUpdate::currentVersionString() + ")";
    return "mailto:" + *supportEmail + "?subject=" + platform::net::queryAllowedEncoded(subject);
}

void QVMenuController::contactSupport() {
    if (auto address = supportMailAddress(); address && platform::net::Url::parse(*address))
        (void)platform::ui::feedback::openURL(*address);
}

// ---- QVStandard

namespace QVStandard {

std::shared_ptr<Menu> helpMenu(const std::string& appName, const std::optional<std::string>& website,
                               const std::optional<std::string>& supportEmail,
                               const std::optional<std::string>& releaseNotes) {
    auto& c = QVMenuController::shared();
    if (website) c.websiteURL = website;
    if (releaseNotes) c.releaseNotesURL = releaseNotes;
    if (supportEmail) {
        c.supportEmail = supportEmail;
        c.appName = appName;
    }
    auto menu = Menu::make("Help");
    if (website || shipsHelpBook()) menu->addItem(actionItem(appName + " Help", "openHelp:", &QVMenuController::openHelp));
    if (releaseNotes) menu->addItem(actionItem("What's New", "openReleaseNotes:", &QVMenuController::openReleaseNotes));
    separateIfNeeded(*menu);
    if (website) menu->addItem(actionItem(appName + " Website", "openWebsite:", &QVMenuController::openWebsite));
    if (supportEmail)
        menu->addItem(actionItem("Contact Support…", "contactSupport:", &QVMenuController::contactSupport));
    separateIfNeeded(*menu);
    appendUpdateItems(*menu);
    return menu;
}

void appendUpdateItems(Menu& menu) {
    auto& c = QVMenuController::shared();
    menu.addItem(actionItem("Check for Updates…", "checkNow:", &QVMenuController::checkNow));
    auto status = MenuItem::make(c.statusLine());
    status->setEnabled(false);
    menu.addItem(status);
    c.statusMenuItem = status;
}

std::shared_ptr<MenuItem> updateSubmenu(const std::string& appName) {
    using C = QVMenuController;
    auto item = MenuItem::make("Software Update");
    auto submenu = Menu::make("Software Update");
    auto toggle = [&submenu](const std::string& title, const char* name, void (C::*action)(), bool on) {
        auto row = actionItem(title, name, action);
        row->state = on ? platform::ui::ControlState::On : platform::ui::ControlState::Off;
        submenu->addItem(row);
    };
    toggle("Automatically keep " + appName + " up to date", C::toggleMaster, &C::updToggleMaster,
           QVUpdate::fullyAutomatic());
    submenu->addSeparator();
    toggle("Automatically check for updates", C::toggleCheck, &C::updToggleCheck, QVUpdate::autoCheck());
    toggle("Automatically download updates", C::toggleDownload, &C::updToggleDownload, QVUpdate::autoDownload());
    toggle("Automatically install updates", C::toggleInstall, &C::updToggleInstall, QVUpdate::autoInstall());
    toggle("Install updates silently, even while I'm using " + appName, C::toggleSilent, &C::updToggleSilent,
           QVUpdate::silentWhenActive());
    submenu->needsUpdate = [](Menu& menu) { QVMenuController::shared().menuNeedsUpdate(menu); };
    item->setSubmenu(submenu);
    return item;
}

} // namespace QVStandard

} // namespace orv
