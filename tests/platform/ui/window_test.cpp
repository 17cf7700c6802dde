// Windows and panels: key and main status with their notifications,
// ordering by level, child windows, closing, autosaved frames, sheets and
// modal sessions.
#include <thread>

#include "UiTestSupport.hpp"

#include "platform/runloop/Clock.hpp"
#include "platform/ui/Alert.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Interaction.hpp"
#include "platform/ui/WindowTitlebar.hpp"

using namespace platform;
using namespace platform::ui;

namespace {

using Windows = uitest::UiTest;

std::vector<int> numbers(const std::vector<std::shared_ptr<Window>>& ws) {
    std::vector<int> out;
    for (auto& w : ws) out.push_back(w->windowNumber());
    return out;
}

TEST_F(Windows, KeyChangesPostResignBeforeBecomeAndOnlyForWindowsThatCanBeKey) {
    auto a = Window::make({0, 0, 200, 100});
    auto b = Window::make({50, 50, 200, 100});
    auto plain = Window::make({0, 0, 10, 10}, style::borderless);
    std::vector<std::string> order;
    auto& nc = NotificationCenter::defaultCenter();
    for (auto* name : {&note::windowDidBecomeKey, &note::windowDidResignKey, &note::windowDidBecomeMain}) {
        nc.addObserver(*name, Delivery::PostingThread, [&](const Notification& n) {
            auto w = Window::fromNotification(n);
            order.push_back(n.name.substr(8) + (w == a ? " a" : w == b ? " b" : " ?"));
        });
    }
    a->makeKeyAndOrderFront();
    b->makeKeyAndOrderFront();
    plain->makeKeyAndOrderFront(); // borderless: shown, never key
    EXPECT_TRUE(b->isKey());
    EXPECT_TRUE(b->isMain());
    EXPECT_FALSE(a->isKey());
    EXPECT_TRUE(plain->isVisible());
    EXPECT_EQ(order, (std::vector<std::string>{"DidBecomeKeyNotification a", "DidBecomeMainNotification a",
                                               "DidResignKeyNotification a", "DidBecomeKeyNotification b",
                                               "DidBecomeMainNotification b"}));
    // Ordering the key window out leaves no key window.
    b->orderOut();
    EXPECT_EQ(Application::shared().keyWindow(), nullptr);
    EXPECT_EQ(order.back(), "DidResignKeyNotification b");
    nc.removeAllForTests();
}

TEST_F(Windows, PanelsTakeKeyPerClassAndFloatAboveNormalWindows) {
    auto borderless = Panel::make({0, 0, 10, 10}, style::borderless | style::nonactivatingPanel);
    borderless->makeKeyAndOrderFront();
    EXPECT_FALSE(borderless->isKey());
    borderless->canBecomeKeyOverride = true;
    borderless->makeKey();
    EXPECT_TRUE(borderless->isKey());
    EXPECT_TRUE(borderless->isNonactivating());
    EXPECT_FALSE(borderless->isMain()); // panels never become main
    EXPECT_FALSE(borderless->isReleasedWhenClosed());

    auto normal = Window::make({0, 0, 10, 10});
    auto floating = Panel::make({0, 0, 10, 10});
    floating->setFloatingPanel(true);
    auto popUp = Window::make({0, 0, 10, 10}, style::borderless);
    popUp->setLevel(level::popUpMenu);
    popUp->orderFront();
    floating->orderFront();
    normal->orderFront(); // front of its own level only
    EXPECT_EQ(numbers(Application::shared().orderedWindows()),
              (std::vector<int>{popUp->windowNumber(), floating->windowNumber(), normal->windowNumber(),
                                borderless->windowNumber()}));
    normal->orderWindow(WindowOrdering::Below, borderless->windowNumber());
    EXPECT_EQ(numbers(Application::shared().orderedWindows()).back(), normal->windowNumber());
}

TEST_F(Windows, ChildWindowsMoveWithTheirParentAndHideWithIt) {
    auto parent = Window::make({100, 100, 400, 300});
    parent->makeKeyAndOrderFront();
    auto dim = Window::make(parent->frame(), style::borderless);
    auto panel = Panel::make({200, 200, 100, 50}, style::borderless);
    parent->addChildWindow(dim, WindowOrdering::Above);
    parent->addChildWindow(panel, WindowOrdering::Above);
    EXPECT_TRUE(dim->isVisible());
    EXPECT_EQ(dim->parentWindow(), parent);

    parent->setFrameOrigin({150, 80});
    EXPECT_EQ(dim->frame().origin, (Point{150, 80}));
    EXPECT_EQ(panel->frame().origin, (Point{250, 180}));
    // A resize moves nothing else.
    parent->setFrame({150, 80, 500, 300});
    EXPECT_EQ(dim->frame().size, (Size{400, 328}));

    // Children sit above the parent; they leave and come back with it.
    auto order = numbers(Application::shared().orderedWindows());
    EXPECT_EQ(order.back(), parent->windowNumber());
    parent->orderOut();
    EXPECT_FALSE(dim->isVisible());
    parent->orderFront();
    EXPECT_TRUE(dim->isVisible());
    EXPECT_TRUE(panel->isVisible());

    parent->removeChildWindow(dim);
    parent->setFrameOrigin({0, 0});
    EXPECT_EQ(dim->frame().origin, (Point{150, 80}));
    EXPECT_EQ(parent->childWindows(), (std::vector<std::shared_ptr<Window>>{panel}));
}

TEST_F(Windows, CloseAsksTheDelegateThenNotifiesAndOrdersOut) {
    auto w = Window::make({0, 0, 100, 100});
    w->makeKeyAndOrderFront();
    uitest::NoteLog log({note::windowWillClose}, w.get());
    bool allow = false;
    int willClose = 0;
    w->shouldClose = [&](Window&) { return allow; };
    w->willClose = [&](Window&) { ++willClose; };
    w->performClose();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(log.names.size(), 0u);
    allow = true;
    w->performClose();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->isClosed());
    EXPECT_EQ(willClose, 1);
    EXPECT_EQ(log.count(note::windowWillClose), 1u);
    EXPECT_EQ(Application::shared().keyWindow(), nullptr);
    w->close(); // a second close reports nothing
    EXPECT_EQ(willClose, 1);
    // A window that is not released on close can be shown again.
    w->makeKeyAndOrderFront();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isClosed());
}

TEST_F(Windows, ResizeAndMoveNotifyOnlyForRealChanges) {
    auto w = Window::make({0, 0, 100, 100});
    uitest::NoteLog log({note::windowDidResize, note::windowDidMove}, w.get());
    int resized = 0;
    w->didResize = [&](Window&) { ++resized; };
    w->setFrame(w->frame());
    w->setFrameOrigin({10, 10});
    w->setContentSize({120, 100});
    EXPECT_EQ(log.names, (std::vector<std::string>{note::windowDidMove, note::windowDidResize}));
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(w->frame(), (Rect{10, 10, 120, 128}));
    EXPECT_EQ(w->contentView()->frame().size, (Size{120, 100}));
}

TEST_F(Windows, ContentAndLayoutRectsFollowTheStyle) {
    auto titled = Window::make({0, 0, 300, 200});
    EXPECT_EQ(titled->frame(), (Rect{0, 0, 300, 228}));
    EXPECT_EQ(titled->contentLayoutRect(), (Rect{0, 0, 300, 200}));
    auto full = Window::make({0, 0, 300, 200}, style::titled | style::fullSizeContentView);
    EXPECT_EQ(full->frame(), (Rect{0, 0, 300, 200}));
    EXPECT_EQ(full->contentLayoutRect(), (Rect{0, 0, 300, 172}));
    // Centred a little above the middle of the visible frame (0, 56, 1512, 889).
    titled->center();
    EXPECT_EQ(titled->frame().origin, (Point{606, 56 + std::round((889 - 228) * 2.0 / 3)}));
    EXPECT_EQ(titled->screen()->displayId(), 1u);
}

// The bar's band: its rows of pixels, top down, at the bitmap's scale.
std::vector<std::array<uint8_t, 4>> titleBand(const Window& w) {
    const auto bmp = w.renderBitmap(1);
    std::vector<std::array<uint8_t, 4>> out;
    if (!bmp) return out;
    const auto px = bmp->pixels();
    for (int y = 2; y < int(Window::titleBarHeight) + 2; ++y)
        for (int x = 70; x < px.width - 70; x += 2) out.push_back(px.at(x, y));
    return out;
}

TEST_F(Windows, ATransparentBarDrawsNoRuleAndAHiddenTitleIsNotDrawn) {
    auto blank = Window::make({0, 0, 300, 200});
    auto named = Window::make({0, 0, 300, 200});
    named->setTitle("Orvelline Permissions");
    ASSERT_NE(titleBand(*named), titleBand(*blank)) << "a visible title draws";
    EXPECT_EQ(titleVisibility(*named), TitleVisibility::visible);
    setTitleVisibility(*named, TitleVisibility::hidden);
    EXPECT_EQ(titleBand(*named), titleBand(*blank)) << "a hidden title draws nothing";
    EXPECT_EQ(named->title(), "Orvelline Permissions") << "the window keeps its title";

    // The standard bar ends in a rule above the content; a transparent one does not.
    auto ruleRow = [](const Window& w) {
        const auto px = w.renderBitmap(1)->pixels();
        return px.at(150, int(Window::titleBarHeight) - 1);
    };
    const auto contentRow = [](const Window& w) { return w.renderBitmap(1)->pixels().at(150, 40); };
    ASSERT_NE(ruleRow(*blank), contentRow(*blank));
    EXPECT_FALSE(titlebarAppearsTransparent(*blank));
    setTitlebarAppearsTransparent(*blank, true);
    EXPECT_EQ(ruleRow(*blank), contentRow(*blank));
}

TEST_F(Windows, ContentReachingTheCornersIsCutToTheRoundedFrame) {
    auto w = Window::make({0, 0, 300, 200}, style::titled | style::fullSizeContentView);
    auto fill = std::make_shared<View>(Rect(0, 0, 300, 200));
    fill->drawHandler = [](View& self, Context& ctx) {
        ctx.setFillColor(Color::srgb(1, 0, 0));
        ctx.fillRect(self.bounds());
    };
    w->setContentView(fill);
    const auto px = w->renderBitmap(2)->pixels();
    ASSERT_EQ(px.width, 600);
    const std::array<uint8_t, 4> red{255, 0, 0, 255};
    // Pixels of each corner: the very corner, one inside the square but
    // outside the curve, and one inside the curve past the border.
    struct Corner {
        int x, y, dx, dy;
    };
    for (const Corner& c : {Corner{0, 0, 1, 1}, Corner{599, 0, -1, 1}, Corner{0, 399, 1, -1}, Corner{599, 399, -1, -1}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(px.alphaAt(c.x, c.y), 0);
        EXPECT_EQ(px.alphaAt(c.x + 3 * c.dx, c.y + 3 * c.dy), 0);
        EXPECT_EQ(px.at(c.x + 10 * c.dx, c.y + 10 * c.dy), red);
        EXPECT_EQ(px.at(c.x + 30 * c.dx, c.y + 4 * c.dy), red) << "past the curve, the edge is not cut";
    }
}

TEST_F(Windows, FrameAutosaveRestoresValidFramesAndIgnoresDamagedOnes) {
    std::map<std::string, std::string> stored;
    Window::setFrameStore({[&](const std::string& k) -> std::optional<std::string> {
                               auto it = stored.find(k);
                               return it == stored.end() ? std::nullopt : std::optional(it->second);
                           },
                           [&](const std::string& k, const std::string& v) { stored[k] = v; }});
    const std::string key = "NSWindow Frame orvelline.bucket";

    auto first = Window::make({0, 0, 500, 300});
    first->setMinSize({420, 220});
    EXPECT_FALSE(first->setFrameAutosaveName("orvelline.bucket"));
    first->setFrame({200, 150, 600, 400});
    EXPECT_EQ(stored[key], "200 150 600 400 0 56 1512 889 ");

    auto second = Window::make({0, 0, 500, 300});
    EXPECT_TRUE(second->setFrameAutosaveName("orvelline.bucket"));
    EXPECT_EQ(second->frame(), (Rect{200, 150, 600, 400}));

    struct Case {
        const char* text;
        bool applied;
    } cases[] = {{"10 20 30", false},           {"a b c d", false},     {"0 0 -5 100", false},
                 {"nan 0 100 100", false},      {"0 0 1e9 100", false}, {"300 100 100 50", true}};
    for (auto& c : cases) {
        stored[key] = c.text;
        auto w = Window::make({0, 0, 500, 300});
        w->setMinSize({420, 220});
        EXPECT_EQ(w->setFrameAutosaveName("orvelline.bucket"), c.applied) << c.text;
        if (c.applied) {
            EXPECT_EQ(w->frame().size, (Size{420, 220})) << "held to the minimum size";
        }
    }
    // A frame on no screen keeps its size and is brought back, centred.
    stored[key] = "-5000 -5000 600 400";
    auto lost = Window::make({0, 0, 500, 300});
    EXPECT_TRUE(lost->setFrameAutosaveName("orvelline.bucket"));
    EXPECT_EQ(lost->frame().size, (Size{600, 400}));
    EXPECT_TRUE(lost->frame().intersects(Screen::primary()->visibleFrame()));
}

// A stored frame is fitted to the screen it opens on: no taller or wider
// than its visible frame, moved inside it, the title bar under the menu bar.
TEST_F(Windows, AStoredFrameIsFittedToTheScreenItOpensOn) {
    std::map<std::string, std::string> stored;
    Window::setFrameStore({[&](const std::string& k) -> std::optional<std::string> {
                               auto it = stored.find(k);
                               return it == stored.end() ? std::nullopt : std::optional(it->second);
                           },
                           [&](const std::string& k, const std::string& v) { stored[k] = v; }});
    const std::string key = "NSWindow Frame orvelline.settings";
    const Rect vis = Screen::primary()->visibleFrame(); // 0 56 1512 889
    struct Case {
        const char* text;
        Rect frame;
    } cases[] = {
        {"40 -250 1400 1250", {40, vis.minY(), 1400, vis.height()}},
        {"276 400 960 708", {276, vis.maxY() - 708, 960, 708}},
        {"1300 100 960 708", {vis.maxX() - 960, 100, 960, 708}},
        {"-200 100 2000 500", {vis.minX(), 100, vis.width(), 500}},
        {"276 97 960 708", {276, 97, 960, 708}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        stored[key] = c.text;
        auto w = Window::make({0, 0, 500, 300});
        w->setMinSize({720, 480});
        EXPECT_TRUE(w->setFrameAutosaveName("orvelline.settings"));
        EXPECT_EQ(w->frame(), c.frame);
    }
}

// A window kept while the displays changed (its frame fitted to a display
// with a thinner menu bar) is fitted again when it opens: its title bar never
// under the menu bar of the screen it opens on; an untitled one keeps its frame.
TEST_F(Windows, AWindowOpeningAgainIsFittedToTheScreenItOpensOn) {
    const Rect vis = Screen::primary()->visibleFrame();
    auto w = Window::make({0, 0, 960, 708}, style::titled | style::closable);
    w->setFrame({276, vis.maxY() - 700, 960, 708}, false); // its top 8 points into the menu bar
    w->makeKeyAndOrderFront();
    EXPECT_EQ(w->frame(), Rect(276, vis.maxY() - 708, 960, 708));
    w->orderOut();
    w->setFrame({276, vis.maxY() - 700, 960, 708}, false);
    w->orderFront();
    EXPECT_EQ(w->frame().maxY(), vis.maxY());
    auto bare = Window::make({0, 0, 300, 40}, style::borderless);
    bare->setFrame({10, vis.maxY() + 10, 300, 40}, false);
    bare->orderFront();
    EXPECT_EQ(bare->frame(), Rect(10, vis.maxY() + 10, 300, 40));
}

TEST_F(Windows, SheetsReportTheirEndCodeAndGiveKeyBack) {
    auto parent = Window::make({100, 100, 400, 300});
    parent->makeKeyAndOrderFront();
    auto sheet = Window::make({0, 0, 200, 100});
    int code = -1;
    parent->beginSheet(sheet, [&](int c) { code = c; });
    EXPECT_TRUE(sheet->isKey());
    EXPECT_EQ(parent->attachedSheet(), sheet);
    parent->endSheet(sheet);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(parent->isKey());
}

// The initial first responder takes the keyboard only when the window
// becomes key holding no first responder of its own.
TEST_F(Windows, TheInitialFirstResponderTakesTheKeyboardOnlyWhenNoneHoldsIt) {
    auto w = Window::make({100, 100, 300, 200});
    auto done = Button::push("Done");
    auto other = Button::push("Other");
    w->contentView()->addSubview(done);
    w->contentView()->addSubview(other);
    w->setInitialFirstResponder(done.get());
    EXPECT_EQ(w->firstResponder(), nullptr); // nothing happens before the window is key
    w->makeKeyAndOrderFront();
    EXPECT_EQ(w->firstResponder(), done.get());

    ASSERT_TRUE(w->makeFirstResponder(other.get()));
    auto elsewhere = Window::make({0, 0, 100, 100});
    elsewhere->makeKeyAndOrderFront();
    w->makeKey();
    EXPECT_EQ(w->firstResponder(), other.get());
}

TEST_F(Windows, ModalSessionRunsInTrackingModeUntilStopped) {
    auto& app = Application::shared();
    auto panel = Panel::make({0, 0, 200, 100});
    panel->canBecomeKeyOverride = true;
    auto ok = Button::push("OK", [&](Control&) { app.stopModal(modal::firstButton); });
    panel->contentView()->addSubview(ok);
    LoopMode seen = LoopMode::Default;
    bool defaultTimerFired = false;
    MainLoop::schedule(0.1, false, [&] { defaultTimerFired = true; });
    MainLoop::schedule(0.5, false, [&] {
        seen = MainLoop::currentMode();
        interact::click(*ok);
    }, TimerModes::Common);
    const int response = app.runModal(panel);
    EXPECT_EQ(response, modal::firstButton);
    EXPECT_EQ(seen, LoopMode::Tracking);
    EXPECT_FALSE(defaultTimerFired) << "default-mode timers wait while a modal session runs";
    EXPECT_EQ(MainLoop::currentMode(), LoopMode::Default);
    EXPECT_EQ(app.modalWindow(), nullptr);
    Clock::advance(0.2);
    EXPECT_TRUE(defaultTimerFired);
}

TEST_F(Windows, ModalSessionWithNothingLeftToEndItIsAborted) {
    auto panel = Panel::make({0, 0, 200, 100});
    EXPECT_EQ(Application::shared().runModal(panel), modal::abort);
    EXPECT_EQ(MainLoop::currentMode(), LoopMode::Default);
}

// A process asked to end leaves a modal session at once, aborted.
TEST_F(Windows, ModalSessionEndsWhenTheProcessIsAskedToEnd) {
    auto panel = Panel::make({0, 0, 200, 100});
    const double start = Clock::uptime();
    MainLoop::schedule(100, false, [] {}); // work still to come: nothing else ends the session
    MainLoop::schedule(0.5, false, [] { std::thread(MainLoop::requestExit).join(); }, TimerModes::Common);
    EXPECT_EQ(Application::shared().runModal(panel), modal::abort);
    EXPECT_LT(Clock::uptime() - start, 1.0);
    EXPECT_EQ(Application::shared().modalWindow(), nullptr);
    EXPECT_EQ(MainLoop::currentMode(), LoopMode::Default);
}

TEST_F(Windows, ModalSessionDropsPressesOnOtherWindows) {
    auto& app = Application::shared();
    auto other = Window::make({0, 0, 200, 100});
    other->orderFront();
    int otherClicks = 0;
    auto b = Button::push("Other", [&](Control&) { ++otherClicks; });
    other->contentView()->addSubview(b);
    auto panel = Panel::make({300, 300, 200, 100});
    MainLoop::schedule(0.1, false, [&] {
        interact::click(*b);
        app.stopModal();
    }, TimerModes::Common);
    EXPECT_EQ(app.runModal(panel), modal::stop);
    EXPECT_EQ(otherClicks, 0);
    interact::click(*b);
    EXPECT_EQ(otherClicks, 1);
}

TEST_F(Windows, MiniaturizeHidesAndNotifies) {
    auto w = Window::make({0, 0, 100, 100});
    w->orderFront();
    uitest::NoteLog log({note::windowDidMiniaturize, note::windowDidDeminiaturize}, w.get());
    w->miniaturize();
    EXPECT_TRUE(w->isMiniaturized());
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->isOccludedVisible());
    w->deminiaturize();
    EXPECT_TRUE(w->isOccludedVisible());
    EXPECT_EQ(log.names, (std::vector<std::string>{note::windowDidMiniaturize, note::windowDidDeminiaturize}));
}

} // namespace

namespace {

using Alerts = uitest::UiTest;

TEST_F(Alerts, AnswerIsTheIndexOfThePressedButton) {
    platform::ui::Alert alert;
    alert.messageText = "Quit Orvelline?";
    alert.informativeText = "Your hidden icons come back when it quits.";
    alert.addButton("Quit");
    alert.addButton("Cancel");
    auto panel = alert.window();
    EXPECT_EQ(panel->level(), level::modalPanel);
    auto cancel = panel->findView<Button>("alert-button-1");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->keyEquivalent, "\x1b");
    // Escape in the running session answers with Cancel.
    MainLoop::schedule(0.2, false, [] { interact::key(keycode::escape, "\x1b"); }, TimerModes::Common);
    EXPECT_EQ(alert.runModal(), modal::firstButton + 1);
    EXPECT_FALSE(panel->isVisible());
    // Return presses the first button.
    MainLoop::schedule(0.2, false, [] { interact::key(keycode::returnKey, "\r"); }, TimerModes::Common);
    EXPECT_EQ(alert.runModal(), modal::firstButton);
}

TEST_F(Alerts, ScriptedAnswersNeedNoSessionAndAreRecorded) {
    platform::ui::Alert::resetForTests();
    platform::ui::Alert a;
    a.messageText = "Reset the layout?";
    a.addButton("Reset");
    a.addButton("Cancel");
    platform::ui::Alert::script(1);
    platform::ui::Alert::script(7); // no such button
    EXPECT_EQ(a.runModal(), modal::firstButton + 1);
    EXPECT_EQ(a.runModal(), modal::abort);
    EXPECT_EQ(a.runModal(), modal::abort) << "nobody answers in virtual time: the session is aborted";
    auto& r = platform::ui::Alert::records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r[0].scripted);
    EXPECT_EQ(r[0].buttons, (std::vector<std::string>{"Reset", "Cancel"}));
    EXPECT_FALSE(r[2].scripted);
    // Only the latest are kept.
    a.messageText = "Again?";
    for (size_t i = 0; i < platform::ui::Alert::keptRecords; ++i) platform::ui::Alert::script(0);
    for (size_t i = 0; i < platform::ui::Alert::keptRecords; ++i) a.runModal();
    ASSERT_EQ(r.size(), platform::ui::Alert::keptRecords);
    EXPECT_EQ(r.front().messageText, "Again?");
    // An alert without buttons gets an OK button.
    platform::ui::Alert plain;
    plain.window();
    ASSERT_EQ(plain.buttons().size(), 1u);
    EXPECT_EQ(plain.buttons()[0]->title(), "OK");
}

} // namespace
