// The presence: the stored choice and its one-time reset, the activation
// policy over the app's windows, the menus, and the person-opened gates, on
// virtual time with the application object as the window server sees it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Orvelline/system/AppPresence.hpp"
#include "Orvelline/system/FocusGate.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/host/Host.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/Window.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using platform::Value;
using platform::ui::ActivationPolicy;
using platform::ui::Application;
namespace ui = platform::ui;

namespace {

class Presence : public ::testing::Test {
protected:
    orvtest::VirtualTime time_;
    platform::Defaults& store = platform::Defaults::standard();

    void SetUp() override {
        Application::shared().resetForTests();
        Application::shared().setMainMenu(nullptr);
    }
    void TearDown() override {
        for (auto& w : windows) w->close();
        windows.clear();
        Application::shared().setMainMenu(nullptr);
        Application::shared().setWindowsMenu(nullptr);
        Application::shared().resetForTests();
    }

    std::shared_ptr<ui::Window> window(const std::string& kind) {
        std::shared_ptr<ui::Window> w;
        if (kind == "panel") w = ui::Panel::make({0, 0, 200, 100});
        else w = ui::Window::make({0, 0, 200, 100}, kind == "untitled" ? 0u : unsigned(ui::style::titled));
        windows.push_back(w);
        if (kind == "closed") {
            w->orderFront();
            w->close();
        } else if (kind == "miniaturized") {
            w->orderFront();
            w->miniaturize();
        } else {
            w->orderFront();
        }
        return w;
    }

    std::vector<std::shared_ptr<ui::Window>> windows;
};

TEST(PresenceRules, ResolveMovesEveryStoreToTheMenuBarOnce) {
    struct Row {
        std::optional<int64_t> stored;
        bool migrated;
        PresenceChoice choice;
        bool writeMarker;
    };
    const Row rows[] = {{1, false, PresenceChoice::menuBar, true},   {1, true, PresenceChoice::dockOnly, false},
                        {2, true, PresenceChoice::menuBar, false},   {0, true, PresenceChoice::menuBar, false},
                        {std::nullopt, true, PresenceChoice::menuBar, false}, {std::nullopt, false, PresenceChoice::menuBar, true}};
    for (const auto& r : rows) {
        const auto got = PresenceRules::resolve(r.stored, r.migrated);
        EXPECT_EQ(got.choice, r.choice) << r.stored.value_or(-1) << " " << r.migrated;
        EXPECT_EQ(got.writeMarker, r.writeMarker) << r.stored.value_or(-1) << " " << r.migrated;
    }
    EXPECT_FALSE(presenceChoice(2));
    EXPECT_TRUE(PresenceRules::acceptsReopen(30, false));
    EXPECT_FALSE(PresenceRules::acceptsReopen(29.9, false));
    EXPECT_TRUE(PresenceRules::acceptsReopen(1, true));
}

TEST_F(Presence, TheFirstCreationResetsAStoredDockOnlyOnceThenHonoursIt) {
    store.set(PresenceRules::key, Value(int64_t(1)));
    EXPECT_EQ(AppPresence::make(store)->choice(), PresenceChoice::menuBar);
    EXPECT_EQ(store.getInteger(PresenceRules::key), 0);
    EXPECT_EQ(store.getBool(PresenceRules::migratedKey), true);

    AppPresence::make(store)->set(PresenceChoice::dockOnly);
    EXPECT_EQ(AppPresence::make(store)->choice(), PresenceChoice::dockOnly);

    // A text or an unknown number reads as the menu bar.
    store.set(PresenceRules::key, Value(std::string("1")));
    EXPECT_EQ(AppPresence::make(store)->choice(), PresenceChoice::menuBar);
    store.set(PresenceRules::key, Value(int64_t(2)));
    EXPECT_EQ(AppPresence::make(store)->choice(), PresenceChoice::menuBar);
}

TEST_F(Presence, TheCaptureSuiteHoldsTheKeysWhenItOpens) {
    {
        orvtest::ScopedEnv env("QUELMAR_CAPTURE_DEFAULTS_SUITE", "com.zentrova.capture");
        AppPresence::resetSharedForTests();
        AppPresence::shared().set(PresenceChoice::dockOnly);
        EXPECT_EQ(platform::Defaults::suite("com.zentrova.capture")->getInteger(PresenceRules::key), 1);
        EXPECT_FALSE(store.get(PresenceRules::key));
    }
    {
        // The app's own domain is no suite: the standard store, without a word.
        orvtest::ScopedEnv env("QUELMAR_CAPTURE_DEFAULTS_SUITE", platform::Defaults::appDomain().c_str());
        AppPresence::resetSharedForTests();
        EXPECT_EQ(&presenceStore(), &store);
    }
    AppPresence::resetSharedForTests();
}

// Regular exactly while Dock only is chosen or a titled, non-panel window is
// visible or miniaturized.
TEST_F(Presence, ThePolicyFollowsTheChoiceAndTheWindows) {
    struct Row {
        const char* kind;
        bool regularUnderMenuBar;
    };
    const Row rows[] = {{"titled", true}, {"miniaturized", true}, {"panel", false}, {"untitled", false}, {"closed", false}};
    for (PresenceChoice choice : allPresenceChoices)
        for (const auto& r : rows) {
            auto presence = AppPresence::make(store);
            presence->set(choice);
            auto w = window(r.kind);
            presence->applyPolicy();
            const bool regular = choice == PresenceChoice::dockOnly || r.regularUnderMenuBar;
            EXPECT_EQ(Application::shared().activationPolicy(),
                      regular ? ActivationPolicy::Regular : ActivationPolicy::Accessory)
                << title(choice) << " with a " << r.kind << " window";
            w->close();
            presence->applyPolicy();
            EXPECT_EQ(Application::shared().activationPolicy(),
                      choice == PresenceChoice::dockOnly ? ActivationPolicy::Regular : ActivationPolicy::Accessory);
        }
}

TEST_F(Presence, AHiddenAppKeepsItsPolicyUntilItIsUnhidden) {
    auto presence = AppPresence::make(store);
    presence->launch();
    presence->applyPolicy();
    ASSERT_EQ(Application::shared().activationPolicy(), ActivationPolicy::Accessory);
    const auto disables = platform::host::secureEventInputDisables();
    Application::shared().hide();
    window("titled");
    presence->applyPolicy();
    EXPECT_EQ(Application::shared().activationPolicy(), ActivationPolicy::Accessory) << "hidden: nothing changes";
    Application::shared().unhide();
    platform::MainLoop::runFor(0.01);
    EXPECT_EQ(Application::shared().activationPolicy(), ActivationPolicy::Regular) << "unhiding re-applies it";
    windows.back()->close();
    platform::MainLoop::runFor(0.01);
    EXPECT_EQ(Application::shared().activationPolicy(), ActivationPolicy::Accessory) << "closing re-applies it";
    EXPECT_EQ(platform::host::secureEventInputDisables(), disables + 1);
    EXPECT_FALSE(windows.back()->isRestorable());
}

TEST_F(Presence, LaunchTwiceWatchesOnceAndLeavesAnExistingMenu) {
    auto& center = platform::NotificationCenter::defaultCenter();
    const size_t before = center.observerCount(ui::note::windowWillClose);
    auto presence = AppPresence::make(store);
    presence->appName = "Orvelline";
    presence->launch();
    presence->launch();
    EXPECT_TRUE(presence->watching());
    EXPECT_EQ(center.observerCount(ui::note::windowWillClose), before + 1);

    // With no main menu the fallback: the app's menu, Edit, Window.
    auto main = Application::shared().mainMenu();
    ASSERT_TRUE(main);
    ASSERT_EQ(main->numberOfItems(), 3u);
    std::vector<std::string> titles;
    for (const auto& item : main->items()) titles.push_back(item->submenu()->title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Orvelline", "Edit", "Window"}));
    EXPECT_EQ(Application::shared().windowsMenu(), main->item(2)->submenu());
    // Nothing can perform Zoom, Hide Others or Show All here: disabled, never inert.
    auto windowMenu = main->item(2)->submenu();
    windowMenu->update();
    EXPECT_FALSE(windowMenu->itemWithTitle("Zoom")->isEnabled());
    EXPECT_FALSE(windowMenu->itemWithTitle("Close")->isEnabled()) << "no key window";
    EXPECT_TRUE(windowMenu->itemWithTitle("Open Orvelline")->isEnabled());

    auto own = ui::Menu::make();
    own->addItem("Kept");
    Application::shared().setMainMenu(own);
    AppPresence::make(store)->launch();
    EXPECT_EQ(Application::shared().mainMenu(), own);
}

TEST_F(Presence, SettingTheCurrentChoiceDoesNothing) {
    auto presence = AppPresence::make(store);
    store.remove(PresenceRules::key);
    int hooks = 0, posts = 0;
    presence->setStatusItemVisible = [&hooks](bool) { ++hooks; };
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        appPresenceChangedNotice, platform::Delivery::PostingThread, [&posts](const platform::Notification&) { ++posts; });
    presence->set(PresenceChoice::menuBar);
    EXPECT_FALSE(store.get(PresenceRules::key));
    EXPECT_EQ(hooks + posts, 0);
    presence->set(PresenceChoice::dockOnly);
    EXPECT_EQ(store.getInteger(PresenceRules::key), 1);
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(Application::shared().activationPolicy(), ActivationPolicy::Regular);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(Presence, TheShowInMenuPicksAndFollowsTheChoice) {
    auto& presence = AppPresence::shared();
    auto showIn = presence.showInMenuItem();
    auto menu = showIn->submenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->title, "Show In");
    ASSERT_EQ(menu->numberOfItems(), 2u);
    EXPECT_EQ(menu->item(0)->state, ui::ControlState::On);

    ui::MenuItem stray("Stray");
    stray.tag = 5;
    PresenceMenuTarget::shared().pick(stray);
    EXPECT_EQ(presence.choice(), PresenceChoice::menuBar) << "tag 5 changes nothing";

    ASSERT_TRUE(menu->performActionForItem(1));
    EXPECT_EQ(presence.choice(), PresenceChoice::dockOnly);
    presence.set(PresenceChoice::menuBar); // as the picker would
    menu->update();
    EXPECT_EQ(menu->item(0)->state, ui::ControlState::On);
    EXPECT_EQ(menu->item(1)->state, ui::ControlState::Off);
}

TEST_F(Presence, TheMainWindowIsAskedForThroughTheGateAfterTheFirstLaunch) {
    PersonGate::isActive = [] { return true; };
    int opened = 0;
    auto presence = AppPresence::make(store);
    presence->openMainWindow = [&opened] { ++opened; };
    presence->openWindowOnFirstRun = false;
    presence->didFinishLaunching();
    EXPECT_EQ(opened, 0) << "the very first launch asks for nothing";
    EXPECT_EQ(store.getBool(PresenceRules::launchedKey), true);
    presence->didFinishLaunching();
    EXPECT_EQ(opened, 1);
    PersonGate::isActive = [] { return false; };
    presence->didFinishLaunching();
    platform::MainLoop::runFor(PersonGate::activationWindow + 0.1);
    EXPECT_EQ(opened, 1) << "a launch in the background shows nothing";
}

// The gates' race between activation and the time-out.
class Gate : public ::testing::Test {
protected:
    orvtest::VirtualTime time_;
    std::vector<std::string> lines;
    int shown = 0, otherwise = 0;
    void SetUp() override {
        FocusGate::isActive = [] { return false; };
        FocusGate::record = [this](const std::string& id, const std::string& detail) { lines.push_back(id + " " + detail); };
    }
    void TearDown() override {
        FocusGate::resetForTests();
        PersonGate::resetForTests();
    }
    void ask(bool withOtherwise = true) {
        FocusGate::whenPersonOpened(
            "launch window", [this] { ++shown; }, withOtherwise ? FocusGate::Action([this] { ++otherwise; }) : nullptr);
    }
    static void becomeActive() {
        platform::NotificationCenter::defaultCenter().post(ui::note::appDidBecomeActive);
        platform::MainLoop::runFor(0.01);
    }
};

TEST_F(Gate, ActivationInsideTheWindowShowsAndTheTimeOutDoesNothing) {
    ask();
    platform::MainLoop::runFor(1.4);
    becomeActive();
    platform::MainLoop::runFor(2);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(otherwise, 0);
    EXPECT_TRUE(lines.empty());
}

TEST_F(Gate, NoActivationOrALateOneRecordsAndRunsOtherwise) {
    ask();
    platform::MainLoop::runFor(FocusGate::activationWindow + 0.1);
    becomeActive();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(otherwise, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"focus.held launch window: opened in the background, so no window was shown"}));

    ask(false); // without otherwise it only records
    platform::MainLoop::runFor(FocusGate::activationWindow + 0.1);
    EXPECT_EQ(otherwise, 1);
    EXPECT_EQ(lines.size(), 2u);

    FocusGate::isActive = [] { return true; };
    ask();
    EXPECT_EQ(shown, 1) << "an active app shows at once";
}

TEST_F(Gate, HeldActionsRunOnceOnTheNextClickAndLaterOnesWait) {
    EXPECT_FALSE(FocusGate::runHeld());
    FocusGate::holdForNextClick([this] {
        ++shown;
        FocusGate::holdForNextClick([this] { ++otherwise; });
    });
    EXPECT_EQ(FocusGate::heldCount(), 1u);
    EXPECT_TRUE(FocusGate::runHeld());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(otherwise, 0) << "held while the list ran: waits for the click after";
    EXPECT_TRUE(FocusGate::runHeld());
    EXPECT_EQ(otherwise, 1);
    EXPECT_FALSE(FocusGate::runHeld());
}

TEST_F(Gate, PersonGateRecordsNothingAndIgnoresAReplacedNotice) {
    PersonGate::isActive = [] { return false; };
    FocusGate::activationNotice = "orvelline.test.other";
    PersonGate::whenPersonOpened([this] { ++shown; }, [this] { ++otherwise; });
    platform::NotificationCenter::defaultCenter().post("orvelline.test.other");
    platform::MainLoop::runFor(PersonGate::activationWindow + 0.1);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(otherwise, 1);
    EXPECT_TRUE(lines.empty());
}

} // namespace
