// The curtain held open while a tile is dragged: the hold's own rules, and
// the hold through real drags on a board however they end, with the host
// or the dragged tile gone before the end, and beside the photograph
// refresh's own curtain pass.
#include <chrono>
#include <thread>

#include "tests/support/Patience.hpp"
#include "Orvelline/boards/RowMove.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/barstate/SettingsBridge.hpp"
#include "tests/boards/BoardTestSupport.hpp"

using namespace orv;
using namespace orvtest;
using platform::Point;
namespace ui = platform::ui;

namespace {

class DragHold : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        SettingsBridge::syncHide = [this] { applied.push_back(Curtain::collapsed()); };
    }
    void TearDown() override {
        SettingsBridge::syncHide = nullptr;
        GlyphStore::isDragging = nullptr;
        BoardTest::TearDown();
    }
    // The applied states, in order.
    std::vector<bool> applied;

    // A board whose host hands drag notices to the shared hold, as the editor does.
    std::shared_ptr<HoldingHost> holdingBoard() {
        auto host = std::make_shared<HoldingHost>();
        board({tileFor("com.zentrova.drovik", "Drovik", "Drovik", 100),
               tileFor("com.zentrova.prandel", "Prandel", "Prandel", 130)},
              host);
        return host;
    }
    void startDrag() {
        const Point c = centre(*tiles_[0]);
        ui::interact::press(*window_, c);
        ui::interact::dragTo(*window_, {c.x + 12, c.y});
    }
};

TEST_F(DragHold, TheHoldsOwnRules) {
    auto& hold = BucketController::shared();
    struct Row {
        const char* name;
        bool collapsedAtStart;
        bool collapseDuringDrag;
        bool collapsedAtEnd;
        std::vector<bool> applied;
    } rows[] = {
        {"collapsed: opened for the drag, collapsed after", true, false, true, {false, true}},
        {"open: left open, nothing changes", false, false, false, {}},
        {"open, collapsed meanwhile: opened again at the end", false, true, false, {false}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        applied.clear();
        Curtain::setCollapsed(r.collapsedAtStart);
        hold.dragBegan();
        EXPECT_TRUE(hold.isDragging());
        EXPECT_FALSE(Curtain::collapsed()) << "the hidden items stand on the bar";
        hold.dragBegan(); // a second beginning keeps the first saved state
        EXPECT_EQ(hold.collapsedBeforeDrag(), r.collapsedAtStart);
        if (r.collapseDuringDrag) Curtain::setCollapsed(true);
        hold.dragEnded();
        EXPECT_FALSE(hold.isDragging());
        EXPECT_EQ(Curtain::collapsed(), r.collapsedAtEnd);
        EXPECT_EQ(applied, r.applied);
    }
    applied.clear();
    hold.dragEnded();
    EXPECT_TRUE(applied.empty()) << "an end without a drag changes nothing";
}

// A drop's move answers after the drag ended and drags beside what the open
// curtain shows: the curtain goes back only once it has answered, and a
// drag begun meanwhile keeps it open until that drag ends too.
TEST_F(DragHold, TheCurtainWaitsForTheMoveADropBegan) {
    auto& hold = BucketController::shared();
    Curtain::setCollapsed(true);
    hold.dragBegan();
    const BucketTile tile = tileFor("com.zentrova.drovik", "Drovik", "Drovik", 100);
    std::vector<std::string> order;
    RowMove::perform(tile, PlanSide::hide, std::nullopt, {tile}, [&](const std::string&) {
        order.push_back(std::string("answered, curtain ") + (Curtain::collapsed() ? "closed" : "open"));
    });
    ASSERT_TRUE(RowMove::underWay()) << "the move answers later";
    hold.dragEnded();
    EXPECT_FALSE(Curtain::collapsed()) << "still open for the move";
    EXPECT_TRUE(hold.isDragging());
    hold.dragBegan(); // a second drag while the move waits
    for (orvtest::Patience patience; patience.left() && order.empty();) platform::MainLoop::runFor(0.01);
    EXPECT_EQ(order, (std::vector<std::string>{"answered, curtain open"}));
    EXPECT_FALSE(Curtain::collapsed()) << "the second drag still holds it";
    hold.dragEnded();
    EXPECT_TRUE(Curtain::collapsed());
    EXPECT_FALSE(hold.isDragging());
    EXPECT_EQ(applied, (std::vector<bool>{false, true}));
}

TEST_F(DragHold, EveryWayADragEndsPutsTheCurtainBack) {
    struct Row {
        const char* name;
        std::function<void(DragHold&)> end;
    } rows[] = {
        {"dropped on the zone",
         [](DragHold& t) {
             const Point c = centre(*t.tiles_[1]);
             t.window_->contentView()->layoutSubtreeIfNeeded();
             ui::interact::dragTo(*t.window_, c);
             ui::interact::release(*t.window_, c);
         }},
        {"released over nothing", [](DragHold& t) { ui::interact::release(*t.window_, {1, 1}); }},
        {"Escape", [](DragHold& t) { ui::interact::key(ui::keycode::escape, "\x1b", 0, t.window_.get()); }},
        {"cancelled by the program", [](DragHold&) { ui::DraggingSession::current()->cancel(); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto host = holdingBoard();
        Curtain::setCollapsed(true);
        applied.clear();
        startDrag();
        ASSERT_TRUE(BucketController::shared().isDragging());
        EXPECT_FALSE(Curtain::collapsed());
        r.end(*this);
        EXPECT_FALSE(ui::DraggingSession::current());
        EXPECT_FALSE(BucketController::shared().isDragging());
        EXPECT_TRUE(Curtain::collapsed());
        EXPECT_EQ(applied, (std::vector<bool>{false, true}));
        EXPECT_EQ(host->log.front(), "began");
        EXPECT_EQ(host->log.back(), "ended");
    }
}

TEST_F(DragHold, AHostDestroyedMidDragStillEndsTheHold) {
    auto host = holdingBoard();
    Curtain::setCollapsed(true);
    startDrag();
    ASSERT_FALSE(Curtain::collapsed());
    host.reset(); // the editor's view goes away while the person drags
    ui::interact::release(*window_, {1, 1});
    EXPECT_FALSE(BucketController::shared().isDragging());
    EXPECT_TRUE(Curtain::collapsed());
    EXPECT_EQ(applied, (std::vector<bool>{false, true}));
}

TEST_F(DragHold, ATileTakenOutOfTheBoardMidDragStillHearsTheEnd) {
    auto host = holdingBoard();
    Curtain::setCollapsed(true);
    startDrag();
    std::weak_ptr<TileView> dragged = tiles_[0];
    // The host rebuilds its content: the dragged tile leaves the tree.
    tiles_[0]->removeFromSuperview();
    tiles_.clear();
    ASSERT_FALSE(dragged.expired()) << "the session keeps its source until the end";
    ui::interact::release(*window_, {1, 1});
    EXPECT_TRUE(dragged.expired());
    EXPECT_EQ(host->log, (std::vector<std::string>{"began", "ended"}));
    EXPECT_TRUE(Curtain::collapsed());
}

TEST_F(DragHold, ThePhotographRefreshLeavesTheCurtainToTheDrag) {
    BucketController::sharePhotographsHook();
    auto host = holdingBoard();
    Curtain::setCollapsed(true);
    startDrag();
    // Something collapses the curtain during the drag; a refresh that finds
    // a hidden item unphotographed would open it for a moment.
    Curtain::setCollapsed(true);
    applied.clear();
    auto hidden = Census::menuBarItems();
    ASSERT_FALSE(hidden.empty());
    hidden.resize(1);
    hidden[0].frame = platform::Rect(-3000, 0, 30, 24);
    GlyphStore store;
    bool done = false;
    store.refresh(hidden, true, [&] { done = true; });
    for (orvtest::Patience patience; patience.left() && !done;) {
        platform::MainLoop::runFor(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done);
    EXPECT_TRUE(applied.empty()) << "the refresh did not touch the curtain";
    ui::interact::release(*window_, {1, 1});
    EXPECT_TRUE(Curtain::collapsed());
    EXPECT_TRUE(applied.empty()) << "collapsed before and after the drag: nothing to put back";

    // Without a drag the pass opens it for its picture and closes it again.
    done = false;
    store.refresh(hidden, true, [&] { done = true; });
    for (orvtest::Patience patience; patience.left() && !done;) {
        platform::MainLoop::runFor(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(applied, (std::vector<bool>{false, true}));
}

} // namespace
