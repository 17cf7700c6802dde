// The running application's shell on a fresh simulated Mac, on virtual time.
#include <gtest/gtest.h>

#include "Orvelline/profiles/ProfileWatcher.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "Orvelline/clock/ClockHandoff.hpp"
#include "Orvelline/clock/ClockItem.hpp"
#include "Orvelline/weather/CurrentLocation.hpp"
#include "Orvelline/weather/WeatherItem.hpp"
#include "Orvelline/weather/WeatherService.hpp"
#include "Orvelline/app/Shell.hpp"
#include "Orvelline/curtain/CurtainAutoClose.hpp"
#include "Orvelline/feedback/FeedbackReporter.hpp"
#include "Orvelline/barstate/RowPanelHooks.hpp"
#include "Orvelline/boards/BucketController.hpp"
#include "Orvelline/settings/SettingsWindowController.hpp"
#include "Orvelline/foundation/EscapablePanel.hpp"
#include "Orvelline/census/Census.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/account/AccountGate.hpp"
#include "Orvelline/account/ZentrovaPro.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "Orvelline/carryover/LegacyIdentity.hpp"
#include "Orvelline/permissions/PermissionWizard.hpp"
#include "Orvelline/wizard/OrvellineWizardConfig.hpp"
#include "Orvelline/restore/BarPositions.hpp"
#include "Orvelline/restore/LayoutRestore.hpp"
#include "Orvelline/rules/RulesRunner.hpp"
#include "Orvelline/system/AppPresence.hpp"
#include "Orvelline/system/FocusGate.hpp"
#include "platform/notify/DistributedNotificationCenter.hpp"
#include "platform/process/ChildProcess.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/items/CombinedSwitch.hpp"
#include "Orvelline/readouts/CombinedItem.hpp"
#include "Orvelline/verbs/RemoteVerb.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/keychain/Keychain.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/ui/AboutPanel.hpp"
#include "platform/ui/MenuBridge.hpp"
#include "platform/ui/WindowServerWindows.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"
#include "tests/curtain/CurtainTestSupport.hpp"

using namespace orv;
using platform::Value;
using platform::ui::MenuTracking;

namespace {

const std::string kSeatPrefix = "NSStatusItem Preferred Position ";

int statCount(const std::string& id) {
    for (const auto& s : Stats::snapshot())
        if (s.id == id) return s.count;
    return 0;
}

int occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

class ShellTest : public orvtest::CurtainTest {
protected:
    decltype(RowPanelHooks::toggle) wiredToggle = RowPanelHooks::toggle;
    void TearDown() override {
        if (shell) {
            if (shell->item()) platform::ui::StatusBar::system().removeStatusItem(shell->item());
            if (shell->hide()) shell->hide()->teardown();
        }
        shell.reset();
        Curtain::onCollapseApplied = nullptr;
        SettingsBridge::rebuildOwnItems = nullptr;
        SettingsBridge::logoVisiblyOnBar = SettingsBridge::logoNotWired;
        SettingsBridge::rebuildHide = nullptr;
        SettingsBridge::syncReveal = nullptr;
        SettingsBridge::reloadRules = nullptr;
        SettingsBridge::syncClock = nullptr;
        SettingsBridge::syncWeather = nullptr;
        SettingsBridge::syncCombined = nullptr;
        RemoteVerb::resetForTests();
        platform::Defaults::standard().remove(CombinedSwitch::key);
        SettingsBridge::previewWeather = SettingsBridge::noPreview;
        CurrentLocation::shared().stopObserving("menubar");
        TarrowinClockHandoff::resetForTests(); // the launch's watch
        OwnItems::parkedNote.clear();
        OwnItems::roomNote.clear();
        SeatStore::endStandAsides();
        RowPanelHooks::toggle = wiredToggle;
        platform::ui::Screen::resetProvider();
        CurtainTest::TearDown();
    }

    // The curtain, the logo and its menu as the launch makes them, without
    // the watchdogs.
    void makeShell() {
        AppPresence::shared().appName = APP_NAME; // as the launch's will-finish step sets it
        makeCurtain();
        shell = Shell::make();
        shell->adoptCurtainForTests(hide);
        shell->armLogoInvariant();
        shell->makeLogoItem();
        shell->buildLogoMenu();
        shell->wireSettings();
    }

    // A seat that puts the logo behind the divider, where a collapse eats it.
    static void seatLogoBehindDivider() {
        OwnItems::seedPositions();
        const double divider = defaults().getDouble(kSeatPrefix + OwnItems::separatorName);
        defaults().set(kSeatPrefix + OwnItems::logoName, Value(divider + 60));
    }

    // The own cluster's seats moved among the items that straddle the notch
    // (Brevanto at seat 1210 sits just right of the dead zone).
    void seatClusterInTheNotch() {
        const auto seats = OwnItems::currentSeats();
        const double shift = 1230 - seats.at(OwnItems::logoName);
        for (const auto& name : {OwnItems::logoName, OwnItems::toggleName, OwnItems::separatorName})
            defaults().set(kSeatPrefix + name, Value(seats.at(name) + shift));
        shell->rebuildOwnItems();
    }

    // The logo as the window server holds it (whichever host entered it).
    static std::optional<platform::ws::ItemInfo> serverItem(const std::string& autosave) {
        const int me = platform::host::pid();
        for (const auto& it : server().bar().items)
            if (it.pid == me && it.autosave == autosave) return it;
        return std::nullopt;
    }
    std::optional<platform::ws::ItemInfo> logoInfo() { return serverItem(OwnItems::logoName); }

    std::shared_ptr<Shell> shell;
};

TEST(ShellGeometry, BarAreasWithAndWithoutTheNotch) {
    const platform::Rect screen(0, 0, 1512, 982);
    const platform::Rect left(0, 938, 656, 44), right(856, 938, 656, 44);
    EXPECT_EQ(Shell::barAreas(left, right, screen), (std::vector<platform::Rect>{left, right}));
    EXPECT_EQ(Shell::barAreas(std::nullopt, right, screen),
              (std::vector<platform::Rect>{platform::Rect(0, 938, 1512, 44)}));
    // The left widening applies only to a strip that starts at the screen's left edge.
    const platform::Rect farLeft(-9000, 944, 24, 24);
    EXPECT_TRUE(Shell::frameAtBarHeight(farLeft, left, right, screen));
    EXPECT_FALSE(Shell::frameAtBarHeight(farLeft, platform::Rect(2, 938, 654, 44), right, screen));
    EXPECT_FALSE(Shell::frameAtBarHeight(platform::Rect(-11000, 944, 24, 24), left, right, screen));
    EXPECT_FALSE(Shell::frameNotYetPlaced(platform::Rect(0, 944, 24, 24)));
    EXPECT_TRUE(Shell::frameNotYetPlaced(std::nullopt));
}

TEST_F(ShellTest, LaunchPutsTheLogoOnTheSharedBarWithItsMenuAndMainMenu) {
    defaults().set("QVUpdateJustUpdatedTo", Value(std::string("2.4")));
    // The fixture's bar has no room for the clock and the weather beside every item with the curtain open.
    defaults().set("clockEnabled", Value(false));
    defaults().set("weatherEnabled", Value(false));
    shell = Shell::make();
    shell->applicationWillFinishLaunching();
    shell->cleanSeats();
        shell->launchOwnItems(); // the watchdogs keep their own real-time threads out of this
    EXPECT_TRUE(shell->relaunchedByUpdater());
    hide = shell->hide();
    platform::ui::MenuBridge::uninstall(); // menus are scripted here
    ASSERT_TRUE(shell->item());
    ASSERT_TRUE(hide && hide->toggle() && hide->separator());
    platform::MainLoop::runFor(0.1);

    auto logo = logoInfo();
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->autosave, OwnItems::logoName);
    EXPECT_EQ(logo->state, platform::ws::ItemState::OnBar);
    EXPECT_GT(logo->axFrame.minX(), serverItem(OwnItems::separatorName)->axFrame.maxX()) << "right of the divider";
    EXPECT_TRUE(shell->logoVisiblyOnBar());
    ASSERT_TRUE(SettingsBridge::logoVisiblyOnBar);
    EXPECT_TRUE(SettingsBridge::logoVisiblyOnBar());
    EXPECT_EQ(defaults().getBool("hasLaunchedBefore"), true);
    EXPECT_EQ(statCount("module.clock.shown"), 1) << "counted at every launch, shown or not";
    ASSERT_TRUE(shell->clock());
    EXPECT_FALSE(shell->clock()->item());
    EXPECT_EQ(statCount("module.weather.shown"), 1) << "counted at every launch, shown or not";
    ASSERT_TRUE(shell->weather());
    EXPECT_FALSE(shell->weather()->item());
    EXPECT_EQ(SettingsBridge::previewWeather(), "");

    // A right click and a Control-click open the logo menu and change nothing.
    const bool collapsed = Curtain::collapsed();
    personClick(shell->item(), true);
    ASSERT_EQ(MenuTracking::records().size(), 1u);
    const auto titles = MenuTracking::records().back().itemTitles;
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "Orvelline " + APP_VERSION + ": stage your menu bar");
    EXPECT_EQ(std::vector<std::string>(titles.begin() + 1, titles.end()),
              (std::vector<std::string>{"Open Orvelline", "-", "Menu Bar Items", "Rules", "-", "Open the bar panel…",
                                        "Restore my layout", "-", "Settings…", "Show In", "-", "Quit Orvelline"}));
    personClick(shell->item(), false, platform::events::kFlagControl);
    EXPECT_EQ(MenuTracking::records().size(), 2u);
    EXPECT_EQ(Curtain::collapsed(), collapsed);

    // A plain click opens or closes the curtain (the rows are off: the
    // simulated Mac is a laptop alone).
    defaults().set(OwnItems::logoOpensRowsKey, Value(false));
    personClick(shell->item());
    EXPECT_EQ(Curtain::collapsed(), !collapsed);
    EXPECT_EQ(MenuTracking::records().size(), 2u);

    // The main menu: the application menu, Edit, Window and Help.
    auto main = platform::ui::Application::shared().mainMenu();
    ASSERT_TRUE(main);
    ASSERT_EQ(main->numberOfItems(), 4u);
    auto rowsOf = [](const platform::ui::Menu& menu) {
        std::vector<std::string> rows;
        for (const auto& i : menu.items())
            rows.push_back(i->isSeparator() ? "-" : i->title + "|" + i->keyEquivalent + "|" + i->actionName);
        return rows;
    };
    EXPECT_EQ(rowsOf(*main->item(0)->submenu()),
              (std::vector<std::string>{"About Orvelline||", "Check for Updates…||checkNow:", "Software Update||", "-",
                                        "Settings…|,|openSettings:", "Show In||", "-", "Hide Orvelline|h|hide:",
                                        "Quit Orvelline|q|"}));
    // The updater's submenu names the app, though the launch builds the menu
    // before the updater is adopted.
    {
        auto update = main->item(0)->submenu()->item(2)->submenu();
        ASSERT_TRUE(update);
        std::vector<std::string> titles;
        for (const auto& i : update->items()) titles.push_back(i->isSeparator() ? "-" : i->title);
        EXPECT_EQ(titles, (std::vector<std::string>{"Automatically keep Orvelline up to date", "-",
                                                    "Automatically check for updates", "Automatically download updates",
                                                    "Automatically install updates",
                                                    "Install updates silently, even while I'm using Orvelline"}));
    }
    EXPECT_EQ(rowsOf(*main->item(1)->submenu()),
              (std::vector<std::string>{"Undo|z|undo:", "Redo|Z|redo:", "-", "Cut|x|cut:", "Copy|c|copy:", "Paste|v|paste:",
                                        "Select All|a|selectAll:"}));
    EXPECT_EQ(rowsOf(*main->item(2)->submenu()),
              (std::vector<std::string>{"Close|w|performClose:", "Minimize|m|performMiniaturize:", "-",
                                        "Open Orvelline||openWindow:"}));
    EXPECT_EQ(platform::ui::Application::shared().windowsMenu(), main->item(2)->submenu());
    // "Send Feedback…" ends the Help menu, after a separator.
    auto help = main->item(main->numberOfItems() - 1)->submenu();
    EXPECT_EQ(platform::ui::Application::shared().helpMenu(), help);
    const auto helpRows = rowsOf(*help);
    ASSERT_GE(helpRows.size(), 2u);
    EXPECT_EQ(helpRows[helpRows.size() - 2], "-");
    EXPECT_EQ(helpRows.back(), "Send Feedback…||sendFeedback:");
    EXPECT_FALSE(shell->applicationShouldTerminateAfterLastWindowClosed());

    // Delayed launch work: the reveal watcher at 6 s, the placement check at 10 s.
    EXPECT_FALSE(shell->reveal());
    platform::MainLoop::runFor(6.5);
    EXPECT_TRUE(shell->reveal());
    EXPECT_EQ(shell->placementGen(), 0);
    platform::MainLoop::runFor(4);
    EXPECT_EQ(shell->placementGen(), 1);
    platform::MainLoop::runFor(20);
    EXPECT_EQ(shell->swapPlacementGen(), 1);
    EXPECT_NE(eventLogText().find("placement.placed"), std::string::npos) << eventLogText();
    shell->applicationWillTerminate();
}

TEST_F(ShellTest, ThePermissionLossMarkIsRebuiltFromNothingAndLiftedWhole) {
    makeShell();
    QVPermissionWizard::permissions = OrvellinePermissionWizard::permissions();
    auto button = shell->item()->button();
    ASSERT_TRUE(button);
    const std::string lookTip = button->toolTip();
    const size_t rows = shell->shellMenu()->items().size();
    const size_t views = button->subviews().size();

    shell->showPermissionLossMark({"screen", "accessibility"});
    shell->showPermissionLossMark({"screen", "accessibility"});
    const auto& items = shell->shellMenu()->items();
    ASSERT_EQ(items.size(), rows + 1) << "rebuilt, never stacked";
    EXPECT_EQ(items[0]->title, "Turn on Accessibility and Screen Recording…") << "titles in declared order";
    EXPECT_EQ(button->toolTip(), "Orvelline lost Accessibility and Screen Recording. Click the logo, then Turn on.");
    ASSERT_EQ(button->subviews().size(), views + 1);
    const auto& dot = button->subviews().back();
    const auto bounds = button->bounds();
    EXPECT_EQ(dot->frame(), platform::Rect(bounds.maxX() - 6, bounds.maxY() - 7, 5, 5));
    EXPECT_EQ(dot->layer().cornerRadius, 2.5);
    ASSERT_TRUE(dot->layer().backgroundColor);
    EXPECT_EQ(dot->layer().backgroundColor->srgbComponents(), platform::Color::systemRed().srgbComponents());

    shell->showPermissionLossMark({});
    EXPECT_EQ(shell->shellMenu()->items().size(), rows);
    EXPECT_EQ(shell->shellMenu()->items()[0]->title.rfind("Orvelline ", 0), 0u);
    EXPECT_EQ(button->subviews().size(), views);
    EXPECT_EQ(button->toolTip(), lookTip) << "the logo look's tooltip again";
    QVPermissionWizard::permissions.clear();
}

TEST_F(ShellTest, RestoreMyLayoutRunsAPassAsThePersonsRequest) {
    LayoutRestore::resetForTests();
    makeShell();
    Curtain::setCollapsed(false); // the person left the stage open
    ASSERT_FALSE(Curtain::collapsed());
    auto row = shell->shellMenu()->itemWithTitle("Restore my layout");
    ASSERT_TRUE(row);
    ASSERT_TRUE(shell->shellMenu()->performActionForItem(*shell->shellMenu()->indexOf(*row)));
    platform::MainLoop::runFor(30);
    EXPECT_FALSE(LayoutRestore::running);
    // Asked by the person: the open stage goes back to the launch default.
    EXPECT_TRUE(Curtain::collapsed());
    const auto log = eventLogText();
    EXPECT_NE(log.find("layout.restore  Closed the second stage back to your default."), std::string::npos) << log;
    EXPECT_TRUE(shell->logoVisiblyOnBar());
    LayoutRestore::resetForTests();
}

// A rule that shows the icons keeps the curtain open: the app's own closes
// (auto close, a layout restore) never count as the person taking the icons
// back; a click on the logo does.
TEST_F(ShellTest, AShowTheIconsRuleHoldsTheCurtainOpenUntilThePersonClosesIt) {
    makeShell();
    ASSERT_TRUE(Curtain::collapsed());
    server().warpPointer({700, 500}); // away from the bar
    auto& runner = *shell->rules();
    runner.rules = {Rule{RuleCondition::onBattery(), {RuleAction::showIcons()}, true}};
    WorldState onBattery;
    onBattery.onPower = false;
    runner.worldForTest = onBattery;
    shell->startRules();
    EXPECT_FALSE(Curtain::collapsed());
    EXPECT_NE(eventLogText().find("stage.opened  by rule"), std::string::npos) << eventLogText();

    platform::MainLoop::runFor(120);
    EXPECT_FALSE(Curtain::collapsed()) << "auto close left a curtain the rule holds open";
    EXPECT_EQ(eventLogText().find("curtain.autoClose"), std::string::npos);

    Curtain::setCollapsed(true, StageCause::layoutRestore);
    platform::MainLoop::runFor(5.5);
    EXPECT_FALSE(Curtain::collapsed()) << "the rule opened it again";
    EXPECT_FALSE(runner.restorer.isYielded("icons"));

    shell->hide()->toggleCollapseFromLogo(); // the person closes it
    platform::MainLoop::runFor(60);
    EXPECT_TRUE(Curtain::collapsed());
    EXPECT_TRUE(runner.restorer.isYielded("icons"));
    EXPECT_FALSE(Curtain::heldOpenByRule);
}

TEST_F(ShellTest, OpenTheBarPanelTogglesTheBoardUnderTheLogo) {
    makeShell();
    auto& board = BucketController::shared();
    board.resetForTests();
    auto row = shell->shellMenu()->itemWithTitle("Open the bar panel…");
    ASSERT_TRUE(row);
    const auto index = *shell->shellMenu()->indexOf(*row);
    ASSERT_TRUE(shell->shellMenu()->performActionForItem(index));
    ASSERT_TRUE(board.isOpen());
    const auto button = shell->item()->button();
    const platform::Rect logo = button->convertRectToScreen(button->bounds());
    const platform::Rect panel = board.panel()->frame();
    const auto visible = platform::ui::Screen::main()->visibleFrame();
    // Under the logo, right edges aligned unless that would pass an edge of the screen.
    const double x = std::clamp(logo.maxX() - panel.width(), visible.minX() + 8, visible.maxX() - panel.width() - 8);
    EXPECT_EQ(panel.minX(), x);
    EXPECT_EQ(panel.maxY(), logo.minY() - 2);
    ASSERT_TRUE(shell->shellMenu()->performActionForItem(index));
    EXPECT_FALSE(board.isOpen());
    board.resetForTests();
}

// The relaunch after an update shows the windows open when the app quit
// for it, and only those; a quit the updater did not mark keeps nothing.
TEST_F(ShellTest, TheRelaunchAfterAnUpdateShowsTheWindowsThatWereOpen) {
    makeShell();
    auto& board = BucketController::shared();
    board.resetForTests();
    board.open(nullptr);
    ASSERT_TRUE(board.isOpen());
    ASSERT_FALSE(SettingsWindowController::isOpenNow);
    shell->rememberWindowsForUpdate();
    EXPECT_FALSE(defaults().getArray(Shell::windowsBeforeUpdateKey)) << "an ordinary quit";
    defaults().set("QVUpdateJustUpdatedTo", Value(std::string("2.4")));
    shell->rememberWindowsForUpdate();
    const auto kept = defaults().getArray(Shell::windowsBeforeUpdateKey);
    ASSERT_TRUE(kept);
    EXPECT_EQ(Value(*kept).asStringArray(), std::vector<std::string>{"board"});
    board.close();

    platform::ui::Application::shared().activatedBySystem(); // the relaunch in front
    shell->reopenWindowsAfterUpdate();
    EXPECT_TRUE(board.isOpen()) << "open before the swap: back";
    EXPECT_FALSE(SettingsWindowController::isOpenNow) << "closed before the swap: not back";
    EXPECT_FALSE(defaults().getArray(Shell::windowsBeforeUpdateKey)) << "read once";
    platform::ui::Application::shared().deactivate();
    defaults().remove("QVUpdateJustUpdatedTo");
    board.resetForTests();
}

TEST_F(ShellTest, AboutPanelShowsTheAppsNameAndVersion) {
    shell = Shell::make();
    shell->showAbout();
    auto windows = platform::ui::Application::shared().orderedWindows();
    ASSERT_FALSE(windows.empty());
    auto panel = windows.front();
    EXPECT_TRUE(panel->isPanel());
    auto bitmap = panel->renderBitmap();
    ASSERT_TRUE(bitmap);
    const std::string out = std::string(ORV_BINARY_DIR) + "/about-panel.png";
    EXPECT_TRUE(bitmap->writePNG(out).ok);
    bool named = false;
    std::function<void(platform::ui::View&)> walk = [&](platform::ui::View& v) {
        if (auto* t = dynamic_cast<platform::ui::TextField*>(&v); t && t->displayedText().string() == "Orvelline")
            named = true;
        for (auto& s : v.subviews()) walk(*s);
    };
    walk(*panel->contentView());
    EXPECT_TRUE(named);
    // Shown again: the same panel comes forward.
    shell->showAbout();
    EXPECT_EQ(platform::ui::Application::shared().orderedWindows().front(), panel);
}

TEST_F(ShellTest, ACollapseThatEatsTheLogoIsRescuedOnce) {
    seatLogoBehindDivider();
    Curtain::setCollapsed(false);
    defaults().set(Curtain::logoOwnsCollapseKey, Value(false));
    makeShell();
    ASSERT_TRUE(shell->logoVisiblyOnBar());

    personClick(hide->toggle()); // collapse: the logo goes with the hidden side
    ASSERT_TRUE(Curtain::collapsed());
    EXPECT_LT(logoInfo()->axFrame.minX(), -1);
    EXPECT_FALSE(shell->logoVisiblyOnBar());

    platform::MainLoop::runFor(1.6);
    EXPECT_TRUE(shell->logoRescueInFlight());
    EXPECT_EQ(statCount("collapse.ateLogo"), 1);
    EXPECT_FALSE(Curtain::collapsed()) << "expanded while the seats are fixed";
    const auto log = eventLogText();
    EXPECT_NE(log.find("the collapse hid the logo; expanding, reseating, retrying once (logo x -"), std::string::npos)
        << log;
    EXPECT_NE(log.find("logo LEFT of the divider)"), std::string::npos) << log;

    platform::MainLoop::runFor(1.5);
    EXPECT_TRUE(Curtain::collapsed()) << "collapsed again";
    platform::MainLoop::runFor(1.6);
    EXPECT_FALSE(shell->logoRescueInFlight());
    EXPECT_TRUE(Curtain::collapsed());
    EXPECT_TRUE(shell->logoVisiblyOnBar());
    EXPECT_EQ(statCount("collapse.ateLogo.repaired"), 1);
    EXPECT_EQ(statCount("collapse.ateLogo.unrepaired"), 0);
    EXPECT_EQ(statCount("collapse.ateLogo"), 1) << "the re-collapse does not start a second rescue";
}

// On a desk the logo sits on the external display's bar, right of the
// divider: a collapse leaves it visible there, and nothing is rescued.
TEST_F(ShellTest, ACollapseOnADeskJudgesTheLogoOnItsOwnDisplaysBar) {
    ASSERT_TRUE(server().applyPreset("desk"));
    Curtain::setCollapsed(false);
    makeShell();
    ASSERT_TRUE(shell->logoVisiblyOnBar());
    for (int click = 0; click < 6; ++click) {
        shell->hide()->toggleCollapseFromLogo();
        platform::MainLoop::runFor(5);
        EXPECT_EQ(Curtain::collapsed(), click % 2 == 0) << "after click " << click + 1;
    }
    EXPECT_EQ(statCount("collapse.ateLogo"), 0) << eventLogText();
}

// From macOS 27 the agent sends what does not fit into its overflow menu: a
// first launch on a crowded bar seats the logo where a person can click it.
TEST_F(ShellTest, AFirstLaunchOnMacOS27SeatsTheLogoOnTheBar) {
    ASSERT_TRUE(server().applyPreset("macos27"));
    makeShell();
    platform::MainLoop::runFor(1);
    ASSERT_TRUE(server().bar().overflowButton) << "the bar overflows";
    const auto logo = logoInfo();
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->state, platform::ws::ItemState::OnBar);
    EXPECT_EQ(defaults().getDouble(kSeatPrefix + OwnItems::logoName), OwnItems::rightEndLogoSeat);
}

TEST_F(ShellTest, ALogoThatStaysHiddenLeavesTheCurtainOpenWithANote) {
    seatLogoBehindDivider();
    Curtain::setCollapsed(false);
    defaults().set(Curtain::logoOwnsCollapseKey, Value(false));
    makeShell();
    // The system parks this app's items: no reseat can bring the logo back.
    personClick(hide->toggle());
    ASSERT_EQ(server().setKnob("parked", orvtest::kProductId), "");
    platform::MainLoop::runFor(1.6 + 1.5 + 1.6);
    EXPECT_FALSE(Curtain::collapsed()) << "never left collapsed with no way back";
    EXPECT_FALSE(shell->logoRescueInFlight());
    EXPECT_EQ(statCount("collapse.ateLogo.unrepaired"), 1);
    EXPECT_NE(OwnItems::parkedNote.find("Command-drag the Orvelline icon to the RIGHT"), std::string::npos);
    EXPECT_NE(eventLogText().find("reseat did not stick; staying EXPANDED"), std::string::npos);
    // The automatic close would only hide the button again: it stands down.
    ASSERT_TRUE(CurtainAutoClose::closeCurtain);
    CurtainAutoClose::closeCurtain();
    platform::MainLoop::runFor(0.5);
    EXPECT_FALSE(Curtain::collapsed()) << "closed by itself again after the rescue failed";
}

// A logo the items right of it crowd under the notch is on the bar, out of
// sight: the verdict is notched, and no line calls the items parked.
TEST_F(ShellTest, ALogoUnderTheNotchIsNotedAsNotchedNotParked) {
    OwnItems::seedPositions();
    Curtain::setCollapsed(false);
    makeShell();
    seatClusterInTheNotch();
    platform::MainLoop::runFor(0.5);
    ASSERT_TRUE(OwnItems::anyOwnItemInNotch(Census::placed(), OwnItems::notchGap()));
    testing::internal::CaptureStderr();
    shell->judgePlacement(1, Census::menuBarItems());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(eventLogText().find("placement.notched  attempt 1, notched true"), std::string::npos) << eventLogText();
    EXPECT_EQ(err.find("PARKED"), std::string::npos) << err;
    EXPECT_EQ(OwnItems::parkedNote.find("parked"), std::string::npos) << OwnItems::parkedNote;
}

// The display came back and the bar is sound: the note about a placement
// that is over goes, so Settings stops advising a drag nobody needs.
TEST_F(ShellTest, ASoundPlacementCheckClearsAnOldNote) {
    OwnItems::seedPositions();
    makeShell();
    OwnItems::parkedNote = "Command-drag the Orvelline icon to the RIGHT of the divider line.";
    shell->judgePlacement(0, Census::menuBarItems());
    EXPECT_NE(eventLogText().find("placement.placed  attempt 0"), std::string::npos) << eventLogText();
    EXPECT_EQ(OwnItems::parkedNote, "");
}

TEST_F(ShellTest, ALogoNotLaidOutYetIsCheckedTwiceBeforeARescue) {
    Curtain::setCollapsed(true);
    makeShell();
    shell->item()->setVisible(false); // its window leaves the bar: no frame to judge
    shell->enforceLogoVisible();
    EXPECT_EQ(shell->notPlacedRechecks(), 1);
    platform::MainLoop::runFor(2.1);
    EXPECT_EQ(shell->notPlacedRechecks(), 2);
    const auto log = eventLogText();
    EXPECT_NE(log.find("checking again in 2 seconds (1 of 2) instead of rescuing"), std::string::npos) << log;
    EXPECT_NE(log.find("checking again in 2 seconds (2 of 2) instead of rescuing"), std::string::npos) << log;
    EXPECT_EQ(statCount("collapse.ateLogo"), 0);
    platform::MainLoop::runFor(2.1);
    EXPECT_EQ(statCount("collapse.ateLogo"), 1) << "the third reading proceeds to the rescue\n" << eventLogText();
    EXPECT_EQ(shell->notPlacedRechecks(), 0);
    EXPECT_NE(eventLogText().find("(logo unknown, divider x -"), std::string::npos);
}

// Screens that changed and have not settled yet lay the logo out anew: the
// check after a collapse waits for the setup instead of opening the curtain
// by itself; once the change is over, a logo really eaten is rescued.
TEST_F(ShellTest, ACollapseCheckWaitsOutADisplayChange) {
    seatLogoBehindDivider();
    Curtain::setCollapsed(false);
    defaults().set(Curtain::logoOwnsCollapseKey, Value(false));
    makeShell();
    personClick(hide->toggle());
    ASSERT_TRUE(Curtain::collapsed());
    ASSERT_FALSE(shell->logoVisiblyOnBar());
    struct StopWatching {
        ~StopWatching() { ProfileWatcher::shared().stop(); }
    } stopWatching;
    platform::MainLoop::runFor(0.9);
    // The screens change just before the check after the collapse is due.
    ProfileWatcher::shared().start();
    ASSERT_TRUE(ProfileWatcher::shared().waiting()) << "the start reads the screens as a change to settle";
    platform::MainLoop::runFor(0.7);
    ASSERT_TRUE(ProfileWatcher::shared().waiting());
    EXPECT_EQ(statCount("collapse.ateLogo"), 0);
    EXPECT_TRUE(Curtain::collapsed()) << "the curtain opened for a display change";
    EXPECT_NE(eventLogText().find("collapse.setupChanging"), std::string::npos) << eventLogText();

    ProfileWatcher::shared().stop(); // the change is over
    platform::MainLoop::runFor(1.6);
    EXPECT_EQ(statCount("collapse.ateLogo"), 1) << "a logo the collapse really ate is still rescued";
}

// A screens change that settles as the setup already in use announces no new
// setup, and the logo's window may still be on its way from where the old
// layout left it: the check after a collapse looks again before rescuing.
TEST_F(ShellTest, ACollapseCheckJustAfterAScreensChangeLooksAgainFirst) {
    seatLogoBehindDivider();
    Curtain::setCollapsed(true);
    makeShell();
    struct StopWatching {
        ~StopWatching() { ProfileWatcher::shared().stop(); }
    } stopWatching;
    ProfileWatcher::shared().start();
    platform::MainLoop::runFor(ProfileWatcher::coalesceSeconds + 0.1);
    ASSERT_FALSE(ProfileWatcher::shared().waiting());
    platform::NotificationCenter::defaultCenter().post(platform::notices::screenParametersDidChange);
    platform::MainLoop::runFor(ProfileWatcher::coalesceSeconds + 0.1);
    ASSERT_FALSE(ProfileWatcher::shared().waiting()) << "settled as the setup in use";
    // The logo's window still where the layout of a setup that is gone put it.
    auto window = shell->item()->window();
    ASSERT_TRUE(window);
    window->setFrameOrigin({window->frame().minX(), 300});
    ASSERT_FALSE(shell->logoAtBarHeight());
    shell->enforceLogoVisible();
    EXPECT_EQ(statCount("collapse.ateLogo"), 0);
    EXPECT_TRUE(Curtain::collapsed()) << "the curtain opened just after a display change";
    EXPECT_EQ(shell->notPlacedRechecks(), 1) << eventLogText();
    platform::MainLoop::runFor(4.2);
    EXPECT_EQ(statCount("collapse.ateLogo"), 1) << "a logo the collapse really ate is still rescued\n"
                                                << eventLogText();
}

TEST_F(ShellTest, ACollapseThatLeavesTheLogoVisibleOnlyResetsTheCounter) {
    OwnItems::seedPositions();
    Curtain::setCollapsed(false);
    defaults().set(Curtain::logoOwnsCollapseKey, Value(false));
    makeShell();
    personClick(hide->toggle());
    ASSERT_TRUE(Curtain::collapsed());
    platform::MainLoop::runFor(2);
    EXPECT_FALSE(shell->logoRescueInFlight());
    EXPECT_EQ(statCount("collapse.ateLogo"), 0);
    EXPECT_EQ(eventLogText().find("collapse."), std::string::npos) << eventLogText();
}

TEST_F(ShellTest, TheCollapseSpiralIsBrokenOncePerProcess) {
    OwnItems::seedPositions();
    makeShell();
    ASSERT_TRUE(Curtain::collapsed());
    EXPECT_FALSE(shell->repairCollapseSpiralIfNeeded(Census::placed())) << "nothing of ours is off the bar";
    ASSERT_EQ(server().setKnob("parked", orvtest::kProductId), "");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(shell->repairCollapseSpiralIfNeeded(Census::placed()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Orvelline: COLLAPSE DEATH SPIRAL — the bar is collapsed and 1 of our own visible-side items"),
              std::string::npos)
        << err;
    EXPECT_FALSE(Curtain::collapsed());
    EXPECT_EQ(statCount("collapse.spiral"), 1);
    EXPECT_TRUE(shell->item()) << "the rebuild made the logo anew";
    EXPECT_NE(OwnItems::parkedNote.find("expanded once to recover it"), std::string::npos);

    Curtain::setCollapsed(true);
    hide->sync();
    EXPECT_FALSE(shell->repairCollapseSpiralIfNeeded(Census::placed())) << "a second spiral is left alone";
    EXPECT_EQ(statCount("collapse.spiral"), 1);
}

TEST_F(ShellTest, ParkedItemsGetOneRebuildThenANote) {
    OwnItems::seedPositions();
    Curtain::setCollapsed(false);
    makeShell();
    ASSERT_EQ(server().setKnob("parked", orvtest::kProductId), "");
    const auto before = shell->item();
    testing::internal::CaptureStderr();
    shell->verifyPlacement(0);
    platform::MainLoop::runFor(0.5);
    EXPECT_NE(shell->item(), before) << "attempt 0 rebuilds";
    EXPECT_NE(eventLogText().find("placement.parked"), std::string::npos);
    EXPECT_EQ(statCount("cluster.parked"), 1);
    platform::MainLoop::runFor(8.5);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(statCount("cluster.parked"), 2);
    EXPECT_EQ(occurrences(err, "own status items are PARKED off the menu bar; rebuild retry failed."), 1) << err;
    EXPECT_NE(OwnItems::parkedNote.find("login-session state"), std::string::npos);
    platform::MainLoop::runFor(20);
    EXPECT_EQ(statCount("cluster.parked"), 2) << "no further placement check";
}

TEST_F(ShellTest, PlacementRetryThatFindsEverythingPlacedCountsARepair) {
    OwnItems::seedPositions();
    makeShell();
    shell->verifyPlacement(1);
    platform::MainLoop::runFor(0.5);
    EXPECT_EQ(statCount("cluster.repaired"), 1);
    EXPECT_NE(eventLogText().find("placement.placed  attempt 1, notched false"), std::string::npos) << eventLogText();
}

TEST_F(ShellTest, OnlyTheLatestOfTwoPlacementChecksIsJudged) {
    OwnItems::seedPositions();
    makeShell();
    shell->verifyPlacement(1);
    shell->verifyPlacement(1);
    platform::MainLoop::runFor(0.5);
    EXPECT_EQ(shell->placementGen(), 2);
    EXPECT_EQ(statCount("cluster.repaired"), 1);
}

TEST_F(ShellTest, ALogoBehindTheDividerIsRebuiltThenExpandedAtTheSecondLook) {
    seatLogoBehindDivider();
    makeShell();
    ASSERT_TRUE(Curtain::collapsed());
    // The person's own placement behind the divider: a rebuild keeps it.
    OwnItems::markDragged({OwnItems::logoName});
    shell->verifyPlacement(1);
    platform::MainLoop::runFor(0.5);
    EXPECT_NE(eventLogText().find("placement.logoUnreachable  attempt 1"), std::string::npos) << eventLogText();
    EXPECT_FALSE(Curtain::collapsed()) << "the logo stays reachable";
    EXPECT_EQ(statCount("collapse.ateLogo.unrepaired"), 1);
    EXPECT_NE(OwnItems::parkedNote.find("hidden side of its divider"), std::string::npos);
}

TEST_F(ShellTest, TheSwapCheckCountsOnlyWhenItFoundSomethingToJudge) {
    OwnItems::seedPositions();
    Curtain::setCollapsed(false);
    makeShell();
    shell->verifySwapPlacement(1);
    platform::MainLoop::runFor(0.5);
    EXPECT_EQ(statCount("swap.repaired"), 1);

    ASSERT_EQ(server().setKnob("parked", orvtest::kProductId), "");
    testing::internal::CaptureStderr();
    shell->verifySwapPlacement(1);
    platform::MainLoop::runFor(0.5);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(statCount("swap.evicted"), 1);
    EXPECT_NE(err.find("still off the bar after the swap repair ("), std::string::npos) << err;
}

TEST_F(ShellTest, TheSwapCheckRepairsOnceAtAttemptZeroThenReportsTheOverfullBar) {
    OwnItems::seedPositions();
    Curtain::setCollapsed(false);
    makeShell();
    ASSERT_EQ(server().setKnob("parked", orvtest::kProductId), "");
    const auto before = shell->item();
    const int evicted = statCount("swap.evicted");
    testing::internal::CaptureStderr();
    shell->verifySwapPlacement(0);
    platform::MainLoop::runFor(0.5);
    EXPECT_EQ(statCount("swap.evicted"), evicted + 1);
    EXPECT_NE(shell->item(), before) << "attempt 0 rebuilds the own items";
    EXPECT_EQ(shell->swapPlacementGen(), 1);
    platform::MainLoop::runFor(8);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shell->swapPlacementGen(), 2) << "one second look, 8 s later";
    EXPECT_EQ(statCount("swap.evicted"), evicted + 2);
    EXPECT_EQ(occurrences(err, "still off the bar after the swap repair ("), 1) << err;
    platform::MainLoop::runFor(20);
    EXPECT_EQ(shell->swapPlacementGen(), 2) << "no third look";
}

TEST_F(ShellTest, TheSwapCheckWithNothingOfOursToJudgeCountsNothing) {
    OwnItems::seedPositions();
    makeShell();
    revokeAccessibility(); // the walk reads no item
    const int repaired = statCount("swap.repaired"), evicted = statCount("swap.evicted");
    for (int attempt : {0, 1}) {
        shell->verifySwapPlacement(attempt);
        platform::MainLoop::runFor(0.5);
    }
    EXPECT_EQ(statCount("swap.repaired"), repaired);
    EXPECT_EQ(statCount("swap.evicted"), evicted);
    platform::MainLoop::runFor(10);
    EXPECT_EQ(shell->swapPlacementGen(), 2) << "no rebuild, no second look";
}

// The walk finds the divider in the notch's dead zone while the logo shows:
// the notched verdict. The live bar has nothing to move, so the check stops
// there: no move, no refusal counted, no second look.
TEST_F(ShellTest, ANotchedVerdictIsRepairedFromItsOwnReadingAndOnlyOnce) {
    OwnItems::seedPositions();
    const auto gap = OwnItems::notchGap();
    ASSERT_TRUE(gap);
    Curtain::setCollapsed(false);
    makeShell();
    auto items = Census::menuBarItems();
    bool moved = false;
    for (auto& item : items)
        if (item.pid == platform::host::pid() && item.label == Curtain::dividerLabel) {
            item.frame.origin.x = gap->minX + 10;
            moved = true;
        }
    ASSERT_TRUE(moved);
    const int notched = statCount("cluster.notched");
    const int mainWalks = Census::walksOnMainThread;
    testing::internal::CaptureStderr();
    // The repair acts on the reading the verdict judged, not a second walk.
    shell->judgePlacement(0, items);
    EXPECT_NE(eventLogText().find("placement.notched  attempt 0, notched true"), std::string::npos) << eventLogText();
    EXPECT_TRUE(shell->notchRepaired());
    EXPECT_EQ(statCount("cluster.notched"), notched + 1);
    EXPECT_EQ(Census::walksOnMainThread, mainWalks);
    platform::MainLoop::runFor(10);
    landWalks();
    testing::internal::GetCapturedStderr();

    // One move per display setup: a second notched verdict has nothing left to do and stops.
    const int gen = shell->placementGen();
    const int blocked = statCount("cluster.notchBlocked");
    shell->judgePlacement(1, items);
    EXPECT_EQ(statCount("cluster.notched"), notched + 1);
    EXPECT_EQ(statCount("cluster.notchBlocked"), blocked);
    platform::MainLoop::runFor(10);
    EXPECT_EQ(shell->placementGen(), gen) << "no second look";
}

TEST_F(ShellTest, TheLogoMenuHangsFromTheLogosLeftEdgeBelowTheBar) {
    OwnItems::seedPositions();
    makeShell();
    platform::ui::MenuBridge::install(); // the simulated Mac shows the menu
    const auto logo = logoInfo();
    ASSERT_TRUE(logo);
    server().warpPointer({logo->window.minX() + 200, 400}); // the pointer is elsewhere
    platform::Rect shown;
    // A timer of the common modes: it fires while the menu tracks.
    platform::MainLoop::schedule(
        0.2, false,
        [&] {
            // The menu's window is published on the window link's queue.
            if (auto link = platform::ui::WindowServerWindows::current()) link->flush();
            for (const auto& w : server().windows())
                if (w.kind == "menu" && w.ownerPid == platform::host::pid()) {
                    shown = w.bounds;
                    server().closeWindow(w.number);
                }
        },
        platform::TimerModes::Common);
    personClick(shell->item(), true);
    platform::ui::MenuBridge::uninstall();
    // Asked for at (0, the button's top + 4) in the button: the logo's left
    // edge, just above the screen, which the platform keeps below the bar.
    const auto& rec = MenuTracking::records().back();
    const auto frame = shell->item()->button()->window()->frame();
    EXPECT_EQ(rec.location, platform::Point(frame.minX(), frame.maxY() + 4));
    EXPECT_EQ(rec.viewIdentifier, OwnItems::logoName);
    const auto bar = server().bar();
    EXPECT_EQ(shown.origin, platform::Point(logo->window.minX(), bar.top + bar.height));
}

// A plain logo click toggles the row panel instead of the curtain under the
// chevron's closed curtain, and on a laptop screen alone unless the setting
// is off; Option also asks for Row 2. The panel opens on the logo's screen.
TEST_F(ShellTest, APlainLogoClickTogglesTheRowPanelUnderTheChevronOrOnALaptopAlone) {
    OwnItems::seedPositions();
    // The logo's screen comes second, after a decoy primary.
    const auto laptop = platform::ui::InMemoryScreenProvider::builtInNotched();
    platform::ui::Screen::setProvider(std::make_shared<platform::ui::InMemoryScreenProvider>(
        std::vector<platform::ui::ScreenDescription>{
            platform::ui::InMemoryScreenProvider::external(7, platform::Rect(-3000, 0, 1920, 1080)), laptop}));
    std::vector<std::string> calls;
    RowPanelHooks::toggle = [&](const platform::ui::Screen& s, bool row2) {
        calls.push_back(std::string("toggle") + (row2 ? " +row2" : "") +
                        (s.frame() == laptop.frame ? "" : " on another screen"));
    };
    makeShell();
    ASSERT_TRUE(OwnItems::isPortableMode()) << "the simulated Mac is a laptop alone";

    enum class Setting { unset, on, off, notABool };
    struct Case {
        const char* what;
        LogoLook::Style style;
        bool hidingOn, collapsed;
        Setting setting;
        bool option;
        const char* call;    // "" when the curtain is toggled instead
        const char* counted; // "" when nothing is counted
    };
    using LogoLook::Style;
    const Case cases[] = {
        {"chevron, closed", Style::chevron, true, true, Setting::off, false, "toggle", "logo.chevron"},
        {"chevron, closed, Option", Style::chevron, true, true, Setting::off, true, "toggle +row2", "logo.chevron"},
        {"chevron, open", Style::chevron, true, false, Setting::off, false, "", ""},
        {"chevron, hiding off", Style::chevron, false, true, Setting::unset, false, "toggle", "logo.rows"},
        {"laptop, unset", Style::curtain, true, true, Setting::unset, false, "toggle", "logo.rows"},
        {"laptop, not a Bool", Style::curtain, true, false, Setting::notABool, false, "toggle", "logo.rows"},
        {"laptop, Option", Style::curtain, true, true, Setting::on, true, "toggle +row2", "logo.rows"},
        {"laptop, off", Style::curtain, true, true, Setting::off, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogoLook::setStyle(c.style);
        defaults().set(CurtainState::enabledKey, Value(c.hidingOn));
        switch (c.setting) {
        case Setting::unset: defaults().remove(OwnItems::logoOpensRowsKey); break;
        case Setting::on: defaults().set(OwnItems::logoOpensRowsKey, Value(true)); break;
        case Setting::off: defaults().set(OwnItems::logoOpensRowsKey, Value(false)); break;
        case Setting::notABool: defaults().set(OwnItems::logoOpensRowsKey, Value(std::string("yes"))); break;
        }
        Curtain::setCollapsed(c.collapsed);
        calls.clear();
        const int chevron = statCount("logo.chevron"), rows = statCount("logo.rows");
        personClick(shell->item(), false, c.option ? platform::events::kFlagOption : 0);
        EXPECT_EQ(calls, c.call[0] ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        EXPECT_EQ(Curtain::collapsed(), c.call[0] ? c.collapsed : !c.collapsed) << "the curtain";
        EXPECT_EQ(statCount("logo.chevron") - chevron, std::string(c.counted) == "logo.chevron" ? 1 : 0);
        EXPECT_EQ(statCount("logo.rows") - rows, std::string(c.counted) == "logo.rows" ? 1 : 0);
    }

    // With a monitor attached the laptop is no longer alone: the curtain.
    LogoLook::setStyle(Style::curtain);
    defaults().set(CurtainState::enabledKey, Value(true));
    defaults().remove(OwnItems::logoOpensRowsKey);
    ASSERT_TRUE(server().applyPreset("desk"));
    ASSERT_FALSE(OwnItems::isPortableMode());
    Curtain::setCollapsed(true);
    calls.clear();
    personClick(shell->item());
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(Curtain::collapsed());
}

TEST_F(ShellTest, TheMainMenusWindowRowsHideAndQuit) {
    makeShell();
    shell->installMainMenu();
    auto& app = platform::ui::Application::shared();
    auto windowMenu = app.windowsMenu();
    ASSERT_TRUE(windowMenu);
    std::vector<std::string> rows;
    for (const auto& i : windowMenu->items()) rows.push_back(i->title + "|" + i->keyEquivalent);
    EXPECT_EQ(rows, (std::vector<std::string>{"Close|w", "Minimize|m", "|", "Open Orvelline|"}));

    // Close and Minimize act on the key window.
    auto window = platform::ui::Window::make({100, 100, 300, 200}, platform::ui::style::titled |
                                                                       platform::ui::style::closable |
                                                                       platform::ui::style::miniaturizable);
    window->makeKeyAndOrderFront();
    ASSERT_EQ(app.keyWindow(), window);
    ASSERT_TRUE(windowMenu->performActionForItem(1));
    EXPECT_TRUE(window->isMiniaturized());
    window->deminiaturize();
    window->makeKeyAndOrderFront();
    ASSERT_TRUE(windowMenu->performActionForItem(0));
    EXPECT_FALSE(window->isVisible());

    auto appMenu = app.mainMenu()->item(0)->submenu();
    ASSERT_TRUE(appMenu);
    ASSERT_FALSE(app.isHidden());
    ASSERT_TRUE(appMenu->performActionForItem(*appMenu->indexOf(*appMenu->itemWithTitle("Hide Orvelline"))));
    EXPECT_TRUE(app.isHidden());
    app.unhide();

    // Quit writes the counts, then ends the application through its will-terminate hooks.
    Stats::record("app.launch");
    bool willTerminate = false;
    const auto hook = app.addWillTerminateHook([&] { willTerminate = true; });
    ASSERT_TRUE(appMenu->performActionForItem(*appMenu->indexOf(*appMenu->itemWithTitle("Quit Orvelline"))));
    app.removeWillTerminateHook(hook);
    EXPECT_TRUE(willTerminate);
    EXPECT_TRUE(app.isTerminating());
    EXPECT_NE(platform::fs::readFile(Stats::path()).value_or("").find("app.launch"), std::string::npos);
    platform::MainLoop::resetForTests(); // the stop it asked for
    app.resetForTests();
}

TEST_F(ShellTest, RebuildRemakesTheLogoAtItsSeatAndChecksItLater) {
    OwnItems::seedPositions();
    makeShell();
    const auto seats = OwnItems::currentSeats();
    const auto first = shell->item();
    ASSERT_TRUE(SettingsBridge::rebuildOwnItems);
    SettingsBridge::rebuildOwnItems();
    ASSERT_TRUE(shell->item());
    EXPECT_NE(shell->item(), first);
    EXPECT_TRUE(first->isRemoved());
    EXPECT_EQ(OwnItems::currentSeats(), seats);
    EXPECT_TRUE(shell->logoVisiblyOnBar());
    // The menu still works on the new item.
    personClick(shell->item(), true);
    EXPECT_EQ(MenuTracking::records().size(), 1u);
}

TEST_F(ShellTest, ANotchedDividerIsMovedOutAndItsLandingChecked) {
    // A seat that lands the divider and the logo in the notch's dead zone.
    OwnItems::seedPositions();
    const auto gap = OwnItems::notchGap();
    ASSERT_TRUE(gap);
    makeShell();
    seatClusterInTheNotch();
    ASSERT_TRUE(OwnItems::anyOwnItemInNotch(Census::placed(), OwnItems::notchGap()));

    testing::internal::CaptureStderr();
    const auto repair = shell->repairNotchIfNeeded(Census::placed());
    EXPECT_TRUE(repair.repaired);
    EXPECT_TRUE(shell->notchRepaired());
    EXPECT_FALSE(shell->notchWrote().empty());
    EXPECT_EQ(statCount("cluster.notched"), 1);
    EXPECT_FALSE(OwnItems::anyOwnItemInNotch(Census::placed(), OwnItems::notchGap()));
    const int mainWalks = Census::walksOnMainThread;
    platform::MainLoop::runFor(6.1);
    landWalks();
    EXPECT_EQ(Census::walksOnMainThread, mainWalks) << "the landing is read off the main thread";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Orvelline: notch repair landed at x "), std::string::npos) << err;
    EXPECT_TRUE(shell->notchWrote().empty());
    EXPECT_FALSE(shell->repairNotchIfNeeded(Census::placed()).repaired) << "one move until the display setup changes";
}

TEST_F(ShellTest, ANotchMoveThatMissesIsUndoneSeatBySeat) {
    OwnItems::seedPositions();
    const auto gap = OwnItems::notchGap();
    ASSERT_TRUE(gap);
    Curtain::setCollapsed(false); // no collapse check gets in the way
    makeShell();
    seatClusterInTheNotch();
    ASSERT_TRUE(shell->repairNotchIfNeeded(Census::placed()).repaired);
    const auto moved = shell->notchWrote();
    ASSERT_FALSE(moved.empty());

    // Something pushes the cluster far left of where it was aimed (near
    // Kestrelo and Claude).
    for (const auto& w : moved)
        if (w.name.rfind("orvelline.hide.", 0) == 0 || w.name == OwnItems::logoName)
            defaults().set(kSeatPrefix + w.name, Value(w.to + 150));
    shell->rebuildOwnItems();
    testing::internal::CaptureStderr();
    platform::MainLoop::runFor(6.1);
    landWalks();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Orvelline: notch repair MISSED — aimed x "), std::string::npos) << err;
    for (const auto& w : moved) {
        EXPECT_EQ(defaults().getDouble(kSeatPrefix + w.name), w.from) << w.name;
    }
    EXPECT_NE(OwnItems::parkedNote.find("overshot and was undone"), std::string::npos);
    EXPECT_TRUE(shell->notchRepaired()) << "no second automatic move";
}

} // namespace

namespace {

// Every file under a folder with its content, for before/after comparisons.
std::map<std::string, std::string> filesUnder(const std::string& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::string path = it->path().string();
        out[path] = platform::fs::readFile(path).value_or("");
    }
    return out;
}

// The files of `after` that are new, gone or changed since `before`.
std::vector<std::string> changedFiles(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after) {
    std::vector<std::string> out;
    for (const auto& [path, bytes] : after) {
        auto it = before.find(path);
        if (it == before.end()) out.push_back("new " + path);
        else if (it->second != bytes) out.push_back("changed " + path);
    }
    for (const auto& [path, bytes] : before)
        if (!after.count(path)) out.push_back("gone " + path);
    return out;
}

class ShellRelaunch : public ShellTest {
protected:
    // One run of the app: launch, the delayed work when `full` (placement
    // checks, spacing, swap check), quit.
    void run(bool full) {
        shell = Shell::make();
        shell->cleanSeats();
        shell->launchOwnItems();
        platform::ui::MenuBridge::uninstall();
        platform::MainLoop::runFor(full ? 30 : 0.1);
        shell->applicationWillTerminate();
        shell.reset();
        // The next run is a new process: a fresh bar host and a fresh curtain.
        platform::ui::StatusBar::system().resetForTests();
        Curtain::resetForTests();
        LogoLook::resetForTests();
        Stats::flushNow();
    }

    // The simulated Mac's files (grants, pictures, menus, ...) byte for byte,
    // but its change counters and lock files, the window server's state and
    // input record, which record each run's event times and serials (its bar
    // stands for them), and the internet's request log, as every launch
    // fetches the weather.
    static std::map<std::string, std::string> simulatedMacFiles() {
        auto all = filesUnder(std::getenv("ORV_SIMMAC"));
        std::erase_if(all, [](const auto& f) {
            return f.first.ends_with("/generations") || f.first.ends_with(".lock") ||
                   f.first.ends_with("/windowserver.json") || f.first.ends_with("/windowserver.input") ||
                   f.first.ends_with("/log/internet.log");
        });
        all["the bar"] = platform::ws::describeBar(server().bar());
        return all;
    }
};

TEST_F(ShellRelaunch, AThousandLaunchesLeaveSeatsPositionsAndFilesAsTheFirstLeftThem) {
    // A long run: the command-line suite runs a hundred launches (ORV_RELAUNCHES=100),
    // the thousand are run by hand in the Release build.
    if (!std::getenv("ORV_RELAUNCHES")) GTEST_SKIP() << "set ORV_RELAUNCHES to the number of launches";
    const int runs = std::atoi(std::getenv("ORV_RELAUNCHES"));
    const std::string prefs = std::string(std::getenv("HOME")) + "/Library/Preferences";
    run(true);
    const auto seats = OwnItems::currentSeats();
    const auto files = filesUnder(prefs);
    ASSERT_FALSE(files.empty());
    const auto simulated = simulatedMacFiles();
    for (int i = 1; i < runs; ++i) {
        run(i % 100 == 0 || i == runs - 1);
        ASSERT_EQ(OwnItems::currentSeats(), seats) << "run " << i;
    }
    EXPECT_EQ(filesUnder(prefs), files);
    const auto changed = changedFiles(simulated, simulatedMacFiles());
    EXPECT_TRUE(changed.empty()) << ::testing::PrintToString(changed);
}

// A first launch with no stored seats, as a new person meets it: the clock,
// weather and battery items on (the defaults) and every other app's items on
// the bar. The divider is seated beside the readouts, the logo right of it on
// the bar, and a relaunch keeps every seat.
class FirstLaunch : public ShellRelaunch, public ::testing::WithParamInterface<const char*> {};

TEST_P(FirstLaunch, SeatsTheLogoOnTheBarRightOfTheDividerAndARelaunchKeepsTheSeats) {
    if (*GetParam()) {
        ASSERT_TRUE(server().applyPreset(GetParam()));
    }
    ASSERT_TRUE(OwnItems::currentSeats().empty());
    shell = Shell::make();
    shell->cleanSeats();
    shell->launchOwnItems();
    platform::ui::MenuBridge::uninstall();
    platform::MainLoop::runFor(12); // past the first placement check
    const auto logo = logoInfo();
    const auto divider = serverItem(OwnItems::separatorName);
    ASSERT_TRUE(logo && divider);
    EXPECT_EQ(logo->state, platform::ws::ItemState::OnBar) << platform::ws::describeBar(server().bar());
    EXPECT_GT(logo->axFrame.minX(), divider->axFrame.maxX()) << "right of the divider";
    EXPECT_LT(divider->axFrame.maxX(), 1512) << "the divider's right end is on the bar";
    EXPECT_EQ(eventLogText().find("placement.parked"), std::string::npos) << eventLogText();
    EXPECT_EQ(eventLogText().find("placement.logoUnreachable"), std::string::npos) << eventLogText();
    shell->applicationWillTerminate();
    shell.reset();
    platform::ui::StatusBar::system().resetForTests();
    Curtain::resetForTests();
    LogoLook::resetForTests();

    const auto seats = OwnItems::currentSeats();
    run(false);
    EXPECT_EQ(OwnItems::currentSeats(), seats);
}

INSTANTIATE_TEST_SUITE_P(Presets, FirstLaunch, ::testing::Values("", "desk", "crowded"),
                         [](const auto& info) { return std::string(*info.param ? info.param : "defaultBar"); });

} // namespace

namespace {

// Another copy of the app: a live process on the simulated Mac with the
// product's bundle id; `holdsSocket` makes it the application role.
class TwinDoctor : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        platform::SpawnOptions o;
        o.executable = "/bin/sleep";
        o.arguments = {"30"};
        other = std::make_unique<platform::ChildProcess>(o);
        ASSERT_TRUE(other->started());
        platform::ws::WindowServer::ProcessInfo info;
        info.pid = other->pid();
        info.bundleId = orvtest::kProductId;
        info.name = "Orvelline";
        info.bundlePath = "/Users/me/build/Orvelline.app";
        info.executablePath = "/Users/me/build/Orvelline.app/Contents/MacOS/orvelline";
        ASSERT_TRUE(server().registerProcess(info));
    }
    void TearDown() override {
        socket.reset();
        // A doctor that found no twin claimed the socket for this process.
        platform::DistributedNotificationCenter::defaultCenter().releaseAppSocket();
        BarPositions::setExecutablePathForTests(std::nullopt);
        if (other) (void)server().unregisterProcess(other->pid());
        other.reset();
        ShellTest::TearDown();
    }
    void holdSocket() {
        socket = std::make_unique<platform::DistributedNotificationCenter>();
        ASSERT_TRUE(socket->claimAppSocket(orvtest::kProductId));
    }
    std::unique_ptr<platform::ChildProcess> other;
    std::unique_ptr<platform::DistributedNotificationCenter> socket;
};

TEST_F(TwinDoctor, ACommandLineRunWithTheSameBundleIdIsNoTwin) {
    BarPositions::setExecutablePathForTests("/Users/me/build/Orvelline.app/Contents/MacOS/orvelline");
    shell = Shell::make();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(shell->twinDoctor());
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Orvelline doctor"), std::string::npos);
    EXPECT_EQ(statCount("doctor.twin.detected"), 0);
}

TEST_F(TwinDoctor, ABuildCopyEndsBeforeWritingWhenTheApplicationRuns) {
    holdSocket();
    BarPositions::setExecutablePathForTests("/Users/me/build/Orvelline.app/Contents/MacOS/orvelline");
    shell = Shell::make();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shell->twinDoctor());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Orvelline doctor: another Orvelline is already running (pid " + std::to_string(other->pid()) +
                       ", /Users/me/build/Orvelline.app) and this copy is not the installed one — exiting before "
                       "writing anything."),
              std::string::npos)
        << err;
    EXPECT_FALSE(platform::DistributedNotificationCenter::defaultCenter().holdsAppSocket());
}

// The holder of the socket has not joined the window server yet (it claims
// first): still a twin, with what is known of it.
TEST_F(TwinDoctor, ASocketHolderNotYetOnTheWindowServerIsATwin) {
    holdSocket();
    ASSERT_TRUE(server().unregisterProcess(other->pid()));
    BarPositions::setExecutablePathForTests("/Users/me/build/Orvelline.app/Contents/MacOS/orvelline");
    shell = Shell::make();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shell->twinDoctor());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Orvelline doctor: another Orvelline is already running (pid unknown, unknown path) and this "
                       "copy is not the installed one — exiting before writing anything."),
              std::string::npos)
        << err;
    EXPECT_FALSE(platform::DistributedNotificationCenter::defaultCenter().holdsAppSocket());
}

// A copy that cannot claim the app's socket (another won it since the look)
// is a twin, not a second application.
TEST_F(TwinDoctor, ACopyThatCannotClaimTheSocketIsATwin) {
    auto& center = platform::DistributedNotificationCenter::defaultCenter();
    ASSERT_TRUE(center.claimAppSocket("com.example.someone-else")); // so the app's claim fails
    BarPositions::setExecutablePathForTests(std::string(std::getenv("HOME")) +
                                            "/Applications/Orvelline.app/Contents/MacOS/orvelline");
    shell = Shell::make();
    const int twins = statCount("doctor.twin.detected");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(shell->twinDoctor()) << "the installed copy goes on";
    const std::string err = testing::internal::GetCapturedStderr();
    center.releaseAppSocket();
    EXPECT_EQ(occurrences(err, "Orvelline doctor: a SECOND Orvelline is running (pid " +
                                   std::to_string(other->pid()) + ", /Users/me/build/Orvelline.app)."),
              1)
        << err;
    EXPECT_EQ(statCount("doctor.twin.detected"), twins + 1);
}

TEST(SettingsHooks, TheLogoIsNotVisiblyOnTheBarBeforeTheShellWiresIt) {
    ASSERT_TRUE(SettingsBridge::logoVisiblyOnBar);
    EXPECT_FALSE(SettingsBridge::logoVisiblyOnBar());
}

TEST_F(TwinDoctor, TheInstalledCopyLogsCountsAndGoesOn) {
    holdSocket();
    BarPositions::setExecutablePathForTests(std::string(std::getenv("HOME")) +
                                            "/Applications/Orvelline.app/Contents/MacOS/orvelline");
    shell = Shell::make();
    const int twins = statCount("doctor.twin.detected");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(shell->twinDoctor());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(err, "Orvelline doctor: a SECOND Orvelline is running (pid " +
                                   std::to_string(other->pid()) + ", /Users/me/build/Orvelline.app)."),
              1)
        << err;
    EXPECT_EQ(statCount("doctor.twin.detected"), twins + 1);
}

// A build copy that meets the running application stops at the twin check,
// before the feedback hub watches, fetches or sends anything.
TEST_F(TwinDoctor, ACopyThatStopsAtTheTwinCheckStartsNoFeedbackWork) {
    holdSocket();
    BarPositions::setExecutablePathForTests("/Users/me/build/Orvelline.app/Contents/MacOS/orvelline");
    shell = Shell::make();
    shell->watchMainThread = false;
    ASSERT_FALSE(FeedbackReporter::shared().isActive());
    testing::internal::CaptureStderr();
    shell->applicationDidFinishLaunching();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(err.find("another Orvelline is already running"), std::string::npos) << err;
    EXPECT_FALSE(FeedbackReporter::shared().isActive());
    EXPECT_EQ(statCount("app.launch"), 0);
}

} // namespace

namespace {

TEST_F(ShellTest, SwitchingTheCombinedItemJudgesTheSwapOnceEightSecondsLater) {
    makeShell();
    ASSERT_TRUE(SettingsBridge::run(SettingsBridge::syncCombined));
    platform::MainLoop::runFor(7.9);
    EXPECT_EQ(shell->swapPlacementGen(), 0);
    platform::MainLoop::runFor(0.2);
    EXPECT_EQ(shell->swapPlacementGen(), 1);
    platform::MainLoop::runFor(30);
    EXPECT_EQ(shell->swapPlacementGen(), 1) << "one switch, one swap check";
}

// The combined verb answers with the switch read back: it lands only when the
// switch reads as asked and the item is on the bar exactly when on.
TEST_F(ShellTest, TheCombinedVerbLandsOnlyWhenTheItemFollowedTheSwitch) {
    makeShell();
    auto combined = CombinedItem::make();
    WeatherSources::Clients offline;
    offline.nws = [](const WeatherLocation&) -> WeatherReading { throw WeatherFailure::transport("offline"); };
    offline.weatherKit = offline.nws;
    offline.weatherKitConfigured = [] { return false; };
    combined->useClients(offline);
    bool itemFollows = true;
    SettingsBridge::syncCombined = [&] {
        if (itemFollows) combined->sync();
    };
    Shell::armCombinedVerb();
    const auto handler = RemoteVerb::handlerFor(RemoteVerb::combinedName());
    ASSERT_TRUE(handler);
    const struct Case {
        std::optional<bool> enabled;
        bool follows;
        const char* summary;
        bool landed;
    } cases[] = {
        {std::nullopt, true, "Combined off -> on. Orvelline items on the bar: ", true},
        {false, true, "Combined on -> off. ", true},
        {true, false, "Combined off -> on. ", false},
    };
    const int counted = statCount("remote.combined");
    for (const auto& c : cases) {
        itemFollows = c.follows;
        platform::Notification request;
        request.name = RemoteVerb::combinedName();
        if (c.enabled) request.userInfo["enabled"] = *c.enabled;
        std::optional<std::pair<std::string, bool>> answer;
        handler(request, [&](const std::string& summary, bool landed, std::optional<bool> attempted) {
            EXPECT_EQ(attempted, true);
            answer = {summary, landed};
        });
        for (int i = 0; i < 100 && !answer; ++i) platform::MainLoop::runFor(0.1);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->first.rfind(c.summary, 0), 0u) << answer->first;
        EXPECT_NE(answer->first.find("(the swap trades the four readouts for the one Combined item)."),
                  std::string::npos);
        EXPECT_EQ(answer->second, c.landed) << answer->first;
        EXPECT_EQ(CombinedItem::isEnabled(), c.enabled.value_or(true)) << "the switch is written as asked";
    }
    EXPECT_EQ(statCount("remote.combined"), counted + 3);
    combined->teardown();
    for (int i = 0; i < 100 && combined->fetchesLanded() < combined->fetchesStarted(); ++i)
        platform::MainLoop::runFor(0.1);
}

} // namespace

// A sign-in the former identity left in the keychain: the logo's tooltip
// says so at launch, and the logo menu offers "Sign in to Orvelline again…",
// read afresh at each menu gesture.
TEST_F(ShellTest, ASignInLeftBehindShowsInTheTooltipAndTheLogoMenu) {
    namespace kc = platform::keychain;
    platform::host::setEntitlementsForTests(
        R"({"keychain-access-groups": ["R8XKQ3TNV5.com.zentrova.orvelline", "R8XKQ3TNV5.app.zentrova.keyring"]})");
    kc::Item former{"app.zentrova.trovanel2.account", "token", "R8XKQ3TNV5.com.zentrova.orvelline"};
    former.data = "x";
    ASSERT_EQ(kc::addAsOtherApp(former), kc::kSuccess);
    AccountGate::openForTheRunningApp();
    OwnItems::seedPositions();
    makeShell();
    EXPECT_EQ(shell->item()->button()->toolTip(),
              "Orvelline: sign in again (right-click, then Sign in to Orvelline again)");
    auto row = shell->shellMenu()->itemWithTitle("Sign in to Orvelline again…");
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->hidden) << "until a menu gesture reads it";

    auto rightClickShows = [&] {
        platform::ui::MenuBridge::install();
        bool hiddenWhileOpen = true;
        platform::MainLoop::schedule(
            0.2, false,
            [&] {
                hiddenWhileOpen = row->hidden;
                if (auto link = platform::ui::WindowServerWindows::current()) link->flush();
                for (const auto& w : server().windows())
                    if (w.kind == "menu" && w.ownerPid == platform::host::pid()) server().closeWindow(w.number);
            },
            platform::TimerModes::Common);
        personClick(shell->item(), true);
        platform::ui::MenuBridge::uninstall();
        return !hiddenWhileOpen;
    };
    EXPECT_TRUE(rightClickShows());
    ASSERT_TRUE(ZentrovaPro::storeSignIn({{"account_token", "claims.sig"}}, std::nullopt));
    EXPECT_FALSE(rightClickShows()) << "gone once signed in";
    platform::host::setEntitlementsForTests(std::nullopt);
}

// The addresses the system hands the app go to the account kit in order
// until one is taken: only its sign-in return is.
TEST_F(ShellTest, OpenedAddressesGoToTheSignInReturnUntilOneIsTaken) {
    AccountGate::openForTheRunningApp();
    ZentrovaPro::configure("trovanel", "orvelline");
    EXPECT_FALSE(Shell::openURLs({"https://example.com/auth?state=S&code=c", "orvelline://open?x=1"}));
    EXPECT_TRUE(Shell::openURLs({"https://example.com/", "orvelline://auth?state=S&code=c"}))
        << "a return with nothing pending is still consumed";
    ZentrovaPro::testing::reset();
}

// The launch that just migrated brings the former identity's sign-in over
// and writes the carry line first, the login item's after it; any other
// launch writes nothing.
TEST_F(ShellTest, TheMigratedLaunchCarriesTheFormerSignInFirst) {
    namespace kc = platform::keychain;
    platform::host::setEntitlementsForTests(R"({"keychain-access-groups": ["R8XKQ3TNV5.com.zentrova.orvelline"]})");
    kc::Item former{"app.zentrova.trovanel2.account", "token", "R8XKQ3TNV5.com.zentrova.orvelline"};
    former.data = "x";
    ASSERT_EQ(kc::addAsOtherApp(former), kc::kSuccess);
    AccountGate::openForTheRunningApp();
    std::filesystem::create_directories(LegacyIdentity::supportDir());
    const std::string logPath = LegacyIdentity::supportDir() + "/orvelline-migration.log";
    auto logText = [&] { return platform::fs::readFile(logPath).value_or(""); };
    makeShell();
    shell->enableLoginItemAfterMove = [] { return std::optional<std::string>("enabled"); };

    shell->handOverFormerIdentity();
    EXPECT_EQ(logText(), "") << "not a migrated launch";

    LegacyIdentity::hadPreviousInstall = true;
    shell->handOverFormerIdentity();
    LegacyIdentity::hadPreviousInstall = false;
    const std::string log = logText();
    const size_t carry = log.find("keychain: 1 pre-move items, copied 1, already present 0, not readable without asking 0\n");
    const size_t login = log.find("login item: enabled\n");
    ASSERT_NE(carry, std::string::npos) << log;
    ASSERT_NE(login, std::string::npos) << log;
    EXPECT_LT(carry, login);
    kc::Query here{"com.zentrova.orvelline.account", "token", {}, false};
    std::vector<kc::Item> found;
    EXPECT_EQ(kc::copyMatching(here, kc::Limit::One, false, found), kc::kSuccess) << "the item came over";
    platform::host::setEntitlementsForTests(std::nullopt);
}

// Dock only: the logo item exists but is unseen, nothing keeps it visible and
// the placement check reads no census.
TEST_F(ShellTest, DockOnlyHidesTheLogoAndSkipsItsPlacementChecks) {
    defaults().set(PresenceRules::key, Value(int64_t(1)));
    defaults().set(PresenceRules::migratedKey, Value(true));
    makeShell();
    ASSERT_TRUE(shell->item());
    EXPECT_TRUE(Shell::logoHiddenByChoice());
    EXPECT_FALSE(shell->item()->isVisible());
    shell->verifyPlacement(0);
    EXPECT_EQ(shell->placementGen(), 0) << "no census walk";
    const std::string log = eventLogText();
    EXPECT_NE(log.find("placement.skipped"), std::string::npos) << log;
    EXPECT_NE(log.find("logo hidden by the Dock only choice"), std::string::npos) << log;

    // Back to the menu bar: the logo shows again and the checks run.
    AppPresence::shared().setStatusItemVisible = [this](bool on) { shell->item()->setVisible(on); };
    AppPresence::shared().set(PresenceChoice::menuBar);
    EXPECT_TRUE(shell->item()->isVisible());
    shell->verifyPlacement(0);
    EXPECT_EQ(shell->placementGen(), 1);
    landWalks();
}

// Inside the first 30 s a reopen counts only while the app is active; later
// every reopen goes through the gate.
TEST_F(ShellTest, AReopenInsideTheLoginRaceOpensNothingUnlessTheAppIsActive) {
    shell = Shell::make();
    int opened = 0;
    AppPresence::shared().openMainWindow = [&opened] { ++opened; };
    platform::MainLoop::runFor(5);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(shell->applicationShouldHandleReopen(false));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Orvelline: reopen ignored inside the 30s login race"), std::string::npos) << err;
    platform::MainLoop::runFor(2);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(eventLogText().find("focus.held"), std::string::npos);

    platform::ui::Application::shared().activatedBySystem();
    EXPECT_TRUE(shell->applicationShouldHandleReopen(false));
    EXPECT_EQ(opened, 1) << "an active app shows the window at once";
    platform::ui::Application::shared().deactivate();

    platform::MainLoop::runFor(25); // 32 s old, in the background
    EXPECT_TRUE(shell->applicationShouldHandleReopen(false));
    platform::MainLoop::runFor(FocusGate::activationWindow + 0.1);
    EXPECT_EQ(opened, 1);
    EXPECT_NE(eventLogText().find("reopen: opened in the background, so no window was shown"), std::string::npos);
}
