// The Help menu's shapes, the status line and its link into the status hook,
// the "Software Update" switches, the support mail and the settings block.
#include "Orvelline/updater/Controls.hpp"
#include "Orvelline/updater/Menus.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/Switch.hpp"
#include "platform/ui/TextField.hpp"
#include "tests/updater/UpdaterTestSupport.hpp"

namespace {

namespace qv = orv::QVUpdate;
using orv::QVMenuController;
using platform::ui::ControlState;
using platform::ui::Menu;

std::vector<std::string> titles(const Menu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.items()) out.push_back(item->isSeparator() ? "-" : item->title);
    return out;
}

class MenusTest : public updatertest::UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        for (const char* key : {qv::kAutoCheck, qv::kAutoDownload, qv::kAutoInstall, qv::kSilentWhenActive})
            qv::defaults().remove(key);
        platform::MainLoop::resetForTests();
    }
    static void drain() { platform::MainLoop::runFor(0.05); }
};

TEST_F(MenusTest, TheHelpMenuTakesTheShapeOfWhatIsGiven) {
    struct Row {
        const char* what;
        std::optional<std::string> website, support, notes;
        std::vector<std::string> want;
    };
    const std::string web = "https://www.zentrova.com/orvelline";
    const std::vector<Row> rows{
        {"nothing", {}, {}, {}, {"Check for Updates…", "Updates: automatic"}},
        {"everything",
         web,
         "help@zentrova.com",
         web + "/notes",
         {"Orvelline Help", "What's New", "-", "Orvelline Website", "Contact Support…", "-", "Check for Updates…",
          "Updates: automatic"}},
        {"release notes only", {}, {}, web + "/notes", {"What's New", "-", "Check for Updates…", "Updates: automatic"}},
        {"the product's",
         web,
         {},
         {},
         {"Orvelline Help", "-", "Orvelline Website", "-", "Check for Updates…", "Updates: automatic"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto menu = orv::QVStandard::helpMenu("Orvelline", r.website, r.support, r.notes);
        EXPECT_EQ(menu->title, "Help");
        EXPECT_EQ(titles(*menu), r.want);
        EXPECT_FALSE(menu->items().back()->isEnabled()) << "the status line is disabled";
    }
}

TEST_F(MenusTest, TheStatusLineFollowsThePendingUpdateAndTheUpdaterWithTheEarlierHookStillCalled) {
    qv::setAutoCheck(false);
    EXPECT_EQ(QVMenuController::shared().statusLine(), "Updates: manual (auto-check off)");
    qv::_devStagePreview("2.1", std::nullopt, std::nullopt, false);
    EXPECT_EQ(QVMenuController::shared().statusLine(), "Update v2.1 ready: choose Check for Updates to install");

    std::vector<std::string> earlier;
    qv::onStatus = [&earlier](const std::string& text) { earlier.push_back(text); };
    QVMenuController::shared().wrapStatusHook();
    auto menu = orv::QVStandard::helpMenu("Orvelline", std::nullopt, std::nullopt, std::nullopt);
    qv::onStatus("an update is already installing");
    EXPECT_EQ(earlier, std::vector<std::string>{"an update is already installing"});
    drain();
    EXPECT_EQ(menu->items().back()->title, "Updates: on · an update is already installing");

    // A menu that is gone takes no title; the earlier hook still hears.
    menu.reset();
    qv::onStatus("checked 3:07pm · feed unreachable");
    drain();
    EXPECT_EQ(earlier.size(), 2u);
}

TEST_F(MenusTest, TheSoftwareUpdateSwitchesShowTheStoredStateWhenTheyOpen) {
    auto item = orv::QVStandard::updateSubmenu("Orvelline");
    ASSERT_TRUE(item->hasSubmenu());
    Menu& menu = *item->submenu();
    EXPECT_EQ(item->title, "Software Update");
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Automatically keep Orvelline up to date", "-",
                                                       "Automatically check for updates",
                                                       "Automatically download updates", "Automatically install updates",
                                                       "Install updates silently, even while I'm using Orvelline"}));
    EXPECT_EQ(menu.item(0)->state, ControlState::On);

    qv::setAutoInstall(false); // elsewhere
    menu.update();
    EXPECT_EQ(menu.item(0)->state, ControlState::Off);
    EXPECT_EQ(menu.item(4)->state, ControlState::Off);
    EXPECT_EQ(menu.item(2)->state, ControlState::On);

    // Two of three on: the master turns all three on.
    menu.item(0)->perform();
    EXPECT_TRUE(qv::autoCheck() && qv::autoDownload() && qv::autoInstall());
    EXPECT_EQ(menu.item(4)->state, ControlState::Off) << "a toggle leaves the item to the next opening";

    // Another menu with the controller as its delegate is left alone.
    auto other = Menu::make("Other");
    other->addItem(orv::QVStandard::updateSubmenu("Orvelline")->submenu()->item(0)->title)->actionName =
        QVMenuController::toggleMaster;
    qv::setAutoCheck(false);
    QVMenuController::shared().menuNeedsUpdate(*other);
    EXPECT_EQ(other->item(0)->state, ControlState::Off);
    other->item(0)->state = ControlState::On;
    QVMenuController::shared().menuNeedsUpdate(*other);
    EXPECT_EQ(other->item(0)->state, ControlState::On);
}

TEST_F(MenusTest, TheSupportMailEncodesSpacesAndKeepsParentheses) {
    auto& c = QVMenuController::shared();
    (void)orv::QVStandard::helpMenu("Orvelline", std::nullopt, "help@zentrova.com", std::nullopt);
    const auto address = c.supportMailAddress();
    ASSERT_TRUE(address);
    EXPECT_EQ(address->rfind("mailto:help@zentrova.com?subject=Orvelline%20support%20(v", 0), 0u) << *address;
    EXPECT_EQ(address->back(), ')');
}

TEST_F(MenusTest, TheSettingsBlockEnablesByDependencyAndWritesOnlyTheSwitchFlipped) {
    struct Row {
        const char* what;
        bool check, download, install;
        bool downloadEnabled, installEnabled, silentEnabled, masterOn;
    };
    const Row rows[] = {
        {"check, no download, install", true, false, true, true, false, false, false},
        {"check off", false, true, true, false, false, false, false},
        {"all on", true, true, true, true, true, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        qv::setAutoCheck(r.check);
        qv::setAutoDownload(r.download);
        qv::setAutoInstall(r.install);
        auto block = orv::QVUpdateControls::make("Orvelline");
        EXPECT_EQ(block->install->isOn(), r.install) << "states mirror the store, enabled or not";
        EXPECT_EQ(block->download->isEnabled(), r.downloadEnabled);
        EXPECT_EQ(block->install->isEnabled(), r.installEnabled);
        EXPECT_EQ(block->silent->isEnabled(), r.silentEnabled);
        EXPECT_EQ(block->master->isOn(), r.masterOn);
        EXPECT_TRUE(block->check->isEnabled() && block->master->isEnabled());
    }

    // The master with only check on turns download and install on; silent stays.
    qv::setAutoCheck(true);
    qv::setAutoDownload(false);
    qv::setAutoInstall(false);
    auto block = orv::QVUpdateControls::make("Orvelline");
    block->master->performClick();
    EXPECT_TRUE(qv::autoDownload() && qv::autoInstall());
    EXPECT_FALSE(qv::silentWhenActive());
    EXPECT_TRUE(block->silent->isEnabled());

    // A change through the menu stays when another switch of the block flips.
    qv::setAutoInstall(false);
    block->silent->performClick();
    EXPECT_TRUE(qv::silentWhenActive());
    EXPECT_FALSE(qv::autoInstall()) << "the menu's change stays";
    EXPECT_FALSE(block->install->isOn());
}

TEST_F(MenusTest, TheSettingsBlockShowsEachStatusUntilItsNextRefresh) {
    std::vector<std::string> earlier;
    qv::onStatus = [&earlier](const std::string& text) { earlier.push_back(text); };
    auto first = orv::QVUpdateControls::make("Orvelline");
    auto second = orv::QVUpdateControls::make("Orvelline");
    const std::string version = qv::currentVersionString();
    EXPECT_EQ(first->status->text(), version);
    qv::onStatus("checked 3:07pm · v9.0 available");
    drain();
    EXPECT_EQ(first->status->text(), "checked 3:07pm · v9.0 available");
    EXPECT_EQ(second->status->text(), "checked 3:07pm · v9.0 available");
    EXPECT_EQ(earlier.size(), 1u);
    first->check->performClick();
    EXPECT_EQ(first->status->text(), version);
    second.reset();
    qv::onStatus("x");
    drain();
    EXPECT_EQ(earlier.size(), 2u);
}

} // namespace
