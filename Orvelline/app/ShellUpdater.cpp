// The Help menu and the updater's start at launch.
#include "Orvelline/app/Shell.hpp"

#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "Orvelline/updater/Dialogs.hpp"
#include "Orvelline/updater/Experience.hpp"
#include "Orvelline/updater/Menus.hpp"
#include "Orvelline/updater/QVUpdate.hpp"
#include "platform/host/Host.hpp"
#include "platform/ui/Menu.hpp"

namespace orv {

// The Help menu, the one both main-menu builders hang: the product's help
// and website, "Check for Updates…" and the update status line. The shell's
// own items follow it after a separator.
std::shared_ptr<platform::ui::Menu> Shell::helpMenu() {
    auto website = platform::host::infoString("OrvellineWebsite");
    if (website && website->empty()) website.reset();
    return QVStandard::helpMenu(APP_NAME, website, std::nullopt, std::nullopt);
}

void Shell::startUpdater() {
    QVUpdate::appKey = QVUpdate::feedKeyFromInfo();
    QVUpdate::checkInterval = 900;
    // Replaces the Help menu's status link: the menu keeps the line it was built with.
    QVUpdate::onStatus = [](const std::string& text) { SettingsWindowController::shared().setUpdateLine(text); };
    QVUpdate::onPendingUpdate = [](const std::string& version) {
        SettingsWindowController::shared().setUpdateLine("v" + version + " is ready to install");
    };
    QVUpdate::onJustUpdated = [](const std::string& version) {
        Stats::record("update_card_shown");
        SettingsWindowController::shared().setUpdateLine("updated to v" + version);
    };
    QVUpdateExperience::adopt(APP_NAME, std::nullopt, Theme::gold(), [] { return SettingsWindowController::isOpenNow; },
                              true);
    QVUpdate::installKitDialogs();
    QVUpdate::start();
}

} // namespace orv
