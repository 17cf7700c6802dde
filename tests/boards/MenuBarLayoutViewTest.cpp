// The Menu Bar Items editor: its sections, height and notch split over a
// fixture snapshot in a window on the simulated Mac's notched display,
// clicks, the photograph refresh held past a drag, and an edit that lands
// on the live bar as a real Command-drag.
#include <gtest/gtest.h>

#include "Orvelline/barstate/BarServices.hpp"
#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/boards/MenuBarLayoutView.hpp"
#include "Orvelline/boards/RowMove.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "Orvelline/settings/PaneEnvironment.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/ui/TextField.hpp"
#include "tests/boards/BoardTestSupport.hpp"
#include "tests/boards/LiveBarFixture.hpp"

using namespace orv;
using namespace orvtest;
using K = PlanSide;
namespace ui = platform::ui;

namespace {

template <class T> std::vector<T*> viewsOf(ui::View& root) {
    std::vector<T*> out;
    if (auto* v = dynamic_cast<T*>(&root)) out.push_back(v);
    for (const auto& sub : root.subviews())
        for (auto* v : viewsOf<T>(*sub)) out.push_back(v);
    return out;
}

ZoneView* zoneOf(ui::View& root, K side) {
    for (auto* z : viewsOf<ZoneView>(root))
        if (z->side() == side) return z;
    return nullptr;
}

int statCount(const std::string& id) {
    for (const auto& s : Stats::snapshot())
        if (s.id == id) return s.count;
    return 0;
}

TEST(MenuBarLayoutNotch, SplitsAtTheFirstTileRightOfTheHousing) {
    using Split = MenuBarLayoutView::NotchSplit;
    struct Case {
        const char* name;
        std::vector<double> xs, widths;
        std::optional<Split> want;
    } cases[] = {
        {"one tile under, one beside", {100, 600, 700}, {20, 20, 20}, Split{2, {1}}},
        {"first tile already right of the housing", {700, 720}, {20, 20}, std::nullopt},
        {"every tile left of the housing", {100, 200, 650}, {20, 20, 20}, std::nullopt},
        {"no tiles", {}, {}, std::nullopt},
        {"a tile one point short of the right edge counts as right of it", {100, 689}, {20, 20}, Split{1, {}}},
        {"straddling either edge is not under", {580, 670, 720}, {20, 30, 20}, Split{2, {}}},
        {"several under", {590, 620, 650, 695}, {20, 20, 40, 20}, Split{3, {0, 1, 2}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuBarLayoutView::notchSplit(c.xs, c.widths, 590, 690), c.want) << c.name;
}

// The editor over a fixture snapshot: the pane probe is frozen with the
// tiles injected, so nothing of the live bar gets in.
class Editor : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        PaneEnvironment::beginFreeze();
        savedRefusal_ = BarServices::refusalFeedback;
    }
    void TearDown() override {
        editor_.reset();
        PaneEnvironment::endFreeze();
        BarServices::refusalFeedback = savedRefusal_;
        (void)platform::Defaults::standard().remove(CurtainState::twoDividersKey);
        BoardTest::TearDown();
    }
    static BucketTile at(const std::string& name, double x, K zone = K::keep) {
        PlacedItem item("com.zentrova." + name, name, name, "", x, 34, 22, false, true);
        return BucketTile(item, zone, true, true, false);
    }
    static void inject(std::vector<BucketTile> tiles) {
        BucketModel::Snapshot snap;
        snap.tiles = std::move(tiles);
        PaneEnvironment::inject(MenuBarLayoutView::snapshotProbe, snap);
    }
    // The editor at that width in a window of its size.
    std::shared_ptr<MenuBarLayoutView> show(double width) {
        editor_ = MenuBarLayoutView::create(width);
        landWalks(); // its fresh reading, from the frozen pane answers too
        window_ = ui::Window::make(platform::Rect(100, 100, width, editor_->frame().height()), ui::style::borderless);
        window_->setContentView(editor_);
        window_->orderFront();
        return editor_;
    }
    std::shared_ptr<MenuBarLayoutView> editor_;
    std::function<void()> savedRefusal_;
};

TEST_F(Editor, SectionsFollowTheDividersAndTheSystem) {
    inject({});
    auto editor = show(727);
    using S = MenuBarLayoutView::Section;
    const std::vector<S> oneDivider = {{"Main Stage", "in your menu bar", K::keep},
                                       {"Row 1", "behind the divider, back on a reveal", K::hide}};
    EXPECT_EQ(editor->sections(), oneDivider);
    ASSERT_TRUE(platform::Defaults::standard().set(CurtainState::twoDividersKey, platform::Value(true)));
    auto two = oneDivider;
    two.push_back({"Row 2", "behind the second divider, never on a reveal", K::alwaysHide});
    EXPECT_EQ(editor->sections(), two);

    ASSERT_TRUE(server().applyPreset("macos27"));
    ASSERT_TRUE(joinAsProduct());
    ASSERT_TRUE(Concealer27::inUse());
    EXPECT_EQ(editor->sections(), (std::vector<S>{{"Main Stage", "in your menu bar; drag here to keep", K::keep},
                                                  {"Row 1", "hidden with the curtain closed; drag here to hide", K::hide},
                                                  {"Row 2", "hidden until you open Row 2", K::alwaysHide}}));
}

TEST_F(Editor, EachSectionTakesACaptionAndItsStripAndAnEmptyOneSaysSo) {
    ASSERT_TRUE(platform::Defaults::standard().set(CurtainState::twoDividersKey, platform::Value(true)));
    // 200 wide: four 34-point tiles fit between the 18-point pads, the fifth wraps.
    inject({at("A", 100), at("B", 140), at("C", 180), at("D", 220), at("E", 260), at("F", 300, K::hide)});
    auto editor = show(200);
    EXPECT_EQ(editor->neededHeight(200), 4 + (22 + 74) + 18 + (22 + 44) + 18 + (22 + 44));
    EXPECT_EQ(editor->frame().height(), editor->neededHeight(200)) << "the view takes the height it needs";
    EXPECT_EQ(editor->itemCount(), 6);

    auto* stage = zoneOf(*editor, K::keep);
    auto* row2 = zoneOf(*editor, K::alwaysHide);
    ASSERT_TRUE(stage && row2 && zoneOf(*editor, K::hide));
    EXPECT_EQ(stage->tileFrames.size(), 5u);
    EXPECT_EQ(stage->frame().height(), 74) << "two lines";
    EXPECT_TRUE(viewsOf<NotchMarkView>(*editor).empty()) << "a wrapped Main Stage strip gets no housing mark";
    auto texts = viewsOf<ui::TextField>(*row2);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text(), MenuBarLayoutView::emptyCopy(K::alwaysHide));
    EXPECT_TRUE(viewsOf<TileView>(*row2).empty());
    // Top to bottom in section order.
    EXPECT_GT(stage->frame().minY(), zoneOf(*editor, K::hide)->frame().minY());
    EXPECT_GT(zoneOf(*editor, K::hide)->frame().minY(), row2->frame().minY());

    // A wider view lays out on one line again.
    EXPECT_EQ(editor->neededHeight(727), 4 + 3 * (22 + 44) + 2 * 18);
}

TEST_F(Editor, OnTheNotchedMainDisplayTheHousingSplitsTheMainStage) {
    const auto gap = OwnItems::notchGap();
    ASSERT_TRUE(gap) << "the simulated Mac starts on its notched built-in panel";
    // Left of the housing, under it, right of it.
    inject({at("Left", gap->minX - 100), at("Under", gap->minX + 20), at("Right", gap->maxX + 2),
            at("Far", gap->maxX + 60), at("Hidden", 40, K::hide)});
    auto editor = show(727);
    auto* stage = zoneOf(*editor, K::keep);
    ASSERT_TRUE(stage);
    const auto tiles = viewsOf<TileView>(*stage);
    const auto marks = viewsOf<NotchMarkView>(*stage);
    ASSERT_EQ(tiles.size(), 4u);
    ASSERT_EQ(marks.size(), 1u);
    const platform::Rect mark = marks[0]->frame();
    EXPECT_EQ(marks[0]->toolTip(), MenuBarLayoutView::housingTip);
    EXPECT_GT(mark.minX(), tiles[1]->frame().maxX()) << "between the tiles left and right of the housing";
    EXPECT_LT(mark.maxX(), tiles[2]->frame().minX());
    EXPECT_EQ(mark.maxY(), stage->frame().height()) << "hanging from the strip's top";
    EXPECT_DOUBLE_EQ(tiles[1]->alphaValue(), MenuBarLayoutView::underNotchAlpha);
    EXPECT_EQ(tiles[1]->toolTip(), MenuBarLayoutView::underNotchTip);
    for (int i : {0, 2, 3}) EXPECT_DOUBLE_EQ(tiles[size_t(i)]->alphaValue(), 1) << i;
    // The left tiles moved left by the full 64 points, the zone's frames with them.
    EXPECT_EQ(tiles[2]->frame().minX() - tiles[1]->frame().maxX(), 64);
    EXPECT_EQ(stage->tileFrames[0], tiles[0]->frame());
    EXPECT_TRUE(viewsOf<NotchMarkView>(*zoneOf(*editor, K::hide)).empty());

    const auto shot = SettingsKit::capture(*editor, true);
    ASSERT_TRUE(shot);
    EXPECT_GT(SettingsKit::distinctColors(*shot), 4) << "the editor drew";

    // A notch that is not on the main display draws nothing.
    ASSERT_TRUE(server().applyPreset("desk"));
    editor->rebuildViews();
    EXPECT_TRUE(viewsOf<NotchMarkView>(*editor).empty());
    EXPECT_DOUBLE_EQ(viewsOf<TileView>(*zoneOf(*editor, K::keep))[1]->alphaValue(), 1);
}

TEST_F(Editor, AClickOpensTheItemsMenuAndAnUnknownItemIsRefused) {
    inject({at("Drovik", 900)});
    auto editor = show(727);
    int refusals = 0;
    BarServices::refusalFeedback = [&] { ++refusals; };
    const int before = statCount("icons.show");
    editor->press("com.zentrova.Drovik\x01" "Drovik");
    EXPECT_EQ(refusals, 1) << "no live item for it";
    EXPECT_EQ(statCount("icons.show"), before);

    const auto tile = viewsOf<TileView>(*editor)[0];
    ui::interact::clickAt(*window_, centre(*tile));
    EXPECT_EQ(refusals, 2) << "a single click presses too";
    editor->move("nobody", K::hide, 0);
    EXPECT_EQ(editor->lastNote, "") << "an unknown tile moves nothing";
}

TEST_F(Editor, PhotographsThatLandDuringADragWaitForItsEndThenTheDebounce) {
    inject({at("One", 900)});
    auto editor = show(727);
    int changes = 0;
    editor->onChange = [&] { ++changes; };
    auto post = [] { platform::NotificationCenter::defaultCenter().post(orvellineGlyphsUpdated); };

    editor->dragBegan();
    EXPECT_TRUE(BucketController::shared().isDragging()) << "the editor shares the board's drag hold";
    inject({at("One", 900), at("Two", 940)});
    post();
    EXPECT_TRUE(editor->refreshOwed);
    EXPECT_FALSE(editor->refreshTimer);
    platform::MainLoop::runFor(1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(viewsOf<TileView>(*editor).size(), 1u) << "not rebuilt mid-drag";

    editor->dragEnded();
    EXPECT_FALSE(editor->refreshOwed);
    EXPECT_FALSE(BucketController::shared().isDragging());
    platform::MainLoop::runFor(0.3);
    post(); // a second notice restarts the wait
    platform::MainLoop::runFor(0.3);
    EXPECT_EQ(changes, 0);
    platform::MainLoop::runFor(0.15);
    landWalks(); // the rebuild's fresh reading is made off the main thread
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(viewsOf<TileView>(*editor).size(), 2u) << "rebuilt from a fresh snapshot";

    // A drag that starts while the wait runs defers the rebuild again.
    post();
    editor->dragBegan();
    platform::MainLoop::runFor(1);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(editor->refreshOwed);
    editor->dragEnded();
    platform::MainLoop::runFor(1);
    landWalks();
    EXPECT_EQ(changes, 2);

    // Gone views hear nothing and leave nothing behind.
    post();
    const size_t observers = platform::NotificationCenter::defaultCenter().observerCount(orvellineGlyphsUpdated);
    window_->close();
    window_.reset();
    editor.reset();
    editor_.reset();
    EXPECT_EQ(platform::NotificationCenter::defaultCenter().observerCount(orvellineGlyphsUpdated), observers - 1);
    platform::MainLoop::runFor(1);
    landWalks();
    EXPECT_EQ(changes, 2);
}

// On the live bar: a tile dragged from the Row 1 strip onto the Main Stage
// strip saves the plan and Command-drags the real item.
class EditorLive : public LiveBar {
protected:
    void SetUp() override {
        LiveBar::SetUp();
        resetUi();
        GlyphSetting::override = true;
        GlyphStore::shared().resetForTests();
        BucketController::shared().resetForTests();
    }
    void TearDown() override {
        if (auto s = ui::DraggingSession::current()) s->cancel();
        window_.reset();
        resetUi();
        GlyphStore::shared().resetForTests();
        GlyphSetting::override.reset();
        BucketController::shared().resetForTests();
        LiveBar::TearDown();
    }
    static void resetUi() {
        ui::Application::shared().resetForTests();
        ui::MenuTracking::resetForTests();
        ui::EventMonitor::removeAllForTests();
    }
    std::shared_ptr<ui::Window> window_;
};

TEST_F(EditorLive, AClickOnATilePressesTheLiveItem) {
    auto editor = MenuBarLayoutView::create(727);
    landWalks();
    window_ = ui::Window::make(platform::Rect(100, 100, 727, editor->frame().height()), ui::style::borderless);
    window_->setContentView(editor);
    window_->orderFront();
    TileView* dropbox = nullptr;
    for (auto* t : viewsOf<TileView>(*editor))
        if (t->tile().item.app == "Dropbox") dropbox = t;
    ASSERT_TRUE(dropbox);
    const int before = statCount("icons.show");
    ui::interact::clickAt(*window_, dropbox->convertToWindow({10, 15}));
    const auto presses = server().pressLog();
    ASSERT_FALSE(presses.empty());
    EXPECT_EQ(presses.back().ownerPid, *pidOf("com.getdropbox.dropbox"));
    EXPECT_EQ(statCount("icons.show"), before + 1);
}

TEST_F(EditorLive, NewPhotographsRebuildItFromAReadingWalkedOffTheMainThread) {
    auto editor = MenuBarLayoutView::create(727);
    landWalks();
    int changes = 0;
    editor->onChange = [&] { ++changes; };
    auto showsDropbox = [&] {
        const auto tiles = viewsOf<TileView>(*editor);
        return std::any_of(tiles.begin(), tiles.end(), [](TileView* t) { return t->tile().item.app == "Dropbox"; });
    };
    ASSERT_TRUE(showsDropbox());
    ASSERT_TRUE(server().quitApp("com.getdropbox.dropbox"));
    const int mainWalks = Census::walksOnMainThread;
    platform::NotificationCenter::defaultCenter().post(orvellineGlyphsUpdated);
    platform::MainLoop::runFor(MenuBarLayoutView::refreshDelay + 0.1);
    landWalks(); // the walk the timer started, made off the main thread
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(showsDropbox()) << "rebuilt from the fresh reading";
    EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks) << "the bar is read off the main thread";
}

TEST_F(EditorLive, ItOpensOnTheLastReadingAndFillsInAFreshOneReadOffTheMainThread) {
    BucketModel::resetForTests();
    const int mainWalks = Census::walksOnMainThread;
    auto showsDropbox = [](MenuBarLayoutView& editor) {
        const auto tiles = viewsOf<TileView>(editor);
        return std::any_of(tiles.begin(), tiles.end(), [](TileView* t) { return t->tile().item.app == "Dropbox"; });
    };
    int loaded = 0;
    auto first = MenuBarLayoutView::create(727, [&](MenuBarLayoutView&) { ++loaded; });
    EXPECT_TRUE(viewsOf<TileView>(*first).empty()) << "no reading yet: it opens at once all the same";
    EXPECT_EQ(loaded, 0);
    landWalks();
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(showsDropbox(*first)) << "the reading fills it in";

    ASSERT_TRUE(server().quitApp("com.getdropbox.dropbox"));
    auto second = MenuBarLayoutView::create(727);
    EXPECT_TRUE(showsDropbox(*second)) << "the last reading shows while a fresh one is read";
    landWalks();
    EXPECT_FALSE(showsDropbox(*second));
    EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks) << "the bar is read off the main thread";
}

TEST_F(EditorLive, AnEditLandsAsARealDrag) {
    auto editor = MenuBarLayoutView::create(727);
    landWalks();
    window_ = ui::Window::make(platform::Rect(100, 100, 727, editor->frame().height()), ui::style::borderless);
    window_->setContentView(editor);
    window_->orderFront();
    int changes = 0;
    editor->onChange = [&] { ++changes; };

    TileView* varnick = nullptr;
    for (auto* t : viewsOf<TileView>(*zoneOf(*editor, K::hide)))
        if (t->tile().item.app == "Varnick") varnick = t;
    ASSERT_TRUE(varnick) << "Varnick sits behind the divider";
    auto* stage = zoneOf(*editor, K::keep);
    ASSERT_TRUE(stage && stage->tileFrames.size() >= 2);

    // Dropped just before the stage's second tile: it lands left of that item.
    const platform::Point from = varnick->convertToWindow({17, 15});
    const platform::Rect second = stage->tileFrames[1];
    const std::string neighbour = stage->tileIdentities[1];
    const platform::Point to = stage->convertToWindow({second.minX() + 2, second.midY()});
    ui::interact::press(*window_, from);
    ui::interact::dragTo(*window_, {from.x + 12, from.y});
    EXPECT_TRUE(editor->dragging);
    ui::interact::dragTo(*window_, to);
    ui::interact::release(*window_, to);

    EXPECT_FALSE(editor->dragging);
    ASSERT_TRUE(settle([&] { return changes == 1; })) << "the move answers once";
    EXPECT_EQ(editor->lastNote, "") << "landed";
    EXPECT_GT(posted(), 0u) << "a real Command-drag";
    EXPECT_GT(placedOf("Varnick").x, *mainDividerX()) << "on the Main Stage now";
    EXPECT_TRUE(RowMove::sitsIn(identityOf("Varnick"), K::keep, RowMove::Beside{neighbour, ItemMover::Side::leftOf},
                                Census::menuBarItems()))
        << "beside the tile the caret showed";
    EXPECT_EQ(PlanIndex(IconPlan::load(), false).side(placedOf("Varnick")), K::keep) << "the plan follows";

    // A rightward reorder inside the Main Stage: the first tile dropped just
    // before the third lands between the second and the third.
    auto* rebuilt = zoneOf(*editor, K::keep);
    ASSERT_TRUE(rebuilt && rebuilt->tileFrames.size() >= 3);
    const std::string mover = rebuilt->tileIdentities[0], third = rebuilt->tileIdentities[2];
    const platform::Point start = rebuilt->convertToWindow({rebuilt->tileFrames[0].midX(), rebuilt->tileFrames[0].midY()});
    const platform::Rect before = rebuilt->tileFrames[2];
    const platform::Point end = rebuilt->convertToWindow({before.minX() + 2, before.midY()});
    ui::interact::press(*window_, start);
    ui::interact::dragTo(*window_, {start.x + 12, start.y});
    ui::interact::dragTo(*window_, end);
    ui::interact::release(*window_, end);
    ASSERT_TRUE(settle([&] { return changes == 2; }));
    EXPECT_EQ(editor->lastNote, "") << "landed";
    EXPECT_TRUE(RowMove::sitsIn(mover, K::keep, RowMove::Beside{third, ItemMover::Side::leftOf}, Census::menuBarItems()))
        << "left of the third tile, not one further";
}

} // namespace
