// Tiles and zones driven with real pointer events through the window's view
// tree: widths, tooltips, icons, clicks, the context menu, drags with the
// caret and the drop, a host gone, and a zone of tiles against a reference
// picture. ORV_UPDATE_BOARD_REFERENCES=1 writes new references; every run
// leaves its pictures in <build>/board-renders for a person to look at.
#include <cstdlib>
#include <filesystem>

#include "tests/support/ReferenceImage.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/ui/Workspace.hpp"
#include "tests/boards/BoardTestSupport.hpp"

using namespace orv;
using namespace orvtest;
using platform::Point;
namespace ui = platform::ui;

namespace {

const std::string S = "\x01";

class TileViews : public BoardTest {};

// The tile's picture as the drag session carries it, in pixels.
std::vector<uint8_t> pixelsOf(const platform::Image& image) {
    auto bmp = image.rasterize(2);
    return bmp ? bmp->pixels().rgba : std::vector<uint8_t>();
}

TEST_F(TileViews, WidthFollowsThePhotograph) {
    const auto bare = tileFor("com.zentrova.drovik", "Drovik", "Drovik", 100);
    EXPECT_EQ(TileView::width(bare), 34) << "no photograph";
    for (auto [photo, width] : std::vector<std::pair<double, double>>{{10, 24}, {30, 36}, {300, 260}}) {
        const auto t = tileFor("com.zentrova.drovik", "Drovik", "Drovik " + std::to_string(int(photo)), 100);
        photograph(t, photo);
        EXPECT_EQ(TileView::width(t), width) << photo;
        EXPECT_EQ(TileView(t, {}).frame().size, platform::Size(width, 30));
    }
}

TEST_F(TileViews, TheTooltipHasTheFullNameAndOneLinePerConcern) {
    auto calm = tileFor("com.zentrova.varnick", "Varnick", "Varnick is on", 100);
    EXPECT_EQ(TileView::tooltip(calm, true), "Varnick: Varnick is on");
    auto worried = BucketTile(tileFor("com.zentrova.drovik", "Drovik", "Drovik Sync", 100).item, PlanSide::keep, false,
                              true, true, PlanSide::hide);
    EXPECT_EQ(TileView::tooltip(worried, false),
              "Drovik: Drovik Sync\n"
              "Not where you asked for it yet. Command-drag it to move it now, or it will take its place the next time "
              "that app starts.\n"
              "New here: this is the first time Orvelline has seen an icon from this app, so it is being kept in the "
              "bar until you decide otherwise.\n"
              "Showing the app's logo: this icon has not been photographed yet.");
    // The view sets it once at creation, from the store's answer then.
    photograph(calm, 20);
    EXPECT_EQ(TileView(calm, {}).toolTip(), "Varnick: Varnick is on");
    EXPECT_NE(TileView(worried, {}).toolTip().find("not been photographed"), std::string::npos)
        << "another application's tile has no photograph";
}

TEST_F(TileViews, ApplicationIconsAreRememberedForTenMinutes) {
    const int before = ui::Workspace::runningIconLookups();
    ASSERT_TRUE(TileView::appLogo("com.zentrova.drovik", 1000));
    ASSERT_TRUE(TileView::appLogo("com.zentrova.drovik", 1599));
    EXPECT_EQ(ui::Workspace::runningIconLookups() - before, 1);
    ASSERT_TRUE(TileView::appLogo("com.zentrova.drovik", 1600));
    EXPECT_EQ(ui::Workspace::runningIconLookups() - before, 2) << "600 s later it is looked up again";
    EXPECT_TRUE(TileView::appLogo("com.evernote.Evernote", 1000)) << "installed, not running: its file icon";
    EXPECT_FALSE(TileView::appLogo("com.example.nowhere", 1000));
    EXPECT_FALSE(TileView::appLogo("", 1000)) << "no bundle: no icon";

    auto tiny = platform::Bitmap::makePixels(1, 1, 2.0);
    ASSERT_TRUE(tiny);
    const auto image = platform::Image::fromBitmap(*tiny);
    EXPECT_EQ(pixelsOf(TileView::tinted(image, platform::Color::systemRed())), pixelsOf(image))
        << "an image under a point is returned unchanged";
}

TEST_F(TileViews, ClicksReachTheHostAndAFurtherPressIsADrag) {
    auto host = std::make_shared<SelectingHost>();
    const auto t = tileFor("com.zentrova.drovik", "Drovik", "Drovik", 100);
    board({t}, host);
    const std::string id = BucketModel::identity(t.item);
    const Point c = centre(*tiles_[0]);

    ui::interact::press(*window_, c);
    ui::interact::dragTo(*window_, {c.x + 3, c.y + 2}); // within 4 points
    ui::interact::release(*window_, {c.x + 3, c.y + 2});
    ui::interact::press(*window_, c, 2);
    ui::interact::release(*window_, c, 2);
    EXPECT_EQ(host->log, (std::vector<std::string>{"click " + id, "press " + id}));

    // The default single click is what a double click does.
    auto plain = std::make_shared<RecordingHost>();
    board({t}, plain);
    ASSERT_TRUE(ui::interact::click(*tiles_[0]));
    EXPECT_EQ(plain->log, std::vector<std::string>{"press " + id});

    // Further than 4 points is a drag; its release clicks nothing.
    plain->log.clear();
    ui::interact::press(*window_, c);
    ui::interact::dragTo(*window_, {c.x + 4.5, c.y});
    EXPECT_TRUE(tiles_[0]->didDrag());
    ASSERT_TRUE(ui::DraggingSession::current());
    ui::interact::release(*window_, {c.x + 4.5, c.y});
    EXPECT_FALSE(ui::DraggingSession::current());
    EXPECT_EQ(plain->log.front(), "began");
    EXPECT_EQ(plain->log.back(), "ended");
    EXPECT_EQ(std::count_if(plain->log.begin(), plain->log.end(), [](auto& l) { return l.rfind("press", 0) == 0; }), 0);
}

TEST_F(TileViews, ADragCarriesTheIdentityAndDropsAtTheCaret) {
    auto host = std::make_shared<RecordingHost>();
    std::vector<BucketTile> tiles;
    for (int i = 0; i < 4; ++i) tiles.push_back(tileFor("com.zentrova.kestrelo", "Kestrelo", "K" + std::to_string(i), 10.0 * i));
    auto zone = board(tiles, host, PlanSide::hide);
    const std::string id = BucketModel::identity(tiles[3].item);

    ui::interact::press(*window_, centre(*tiles_[3]));
    ui::interact::dragTo(*window_, {centre(*tiles_[3]).x - 10, centre(*tiles_[3]).y});
    auto session = ui::DraggingSession::current();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->pasteboard().string(PasteboardType::orvellineTile), id);
    EXPECT_EQ(session->pasteboard().types(), std::vector<std::string>{PasteboardType::orvellineTile});
    EXPECT_EQ(session->sourceOperationMask(), ui::dragOperation::move) << "the move operation only";

    // Over the zone between tiles 0 and 1: the caret follows the pointer.
    const platform::Rect f1 = tiles_[1]->frame();
    const Point between = zone->convertToWindow({f1.minX() - 1, f1.midY()});
    ui::interact::dragTo(*window_, between);
    EXPECT_TRUE(zone->isTarget());
    EXPECT_EQ(zone->caret(), 1);
    EXPECT_EQ(session->destination(), zone.get()) << "a tile inside the zone hands the drop to it";
    ui::interact::release(*window_, between);
    EXPECT_FALSE(zone->isTarget());
    EXPECT_FALSE(zone->caret());
    EXPECT_EQ(host->log, (std::vector<std::string>{"began", "move " + id + " hide 1", "ended"}));
    EXPECT_EQ(session->operation(), ui::dragOperation::move);
}

TEST_F(TileViews, ADragThatLeavesTheZoneOrIsCancelledMovesNothing) {
    auto host = std::make_shared<RecordingHost>();
    const auto t = tileFor("com.zentrova.drovik", "Drovik", "Drovik", 100);
    auto zone = board({t}, host);
    const Point c = centre(*tiles_[0]);

    // Out of the zone to the window's corner, released there.
    ui::interact::drag(*window_, c, {2, 2});
    EXPECT_FALSE(zone->isTarget());
    EXPECT_EQ(host->log, (std::vector<std::string>{"began", "ended"}));

    // Over the zone, then Escape.
    host->log.clear();
    ui::interact::press(*window_, c);
    ui::interact::dragTo(*window_, {c.x + 20, c.y});
    ASSERT_TRUE(zone->isTarget());
    ui::interact::key(ui::keycode::escape, "\x1b", 0, window_.get());
    EXPECT_FALSE(zone->isTarget());
    EXPECT_FALSE(ui::DraggingSession::current());
    EXPECT_EQ(host->log, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(TileViews, ZoneDropRules) {
    auto host = std::make_shared<RecordingHost>();
    std::vector<BucketTile> tiles = {tileFor("com.a", "A", "A", 1), tileFor("com.b", "B", "B", 2)};
    auto zone = board(tiles, host, PlanSide::alwaysHide);
    ui::DraggingInfo info;
    info.pasteboard = &ui::Pasteboard::drag();
    ui::PasteboardItem carried;
    carried.setString("com.x" + S + "X", PasteboardType::orvellineTile);
    ui::Pasteboard::drag().clearContents();
    ui::Pasteboard::drag().writeItems({carried});

    // No caret: after the last tile.
    EXPECT_TRUE(zone->performDragOperation(info));
    EXPECT_EQ(host->log.back(), "move com.x" + S + "X alwaysHide 2");

    // A pasteboard without a tile string: the drop fails and nothing moves.
    host->log.clear();
    ui::Pasteboard::drag().clearContents();
    ui::PasteboardItem text;
    text.setString("hello", "public.utf8-plain-text");
    ui::Pasteboard::drag().writeItems({text});
    EXPECT_FALSE(zone->performDragOperation(info));
    EXPECT_TRUE(host->log.empty());

    // A zone without tiles offers slot 0 and draws no caret.
    auto empty = board({}, host);
    info.location = empty->convertToWindow({200, 20});
    EXPECT_EQ(empty->draggingEntered(info), ui::dragOperation::move);
    EXPECT_EQ(empty->caret(), 0);
    const auto withCaret = empty->renderBitmap(1);
    empty->draggingExited(info);
    ASSERT_TRUE(withCaret);
    EXPECT_EQ(empty->registeredDraggedTypes(), std::vector<std::string>{PasteboardType::orvellineTile});
}

TEST_F(TileViews, TheMenuSendsTheItemToAnotherZone) {
    auto host = std::make_shared<RecordingHost>();
    auto t = tileFor("com.zentrova.drovik", "Drovik", "Drovik", 100, PlanSide::keep, false); // really in Row 1
    ASSERT_EQ(t.real, PlanSide::hide);
    board({t}, host);
    const std::string id = BucketModel::identity(t.item);

    auto menu = tiles_[0]->menuForEvent(ui::Event::mouse(ui::EventType::RightMouseDown, centre(*tiles_[0])));
    ASSERT_TRUE(menu);
    std::vector<std::string> rows;
    for (const auto& item : menu->items())
        rows.push_back(item->isSeparator() ? "-"
                                           : item->title + (item->isEnabled() ? "" : " (off)") +
                                                 (item->state == ui::ControlState::On ? " (checked)" : ""));
    EXPECT_EQ(rows, (std::vector<std::string>{"Drovik (off)", "-", "Move to Main Stage", "Move to Row 1 (off) (checked)",
                                              "Move to Row 2"}));

    // A right-click pops it up; the person picks Row 2.
    ui::MenuTracking::script(ui::MenuTracking::pick("Move to Row 2"));
    ui::interact::clickAt(*window_, centre(*tiles_[0]), 1);
    ASSERT_TRUE(ui::MenuTracking::last());
    EXPECT_EQ(ui::MenuTracking::last()->outcome, "picked Move to Row 2");
    EXPECT_EQ(host->log, std::vector<std::string>{"move " + id + " alwaysHide -"});

    // A represented text that names no side does nothing.
    ui::MenuItem odd("Move to Nowhere");
    odd.representedObject = std::string("sideways");
    tiles_[0]->moveFromMenu(odd);
    EXPECT_EQ(host->log.size(), 1u);
}

TEST_F(TileViews, AHostThatIsGoneGetsNothingAndTheDropStillSucceeds) {
    auto host = std::make_shared<RecordingHost>();
    const auto t = tileFor("com.zentrova.drovik", "Drovik", "Drovik", 100);
    auto zone = board({t}, host);
    host.reset();
    EXPECT_FALSE(tiles_[0]->menuForEvent(ui::Event::mouse(ui::EventType::RightMouseDown, {})));
    ui::interact::clickAt(*window_, centre(*tiles_[0]), 1);
    EXPECT_FALSE(ui::MenuTracking::last()) << "no menu is offered";
    ASSERT_TRUE(ui::interact::click(*tiles_[0]));
    const Point c = centre(*tiles_[0]);
    ui::interact::drag(*window_, c, {c.x + 30, c.y});
    EXPECT_EQ(tiles_[0]->didDrag(), true);
}

TEST_F(TileViews, HoverComesAndGoesWithThePointer) {
    const auto t = tileFor("com.zentrova.drovik", "Drovik", "Drovik", 100);
    board({t}, std::make_shared<RecordingHost>());
    ASSERT_TRUE(ui::interact::hover(*tiles_[0]));
    EXPECT_TRUE(tiles_[0]->hovered());
    ui::interact::moveTo(*window_, {2, 2});
    EXPECT_FALSE(tiles_[0]->hovered());
}

TEST_F(TileViews, TheDragImageShowsNoMarks) {
    auto host = std::make_shared<RecordingHost>();
    const auto t = tileFor("com.zentrova.drovik", "Drovik", "Drovik", 100);
    board({t, t}, host);
    auto marked = tiles_[0];
    marked->setSelected(true);
    marked->setFlagged(true);
    ASSERT_TRUE(ui::interact::hover(*marked));
    ASSERT_TRUE(marked->hovered());

    auto dragImage = [&](const std::shared_ptr<TileView>& v) {
        const Point c = centre(*v);
        ui::interact::press(*window_, c);
        ui::interact::dragTo(*window_, {c.x, c.y + 20});
        auto session = ui::DraggingSession::current();
        EXPECT_TRUE(session);
        std::vector<uint8_t> pixels;
        if (session && session->items()[0].image) pixels = pixelsOf(*session->items()[0].image);
        EXPECT_EQ(session->items()[0].frame, v->bounds());
        ui::interact::release(*window_, {c.x, c.y + 20});
        return pixels;
    };
    const auto fromMarked = dragImage(marked);
    const auto fromPlain = dragImage(tiles_[1]);
    ASSERT_FALSE(fromMarked.empty());
    EXPECT_EQ(fromMarked, fromPlain);
    // ...while the marked tile itself draws its marks.
    EXPECT_NE(marked->renderBitmap(2)->pixels().rgba, tiles_[1]->renderBitmap(2)->pixels().rgba);
}

// ---- The reference picture

void expectLooksLike(const platform::Bitmap& actual, const std::string& name) {
    orvtest::expectLooksLike(actual, std::string(ORV_SOURCE_DIR) + "/tests/boards/reference", name,
                             std::string(ORV_BINARY_DIR) + "/board-renders", "ORV_UPDATE_BOARD_REFERENCES");
}

class ZonePicture : public BoardTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ZonePicture, AZoneOfTilesLooksAsReviewed) {
    std::vector<BucketTile> tiles = {
        tileFor("com.zentrova.varnick", "Varnick", "Varnick is on", 10),            // template photograph
        tileFor("com.getdropbox.dropbox", "Dropbox", "Dropbox", 40),                // coloured photograph
        tileFor("com.zentrova.drovik", "Drovik", "Drovik", 70),                     // the app's icon
        tileFor("com.example.nowhere", "Nowhere", "Nowhere", 100),                  // placeholder
        tileFor("com.zentrova.prandel", "Prandel", "Prandel", 130, PlanSide::keep, false), // unsettled
        tileFor("com.zentrova.kestrelo", "Kestrelo", "Kestrelo", 160),              // selected
        tileFor("com.zentrova.zelbrow", "Zelbrow", "Zelbrow", 190),                 // flagged
    };
    photograph(tiles[0], 22, true);
    photograph(tiles[1], 30);
    auto zone = board(tiles, std::make_shared<RecordingHost>());
    tiles_[5]->setSelected(true);
    tiles_[6]->setFlagged(true);
    // A drag over the zone shows the target and the caret before the third tile.
    ui::DraggingInfo info;
    info.pasteboard = &ui::Pasteboard::drag();
    info.location = zone->convertToWindow({tiles_[2]->frame().minX() + 2, 20});
    zone->draggingEntered(info);
    ASSERT_EQ(zone->caret(), 2);
    const bool dark = GetParam();
    auto picture = zone->renderBitmap(2, dark ? platform::Appearance::darkAqua() : platform::Appearance::aqua());
    ASSERT_TRUE(picture);
    expectLooksLike(*picture, std::string("zone-") + (dark ? "dark" : "light"));
    zone->draggingExited(info);
}

INSTANTIATE_TEST_SUITE_P(Looks, ZonePicture, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

} // namespace
