// The board panel: its content for a set of tiles (blocks, chips, inspector,
// footer), where it opens, what its buttons do, and the tidy walk.
#include <algorithm>
#include <chrono>
#include <thread>

#include "Orvelline/barstate/SettingsBridge.hpp"
#include "Orvelline/boards/DividerApplier.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/Permissions.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/foundation/EscapablePanel.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "platform/notify/NotificationCenter.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "Orvelline/boards/TileView.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Screen.hpp"
#include "tests/support/Patience.hpp"
#include "platform/ui/TextField.hpp"
#include "tests/boards/BoardTestSupport.hpp"

using namespace orv;
using namespace orvtest;
using platform::Rect;
namespace ui = platform::ui;

namespace {

class BucketPanel : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        savedRefusal_ = BucketController::refusalFeedback;
        BucketController::refusalFeedback = [this] { ++refusals; };
    }
    void TearDown() override {
        BucketController::refusalFeedback = savedRefusal_;
        SettingsBridge::syncHide = nullptr;
        BoardTest::TearDown();
    }
    static BucketController& board() { return BucketController::shared(); }
    static void twoDividers(bool on) {
        platform::Defaults::standard().set(CurtainState::twoDividersKey, platform::Value(on));
    }
    // `n` tiles planned for Row 1 that still sit on the Main Stage.
    static std::vector<BucketTile> pendingTiles(int n) {
        std::vector<BucketTile> tiles;
        for (int i = 0; i < n; ++i)
            tiles.push_back(tileFor("com.zentrova.app" + std::to_string(i), "App " + std::to_string(i),
                                    "Item " + std::to_string(i), 100 + 40.0 * i, PlanSide::hide, false));
        return tiles;
    }
    // Every title of the content's buttons, in tree order.
    static std::vector<std::string> buttonTitles(ui::View& content) {
        std::vector<std::string> titles;
        content.visit([&](ui::View& v) {
            if (auto* b = dynamic_cast<ui::Button*>(&v)) titles.push_back(b->title());
            return true;
        });
        return titles;
    }
    static std::string status(ui::View& content) {
        auto* l = content.findView<ui::TextField>("orvelline.bucket.status");
        return l ? l->text() : "<none>";
    }
    static bool has(const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
    int refusals = 0;
    std::function<void()> savedRefusal_;
};

TEST_F(BucketPanel, ContentBlocksFollowTheTilesAndTheDividers) {
    auto offStage = tileFor("com.apple.Safari", "Safari", "Parked", 2);
    offStage.item.onBar = false;
    struct Row {
        const char* name;
        double width;
        bool two;
        std::vector<BucketTile> tiles;
        double builtWidth;
        bool pushedOff, row2;
    } rows[] = {
        {"narrow: built at the minimum", 300, false, {tileFor("com.zentrova.drovik", "Drovik", "Drovik", 100)}, 420,
         false, false},
        {"a parked item: the pushed-off block", 560, false, {offStage}, 560, true, false},
        {"two dividers: the Row 2 rule and zone", 800, true, {}, 800, false, true},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        twoDividers(r.two);
        board().setModelForRender(r.tiles);
        auto content = board().buildContent(r.width);
        EXPECT_EQ(content->frame().width(), r.builtWidth);
        double sum = 28;
        for (auto& b : content->subviews()) {
            sum += b->frame().height();
            EXPECT_EQ(b->frame().width(), r.builtWidth) << "every block spans the content";
        }
        EXPECT_EQ(content->frame().height(), sum) << "28 pt above the blocks for the title bar";
        EXPECT_EQ(content->findView("orvelline.bucket.zone.keep.off") != nullptr, r.pushedOff);
        EXPECT_EQ(content->findView("orvelline.bucket.zone.alwaysHide") != nullptr, r.row2);
        EXPECT_EQ(content->findByLabel(BucketController::dividerRuleText(PlanSide::alwaysHide, false)) != nullptr,
                  r.row2);
        EXPECT_TRUE(content->findByLabel(BucketController::dividerRuleText(PlanSide::hide, false)));
        EXPECT_TRUE(content->findView("orvelline.bucket.zone.hide"));
    }
    EXPECT_NE(BucketController::dividerRuleText(PlanSide::hide, true).find("NOT working"), std::string::npos);
    EXPECT_NE(BucketController::dividerRuleText(PlanSide::alwaysHide, true).find("pushed off"), std::string::npos);
}

TEST_F(BucketPanel, PendingDragsMakeAChipAndTheFooterCount) {
    twoDividers(false);
    for (int n : {9, 1}) {
        SCOPED_TRACE(n);
        board().setModelForRender(pendingTiles(n));
        auto content = board().buildContent(560);
        const auto& chips = board().chipSpecs();
        const auto chip = std::find_if(chips.begin(), chips.end(),
                                       [](auto& c) { return c.text.find(" drag") != std::string::npos; });
        ASSERT_NE(chip, chips.end());
        EXPECT_EQ(chip->text, n == 1 ? "1 needs a drag" : "9 need a drag");
        EXPECT_EQ(std::count(chip->tip.begin(), chip->tip.end(), '\n'), std::min(n, 8)) << chip->tip;
        EXPECT_NE(chip->tip.find("\n· Command-drag Item 0 to the LEFT of the divider"), std::string::npos) << chip->tip;
        EXPECT_EQ(status(*content), n == 1 ? "1 step from tidy" : "9 steps from tidy");
        const auto titles = buttonTitles(*content);
        EXPECT_TRUE(has(titles, "Tidy my bar…"));
        ui::Button* rightmost = nullptr;
        content->visit([&](ui::View& v) {
            auto* b = dynamic_cast<ui::Button*>(&v);
            if (b && (!rightmost || b->convertRectToWindow(b->bounds()).maxX() >
                                        rightmost->convertRectToWindow(rightmost->bounds()).maxX()))
                rightmost = b;
            return true;
        });
        ASSERT_TRUE(rightmost);
        EXPECT_EQ(rightmost->title(), "Settings…");
    }
    board().setModelForRender({tileFor("com.zentrova.drovik", "Drovik", "Drovik", 100)});
    auto calm = board().buildContent(560);
    EXPECT_EQ(status(*calm), "Every icon is where you put it.");
    EXPECT_FALSE(has(buttonTitles(*calm), "Tidy my bar…"));
}

TEST_F(BucketPanel, AChipFlagsItsTilesAndASecondTapClearsThem) {
    board().setModelForRender(pendingTiles(2));
    board().buildContent(560);
    ASSERT_FALSE(board().chipSpecs().empty());
    const auto ids = board().chipSpecs()[0].ids;
    board().chipTapped(0);
    EXPECT_EQ(board().flaggedIdentities(), ids);
    board().chipTapped(0);
    EXPECT_TRUE(board().flaggedIdentities().empty());
    board().chipTapped(99);
    board().chipTapped(-1);
    EXPECT_TRUE(board().flaggedIdentities().empty()) << "a tag outside the chips does nothing";
}

TEST_F(BucketPanel, TheInspectorOffersOnlyTheMovesThatChangeSomething) {
    const auto t = tileFor("com.zentrova.drovik", "Drovik", "Drovik", 100);
    const std::string id = BucketModel::identity(t.item);
    struct Row {
        bool two;
        std::vector<std::string> offered;
    } rows[] = {{false, {"Open", "Hide"}}, {true, {"Open", "Hide", "Always hide"}}};
    for (auto& r : rows) {
        SCOPED_TRACE(r.two);
        twoDividers(r.two);
        board().setModelForRender({t});
        board().singleClick(id); // the panel is closed: only the selection changes
        ASSERT_EQ(board().selectedIdentity(), id);
        auto content = board().buildContent(560);
        auto titles = buttonTitles(*content);
        for (const char* b : {"Open", "Keep shown", "Hide", "Always hide"})
            EXPECT_EQ(has(titles, b), has(r.offered, b)) << b;
        board().singleClick(id);
        EXPECT_FALSE(board().selectedIdentity());
    }
}

// A tile is an accessibility element named by its app and the item's label;
// the inspector titles it the same way, never by the drawn readout alone.
TEST_F(BucketPanel, TilesAndTheInspectorCarryTheAppsNameAndTheLabel) {
    const auto t = tileFor("com.zentrova.stats", "Stats", "CPU 12% MEM 61%", 100);
    board().setModelForRender({t});
    board().singleClick(BucketModel::identity(t.item));
    auto content = board().buildContent(560);
    int tiles = 0;
    std::vector<std::string> texts;
    content->visit([&](ui::View& v) {
        if (dynamic_cast<TileView*>(&v)) {
            ++tiles;
            EXPECT_EQ(v.accessibilityLabel(), "Stats: CPU 12% MEM 61%");
            EXPECT_EQ(v.accessibilityRole(), "AXButton");
        }
        if (auto* l = dynamic_cast<ui::TextField*>(&v)) texts.push_back(l->text());
        return true;
    });
    EXPECT_EQ(tiles, 2) << "the zone's tile and the inspector's";
    EXPECT_TRUE(has(texts, "Stats: CPU 12% MEM 61%"));
    EXPECT_FALSE(has(texts, "CPU 12% MEM 61%"));
    board().singleClick(BucketModel::identity(t.item));

    // A label that names its app already is not named twice.
    const struct {
        PlacedItem item;
        const char* spoken;
    } names[] = {{t.item, "Stats: CPU 12% MEM 61%"},
                 {tileFor("com.b", "Brevanto", "Brevanto: clamshell holding", 10).item, "Brevanto: clamshell holding"},
                 {tileFor("com.d", "Dropbox", "Dropbox", 10).item, "Dropbox"},
                 {tileFor("com.v", "Varnick", "Varnick is on", 10).item, "Varnick is on"}};
    for (const auto& n : names) EXPECT_EQ(TileView::spokenName(n.item), n.spoken);
}

// A long app name beside a wide readout still shows whole in the inspector,
// over two lines where one is too short, with its status line under it.
TEST_F(BucketPanel, TheInspectorsTitleIsNeverCutShort) {
    const struct {
        const char* app;
        const char* label;
        double width;
        double photo; // the readout's photograph, as wide as its text
    } cases[] = {
        {"Stats", "CPU 12% MEM 61%", 560, 110},
        {"Quenlow Performance", "CPU 12% MEM 61%", 560, 110},
        {"Quenlow Performance", "CPU 12% MEM 61%", 480, 110},
        {"Quenlow Performance", "CPU 12% MEM 61%", 560, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.app) + " at " + std::to_string(int(c.width)));
        const auto t = tileFor("com.zentrova.wide", c.app, c.label, 100);
        orv::GlyphStore::shared().resetForTests();
        if (c.photo > 0) photograph(t, c.photo);
        board().setModelForRender({t});
        board().singleClick(BucketModel::identity(t.item));
        auto content = board().buildContent(c.width);
        const std::string name = TileView::spokenName(t.item);
        ui::TextField *title = nullptr, *status = nullptr;
        content->visit([&](ui::View& v) {
            if (auto* l = dynamic_cast<ui::TextField*>(&v)) {
                if (l->text() == name) title = l;
                if (l->text() == BucketController::inspectorStatus(t, true) ||
                    l->text() == BucketController::inspectorStatus(t, false))
                    status = l;
            }
            return true;
        });
        ASSERT_TRUE(title);
        ASSERT_TRUE(status);
        EXPECT_FALSE(title->isTruncated());
        EXPECT_FALSE(status->frame().intersects(title->frame())) << "the status stays under the title";
        board().singleClick(BucketModel::identity(t.item));
    }
}

TEST_F(BucketPanel, InspectorStatusLines) {
    auto t = [](PlanSide zone, bool settled, PlanSide real, bool onBar = true) {
        auto tile = tileFor("com.zentrova.drovik", "Drovik", "Drovik", 100, zone, settled);
        tile.real = real;
        tile.item.onBar = onBar;
        return tile;
    };
    struct Row {
        BucketTile tile;
        std::string line;
    } rows[] = {
        {t(PlanSide::alwaysHide, true, PlanSide::alwaysHide), "Always hidden, never on a reveal"},
        {t(PlanSide::alwaysHide, false, PlanSide::keep), "Headed for Always hidden, needs one Command-drag"},
        {t(PlanSide::hide, true, PlanSide::hide), "Hidden, back on a reveal"},
        {t(PlanSide::unknown, false, PlanSide::keep), "Headed for Hidden, needs one Command-drag"},
        {t(PlanSide::keep, true, PlanSide::keep), "Shown in your menu bar"},
        {t(PlanSide::keep, false, PlanSide::hide), "Meant for the Main Stage, sitting in Row 1. Keep shown brings it back"},
        {t(PlanSide::keep, false, PlanSide::hide, false), "Shown, but macOS is drawing it off the edge of this screen"},
    };
    for (auto& r : rows) EXPECT_EQ(BucketController::inspectorStatus(r.tile, true), r.line);
    EXPECT_EQ(BucketController::inspectorStatus(rows[4].tile, false),
              "Shown in your menu bar · wearing its app's logo (not photographed yet)");
}

TEST_F(BucketPanel, OpensUnderTheItemKeptInsideTheScreen) {
    ASSERT_TRUE(makeOwnLogo());
    const Rect v = ui::Screen::main()->visibleFrame();
    ASSERT_FALSE(platform::Defaults::standard().getString(ui::Window::frameKey("orvelline.bucket")));
    struct Row {
        const char* name;
        double itemRight;
        double panelRight;
    } rows[] = {
        {"near the edge: 8 pt inside the visible frame", v.maxX() - 4, v.maxX() - 8},
        {"further left: right edges aligned", 700, 700},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        board().resetForTests();
        // Each row is a first open: the frame the row before stored would
        // otherwise count as one the person left in an earlier run.
        ui::Window::resetFrameStore();
        auto item = ui::Window::make(Rect(r.itemRight - 30, v.maxY() - 2, 30, 22), ui::style::borderless);
        item->setContentView(std::make_shared<ui::View>(Rect(0, 0, 30, 22)));
        item->orderFront();
        board().toggle(item->contentView().get());
        ASSERT_TRUE(board().isOpen());
        const Rect f = board().panel()->frame();
        EXPECT_EQ(f.maxX(), r.panelRight);
        EXPECT_EQ(f.maxY(), item->frame().minY() - 2);
        EXPECT_EQ(f.width(), BucketController::width);
        EXPECT_EQ(board().panel()->level(), ui::level::normal);
        EXPECT_FALSE(board().panel()->isFloatingPanel());
        board().toggle(item->contentView().get());
        EXPECT_FALSE(board().isOpen());
    }
}

TEST_F(BucketPanel, EscapeClosesAndAPressWithoutALiveItemIsRefused) {
    ASSERT_TRUE(makeOwnLogo());
    board().open(nullptr);
    ASSERT_TRUE(board().isOpen());
    board().press("com.example.gone\x01Gone");
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(board().isOpen()) << "a refused press leaves the panel open";
    board().move("com.example.gone\x01Gone", PlanSide::hide, std::nullopt);
    EXPECT_TRUE(board().lastNote().empty()) << "a move matching no tile changes no note";
    ui::interact::key(ui::keycode::escape, "\x1b", 0, board().panel().get());
    EXPECT_FALSE(board().isOpen());
}

TEST_F(BucketPanel, TheBoardOpensOnTheLastReadingAndReadsTheBarOffTheMainThread) {
    ASSERT_TRUE(joinAsProduct());
    ASSERT_TRUE(makeOwnItem(OwnItems::separatorName, Curtain::dividerLabel, 8));
    BucketModel::resetForTests();
    const int mainWalks = Census::walksOnMainThread;
    board().open(nullptr);
    ASSERT_TRUE(board().isOpen());
    EXPECT_TRUE(board().tiles().empty()) << "no reading yet: it opens at once all the same";
    landWalks();
    const auto tiles = board().tiles();
    EXPECT_GT(tiles.size(), 1u) << "the reading fills it in";
    board().close();

    platform::Clock::advance(60); // the reading is old now
    board().open(nullptr);
    // The old reading shows while a fresh one is read, each tile in the row
    // the plan gives it and nothing judged until the fresh reading lands.
    const auto shown = board().tiles();
    ASSERT_EQ(shown.size(), tiles.size());
    for (size_t k = 0; k < shown.size(); ++k) {
        EXPECT_EQ(shown[k].item, tiles[k].item);
        EXPECT_EQ(shown[k].zone, tiles[k].zone);
        EXPECT_TRUE(shown[k].settled);
    }
    landWalks();
    EXPECT_EQ(board().tiles(), tiles) << "the fresh reading replaces it";
    EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks) << "the bar is read off the main thread";
    board().close();
}

TEST_F(BucketPanel, APersonsResizeReflowsOnceItSettles) {
    ASSERT_TRUE(makeOwnLogo());
    board().open(nullptr);
    auto panel = board().panel();
    auto contentWidth = [&] { return panel->findView("orvelline.bucket.content")->frame().width(); };
    ASSERT_EQ(contentWidth(), 560);
    const Rect f = panel->frame();
    panel->setFrame(Rect(f.minX(), f.minY(), 700, f.height()));
    panel->setFrame(Rect(f.minX(), f.minY(), 720, f.height()));
    EXPECT_EQ(panel->frame().width(), 720) << "the person's frame is kept";
    EXPECT_EQ(contentWidth(), 560) << "not rebuilt while the resize goes on";
    platform::MainLoop::runFor(0.1);
    EXPECT_EQ(contentWidth(), 720);
    EXPECT_EQ(panel->frame().width(), 720);
}

// A clock's tile follows the bar's clock: while the board shows, the bar is
// photographed again just after each minute turns.
TEST_F(BucketPanel, WhileShowingTheBoardWatchesTheMinuteTurn) {
    const struct {
        double wall, wait;
    } turns[] = {{120, 60.5}, {130, 50.5}, {179.75, 0.75}, {1766167199, 1.5}};
    for (const auto& t : turns) EXPECT_DOUBLE_EQ(BucketController::untilMinuteTurned(t.wall), t.wait) << t.wall;
    ASSERT_TRUE(makeOwnLogo());
    EXPECT_FALSE(board().minuteWatchPending());
    board().open(nullptr);
    ASSERT_TRUE(board().isOpen());
    EXPECT_TRUE(board().minuteWatchPending());
    board().close();
    board().open(nullptr);
    EXPECT_TRUE(board().minuteWatchPending()) << "one watch however often it opens";
    board().close();
}

TEST_F(BucketPanel, NewPhotographsRedrawOnlyAShowingBoard) {
    ASSERT_TRUE(makeOwnLogo());
    auto post = [] {
        platform::NotificationCenter::defaultCenter().post(orvellineGlyphsUpdated);
        platform::MainLoop::runFor(0.05);
    };
    board().setModelForRender(pendingTiles(2));
    post();
    EXPECT_EQ(board().tiles(), pendingTiles(2)) << "hidden: nothing is read";
    board().open(nullptr);
    // A showing board reads the bar again off the main thread: turn the loop until that lands.
    auto readAgain = [] {
        for (orvtest::Patience patience; patience.left() && board().tiles() == pendingTiles(2);) {
            platform::MainLoop::runFor(0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return board().tiles() != pendingTiles(2);
    };
    board().setModelForRender(pendingTiles(2));
    post();
    EXPECT_TRUE(readAgain()) << "showing: the board reads the bar again";
    board().setModelForRender(pendingTiles(2));
    board().dragBegan();
    post();
    EXPECT_EQ(board().tiles(), pendingTiles(2)) << "held back while a tile is dragged";
    board().dragEnded();
    EXPECT_TRUE(readAgain()) << "the drag's end redraws";
}

TEST_F(BucketPanel, TheTidyWalkFollowsThePendingMovesOneByOne) {
    twoDividers(false);
    board().setModelForRender(pendingTiles(3));
    const auto steps = board().tidySteps();
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].kind, BucketController::TidyStep::Kind::placeDivider);
    EXPECT_EQ(board().dragInstruction(*steps[1].tile), "Command-drag Item 0 to the LEFT of the divider");
    twoDividers(true);
    EXPECT_EQ(board().dragInstruction(*steps[1].tile), "Command-drag Item 0 BETWEEN the two dividers");
    twoDividers(false);

    // The walk's steps are fixed when it starts (the panel is closed, so the
    // tiles stay the render's).
    board().tidyStart();
    ASSERT_TRUE(board().tidy());
    auto card = board().buildContent(560);
    EXPECT_TRUE(card->findByLabel("TIDY MY BAR · STEP 1 OF 4"));
    EXPECT_TRUE(card->findByLabel("Let Orvelline place its divider, so everything in Hidden goes behind it."));
    EXPECT_EQ(status(*card), "Tidying…");
    EXPECT_FALSE(has(buttonTitles(*card), "Tidy my bar…"));

    // "Do it" places the divider; its sentence becomes the note and the walk goes on.
    board().tidyDo();
    EXPECT_EQ(board().lastNote(), DividerApplier::noRebuildSentence);
    ASSERT_TRUE(board().tidy());
    EXPECT_EQ(board().tidy()->index, 1);
    card = board().buildContent(560);
    EXPECT_TRUE(card->findByLabel("TIDY MY BAR · STEP 2 OF 4"));
    EXPECT_TRUE(card->findByLabel("Command-drag Item 0 to the LEFT of the divider."));
    EXPECT_TRUE(has(buttonTitles(*card), "Done, next"));
    board().tidyDo(); // on a drag step it only advances
    board().tidyNext();
    EXPECT_EQ(board().tidy()->index, 3);
    board().tidyNext(); // past the last step: the walk ends
    EXPECT_FALSE(board().tidy());
    EXPECT_EQ(status(*board().buildContent(560)), "3 steps from tidy");

    board().tidyStart();
    board().tidyStop();
    EXPECT_FALSE(board().tidy());
    board().tidyNext();
    board().tidyDo();
    EXPECT_FALSE(board().tidy()) << "without a walk the card's buttons do nothing";
}

// "Do it" on a bar the applier can place on: one placement per press, the
// card moving on once the bar has settled, and Stop during the wait holding.
TEST_F(BucketPanel, TheTidyWalksDoItPlacesTheDividerOnceAndMovesOnAfterTheSettle) {
    // It lays out more items than fit beside the front app's menus.
    ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");
    ASSERT_TRUE(joinAsProduct());
    OwnItems::seedPositions();
    ASSERT_TRUE(makeOwnItem(OwnItems::logoName, "Orvelline"));
    ASSERT_TRUE(makeOwnItem(OwnItems::separatorName, Curtain::dividerLabel, 8));
    ASSERT_TRUE(makeOwnItem(OwnItems::separator2Name, Curtain::alwaysHiddenDividerLabel, 8));
    IconPlan wanted;
    wanted.show = {"com.zentrova.prandel", "com.example.vpn"};
    wanted.hide = {"com.zentrova.zelbrow", "com.zentrova.ombreldesktop"};
    ASSERT_TRUE(wanted.save(false));
    int rebuilds = 0;
    SettingsBridge::rebuildHide = [&] { ++rebuilds; };
    twoDividers(false);
    board().setModelForRender(pendingTiles(2));

    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped during the wait" : "left to settle");
        rebuilds = 0;
        board().tidyStart();
        board().tidyDo();
        board().tidyDo(); // a second press while the first placement waits
        landWalks(); // the bar read off the main thread
        EXPECT_EQ(rebuilds, 1) << "one placement per press";
        ASSERT_TRUE(board().tidy());
        EXPECT_EQ(board().tidy()->index, 0) << "nothing is said before the bar settled";
        if (stop) board().tidyStop();
        platform::Clock::advance(DividerApplier::settleSeconds);
        landWalks(); // and read back
        EXPECT_FALSE(board().lastNote().empty()) << "the applier's sentence";
        if (stop) {
            EXPECT_FALSE(board().tidy()) << "a stopped walk stays stopped";
        } else {
            ASSERT_TRUE(board().tidy());
            EXPECT_EQ(board().tidy()->index, 1);
        }
        board().tidyStop();
    }
    SettingsBridge::rebuildHide = nullptr;
}

// Without the grant the header says what to turn on, all of it shown.
TEST_F(BucketPanel, WithoutTheGrantTheHeaderSaysWhatToTurnOnInFull) {
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted ? "granted" : "not granted");
        if (granted) (void)platform::privacy::grant(platform::privacy::Service::Accessibility, kProductId);
        else revokeAccessibility();
        Permissions::invalidate();
        auto content = board().buildContent(BucketController::minimumWidth);
        auto* note = content->findView<ui::TextField>("orvelline.bucket.header.note");
        ASSERT_TRUE(note);
        platform::TextAttributes a;
        a.font = note->font();
        const double needed = platform::text::size(platform::AttributedString(note->text(), a), note->frame().width()).height;
        EXPECT_GE(note->frame().height() + 0.5, needed) << note->text();
        EXPECT_EQ(note->text().find("Accessibility") != std::string::npos, !granted) << note->text();
    }
    (void)platform::privacy::grant(platform::privacy::Service::Accessibility, kProductId);
    Permissions::invalidate();
}

// A click selects and a chip flags: the board redraws from the tiles it has
// and reads no census (the bar's change shows at the next real refresh).
TEST_F(BucketPanel, AClickOrAChipRedrawsWithoutReadingTheBar) {
    ASSERT_TRUE(joinAsProduct());
    ASSERT_TRUE(makeOwnItem(OwnItems::separatorName, Curtain::dividerLabel, 8));
    board().open(nullptr);
    ASSERT_TRUE(board().isOpen());
    landWalks(); // it opens before its first reading of the bar lands
    const size_t n = board().tiles().size();
    ASSERT_GT(n, 1u);
    const std::string first = BucketModel::identity(board().tiles().front().item);
    uint64_t serial = 0;
    const auto items = Census::menuBarItems();
    const auto placed = Census::placed(items);
    for (size_t i = 0; i < placed.size(); ++i)
        if (BucketModel::identity(placed[i]) == first) serial = items[i].el.serial();
    ASSERT_NE(serial, 0u);
    ASSERT_TRUE(server().setItemVisible(serial, false));

    board().singleClick(first);
    EXPECT_EQ(board().selectedIdentity(), first);
    board().chipTapped(0);
    EXPECT_EQ(board().tiles().size(), n) << "no census was read";
    board().refresh(false);
    EXPECT_EQ(board().tiles().size(), n - 1) << "a refresh reads the bar";
    ASSERT_TRUE(server().setItemVisible(serial, true));
    board().close();
}

// Icons standing behind the curtain so the logo fits beside the notch are not
// where the person put them, and the footer says so, whole.
TEST_F(BucketPanel, TheCalmFooterSaysWhenIconsMadeRoomForTheLogo) {
    const std::string saved = OwnItems::roomNote;
    const std::pair<std::string, std::string> cases[] = {
        {"", "Every icon is where you put it."},
        {"Metrics and Clock moved behind the curtain so that Orvelline's button fits beside the camera housing.",
         "Icons moved behind the curtain for Orvelline's button."},
    };
    for (const auto& [room, line] : cases) {
        SCOPED_TRACE(line);
        OwnItems::roomNote = room;
        board().setModelForRender({tileFor("com.zentrova.drovik", "Drovik", "Drovik", 100)});
        board().tidyStart();
        EXPECT_EQ(board().lastNote(), line);
        auto content = board().buildContent(560);
        auto* l = content->findView<ui::TextField>("orvelline.bucket.status");
        ASSERT_TRUE(l);
        EXPECT_EQ(l->text(), line);
        EXPECT_LE(l->intrinsicContentSize().width, l->frame().width()) << "no cut";
    }
    OwnItems::roomNote = saved;
}

TEST_F(BucketPanel, AWalkIsNeverLeftWithoutAWayOut) {
    // Nothing pending: no walk starts, and the footer says why.
    board().setModelForRender({tileFor("com.zentrova.drovik", "Drovik", "Drovik", 100)});
    board().tidyStart();
    EXPECT_FALSE(board().tidy());
    EXPECT_EQ(board().lastNote(), "Every icon is where you put it.");
    EXPECT_EQ(status(*board().buildContent(560)), "Every icon is where you put it.");

    // Skip on the last step ends the walk and the footer counts again.
    board().setModelForRender(pendingTiles(1));
    board().tidyStart();
    ASSERT_EQ(board().tidy()->steps.size(), 2u);
    board().tidyNext();
    EXPECT_EQ(status(*board().buildContent(560)), "Tidying…");
    board().tidyNext();
    EXPECT_FALSE(board().tidy());
    EXPECT_EQ(status(*board().buildContent(560)), "1 step from tidy");
}

} // namespace
