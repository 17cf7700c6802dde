// The Help menu and the updater's start at launch.
#include "Orvelline/app/Shell.hpp"

#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "Orvelline/system/FocusGate.hpp"
#include "Orvelline/updater/Dialogs.hpp"
#include "Orvelline/updater/Experience.hpp"
#include "Orvelline/updater/Menus.hpp"
#include "Orvelline/updater/QVUpdate.hpp"
#include "platform/defaults/Defaults.hpp"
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

// Only a quit the updater marked for its relaunch keeps the windows.
void Shell::rememberWindowsForUpdate() {
    auto& defaults = platform::Defaults::standard();
    if (!defaults.getString("QVUpdateJustUpdatedTo")) return;
    platform::ValueArray open;
    if (SettingsWindowController::isOpenNow) open.push_back(platform::Value(std::string("settings")));
    if (BucketController::shared().isOpen()) open.push_back(platform::Value(std::string("board")));
    defaults.set(windowsBeforeUpdateKey, platform::Value(std::move(open)));
}

void Shell::reopenWindowsAfterUpdate() {
    auto& defaults = platform::Defaults::standard();
    const auto record = defaults.getArray(windowsBeforeUpdateKey);
    defaults.remove(windowsBeforeUpdateKey);
    if (!record) return;
    bool settings = false, board = false;
    for (const auto& v : *record) {
        const auto name = v.asString();
        if (!name) continue;
        settings = settings || *name == "settings";
        board = board || *name == "board";
    }
    if (!settings && !board) return;
    auto reopen = [settings, board] {
        if (settings) SettingsWindowController::shared().show();
        if (board) BucketController::shared().open(nullptr);
    };
    // A relaunch in the background shows them at the next click on the logo.
    FocusGate::whenPersonOpened("windows open before the update", reopen,
                                [reopen] { FocusGate::holdForNextClick(reopen); });
}

} // namespace orv
