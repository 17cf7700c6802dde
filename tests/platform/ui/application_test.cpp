// The application object (activation through its replaceable table,
// policies, deactivation, termination) and the screens.
#include "UiTestSupport.hpp"

#include "platform/host/Host.hpp"

using namespace platform;
using namespace platform::ui;

namespace {

using App = uitest::UiTest;

TEST_F(App, ActivationPostsWillAndDidAndOnlyOnce) {
    auto& app = Application::shared();
    uitest::NoteLog log({note::appWillBecomeActive, note::appDidBecomeActive, note::appWillResignActive,
                         note::appDidResignActive});
    app.activate(true);
    app.activate();
    EXPECT_TRUE(app.isActive());
    app.deactivate();
    EXPECT_FALSE(app.isActive());
    EXPECT_EQ(log.names, (std::vector<std::string>{note::appWillBecomeActive, note::appDidBecomeActive,
                                                   note::appWillResignActive, note::appDidResignActive}));
    // A prohibited app never becomes active.
    app.setActivationPolicy(ActivationPolicy::Prohibited);
    app.activate(true);
    EXPECT_FALSE(app.isActive());
}

TEST_F(App, AGuardCanInterceptEveryActivationAndPutTheCallsBack) {
    auto& app = Application::shared();
    std::vector<std::string> tripped;
    ActivationCalls guard;
    guard.activateIgnoringOtherApps = [&](bool flag) { tripped.push_back(flag ? "ignoring true" : "ignoring false"); };
    guard.activate = [&] { tripped.push_back("activate"); };
    guard.activateRunningApplication = [&](int pid, uint64_t) {
        tripped.push_back("running " + std::to_string(pid));
        return false;
    };
    ActivationCalls saved = app.exchangeActivationCalls(guard);
    app.activate(true);
    app.activate();
    EXPECT_FALSE(app.activateRunningApplication(host::pid()));
    EXPECT_FALSE(app.isActive()) << "nothing reached the window server";
    EXPECT_EQ(tripped, (std::vector<std::string>{"ignoring true", "activate",
                                                 "running " + std::to_string(host::pid())}));
    // Put back, activation works again, for this app by pid too.
    app.exchangeActivationCalls(saved);
    EXPECT_TRUE(app.activateRunningApplication(host::pid()));
    EXPECT_TRUE(app.isActive());
    EXPECT_EQ(tripped.size(), 3u);
}

TEST_F(App, DeactivationHidesPanelsThatAskAndBringsThemBack) {
    auto& app = Application::shared();
    app.activate();
    auto hides = Panel::make({0, 0, 100, 100});
    auto stays = Panel::make({0, 0, 100, 100});
    stays->setHidesOnDeactivate(false);
    auto window = Window::make({0, 0, 100, 100});
    for (auto& w : std::vector<std::shared_ptr<Window>>{hides, stays, window}) w->orderFront();
    app.deactivate();
    EXPECT_FALSE(hides->isVisible());
    EXPECT_TRUE(stays->isVisible());
    EXPECT_TRUE(window->isVisible());
    app.activate();
    EXPECT_TRUE(hides->isVisible());
}

TEST_F(App, TerminateRunsTheHooksInOrderUnlessRefused) {
    auto& app = Application::shared();
    std::vector<std::string> order;
    uitest::NoteLog log({note::appWillTerminate});
    app.addWillTerminateHook([&] { order.push_back("snapshot seats"); });
    auto removed = app.addWillTerminateHook([&] { order.push_back("removed"); });
    app.addWillTerminateHook([&] { order.push_back("flush log"); });
    app.removeWillTerminateHook(removed);
    app.shouldTerminate = [] { return false; };
    EXPECT_FALSE(app.terminate());
    EXPECT_TRUE(order.empty());
    app.shouldTerminate = nullptr;
    EXPECT_TRUE(app.terminate());
    EXPECT_TRUE(app.isTerminating());
    EXPECT_EQ(order, (std::vector<std::string>{"snapshot seats", "flush log"}));
    EXPECT_EQ(log.names.size(), 1u);
    MainLoop::run(); // the stop asked for by terminate ends the loop at once
}

TEST_F(App, AppearanceFallsFromViewToWindowToApp) {
    auto& app = Application::shared();
    auto w = Window::make({0, 0, 100, 100});
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    w->contentView()->addSubview(v);
    EXPECT_EQ(v->effectiveAppearance(), Appearance::applicationDefault());
    app.setAppearance(Appearance::darkAqua());
    EXPECT_EQ(v->effectiveAppearance(), Appearance::darkAqua());
    w->setAppearance(Appearance::aqua());
    EXPECT_EQ(v->effectiveAppearance(), Appearance::aqua());
    w->contentView()->setAppearance(Appearance::darkAqua());
    EXPECT_EQ(v->effectiveAppearance(), Appearance::darkAqua());
}

TEST(Screens, DefaultIsTheNotchedBuiltInPanel) {
    Screen::resetProvider();
    auto list = Screen::screens();
    ASSERT_EQ(list.size(), 1u);
    const Screen& s = list[0];
    EXPECT_EQ(s.frame(), (Rect{0, 0, 1512, 982}));
    EXPECT_EQ(s.visibleFrame(), (Rect{0, 56, 1512, 889}));
    EXPECT_DOUBLE_EQ(s.backingScaleFactor(), 2);
    EXPECT_DOUBLE_EQ(s.menuBarHeight(), 37);
    EXPECT_DOUBLE_EQ(s.safeAreaTopInset(), 37);
    EXPECT_EQ(s.auxiliaryTopLeftArea(), (Rect{0, 945, 664, 37}));
    EXPECT_EQ(s.auxiliaryTopRightArea(), (Rect{848, 945, 664, 37}));
    EXPECT_EQ(s.screenNumber(), 1u);
    EXPECT_EQ(s.localizedName(), "Built-in Retina Display");
    EXPECT_EQ(Screen::main(), s);
}

TEST(Screens, AProviderFeedsTheListAndChangesAreAnnounced) {
    auto provider = std::make_shared<InMemoryScreenProvider>();
    uitest::NoteLog log({note::appDidChangeScreenParameters});
    Screen::setProvider(provider);
    auto dell = InMemoryScreenProvider::external(2, {1512, 0, 1920, 1080});
    dell.hasScreenNumber = false;
    provider->setScreens({InMemoryScreenProvider::builtInNotched(), dell});
    EXPECT_EQ(log.names.size(), 2u);
    auto list = Screen::screens();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].visibleFrame(), (Rect{1512, 0, 1920, 1056}));
    EXPECT_FALSE(list[1].auxiliaryTopLeftArea());
    EXPECT_DOUBLE_EQ(list[1].safeAreaTopInset(), 0);
    EXPECT_FALSE(list[1].screenNumber());
    EXPECT_EQ(Screen::containing({1300, 100, 300, 100})->displayId(), 1u); // more on the panel
    EXPECT_EQ(Screen::containing({1500, 100, 300, 100})->displayId(), 2u);
    EXPECT_FALSE(Screen::containing({-900, -900, 10, 10}));
    EXPECT_EQ(Screen::at({1600, 10})->displayId(), 2u);
    // The main screen follows the key window, then the bar's display.
    provider->setActiveBarDisplay(2);
    EXPECT_EQ(Screen::main()->displayId(), 2u);
    auto w = Window::make({100, 100, 200, 100});
    w->makeKeyAndOrderFront();
    EXPECT_EQ(Screen::main()->displayId(), 1u);
    provider->setScreens({});
    EXPECT_TRUE(Screen::screens().empty());
    EXPECT_FALSE(Screen::main());
}

} // namespace
