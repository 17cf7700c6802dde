// The settings window: the panes and the remembered pane, opening and
// closing with its timers, the render cycle's trimming and overflow notes,
// the sidebar's selection; the pane kit's switches, help dot and ring; the
// General pane's switches, their hooks, the combined suffix and the update line.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/profiles/ReadoutSwitches.hpp"
#include "Orvelline/rules/RuleOverlay.hpp"
#include "Orvelline/settings/OrvellineDefaults.hpp"
#include "Orvelline/settings/PaneControls.hpp"
#include "Orvelline/settings/SettingsServices.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/defaults/DomainFile.hpp"
#include "platform/defaults/Plist.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/defaults/Preferences.hpp"
#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/PictureMemory.hpp"
#include "platform/graphics/TextMemory.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Popover.hpp"
#include "platform/ui/ScrollView.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"
#include "tests/settings/SettingsTestSupport.hpp"

using orv::SettingsWindowController;
using Pane = SettingsWindowController::Pane;
using platform::Rect;
namespace ui = platform::ui;
namespace Bridge = orv::SettingsBridge;
namespace Services = orv::SettingsServices;

namespace {

// Every hook the window and the General pane call, put back after each test.
struct SettingsWindowHooks {
    std::function<void()> clock = Bridge::syncClock, combined = Bridge::syncCombined, weather = Bridge::syncWeather,
                          battery = Bridge::syncBattery, metrics = Bridge::syncMetrics, hide = Bridge::syncHide,
                          reveal = Bridge::syncReveal, bluetooth = Bridge::syncBluetooth, wifi = Bridge::syncWiFi;
    decltype(Services::presencePickerView) picker = Services::presencePickerView;
    decltype(Services::applyPresencePolicy) policy = Services::applyPresencePolicy;
    decltype(Services::checkForUpdatesNow) check = Services::checkForUpdatesNow;
    decltype(Services::accountSignedIn) signedIn = Services::accountSignedIn;
    decltype(Services::updatesFullyAutomatic) automatic = Services::updatesFullyAutomatic;
    std::function<void()> personChanged = orv::RuleOverlay::personChanged;

    void putBack() const {
        Bridge::syncClock = clock, Bridge::syncCombined = combined, Bridge::syncWeather = weather;
        Bridge::syncBattery = battery, Bridge::syncMetrics = metrics, Bridge::syncHide = hide;
        Bridge::syncReveal = reveal, Bridge::syncBluetooth = bluetooth, Bridge::syncWiFi = wifi;
        Services::presencePickerView = picker, Services::applyPresencePolicy = policy;
        Services::checkForUpdatesNow = check, Services::accountSignedIn = signedIn;
        Services::updatesFullyAutomatic = automatic;
        orv::RuleOverlay::personChanged = personChanged;
    }
};

class SettingsWindow : public orvtest::SettingsKitTest {
protected:
    void SetUp() override {
        SettingsKitTest::SetUp();
        controller().resetForTests();
        orv::OrvellineDefaults::registerAtlas();
        // The picker and the policy belong to the presence; their own tests cover them.
        Services::presencePickerView = nullptr;
        Services::applyPresencePolicy = nullptr;
    }
    void TearDown() override {
        controller().resetForTests();
        hooks_.putBack();
        orv::RuleOverlay::clearAll();
        SettingsKitTest::TearDown();
    }

    static SettingsWindowController& controller() { return SettingsWindowController::shared(); }
    static platform::Defaults& defaults() { return platform::Defaults::standard(); }
    // What the store holds once the remembered pane's write has landed.
    static std::optional<std::string> stored() {
        SettingsWindowController::finishPaneWrites();
        return defaults().getString(SettingsWindowController::lastPaneKey);
    }

    // Views of a kind under `root`, depth first.
    template <class T> static std::vector<T*> all(ui::View& root) {
        std::vector<T*> out;
        std::function<void(ui::View&)> walk = [&](ui::View& v) {
            for (const auto& sub : v.subviews()) {
                if (auto* t = dynamic_cast<T*>(sub.get())) out.push_back(t);
                walk(*sub);
            }
        };
        walk(root);
        return out;
    }
    static std::vector<std::string> texts(ui::View& root) {
        std::vector<std::string> out;
        for (auto* t : all<ui::TextField>(root)) out.push_back(t->text());
        return out;
    }
    static orv::BoundSwitch* switchNamed(ui::View& root, const std::string& label) {
        for (auto* s : all<orv::BoundSwitch>(root))
            if (s->accessibilityLabel() == label) return s;
        return nullptr;
    }

private:
    SettingsWindowHooks hooks_;
};

// ---- Panes and the remembered pane

TEST_F(SettingsWindow, TenPanesInSidebarOrderNamedExactlyOrIgnoringCase) {
    const std::vector<std::string> titles = {"General", "Menu Bar Items", "Arrangement", "Clock",  "Combined",
                                             "Weather", "Battery",        "Metrics",     "Rules", "Account"};
    ASSERT_EQ(SettingsWindowController::allPanes().size(), titles.size());
    for (size_t i = 0; i < titles.size(); ++i) {
        const Pane pane = SettingsWindowController::allPanes()[i];
        EXPECT_EQ(SettingsWindowController::rawValue(pane), titles[i]);
        EXPECT_EQ(SettingsWindowController::paneFromRawValue(titles[i]), pane);
    }
    EXPECT_FALSE(SettingsWindowController::paneFromRawValue("clock")) << "the stored value is exact";
    EXPECT_FALSE(SettingsWindowController::paneFromRawValue("Clock "));
    // The items' gears name their panes in their own case.
    EXPECT_EQ(SettingsWindowController::paneNamed("clock"), Pane::clock);
    EXPECT_EQ(SettingsWindowController::paneNamed("Combined"), Pane::combined);
    EXPECT_EQ(SettingsWindowController::paneNamed("menu bar items"), Pane::icons);
    EXPECT_FALSE(SettingsWindowController::paneNamed("bluetooth"));
}

TEST_F(SettingsWindow, OpensOnTheRememberedPaneAndTheMainWindowFirstOnMenuBarItems) {
    struct Case {
        std::optional<std::string> storedBefore;
        bool mainWindow;
        Pane opened;
    };
    const Case cases[] = {
        {std::nullopt, true, Pane::icons},     // the very first time
        {std::nullopt, false, Pane::general},  // the logo menu's Settings…
        {"Foo", true, Pane::general},          // something stored, even no pane's name
        {"Foo", false, Pane::general},
        {"Clock", true, Pane::clock},
        {"Arrangement", false, Pane::arrangement},
    };
    for (const Case& c : cases) {
        controller().resetForTests();
        if (c.storedBefore) defaults().set(SettingsWindowController::lastPaneKey, platform::Value(*c.storedBefore));
        else defaults().remove(SettingsWindowController::lastPaneKey);
        if (c.mainWindow) controller().showMainWindow();
        else controller().show();
        const std::string name = SettingsWindowController::rawValue(c.opened);
        EXPECT_EQ(controller().current, c.opened) << c.storedBefore.value_or("nothing") << " " << c.mainWindow;
        EXPECT_EQ(stored(), name) << "the pane it opened is stored";
        ASSERT_TRUE(controller().sidebar);
        EXPECT_EQ(controller().sidebar->selectedRow(),
                  int(std::find(SettingsWindowController::allPanes().begin(),
                                SettingsWindowController::allPanes().end(), c.opened) -
                      SettingsWindowController::allPanes().begin()));
    }
}

// ---- Opening, closing, the sidebar

TEST_F(SettingsWindow, ClosingStopsTheTimersAndReopeningRestartsThemInTheSameWindow) {
    controller().show(Pane::general);
    auto window = controller().window;
    ASSERT_TRUE(window);
    EXPECT_TRUE(controller().isOpen());
    EXPECT_TRUE(SettingsWindowController::isOpenNow);
    EXPECT_EQ(window->title(), "Orvelline Settings");
    EXPECT_EQ(window->contentRect().size, (platform::Size{960, 680}));
    ASSERT_TRUE(controller().previewTimer);
    EXPECT_TRUE(platform::MainLoop::isPending(*controller().previewTimer));
    const auto ticker = *controller().previewTimer;
    controller().calendarVerifyTimer = platform::MainLoop::repeating(5, [] {});
    auto field = ui::TextField::label("old");
    controller().previewSources.emplace_back(field, [] { return std::string("new"); });

    window->setFrame({120, 90, 1000, 760});
    const Rect moved = window->frame();
    window->performClose();
    EXPECT_FALSE(SettingsWindowController::isOpenNow);
    EXPECT_FALSE(controller().isOpen());
    EXPECT_FALSE(platform::MainLoop::isPending(ticker));
    EXPECT_FALSE(controller().previewTimer);
    EXPECT_FALSE(controller().calendarVerifyTimer);
    EXPECT_TRUE(controller().previewSources.empty());

    // Opened again on another pane: the same window, its frame kept, one render
    // of the new pane, a fresh ticker.
    const auto renders = controller().renderCount;
    controller().show(Pane::arrangement);
    EXPECT_EQ(controller().window, window) << "no second window";
    EXPECT_EQ(window->frame(), moved);
    EXPECT_TRUE(SettingsWindowController::isOpenNow);
    ASSERT_TRUE(controller().previewTimer);
    EXPECT_NE(*controller().previewTimer, ticker);
    EXPECT_TRUE(platform::MainLoop::isPending(*controller().previewTimer));
    EXPECT_EQ(controller().current, Pane::arrangement);
    EXPECT_EQ(controller().renderCount, renders + 1) << "selecting the row and showing render once";
}

// A closed window holds no pane: its views (and the pictures they keep) are
// let go once the loop turns, with the cards' remembered pictures, and
// reopening renders the pane afresh.
TEST_F(SettingsWindow, ClosingLetsThePanesViewsGoAndReopeningRendersThemAgain) {
    controller().show(Pane::clock);
    auto window = controller().window;
    ASSERT_TRUE(window && controller().container);
    ASSERT_FALSE(controller().container->subviews().empty());
    std::weak_ptr<ui::View> canvas = controller().container->subviews().front();
    ASSERT_TRUE(window->contentView()->renderBitmap(2));
    EXPECT_GT(platform::pictures::remembered(), 0u) << "the pane's cards are drawn from pictures";
    EXPECT_GT(platform::text::rememberedShapes(), 0u);
    EXPECT_GT(platform::pictures::scratchBytes(), 0u) << "the cards' shadows were drawn in the mask buffer";
    window->performClose();
    EXPECT_EQ(platform::pictures::remembered(), 0u);
    EXPECT_EQ(platform::pictures::rememberedBytes(), 0u);
    EXPECT_EQ(platform::pictures::scratchBytes(), 0u) << "the shadow masks' buffer outlived the window";
    EXPECT_EQ(platform::text::rememberedShapes(), 0u) << "the panes' texts are shaped afresh on the next open";
    platform::MainLoop::runFor(0.01);
    EXPECT_TRUE(canvas.expired()) << "the closed window still holds its pane";
    EXPECT_TRUE(controller().livePreviews.empty());
    controller().show();
    EXPECT_FALSE(controller().container->subviews().empty());
    EXPECT_FALSE(texts(*controller().container).empty());
}

TEST_F(SettingsWindow, AnotherPaneLetsTheLastPanesPicturesAndShapedTextsGo) {
    controller().show(Pane::clock);
    auto window = controller().window;
    ASSERT_TRUE(window && window->contentView()->renderBitmap(2));
    const size_t clockPictures = platform::pictures::remembered();
    ASSERT_GT(clockPictures, 0u);
    controller().show(Pane::battery);
    EXPECT_EQ(platform::pictures::remembered(), 0u) << "the clock pane's cards are no longer kept";
    ASSERT_TRUE(window->contentView()->renderBitmap(2));
    EXPECT_GT(platform::pictures::remembered(), 0u);
    controller().show(Pane::clock);
    ASSERT_TRUE(window->contentView()->renderBitmap(2));
    EXPECT_LE(platform::pictures::remembered(), clockPictures) << "the window keeps one pane's pictures at a time";
}

TEST_F(SettingsWindow, ASidebarPickLetsTheOldPaneGoFirstAndAPanesOwnWayToAnotherKeepsItForTheTurn) {
    controller().show(Pane::general);
    std::weak_ptr<ui::View> canvas = controller().container->subviews().front();
    controller().sidebar->selectRow(2);
    EXPECT_TRUE(canvas.expired()) << "the old pane outlived the sidebar's pick";
    canvas = controller().container->subviews().front();
    controller().show(Pane::clock); // as a pane's button opens another
    EXPECT_FALSE(canvas.expired()) << "a control of the old pane may still be acting";
    platform::MainLoop::runFor(0.01);
    EXPECT_TRUE(canvas.expired());
}

TEST_F(SettingsWindow, ASidebarSelectionRendersAndRemembersItsPane) {
    controller().show(Pane::general);
    controller().sidebar->selectRow(2);
    EXPECT_EQ(controller().current, Pane::arrangement);
    EXPECT_EQ(stored(), "Arrangement");
    controller().sidebar->deselectAll();
    EXPECT_EQ(controller().current, Pane::arrangement) << "a deselection is ignored";
    controller().sidebar->selectRow(9);
    EXPECT_EQ(controller().current, Pane::account);
    EXPECT_TRUE(controller().container->subviews().size() == 1) << "one canvas, even for a pane still to come";
}

TEST_F(SettingsWindow, QuickPicksLeaveTheLastPaneRememberedAndReopenOnItBeforeItIsStored) {
    // The remembered pane is written off the main thread: picks in a row
    // land in order, a pick back to the stored pane is not skipped while a
    // later one is on its way, and reopening at once finds the last pick.
    defaults().set(SettingsWindowController::lastPaneKey, platform::Value("General"));
    controller().show();
    controller().sidebar->selectRow(3);
    controller().sidebar->selectRow(0);
    controller().sidebar->selectRow(4);
    controller().window->performClose();
    controller().show();
    EXPECT_EQ(controller().current, Pane::combined);
    controller().sidebar->selectRow(0);
    EXPECT_EQ(stored(), "General");
}

// The Account pane reached from General's "Account…" button is the one the
// window opens on next, as if picked in the sidebar.
TEST_F(SettingsWindow, ThePaneAButtonOpensIsRememberedToo) {
    defaults().set(SettingsWindowController::lastPaneKey, platform::Value("General"));
    controller().show();
    ASSERT_EQ(controller().current, Pane::general);
    controller().openAccountPane();
    EXPECT_EQ(controller().current, Pane::account);
    EXPECT_EQ(stored(), "Account");
    controller().window->performClose();
    controller().show();
    EXPECT_EQ(controller().current, Pane::account);
}

TEST_F(SettingsWindow, TheSidebarRowIsFilledGoldAndNeverEmphasized) {
    orv::GoldSelectionRowView row(Rect{0, 0, 176, 30});
    row.setEmphasized(true);
    EXPECT_FALSE(row.isEmphasized());
    row.setAppearance(platform::Appearance::darkAqua());
    EXPECT_NEAR(row.selectionFill().resolve(platform::Appearance::darkAqua())->a, 0.30, 1e-9);
    row.setAppearance(platform::Appearance::aqua());
    EXPECT_NEAR(row.selectionFill().resolve(platform::Appearance::aqua())->a, 0.22, 1e-9);
}

// ---- The render cycle

TEST_F(SettingsWindow, RenderTrimsTheCanvasAndNotesWhatLiesBelowIt) {
    struct Case {
        std::string what;
        Pane pane;
        std::optional<double> blockBottom; // none: an empty canvas
        double used;
        std::optional<std::string> note;
    };
    const Case cases[] = {
        {"an empty canvas", Pane::general, std::nullopt, 28, std::nullopt},
        {"a block ending at 3000", Pane::general, 3000, 1028, std::nullopt},
        {"12.7 pt below the bottom", Pane::clock, -12.7, 4000,
         "Clock: after trimming, the lowest block sits 12pt below the pane"},
        {"0.5 pt below the bottom", Pane::clock, -0.5, 4000, "Clock: a control sits 0pt below the pane origin"},
    };
    controller().build();
    for (const Case& c : cases) {
        controller().current = c.pane;
        controller().builderOverride = [&c](ui::View& canvas) {
            if (c.blockBottom) canvas.addSubview(std::make_shared<ui::View>(Rect{0, *c.blockBottom, 100, 50}));
        };
        controller().renderPane();
        const double viewport = controller().paneScroll->clipRect().height();
        EXPECT_DOUBLE_EQ(controller().lastPaneHeight, c.used) << c.what;
        EXPECT_DOUBLE_EQ(controller().container->frame().height(), std::max(c.used, viewport)) << c.what;
        EXPECT_EQ(SettingsWindowController::lastLayoutOverflow, c.note) << c.what;
        if (c.blockBottom && *c.blockBottom > 0) {
            // The block keeps its distance from the top of the trimmed canvas.
            auto& canvas = *controller().container->subviews().front();
            const double fromTop = canvas.frame().height() - canvas.subviews().front()->frame().maxY();
            EXPECT_DOUBLE_EQ(fromTop, 4000 - (*c.blockBottom + 50)) << c.what;
        }
    }
}

// With scroll bars that take room ("Always"), the pane is built again at the
// width the scroller leaves, once, whenever the scroller comes or goes; an
// overlay scroller narrows nothing.
TEST_F(SettingsWindow, AScrollerThatTakesRoomRendersThePaneOnceMoreAtItsWidth) {
    ASSERT_TRUE(platform::Preferences::setValue("AppleShowScrollBars", platform::Value(std::string("Always")),
                                                platform::Preferences::kGlobalDomain));
    std::vector<double> widths; // the canvas width of each build
    double content = 600;       // the pane's height, from the canvas top
    controller().builderOverride = [&](ui::View& canvas) {
        widths.push_back(canvas.bounds().width());
        canvas.addSubview(std::make_shared<ui::View>(Rect{20, 4000 - content, canvas.bounds().width() - 40, content}));
    };
    controller().show(Pane::general);
    auto& scroll = *controller().paneScroll;
    ASSERT_EQ(scroll.scrollerStyle(), ui::ScrollerStyle::legacy);
    const double full = 960 - 177, narrow = full - ui::ScrollView::legacyScrollerWidth;

    struct Step {
        std::string what;
        std::function<void()> act;
        std::vector<double> built;
        bool scroller;
    };
    auto& window = *controller().window;
    const Step steps[] = {
        {"a pane that fits", [&] { controller().renderPane(); }, {full}, false},
        {"the window made small enough for the scroller", [&] { window.setContentSize({960, 500}); }, {full, narrow},
         true},
        {"a smaller window, the scroller still there", [&] { window.setContentSize({960, 490}); }, {narrow}, true},
        {"a pane that fits again", [&] { content = 300, controller().renderPane(); }, {narrow, full}, false},
        {"a pane taller than the window", [&] { content = 1500, controller().renderPane(); }, {full, narrow}, true},
        {"the window tall again", [&] { window.setContentSize({960, 680}); }, {narrow}, true},
    };
    for (const Step& s : steps) {
        widths.clear();
        s.act();
        EXPECT_EQ(widths, s.built) << s.what;
        EXPECT_EQ(scroll.showsVerticalScroller(), s.scroller) << s.what;
        const double shown = s.built.back();
        EXPECT_DOUBLE_EQ(scroll.clipRect().width(), shown) << s.what;
        EXPECT_DOUBLE_EQ(controller().container->frame().width(), shown) << s.what;
        // The block keeps its right margin: nothing sits under the scroller.
        auto& canvas = *controller().container->subviews().front();
        EXPECT_DOUBLE_EQ(canvas.subviews().front()->frame().maxX(), shown - 20) << s.what;
    }

    // An overlay scroller floats over the pane: one build at the whole width.
    scroll.setScrollerStyle(ui::ScrollerStyle::overlay);
    scroll.layoutSubtreeIfNeeded();
    widths.clear();
    controller().renderPane();
    EXPECT_EQ(widths, std::vector<double>{full});
    EXPECT_TRUE(scroll.showsVerticalScroller());
    EXPECT_DOUBLE_EQ(scroll.clipRect().width(), full);
}

TEST_F(SettingsWindow, RenderDropsPreviewSourcesWhoseFieldLeftThePane) {
    controller().build();
    std::shared_ptr<ui::TextField> kept = ui::TextField::label("");
    controller().builderOverride = [&](ui::View& canvas) { canvas.addSubview(kept); };
    controller().renderPane();
    controller().previewSources.emplace_back(kept, [] { return std::string("12%"); });
    for (int i = 0; i < 3; ++i) {
        kept = ui::TextField::label("");
        controller().renderPane();
        controller().previewSources.emplace_back(kept, [] { return std::string("12%"); });
    }
    ASSERT_EQ(controller().previewSources.size(), 1u) << "only the pair of the field the pane shows";
    EXPECT_EQ(controller().previewSources.front().first.lock(), kept);
}

// ---- The pane kit

TEST_F(SettingsWindow, ABoundSwitchDropsARuleHoldStoresRunsItsHookThenTellsTheRules) {
    std::vector<std::string> calls;
    orv::RuleOverlay::personChanged = [&] { calls.push_back("rules told"); };
    orv::RuleOverlay::set("metricsEnabled", false);
    defaults().set("metricsEnabled", platform::Value(false));
    auto s = orv::BoundSwitch::make("metricsEnabled", false, [&] {
        calls.push_back("after, stored " + std::to_string(orv::ReadoutSwitches::baseline("metricsEnabled", false)));
    });
    EXPECT_FALSE(s->isOn());
    s->performClick();
    EXPECT_TRUE(s->isOn());
    EXPECT_FALSE(orv::RuleOverlay::value("metricsEnabled")) << "the rule's hold is dropped";
    EXPECT_TRUE(orv::ReadoutSwitches::isOn("metricsEnabled", false));
    EXPECT_EQ(calls, (std::vector<std::string>{"after, stored 1", "rules told"}));

    // Without a hold nothing tells the rules; any other key is a stored Boolean.
    calls.clear();
    auto other = orv::BoundSwitch::make("revealSecondRow", true, [&] { calls.push_back("after"); });
    EXPECT_TRUE(other->isOn()) << "the registered default";
    other->performClick();
    EXPECT_EQ(defaults().getBool("revealSecondRow"), false);
    EXPECT_EQ(calls, (std::vector<std::string>{"after"}));
}

// With the settings file full (another program filled it), a flip that
// cannot be stored goes back, runs nothing and the pane says why under the
// switch, uncut; once there is room the same flip stores and the note goes.
TEST_F(SettingsWindow, ASwitchWhoseSettingCannotBeKeptGoesBackAndThePaneSaysWhy) {
    const std::string path = defaults().filePath();
    const auto before = platform::fs::readFile(path);
    platform::ValueDict fill;
    // 5,000 entries of 256 bytes as the domain counts them: what a load
    // keeps fills its bound to the byte.
    for (int i = 0; i < 5000; ++i) {
        const platform::Value v{int64_t(i)};
        std::string key = "filled." + std::to_string(10000 + i) + ".";
        key.resize(256 - platform::defaults::approxEncodedBytes(v), 'k');
        fill[key] = v;
    }
    ASSERT_TRUE(platform::fs::writeAtomic(path, platform::plist::encodeBinary(platform::Value(fill))));
    int synced = 0;
    Bridge::syncMetrics = [&] { ++synced; };
    const std::string why = "Not saved: Orvelline's settings file (" + platform::fs::baseName(path) +
                            ") is full, so this stays off.";
    const auto shows = [&](const std::string& text) {
        const auto t = texts(*controller().container);
        return std::find(t.begin(), t.end(), text) != t.end();
    };

    controller().show(Pane::general);
    ASSERT_TRUE(switchNamed(*controller().container, "Metrics"));
    switchNamed(*controller().container, "Metrics")->performClick();
    orv::BoundSwitch* metrics = switchNamed(*controller().container, "Metrics");
    ASSERT_TRUE(metrics);
    EXPECT_FALSE(metrics->isOn()) << "the switch shows what is stored";
    EXPECT_EQ(synced, 0) << "the item is not shown for a change that did not happen";
    EXPECT_FALSE(platform::defaults::DomainFile(path).value("metricsEnabled"));
    EXPECT_TRUE(shows(why));
    EXPECT_TRUE(SettingsWindowController::labelsThatClip(*controller().container).empty());
    if (auto shot = SettingsWindowController::capture(*controller().container, true))
        (void)shot->writePNG(renderPath("general-setting-not-saved.png"));

    // Room again: the same switch stores, and the sentence goes.
    if (before) ASSERT_TRUE(platform::fs::writeAtomic(path, *before));
    else platform::fs::removeFile(path);
    switchNamed(*controller().container, "Metrics")->performClick();
    EXPECT_TRUE(switchNamed(*controller().container, "Metrics")->isOn());
    EXPECT_EQ(synced, 1);
    EXPECT_EQ(defaults().getBool("metricsEnabled"), true);
    controller().renderPane();
    EXPECT_FALSE(shows(why));
    defaults().remove("metricsEnabled");
    for (const auto& name : platform::fs::listNames(platform::fs::dirName(path)))
        if (name.rfind(platform::fs::baseName(path) + ".refused-", 0) == 0)
            platform::fs::removeFile(platform::fs::join(platform::fs::dirName(path), name));
}

TEST_F(SettingsWindow, AnActionSwitchShowsTheStateInEffect) {
    std::vector<bool> asked;
    auto refusing = orv::ActionSwitch::make(false, [&](bool on) {
        asked.push_back(on);
        return false;
    });
    refusing->performClick();
    EXPECT_FALSE(refusing->isOn()) << "a refused change springs back";
    auto granting = orv::ActionSwitch::make(false, [&](bool on) { return on; });
    granting->performClick();
    EXPECT_TRUE(granting->isOn());
    EXPECT_EQ(asked, (std::vector<bool>{true}));
    EXPECT_EQ(orv::switchSize(), (platform::Size{38, 22}));
}

TEST_F(SettingsWindow, AHelpDotShowsItsProseAndASecondClickClosesIt) {
    auto window = ui::Window::make({100, 100, 300, 200});
    auto dot = orv::HelpDot::make("Menu Bar Items is where you arrange what is shown.");
    dot->setFrameOrigin({100, 80});
    window->contentView()->addSubview(dot);
    window->orderFront();
    EXPECT_EQ(dot->accessibilityLabel(), "Explain this setting");
    dot->performClick();
    ASSERT_TRUE(dot->popover);
    EXPECT_TRUE(dot->popover->isShown());
    EXPECT_EQ(dot->popover->preferredEdge(), ui::RectEdge::MaxY);
    const auto shownTexts = texts(*dot->popover->contentView());
    EXPECT_NE(std::find(shownTexts.begin(), shownTexts.end(), dot->prose), shownTexts.end());
    auto shown = dot->popover;
    dot->performClick();
    EXPECT_FALSE(shown->isShown());
    EXPECT_FALSE(dot->popover);
    window->orderOut();
}

TEST_F(SettingsWindow, AHealthRingSaysWhatIsPending) {
    struct Case {
        double fraction;
        int pending;
        bool unknown;
        std::string centre;
        bool gold, arc;
    };
    const Case cases[] = {
        {0.005, 0, false, "\u2713", false, false},
        {0.5, 0, true, "?", false, true},
        {0.75, 3, false, "3", true, true},
        {1.7, 1, false, "1", true, true},
    };
    for (const Case& c : cases) {
        orv::HealthRing ring(c.fraction, c.pending, c.unknown);
        EXPECT_EQ(ring.centreText(), c.centre) << c.fraction;
        EXPECT_EQ(ring.centreInGold(), c.gold) << c.fraction;
        EXPECT_EQ(ring.drawsArc(), c.arc) << c.fraction;
        EXPECT_LE(ring.fraction, 1.0);
        EXPECT_TRUE(ring.renderBitmap(1.0)) << "draws";
    }
}

// ---- The General pane

TEST_F(SettingsWindow, GeneralSwitchesStartFromTheDefaultsAndRunTheirHooks) {
    std::vector<std::string> ran;
    Bridge::syncClock = [&] { ran.push_back("clock"); };
    Bridge::syncCombined = [&] { ran.push_back("combined"); };
    Bridge::syncWeather = [&] { ran.push_back("weather"); };
    Bridge::syncBattery = [&] { ran.push_back("battery"); };
    Bridge::syncMetrics = [&] { ran.push_back("metrics"); };
    Bridge::syncBluetooth = [&] { ran.push_back("bluetooth"); };
    Bridge::syncWiFi = [&] { ran.push_back("wifi"); };
    Bridge::syncHide = [&] { ran.push_back("hide"); };
    Bridge::syncReveal = [&] { ran.push_back("reveal"); };
    struct Row {
        std::string title, key;
        bool initially;
        std::string hook; // empty: none
    };
    const Row rows[] = {
        {"Clock", "clockEnabled", true, "clock"},
        {"Combined item", "combinedEnabled", false, "combined"},
        {"Weather", "weatherEnabled", true, "weather"},
        {"Battery", "batteryEnabled", true, "battery"},
        {"Metrics", "metricsEnabled", false, "metrics"},
        {"Bluetooth", "bluetoothEnabled", false, "bluetooth"},
        {"Wi-Fi", "wifiEnabled", false, "wifi"},
        {"Icon divider", "hideEnabled", true, "hide"},
        {"Click empty menu bar space", "revealOnEmptyClick", true, "reveal"},
        {"Scroll or swipe in the menu bar", "revealOnScroll", true, "reveal"},
        {"Reveal into Row 1", "revealSecondRow", true, ""},
    };
    controller().show(Pane::general);
    for (const Row& r : rows) {
        orv::BoundSwitch* s = switchNamed(*controller().container, r.title);
        ASSERT_TRUE(s) << r.title;
        EXPECT_EQ(s->key, r.key);
        EXPECT_EQ(s->isOn(), r.initially) << r.title;
        ran.clear();
        s->performClick();
        EXPECT_EQ(defaults().getBool(r.key), !r.initially) << r.title;
        EXPECT_EQ(ran, r.hook.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.hook}) << r.title;
    }
}

TEST_F(SettingsWindow, TheReadoutsSayWhenTheCombinedItemHoldsThem) {
    const std::string suffix = " On, and currently folded into the Combined item.";
    auto folded = [&] {
        controller().renderPane();
        std::vector<std::string> rows;
        for (const auto& t : texts(*controller().container))
            if (t.size() > suffix.size() && t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0)
                rows.push_back(t.substr(0, t.find('.')));
        return rows;
    };
    controller().show(Pane::general);
    EXPECT_TRUE(folded().empty());
    defaults().set("combinedEnabled", platform::Value(true));
    EXPECT_EQ(folded(), (std::vector<std::string>{"The date and time readout, and the calendar behind it",
                                                  "Conditions now, and the hourly forecast on click",
                                                  "Charge, time remaining, and what is draining it",
                                                  "Processor, memory, network, and disk, live"}));
}

TEST_F(SettingsWindow, TheUpdateLineKeepsTheLastSentenceAndNeverClaimsACheckThatDidNotStart) {
    bool checkStarts = false;
    std::vector<std::string> shownDuringCheck;
    Services::checkForUpdatesNow = [&] {
        shownDuringCheck.push_back(controller().updateLine.value_or(""));
        return checkStarts;
    };
    controller().setUpdateLine("v1.5 is ready to install"); // before any pane exists
    controller().show(Pane::general);
    auto label = controller().updateStatusField.lock();
    ASSERT_TRUE(label) << "the update block shows while the updater's switches are wired";
    EXPECT_EQ(label->text(), "v1.5 is ready to install");

    controller().checkForUpdates();
    EXPECT_EQ(label->text(), "No update check could start just now.");
    checkStarts = true;
    controller().checkForUpdates();
    EXPECT_EQ(label->text(), "checking\u2026");
    EXPECT_EQ(shownDuringCheck, (std::vector<std::string>{"checking\u2026", "checking\u2026"}));

    // Without the updater the block is left out; the account row shows signed out.
    Services::updatesFullyAutomatic = nullptr;
    Services::accountSignedIn = nullptr;
    controller().renderPane();
    const auto lines = texts(*controller().container);
    for (auto* b : all<ui::Button>(*controller().container)) EXPECT_NE(b->title(), "Check Now");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Not signed in"), lines.end());
}

} // namespace
