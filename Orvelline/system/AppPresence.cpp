#include "Orvelline/system/AppPresence.hpp"

#include <cstdio>
#include <cstdlib>

#include "Orvelline/system/FocusGate.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/AboutPanel.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/Window.hpp"

namespace orv {

using platform::ui::Application;
using platform::ui::Menu;
using platform::ui::MenuItem;

std::string title(PresenceChoice choice) { return choice == PresenceChoice::dockOnly ? "Dock only" : "Menu bar"; }
bool showsDock(PresenceChoice choice) { return choice == PresenceChoice::dockOnly; }
bool showsMenuBar(PresenceChoice choice) { return choice == PresenceChoice::menuBar; }

std::optional<PresenceChoice> presenceChoice(int64_t raw) {
    if (raw == 0) return PresenceChoice::menuBar;
    if (raw == 1) return PresenceChoice::dockOnly;
    return std::nullopt;
}

namespace PresenceRules {

Resolved resolve(std::optional<int64_t> stored, bool migrated) {
    if (!migrated) return {PresenceChoice::menuBar, true};
    return {stored == 1 ? PresenceChoice::dockOnly : PresenceChoice::menuBar, false};
}

bool wantsRegular(PresenceChoice choice, int visibleWindows) {
    return choice == PresenceChoice::dockOnly || visibleWindows > 0;
}

bool acceptsReopen(double processAge, bool isActive) { return processAge >= loginRaceSeconds || isActive; }

} // namespace PresenceRules

namespace {

platform::Defaults*& chosenStore() {
    static platform::Defaults* store = nullptr;
    return store;
}

std::shared_ptr<AppPresence>& sharedPresence() {
    static std::shared_ptr<AppPresence> presence;
    return presence;
}

std::string bundleAppName() {
    if (auto name = platform::host::infoString("CFBundleDisplayName")) return *name;
    if (auto name = platform::host::infoString("CFBundleName")) return *name;
    return "App";
}

void activateIgnoringOthers() { Application::shared().activate(true); }

std::shared_ptr<MenuItem> standardItem(const std::string& title, const std::string& actionName,
                                       const std::string& key, std::function<void(MenuItem&)> action = {}) {
    auto item = MenuItem::make(title, std::move(action), key);
    item->actionName = actionName;
    return item;
}

} // namespace

platform::Defaults& presenceStore() {
    auto*& store = chosenStore();
    if (!store) {
        const char* suite = std::getenv("QUELMAR_CAPTURE_DEFAULTS_SUITE");
        // A suite that cannot be opened falls back without a message.
        if (suite && *suite) store = platform::Defaults::suite(suite);
        if (!store) store = &platform::Defaults::standard();
    }
    return *store;
}

AppPresence& AppPresence::shared() {
    auto& presence = sharedPresence();
    if (!presence) presence = make(presenceStore());
    return *presence;
}

std::shared_ptr<AppPresence> AppPresence::make(platform::Defaults& store) {
    return std::make_shared<AppPresence>(store);
}

void AppPresence::resetSharedForTests() {
    sharedPresence().reset();
    chosenStore() = nullptr;
}

AppPresence::AppPresence(platform::Defaults& store)
    : appName(bundleAppName()), store_(store), launchedAt_(platform::Clock::uptime()) {
    const auto stored = store_.get(PresenceRules::key);
    std::optional<int64_t> raw;
    if (stored) raw = stored->asInteger(); // a text or a fraction counts as absent
    const bool migrated = store_.getBool(PresenceRules::migratedKey).value_or(false);
    const auto resolved = PresenceRules::resolve(raw, migrated);
    choice_ = resolved.choice;
    if (resolved.writeMarker)
        store_.setMany({{PresenceRules::key, platform::Value(int64_t(0))}, {PresenceRules::migratedKey, platform::Value(true)}});
}

void AppPresence::launch() {
    platform::assertMain("AppPresence::launch");
    applyPolicy();
    auto main = Application::shared().mainMenu();
    if (!main || main->numberOfItems() == 0) installMainMenu();
    if (watching_) return;
    watching_ = true;
    namespace note = platform::ui::note;
    std::weak_ptr<AppPresence> weak = weak_from_this();
    for (const std::string* name : {&note::windowDidBecomeKey, &note::windowDidBecomeMain, &note::windowWillClose,
                                    &note::windowDidMiniaturize, &note::windowDidDeminiaturize,
                                    &note::windowDidChangeOcclusionState, &note::appDidUnhide})
        (void)platform::NotificationCenter::defaultCenter().addObserver(
            *name, platform::Delivery::MainQueue, [weak](const platform::Notification&) {
                if (auto self = weak.lock()) self->windowsChanged();
            });
}

void AppPresence::applyPolicy() {
    auto& app = Application::shared();
    // Unhiding posts did-unhide, which re-applies it through window watching.
    if (app.isHidden()) return;
    using platform::ui::ActivationPolicy;
    const auto wanted = PresenceRules::wantsRegular(choice_, visibleWindowCount()) ? ActivationPolicy::Regular
                                                                                   : ActivationPolicy::Accessory;
    if (app.activationPolicy() == wanted) return;
    app.setActivationPolicy(wanted);
    if (wanted == ActivationPolicy::Accessory) platform::host::disableSecureEventInput();
}

int AppPresence::visibleWindowCount() const {
    int count = 0;
    for (const auto& w : Application::shared().windows())
        if ((w->styleMask() & platform::ui::style::titled) && !w->isPanel() && !w->isClosed() &&
            (w->isVisible() || w->isMiniaturized()))
            ++count;
    return count;
}

void AppPresence::windowsChanged() {
    for (const auto& w : Application::shared().windows())
        if (w->styleMask() & platform::ui::style::titled) w->setRestorable(false);
    std::weak_ptr<AppPresence> weak = weak_from_this();
    platform::MainLoop::post([weak] {
        if (auto self = weak.lock()) self->applyPolicy();
    });
}

void AppPresence::installMainMenu() {
    auto& app = Application::shared();
    const std::string name = appName;
    auto appMenu = Menu::make(name);
    appMenu->addItem(standardItem("About " + name, "orderFrontStandardAboutPanel:", "", [name](MenuItem&) {
        platform::ui::AboutPanelOptions options;
        options.applicationName = name;
        (void)platform::ui::orderFrontStandardAboutPanel(options);
    }));
    appMenu->addSeparator();
    appMenu->addItem(standardItem("Settings…", "openSettings:", ",",
                                  [](MenuItem&) { PresenceMenuTarget::shared().openSettings(); }));
    appMenu->addItem(showInMenuItem());
    appMenu->addSeparator();
    // Rows that only name a standard action go along the responder chain and
    // are enabled while something there performs it.
    appMenu->addItem(standardItem("Hide " + name, "hide:", "h"));
    auto hideOthers = standardItem("Hide Others", "hideOtherApplications:", "h");
    hideOthers->keyEquivalentModifierMask = platform::ui::modifier::command | platform::ui::modifier::option;
    appMenu->addItem(hideOthers);
    appMenu->addItem(standardItem("Show All", "unhideAllApplications:", ""));
    appMenu->addSeparator();
    appMenu->addItem(standardItem("Quit " + name, "terminate:", "q", [](MenuItem&) { Application::shared().terminate(); }));

    auto editMenu = Menu::make("Edit");
    editMenu->addItem(standardItem("Undo", "undo:", "z"));
    editMenu->addItem(standardItem("Redo", "redo:", "Z"));
    editMenu->addSeparator();
    editMenu->addItem(standardItem("Cut", "cut:", "x"));
    editMenu->addItem(standardItem("Copy", "copy:", "c"));
    editMenu->addItem(standardItem("Paste", "paste:", "v"));
    editMenu->addItem(standardItem("Select All", "selectAll:", "a"));

    auto windowMenu = Menu::make("Window");
    windowMenu->addItem(standardItem("Minimize", "performMiniaturize:", "m"));
    windowMenu->addItem(standardItem("Zoom", "performZoom:", ""));
    windowMenu->addItem(standardItem("Close", "performClose:", "w"));
    windowMenu->addSeparator();
    windowMenu->addItem(openWindowMenuItem());

    auto main = Menu::make();
    std::vector<std::shared_ptr<Menu>> menus{appMenu, editMenu, windowMenu};
    std::shared_ptr<Menu> help = helpMenuSource ? helpMenuSource() : nullptr;
    if (help) menus.push_back(help);
    for (const auto& sub : menus) {
        auto holder = MenuItem::make("");
        holder->setSubmenu(sub);
        main->addItem(holder);
    }
    app.setWindowsMenu(windowMenu);
    if (help) app.setHelpMenu(help);
    app.setMainMenu(main);
}

std::shared_ptr<MenuItem> AppPresence::showInMenuItem() {
    auto item = MenuItem::make("Show In");
    auto submenu = Menu::make("Show In");
    for (PresenceChoice c : allPresenceChoices) {
        auto row = standardItem(title(c), "pick:", "", [](MenuItem& sender) { PresenceMenuTarget::shared().pick(sender); });
        row->tag = int(c);
        row->state = c == choice_ ? platform::ui::ControlState::On : platform::ui::ControlState::Off;
        submenu->addItem(row);
    }
    submenu->needsUpdate = [](Menu& menu) { PresenceMenuTarget::shared().menuNeedsUpdate(menu); };
    item->setSubmenu(submenu);
    return item;
}

std::shared_ptr<MenuItem> AppPresence::openWindowMenuItem() {
    return standardItem("Open " + appName, "openWindow:", "", [](MenuItem&) { PresenceMenuTarget::shared().openWindow(); });
}

void AppPresence::didFinishLaunching(bool mainWindow) {
    if (setStatusItemVisible) setStatusItemVisible(showsMenuBar(choice_));
    const bool launchedBefore = store_.getBool(PresenceRules::launchedKey).value_or(false);
    store_.set(PresenceRules::launchedKey, platform::Value(true));
    if (!launchedBefore && !openWindowOnFirstRun) return;
    if (!mainWindow) return;
    // Asked on every launch; the gate shows it only when a person opened the app.
    std::weak_ptr<AppPresence> weak = weak_from_this();
    PersonGate::whenPersonOpened([weak] {
        if (auto self = weak.lock(); self && self->openMainWindow) self->openMainWindow();
    });
}

void AppPresence::reopen() {
    const double age = platform::Clock::uptime() - launchedAt_;
    if (!PresenceRules::acceptsReopen(age, PersonGate::isActive && PersonGate::isActive())) {
        char line[96];
        std::snprintf(line, sizeof line, "AppPresence: reopen ignored inside the %.0fs login race",
                      PresenceRules::loginRaceSeconds);
        platform::host::systemLog(line);
        return;
    }
    std::weak_ptr<AppPresence> weak = weak_from_this();
    PersonGate::whenPersonOpened(
        [weak] {
            if (auto self = weak.lock()) self->showWindowNow();
        },
        [] { platform::host::systemLog("AppPresence: background reopen, no window"); });
}

void AppPresence::showWindowNow() {
    if (openMainWindow) openMainWindow();
    applyPolicy();
    activateIgnoringOthers();
}

void AppPresence::set(PresenceChoice choice) {
    if (choice == choice_) return;
    choice_ = choice;
    store_.set(PresenceRules::key, platform::Value(int64_t(choice)));
    applyPolicy();
    if (setStatusItemVisible) setStatusItemVisible(showsMenuBar(choice));
    platform::NotificationCenter::defaultCenter().post(appPresenceChangedNotice);
}

PresenceMenuTarget& PresenceMenuTarget::shared() {
    static PresenceMenuTarget target;
    return target;
}

void PresenceMenuTarget::pick(const MenuItem& sender) {
    if (auto choice = presenceChoice(sender.tag)) AppPresence::shared().set(*choice);
}

void PresenceMenuTarget::openWindow() {
    auto& presence = AppPresence::shared();
    if (presence.openMainWindow) presence.openMainWindow();
    presence.applyPolicy();
    activateIgnoringOthers();
}

void PresenceMenuTarget::openSettings() {
    auto& presence = AppPresence::shared();
    if (presence.openSettings) presence.openSettings();
    activateIgnoringOthers();
}

void PresenceMenuTarget::menuNeedsUpdate(Menu& menu) {
    const int current = int(AppPresence::shared().choice());
    for (const auto& item : menu.items())
        if (item->actionName == "pick:")
            item->state = item->tag == current ? platform::ui::ControlState::On : platform::ui::ControlState::Off;
}

} // namespace orv
