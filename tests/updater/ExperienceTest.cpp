// The update experience: when the person counts as working, the card rule
// and the card's panel, the menu insertion, the primary button's fill, the
// secondary ink and the toast.
#include <cmath>
#include <filesystem>

#include "Orvelline/foundation/Theme.hpp"

#include "Orvelline/updater/Experience.hpp"
#include "Orvelline/updater/UpdateState.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Box.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Menu.hpp"
#include "platform/ui/WindowServerStatusBarHost.hpp"
#include "platform/ui/WindowServerWindows.hpp"
#include "platform/windowserver/WindowServer.hpp"
#include "tests/support/TestEnv.hpp"
#include "tests/updater/UpdaterTestSupport.hpp"

namespace {

namespace qv = orv::QVUpdate;
namespace ex = orv::QVUpdateExperience;
using platform::ui::Menu;
using platform::ui::MenuItem;

class ExperienceTest : public updatertest::UpdaterTest {
protected:
    void SetUp() override {
        UpdaterTest::SetUp();
        ex::testing::reset();
        platform::Defaults::standard().remove(ex::kCardShownVersion);
        qv::defaults().remove(qv::kSilentWhenActive);
        qv::defaults().remove(qv::kAutoInstall);
    }
    void TearDown() override {
        ex::testing::reset();
        platform::ui::Application::shared().setMainMenu(nullptr);
        UpdaterTest::TearDown();
    }
    orvtest::VirtualTime virtualTime_;
};

// This process on the simulated Mac's screen, with another app's window
// beside it: the pointer moves and clicks as a person makes them, routed by
// the window server to the window under the pointer.
class OnScreenTest : public ExperienceTest {
protected:
    void SetUp() override {
        ExperienceTest::SetUp();
        host_ = platform::ui::WindowServerStatusBarHost::install("com.zentrova.orvelline", "Orvelline");
        ASSERT_TRUE(host_);
        link_ = platform::ui::WindowServerWindows::install();
        auto& server = platform::ws::WindowServer::shared();
        // Finder's window goes to the top-left corner, out of the way.
        for (const auto& w : server.windows())
            if (w.ownerName == "Finder" && w.layer == 0) {
                ASSERT_TRUE(server.setSystemWindowFrame(w.number, {0, 30, 150, 100}));
            }
        platform::SpawnOptions o;
        o.executable = "/bin/sleep";
        o.arguments = {"60"};
        o.out = o.err = platform::Stream::Null;
        neighbour_ = std::make_unique<platform::ChildProcess>(o);
        ASSERT_TRUE(neighbour_->started());
        platform::ws::WindowServer::ProcessInfo info;
        info.pid = neighbour_->pid();
        info.name = "Neighbour";
        info.executablePath = "/bin/sleep";
        ASSERT_TRUE(server.registerProcess(info));
        platform::ws::WindowPublication other;
        other.pid = neighbour_->pid();
        other.clientNumber = 1;
        other.bounds = neighbourFrame;
        neighbourWindow_ = server.publishWindow(other);
        ASSERT_TRUE(neighbourWindow_);
    }
    void TearDown() override {
        auto& server = platform::ws::WindowServer::shared();
        if (neighbourWindow_) server.closeWindow(*neighbourWindow_);
        if (neighbour_) (void)server.unregisterProcess(neighbour_->pid());
        neighbour_.reset();
        ExperienceTest::TearDown();
        platform::ui::WindowServerWindows::uninstall();
        host_.reset();
    }
    // Where a window's point lies on the screen, in global coordinates.
    static platform::Point global(const platform::ui::Window& window, platform::Point inWindow) {
        const auto f = window.frame();
        const auto g = platform::ui::WindowServerWindows::globalRect(
            {f.minX() + inWindow.x, f.minY() + inWindow.y, 0, 0});
        return {g.minX(), g.minY()};
    }
    void person(platform::events::EventType type, platform::Point at) {
        link_->flush();
        platform::events::personEvent(platform::events::Event::mouse(nullptr, type, at));
        platform::MainLoop::runFor(0.01);
    }
    inline static const platform::Rect neighbourFrame{200, 300, 300, 200};
    std::shared_ptr<platform::ui::WindowServerStatusBarHost> host_;
    std::shared_ptr<platform::ui::WindowServerWindows> link_;
    std::unique_ptr<platform::ChildProcess> neighbour_;
    std::optional<uint32_t> neighbourWindow_;
};

double contrastWithWhite(const platform::Color& c) {
    const auto rgb = *c.srgbComponents();
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 1.05 / (0.2126 * lin(rgb.r) + 0.7152 * lin(rgb.g) + 0.0722 * lin(rgb.b) + 0.05);
}

TEST_F(ExperienceTest, ThePersonCountsAsWorkingWithinTheReleaseTimes) {
    struct Row {
        double idle;
        bool watched, inUse;
    };
    for (const Row& r : {Row{899, false, true}, Row{900, false, false}, Row{3599, true, true}, Row{3600, true, false}}) {
        SCOPED_TRACE(r.idle);
        EXPECT_EQ(ex::stillInUse(true, r.idle, r.watched), r.inUse);
        ex::testing::setSnapshot(true);
        ex::testing::setReading(std::pair{r.idle, r.watched});
        EXPECT_EQ(ex::isInUse(), r.inUse);
    }
    ex::testing::setSnapshot(false);
    ex::testing::setReading(std::pair{0.0, true});
    EXPECT_FALSE(ex::isInUse()) << "nobody at a window: free whatever the idle time";
}

TEST_F(ExperienceTest, AnUnreadableOrIncompleteAssertionStatusCountsAsHeldAwake) {
    using platform::Value;
    using platform::ValueDict;
    struct Row {
        const char* what;
        std::optional<ValueDict> status;
        bool held;
    };
    const Row rows[] = {
        {"none", std::nullopt, true},
        {"empty", ValueDict{}, true},
        {"missing key", ValueDict{{"PreventUserIdleSystemSleep", Value(int64_t(1))}}, true},
        {"0", ValueDict{{"PreventUserIdleDisplaySleep", Value(int64_t(0))}}, false},
        {"2", ValueDict{{"PreventUserIdleDisplaySleep", Value(int64_t(2))}}, true},
        {"not an integer", ValueDict{{"PreventUserIdleDisplaySleep", Value(std::string("0"))}}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ex::heldAwake(r.status), r.held);
    }
}

TEST_F(ExperienceTest, TheCardRule) {
    struct Row {
        bool devPreview, pending, showing;
        std::optional<std::string> lastShown;
        bool critical, want;
    };
    const Row rows[] = {
        {true, false, false, "2.0", false, true},   {true, true, true, std::nullopt, false, false},
        {false, false, false, std::nullopt, false, false}, {false, true, true, std::nullopt, false, false},
        {false, true, false, "2.0", false, false},  {false, true, false, "2.0", true, true},
        {false, true, false, "1.9", false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.devPreview << r.pending << r.showing << r.lastShown.value_or("-") << r.critical);
        EXPECT_EQ(ex::shouldPresent("2.0", r.pending, r.showing, r.lastShown, r.critical, r.devPreview), r.want);
    }
}

TEST_F(ExperienceTest, ACardIsRememberedBeforeItShowsAndNeverDoubled) {
    ex::adopt("Orvelline", std::nullopt, std::nullopt, nullptr, false);
    qv::_devStagePreview("2.0", std::string("Faster bar"), std::nullopt, false);
    ex::presentCard("2.0");
    ASSERT_TRUE(ex::cardWindow());
    EXPECT_EQ(platform::Defaults::standard().getString(ex::kCardShownVersion), "2.0");
    auto first = ex::cardWindow();
    ex::presentCard("2.1");
    EXPECT_EQ(ex::cardWindow(), first) << "no second card while one shows";
    EXPECT_EQ(platform::Defaults::standard().getString(ex::kCardShownVersion), "2.0");
    ex::dismissCard();
    EXPECT_FALSE(ex::cardWindow());
    ex::presentCard("2.0");
    EXPECT_FALSE(ex::cardWindow()) << "the same version once";
    qv::_devStagePreview("2.0", std::nullopt, std::nullopt, true);
    ex::presentCard("2.0");
    EXPECT_TRUE(ex::cardWindow()) << "a critical version shows again";
}

TEST_F(ExperienceTest, ClosingTheCardPanelTwiceDismissesOnce) {
    orv::QVUpdateCardPanel panel({{0, 0}, {380, 200}}, platform::ui::style::titled);
    int dismissed = 0;
    panel.onDismiss = [&dismissed] { ++dismissed; };
    EXPECT_TRUE(panel.validatesAction("performClose:"));
    panel.performClose();
    panel.performClose();
    panel.cancelOperation();
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(panel.isClosed());
}

TEST_F(ExperienceTest, TheMenuItemsGoInOnceWhateverTheApplicationMenuHolds) {
    struct Row {
        const char* what;
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    const std::vector<Row> rows{
        {"about first", {"About Orvelline", "Settings…", "Quit Orvelline"},
         {"About Orvelline", "Check for Updates…", "Software Update", "Settings…", "Quit Orvelline"}},
        {"its own check item third", {"About Orvelline", "-", "Check for Updates…", "Quit Orvelline"},
         {"About Orvelline", "-", "Check for Updates…", "Software Update", "Quit Orvelline"}},
        {"no about", {"Settings…"}, {"Check for Updates…", "Software Update", "Settings…"}},
    };
    ex::adopt("Orvelline", std::nullopt, std::nullopt, nullptr, true);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto appMenu = Menu::make("Orvelline");
        for (const auto& t : r.before) {
            if (t == "-") appMenu->addSeparator();
            else appMenu->addItem(MenuItem::make(t));
        }
        auto main = Menu::make();
        main->addItem(MenuItem::make(""))->setSubmenu(appMenu);
        platform::ui::Application::shared().setMainMenu(main);
        for (int i = 0; i < 10; ++i) ex::ensureMenu();
        std::vector<std::string> titles;
        for (const auto& item : appMenu->items()) titles.push_back(item->isSeparator() ? "-" : item->title);
        EXPECT_EQ(titles, r.after);
    }
}

TEST_F(ExperienceTest, TheMenuBuiltBeforeTheAppIsNamedGetsTheNameOnceAdopted) {
    // The shell's launch order: its menu first, the updater's adopt after.
    auto appMenu = Menu::make("App");
    appMenu->addItem(MenuItem::make("About Orvelline"));
    auto main = Menu::make();
    main->addItem(MenuItem::make(""))->setSubmenu(appMenu);
    platform::ui::Application::shared().setMainMenu(main);
    ex::ensureMenu();
    ex::adopt("Orvelline", std::nullopt, std::nullopt, nullptr, true);
    platform::Clock::advance(0.01);
    std::vector<std::string> titles;
    int submenus = 0;
    for (const auto& item : appMenu->items())
        if (item->title == "Software Update" && item->submenu()) {
            ++submenus;
            for (const auto& row : item->submenu()->items()) titles.push_back(row->title);
        }
    EXPECT_EQ(submenus, 1);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Automatically keep Orvelline up to date"), titles.end())
        << ::testing::PrintToString(titles);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Install updates silently, even while I'm using Orvelline"),
              titles.end())
        << ::testing::PrintToString(titles);
}

TEST_F(ExperienceTest, AFreeStandingCardTakesTheFirstClickAndTheKeyboard) {
    ex::adopt("Orvelline", std::nullopt, std::nullopt, nullptr, false);
    for (const char* id : {"qv.update.card.later", "qv.update.card.now"}) {
        SCOPED_TRACE(id);
        ex::presentCard("9.9.9", true, false);
        auto card = ex::cardWindow();
        ASSERT_TRUE(card);
        EXPECT_EQ(platform::ui::Application::shared().keyWindow(), card) << "Return and Escape reach it";
        auto button = card->contentView()->findView(id);
        ASSERT_TRUE(button);
        const auto b = button->bounds();
        const auto at = button->convertToWindow({b.midX(), b.midY()});
        // The press that brings the app forward is the click itself.
        for (auto type : {platform::ui::EventType::LeftMouseDown, platform::ui::EventType::LeftMouseUp}) {
            auto e = platform::ui::Event::mouse(type, at, card);
            e.firstMouse = type == platform::ui::EventType::LeftMouseDown;
            card->sendEvent(e);
        }
        EXPECT_FALSE(ex::cardWindow());
    }
    // The checkbox too.
    ex::presentCard("9.9.9", true, false);
    auto card = ex::cardWindow();
    ASSERT_TRUE(card);
    std::shared_ptr<platform::ui::Button> box;
    card->contentView()->visit([&box](platform::ui::View& v) {
        auto* b = dynamic_cast<platform::ui::Button*>(&v);
        if (b && b->buttonType() == platform::ui::ButtonType::Switch)
            box = std::static_pointer_cast<platform::ui::Button>(b->shared_from_this());
        return !box;
    });
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->acceptsFirstMouse(platform::ui::Event::mouse(platform::ui::EventType::LeftMouseDown, {}, card)));
    ex::dismissCard();
}

TEST_F(ExperienceTest, TheFillIsDarkenedUntilWhiteTextIsLegible) {
    using platform::Color;
    const Color white = orv::legible(Color::srgb(1, 1, 1));
    EXPECT_GE(contrastWithWhite(white), 4.6);
    const double steps = std::log(white.srgbComponents()->r) / std::log(0.96);
    EXPECT_NEAR(steps, 20, 2) << "about 20 steps from white";
    EXPECT_EQ(orv::legible(Color::black()).srgbComponents(), Color::black().srgbComponents());
    // A fill just under the target is darkened; one at it is kept.
    const Color near = Color::srgb(0.4599, 0.4599, 0.4599);
    ASSERT_LT(contrastWithWhite(near), 4.6);
    EXPECT_GE(contrastWithWhite(orv::legible(near)), 4.6);
    const Color kept = orv::legible(Color::srgb(0.3, 0.3, 0.3));
    EXPECT_EQ(kept.srgbComponents(), Color::srgb(0.3, 0.3, 0.3).srgbComponents());
}

TEST_F(ExperienceTest, TheSecondaryInkFollowsTheAppearance) {
    const auto& ink = orv::QVUpdateInk::secondary();
    const auto dark = *ink.resolve(platform::Appearance::darkAqua());
    const auto light = *ink.resolve(platform::Appearance::aqua());
    EXPECT_NEAR(dark.r, 1.0, 1e-6);
    EXPECT_NEAR(dark.a, 0.68, 1e-6);
    EXPECT_NEAR(light.r, 0.0, 1e-6);
    EXPECT_NEAR(light.a, 0.66, 1e-6);
}

TEST_F(ExperienceTest, OneToastAtATimeForFourSecondsLongerWhileHovered) {
    namespace toast = orv::QVUpdateToastPanel;
    toast::show("Orvelline", "9.0", std::nullopt);
    platform::Clock::advance(0.01);
    auto first = toast::panel();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->level(), platform::ui::level::status);
    toast::show("Orvelline", "9.1", std::nullopt);
    platform::Clock::advance(0.01);
    EXPECT_EQ(toast::panel(), first) << "a second show is dropped";
    toast::hover(true);
    platform::Clock::advance(60);
    EXPECT_TRUE(toast::panel()) << "stays while the pointer rests on it";
    toast::hover(false);
    platform::Clock::advance(3.9);
    EXPECT_TRUE(toast::panel());
    platform::Clock::advance(0.2);
    EXPECT_FALSE(toast::panel());
    toast::show("Orvelline", "9.1", std::nullopt);
    platform::Clock::advance(0.01);
    EXPECT_TRUE(toast::panel()) << "a new toast after the first went";
    toast::dismiss();
}

TEST_F(OnScreenTest, TheToastStaysUnderThePointerAndLeavesFourSecondsAfterItGoes) {
    namespace toast = orv::QVUpdateToastPanel;
    using platform::events::EventType;
    struct Away {
        const char* where;
        platform::Point at;
    };
    const Away aways[] = {
        {"onto the desktop", {700, 200}},
        {"onto another app's window", {neighbourFrame.midX(), neighbourFrame.midY()}},
    };
    for (const Away& a : aways) {
        SCOPED_TRACE(a.where);
        person(EventType::MouseMoved, a.at);
        toast::show("Orvelline", "9.0", std::nullopt);
        platform::Clock::advance(0.01);
        auto panel = toast::panel();
        ASSERT_TRUE(panel);
        const auto size = panel->frame().size;
        person(EventType::MouseMoved, global(*panel, {size.width / 2, size.height / 2}));
        platform::Clock::advance(6);
        EXPECT_TRUE(toast::panel()) << "stays while the pointer rests on it";
        person(EventType::MouseMoved, global(*panel, {size.width / 2 + 10, size.height / 2}));
        platform::Clock::advance(6);
        EXPECT_TRUE(toast::panel()) << "a move within it keeps it";
        person(EventType::MouseMoved, a.at);
        platform::Clock::advance(3.9);
        EXPECT_TRUE(toast::panel());
        platform::Clock::advance(0.2);
        EXPECT_FALSE(toast::panel()) << "gone 4 s after the pointer left";
    }
}

TEST_F(OnScreenTest, OnePressOnAHeldUpdatesFreeStandingCardStartsTheInstall) {
    using platform::events::EventType;
    qv::appKey = "orvelline";
    qv::setTargetBundlePath(platform::fs::home() + "/Applications/Orvelline.app");
    std::vector<std::string> swaps;
    qv::detail::swapStep = [&swaps](const std::string& staged, bool relaunch, bool front,
                                    const std::optional<std::string>& mark) {
        swaps.push_back(platform::fs::baseName(staged) + (relaunch ? " relaunch" : " stay") +
                        (front ? " front " : " back ") + mark.value_or("-"));
    };
    auto work = platform::fs::makeScratchDir("QVUpdate-orvelline-9.0-900-");
    ASSERT_TRUE(work);
    const std::string staged = *work + "/Orvelline.app";
    ASSERT_TRUE(platform::fs::writeAtomic(staged + "/Contents/Info.plist", "<plist/>", 0644));
    qv::Appcast entry;
    entry.version = "9.0";
    entry.build = 900;
    qv::detail::hold(staged, entry);

    // No window of the app is open: the held update's card stands alone.
    ex::adopt("Orvelline", std::nullopt, std::nullopt, nullptr, false);
    qv::onPendingUpdate("9.0");
    platform::Clock::advance(0.01);
    auto card = ex::cardWindow();
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->sheetParent());
    auto button = card->contentView()->findView("qv.update.card.now");
    ASSERT_TRUE(button);
    const auto b = button->bounds();
    const auto at = global(*card, button->convertToWindow({b.midX(), b.midY()}));
    person(EventType::LeftMouseDown, at);
    person(EventType::LeftMouseUp, at);
    ASSERT_TRUE(orvtest::settleOffMainWork());
    EXPECT_FALSE(ex::cardWindow());
    EXPECT_EQ(swaps, std::vector<std::string>{"Orvelline.app relaunch front 9.0"});
    EXPECT_FALSE(qv::hasPendingUpdate());
    platform::fs::removeTree(*work);
}

TEST_F(ExperienceTest, ANewerBuildOnDiskIsOfferedOnlyWhileThePersonWorks) {
    ex::adopt("Orvelline", std::nullopt, std::nullopt, nullptr, false);
    ex::testing::setSnapshot(true);
    ex::testing::setReading(std::pair{0.0, false});
    qv::onNewerBuildInstalled("9.0 (900)");
    ASSERT_TRUE(ex::cardWindow()) << "in use and not silent: the relaunch-only card";
    ex::dismissCard();

    qv::setAutoInstall(false);
    qv::onNewerBuildInstalled("9.0 (900)");
    EXPECT_FALSE(ex::cardWindow()) << "automatic install off: neither card nor relaunch";
}

// Left in <build>/update-renders to look at.
TEST_F(ExperienceTest, CardsAndTheToastAreDrawn) {
    const std::filesystem::path dir = std::filesystem::path(ORV_BINARY_DIR) / "update-renders";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        bool dark, critical;
        std::optional<std::string> notes;
    };
    const Case cases[] = {{"card-light", false, false, std::nullopt},
                          {"card-dark", true, false, std::nullopt},
                          {"card-critical", false, true, std::nullopt},
                          {"card-notes", false, false, std::string("Faster bar. The clock keeps its seconds.")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orv::QVUpdateCardContent content;
        content.appName = "Orvelline";
        content.version = "9.0";
        content.accent = orv::Theme::gold();
        content.notes = c.notes;
        content.critical = c.critical;
        if (c.notes) content.linkURL = "https://www.zentrova.com/orvelline/notes";
        auto card = orv::makeUpdateCard(content);
        EXPECT_EQ(card->frame().size.width, 380);
        EXPECT_EQ(card->findView("qv.update.card.later") != nullptr, !c.critical);
        auto back = platform::ui::Box::card(card->bounds(), platform::Color::windowBackground(), 10);
        back->addSubview(card);
        auto shot = back->renderBitmap(2, c.dark ? platform::Appearance::darkAqua() : platform::Appearance::aqua());
        ASSERT_TRUE(shot);
        EXPECT_TRUE(shot->writePNG((dir / (std::string(c.name) + ".png")).string()));
    }
    orv::QVUpdateToastPanel::show("Orvelline", "9.0", std::string("https://www.zentrova.com/orvelline/notes"));
    platform::Clock::advance(0.01);
    auto toast = orv::QVUpdateToastPanel::panel();
    ASSERT_TRUE(toast);
    auto shot = toast->renderBitmap(2);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(shot->writePNG((dir / "toast.png").string()));
    orv::QVUpdateToastPanel::dismiss();
}

TEST_F(ExperienceTest, TheSelfTestPassesAndPutsBackWhatItChanged) {
    ex::adopt("Orvelline", std::nullopt, std::nullopt, nullptr, true);
    auto menu = Menu::make();
    platform::ui::Application::shared().setMainMenu(menu);
    ex::testing::setSnapshot(false);
    EXPECT_EQ(ex::selftest(), std::vector<std::string>{});
    EXPECT_FALSE(ex::testing::snapshot());
    EXPECT_FALSE(qv::silentWhenActive());
    EXPECT_FALSE(qv::defaults().get(qv::kSilentWhenActive)) << "a key the person never set stays unset";
    EXPECT_EQ(platform::ui::Application::shared().mainMenu(), menu);
}

} // namespace
