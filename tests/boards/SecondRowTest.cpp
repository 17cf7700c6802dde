// The Row 1 panel: which tiles the strip shows and how they are laid out on
// its one line, the panel opening, extending, closing and highlighting on the
// simulated Mac, and the render-row verb's answers and file.
#include <algorithm>
#include <chrono>
#include <thread>
#include <memory>

#include "Orvelline/barstate/CurtainState.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/OwnItems.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "Orvelline/census/SeatStore.hpp"
#include "Orvelline/curtain/Curtain.hpp"
#include "Orvelline/curtain/LogoLook.hpp"
#include "Orvelline/boards/BucketModel.hpp"
#include "Orvelline/conceal27/Concealer27.hpp"
#include "Orvelline/boards/RowDrag.hpp"
#include "Orvelline/boards/RowMove.hpp"
#include "Orvelline/boards/SecondRowController.hpp"
#include "Orvelline/boards/SecondRowRender.hpp"
#include "Orvelline/boards/TileView.hpp"
#include "Orvelline/foundation/Stats.hpp"
#include "Orvelline/glyphs/GlyphSetting.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/events/Events.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/privacy/Privacy.hpp"
#include "platform/runloop/Clock.hpp"
#include "platform/runloop/MainLoop.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/StatusBar.hpp"
#include "platform/ui/TextField.hpp"
#include "platform/ui/Window.hpp"
#include "tests/boards/LiveBarFixture.hpp"
#include "tests/census/BarTestSupport.hpp"
#include "tests/support/Patience.hpp"
#include "tests/support/TestEnv.hpp"

using namespace orv;
using namespace orvtest;
using platform::Rect;
namespace ui = platform::ui;
using Row = SecondRowController;

namespace {

BucketTile tileAt(const std::string& bundle, double x, PlanSide zone = PlanSide::hide) {
    return BucketTile(PlacedItem(bundle, bundle, "item", "", x, 0, 0, false, true), zone, true, false, false);
}

std::vector<std::string> bundles(const std::vector<BucketTile>& tiles) {
    std::vector<std::string> out;
    for (const auto& t : tiles) out.push_back(t.item.bundle);
    return out;
}

// A person's click at a pointer position, given to whichever app is there.
void personClick(platform::Point at) {
    using platform::events::EventType;
    platform::events::personEvent(platform::events::Event::mouse(nullptr, EventType::LeftMouseDown, at));
    platform::events::personEvent(platform::events::Event::mouse(nullptr, EventType::LeftMouseUp, at));
    platform::MainLoop::runFor(1);
}

int rowFeatureCount(const std::string& id) {
    for (const auto& s : Stats::snapshot())
        if (s.id == id) return s.count;
    return 0;
}

// ---- layout ---------------------------------------------------------------------------------

TEST(SecondRowLayout, TheRowTakesOffScreenAndConcealedItemsRow2First) {
    const std::vector<BucketTile> bar = {tileAt("on", 100, PlanSide::keep), tileAt("edge", -1, PlanSide::keep),
                                         tileAt("off", -1.5),  tileAt("r2", -900, PlanSide::alwaysHide),
                                         tileAt("shown27", 300, PlanSide::keep), tileAt("deep", -4000)};
    struct Case {
        const char* what;
        bool row2;
        std::set<std::string> concealed;
        std::vector<std::string> want;
    } cases[] = {
        {"plain", false, {}, {"off", "deep"}},
        {"with Row 2, its tiles first", true, {}, {"r2", "off", "deep"}},
        {"a concealed app on screen", false, {"shown27"}, {"off", "shown27", "deep"}},
    };
    for (const auto& c : cases) EXPECT_EQ(bundles(Row::rowTiles(bar, c.row2, c.concealed)), c.want) << c.what;
    EXPECT_EQ(Row::row2Count(bar), 1);
    EXPECT_EQ(Row::row2Held(0), -1);
    EXPECT_EQ(Row::row2Held(3), 3);
}

TEST(SecondRowLayout, OnMacOS27TheConcealedItemsTheCurtainCarriesAreListedAsTheLogoCountsThem) {
    // macOS 27 leaves concealed items out of a bar reading: the strip lists
    // the curtain's carried ones of concealed apps once each, by the plan's row.
    IconPlan plan;
    plan.hide = {"com.hidden"};
    plan.alwaysHide = {"com.deep"};
    const PlanIndex index(plan, true, [](const std::string&) { return true; });
    const auto item = [](const std::string& bundle, const std::string& label) {
        return PlacedItem(bundle, bundle, label, "", 0, 30, 0, false, true);
    };
    const std::vector<PlacedItem> carried = {item("com.hidden", "one"),  item("com.hidden", "two"),
                                             item("com.shown", "three"), item("com.deep", "four"),
                                             item("com.listed", "five"), item("com.hidden", "one")};
    PlacedItem own = item("com.zentrova.orvelline", "Orvelline divider");
    own.ours = true;
    auto withOwn = carried;
    withOwn.push_back(own);
    const std::vector<BucketTile> row = {BucketTile(item("com.listed", "five"), PlanSide::hide, true, true, false)};
    const std::set<std::string> concealed = {"com.hidden", "com.deep", "com.listed", "com.zentrova.orvelline"};
    const auto labels = [](const std::vector<BucketTile>& tiles) {
        std::vector<std::string> out;
        for (const auto& t : tiles) out.push_back(t.item.label + (t.zone == PlanSide::alwaysHide ? " (Row 2)" : ""));
        return out;
    };
    EXPECT_EQ(labels(Row::concealedTiles(row, withOwn, concealed, index, false)),
              (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(labels(Row::concealedTiles(row, withOwn, concealed, index, true)),
              (std::vector<std::string>{"one", "two", "four (Row 2)"}));
    EXPECT_TRUE(Row::concealedTiles(row, withOwn, {}, index, true).empty()) << "nothing concealed, nothing added";
}

TEST(SecondRowLayout, OneLineFitsWhatItCanAndCountsTheRest) {
    struct Case {
        const char* what;
        std::vector<double> widths;
        double extra;
        Row::Fit want;
    } cases[] = {
        {"twenty-five narrow tiles", std::vector<double>(25, 34), 0, {25, 0}},
        {"seventy wide tiles", std::vector<double>(70, 240), 0, {4, 66}},
        {"nothing", {}, 0, {0, 0}},
        {"a first tile wider than the room", {1200, 20}, 0, {0, 2}},
        {"room taken by labels and the button", std::vector<double>(70, 240), 160, {4, 66}},
        {"narrow tiles beside labels and the button", std::vector<double>(30, 34), 160, {26, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(Row::fit(c.widths, 1512, 982, c.extra), c.want) << c.what;
    EXPECT_EQ(Row::tileRunOriginX({}, 1512), 1466);
    EXPECT_EQ(Row::tileRunOriginX({34, 34}, 1512), 1466 - 74);
    EXPECT_EQ(Row::contentHeight({}, 10), 46);
}

TEST(SecondRowLayout, TheHintSaysWhatDidNotFitOrTheDropNote) {
    EXPECT_EQ(Row::hintText(3, 0, "Dropbox will move."), "Dropbox will move.");
    EXPECT_EQ(Row::hintText(0, 0, ""), Row::emptyHint);
    EXPECT_EQ(Row::hintText(3, 0, ""), Row::standingHint);
    EXPECT_EQ(Row::hintText(40, 30, ""),
              Row::standingHint + "  30 more will not fit on this screen. Settings \u25B8 Menu Bar Items lists every one.");
    for (const auto& h : {Row::standingHint, Row::emptyHint}) {
        EXPECT_NE(h.find("glowing left end"), std::string::npos);
        EXPECT_EQ(h.find("down here"), std::string::npos);
    }
    // It says what a click elsewhere does, in a person's words.
    EXPECT_NE(Row::standingHint.find("Click anywhere else and these icons go back behind the curtain."), std::string::npos);
    EXPECT_EQ(Row::standingHint.find("seat"), std::string::npos);
}

struct Strip {
    std::vector<ui::View*> tiles, sections;
    ui::Button *row2 = nullptr, *close = nullptr;
    ui::TextField* hint = nullptr;
};

Strip stripOf(ui::View& view) {
    Strip s;
    for (const auto& v : view.subviews()) {
        if (dynamic_cast<TileView*>(v.get())) s.tiles.push_back(v.get());
        if (v->identifier() == "row.section") s.sections.push_back(v.get());
        if (v->identifier() == "row.row2") s.row2 = dynamic_cast<ui::Button*>(v.get());
        if (v->identifier() == "row.close") s.close = dynamic_cast<ui::Button*>(v.get());
        if (v->identifier() == "row.hint") s.hint = dynamic_cast<ui::TextField*>(v.get());
    }
    return s;
}

// A full line with section labels and the Row 2 button still ends left of
// the hint's reserved room: the fit counts what populate adds.
TEST(SecondRowLayout, AFullLineNeverRunsUnderTheHint) {
    std::vector<BucketTile> row;
    for (int i = 0; i < 3; ++i) row.push_back(tileAt("r2." + std::to_string(i), -900, PlanSide::alwaysHide));
    for (int i = 0; i < 40; ++i) row.push_back(tileAt("r1." + std::to_string(i), -500));
    for (int held : {0, 5}) {
        const auto fitted = Row::fitted(row, 1512, 982, held);
        ASSERT_GT(fitted.overflow, 0);
        ui::View view(Rect(0, 0, 1512, 46));
        Row::populate(view, fitted.tiles, {}, {}, nullptr, fitted.overflow, held, "");
        const Strip s = stripOf(view);
        ASSERT_TRUE(s.hint);
        double runStart = 1512;
        for (auto* v : s.tiles) runStart = std::min(runStart, v->frame().minX());
        for (auto* v : s.sections) runStart = std::min(runStart, v->frame().minX());
        if (s.row2) runStart = std::min(runStart, s.row2->frame().minX());
        EXPECT_GE(runStart, s.hint->frame().maxX()) << "Row 2 value " << held;
        EXPECT_GE(s.hint->frame().width(), 180);
    }
}

// A row of many tiles leaves the hint a narrow box: it shows whole
// sentences, never one cut short, and the tooltip keeps them all.
TEST(SecondRowLayout, TheHintShowsWholeSentencesInTheRoomLeft) {
    struct Case {
        const char* what;
        int tiles;
        int overflow;
        bool whole; // every sentence shown
    } cases[] = {
        {"a few tiles", 3, 0, true},
        {"the standing hint beside a row as long as the screen allows", 28, 0, true},
        {"a full row with more held back", 40, 12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BucketTile> row;
        for (int i = 0; i < c.tiles; ++i) row.push_back(tileAt("r1." + std::to_string(i), -500));
        const auto fitted = Row::fitted(row, 1512, 982, 0);
        ui::View view(Rect(0, 0, 1512, 46));
        Row::populate(view, fitted.tiles, {}, {}, nullptr, c.overflow, 0, "");
        const Strip s = stripOf(view);
        ASSERT_TRUE(s.hint);
        const std::string full = Row::hintText(int(fitted.tiles.size()), c.overflow, "");
        EXPECT_FALSE(s.hint->isTruncated()) << s.hint->text();
        EXPECT_EQ(s.hint->toolTip(), full);
        EXPECT_EQ(s.hint->text().back(), '.');
        EXPECT_EQ(s.hint->text() == full, c.whole) << s.hint->text();
        EXPECT_EQ(s.hint->text().rfind("Click one to open it.", 0), 0u) << s.hint->text();
        // What was held back is said before the standing sentences are.
        if (c.overflow > 0) {
            EXPECT_NE(s.hint->text().find(std::to_string(c.overflow) + " more will not fit"), std::string::npos);
        }
        EXPECT_LE(s.hint->frame().maxY(), 46);
        EXPECT_GE(s.hint->frame().minY(), 0);
    }
}

TEST(SecondRowLayout, TheStripDrawsLabelsTheRow2ButtonAndCloseAsAsked) {
    const auto r1 = tileAt("one", -500), r2 = tileAt("two", -900, PlanSide::alwaysHide);
    struct Case {
        const char* what;
        std::vector<BucketTile> tiles;
        int held;
        bool closable;
        std::vector<std::string> sections;
        std::string button; // empty: none
    } cases[] = {
        {"Row 1 only, no button", {r1}, 0, true, {}, ""},
        {"Row 2 only: one label", {r2, r2}, 0, false, {"Row 2"}, ""},
        {"mixed", {r2, r1}, 0, true, {"Row 2", "Row 1"}, ""},
        {"an empty Row 2's button", {r1}, -1, true, {}, "Row 2"},
        {"a counted Row 2's button", {r1}, 3, false, {}, "Row 2 \u00B7 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::View view(Rect(0, 0, 1512, 46));
        Row controller;
        Row::populate(view, c.tiles, {}, {}, c.closable ? &controller : nullptr, 0, c.held, "");
        const Strip s = stripOf(view);
        EXPECT_EQ(s.tiles.size(), c.tiles.size());
        std::vector<std::string> sections;
        for (auto* v : s.sections) sections.push_back(v->accessibilityValue());
        EXPECT_EQ(sections, c.sections);
        EXPECT_EQ(s.row2 ? s.row2->accessibilityValue() : "", c.button);
        EXPECT_EQ(s.close != nullptr, c.closable);
        if (s.row2) {
            EXPECT_NE(s.row2->toolTip().find(c.held < 1 ? "Row 2 is empty" : "Row 2 holds 3 icons"), std::string::npos);
        }
    }
}

// ---- the live panel ------------------------------------------------------------------------

class SecondRowPanel : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        ASSERT_TRUE(server().reset());
        // It lays out more items than fit beside the front app's menus.
        ASSERT_EQ(server().setKnob("menusTakeRoom", "off"), "");
        ASSERT_TRUE(joinAsProduct());
        BucketModel::resetForTests();
        RowDrag::shared().resetForTests();
        Row::shared().resetForTests();
        savedRefusal_ = SecondRowServices::refusal;
        SecondRowServices::refusal = [this] { ++refusals_; };
        screen_ = ui::Screen::main();
        ASSERT_TRUE(screen_);
    }
    void TearDown() override {
        Row::shared().resetForTests();
        SecondRowServices::refusal = savedRefusal_;
        RowDrag::shared().resetForTests();
        BucketModel::resetForTests();
        BarTest::TearDown();
    }
    // The board's cache holds the live bar with its first two other items pushed off the left edge.
    std::vector<std::string> seedHidden() {
        auto items = Census::menuBarItems();
        const auto placed = Census::placed(items);
        std::vector<std::string> ids;
        for (size_t i = 0; i < items.size() && ids.size() < 2; ++i) {
            if (placed[i].ours) continue;
            items[i].frame.origin.x = -3000 + double(ids.size()) * 40; // the first one leftmost
            ids.push_back(BucketModel::identity(placed[i]));
        }
        (void)BucketModel::snapshot(items);
        return ids;
    }

    std::function<void()> savedRefusal_;
    int refusals_ = 0;
    std::optional<ui::Screen> screen_;
};

TEST_F(SecondRowPanel, OpensUnderTheBarAcrossTheScreenWithTheHiddenTiles) {
    const auto ids = seedHidden();
    ASSERT_EQ(ids.size(), 2u);
    const int shows = rowFeatureCount("icons.show");
    Row::shared().show(*screen_, false);
    auto& row = Row::shared();
    ASSERT_TRUE(row.isOpen());
    const Rect f = screen_->frame();
    EXPECT_EQ(row.rowFrame(), Rect(f.minX(), screen_->visibleFrame().maxY() - 46, f.width(), 46));
    EXPECT_EQ(row.panel()->level(), Row::panelLevel);
    EXPECT_TRUE(row.panel()->isNonactivating());
    std::vector<std::string> shown;
    for (const auto& t : row.tiles()) shown.push_back(BucketModel::identity(t.item));
    EXPECT_EQ(shown, ids);
    EXPECT_EQ(rowFeatureCount("icons.show") - shows, 1);

    row.hide();
    EXPECT_FALSE(row.isOpen());
    EXPECT_FALSE(row.rowFrame());
}

TEST_F(SecondRowPanel, ARow2ToggleExtendsAnOpenPanelAndASecondOneClosesIt) {
    seedHidden();
    auto& row = Row::shared();
    row.toggle(*screen_, false);
    ASSERT_TRUE(row.isOpen());
    EXPECT_FALSE(row.showsRow2());
    row.toggle(*screen_, true);
    EXPECT_TRUE(row.isOpen());
    EXPECT_TRUE(row.showsRow2());
    row.toggle(*screen_, true);
    EXPECT_FALSE(row.isOpen());
    row.toggle(*screen_, false);
    EXPECT_TRUE(row.isOpen());
    EXPECT_FALSE(row.showsRow2()) << "an ordinary opening clears Row 2";
}

TEST_F(SecondRowPanel, TheDropHighlightIsDrawnOnceAndHideTurnsItOff) {
    seedHidden();
    auto& row = Row::shared();
    row.show(*screen_, false);
    row.setDropHover(true);
    row.setDropHover(true);
    const auto& layer = row.panel()->contentView()->layer();
    EXPECT_EQ(layer.borderWidth, 2);
    EXPECT_TRUE(layer.borderColor.has_value());
    row.render(); // a render keeps the highlight
    EXPECT_EQ(row.panel()->contentView()->layer().borderWidth, 2);
    row.hide();
    EXPECT_FALSE(row.dropHover());
    EXPECT_EQ(row.panel()->contentView()->layer().borderWidth, 0);
}

TEST_F(SecondRowPanel, AClickInAnotherAppClosesItAndAnUnknownTileIsRefused) {
    seedHidden();
    auto& row = Row::shared();
    row.show(*screen_, false);
    row.press("nobody\x01nothing");
    EXPECT_EQ(refusals_, 1);
    EXPECT_TRUE(row.isOpen()) << "a refused press leaves the panel open";

    personClick({5, 500});
    EXPECT_FALSE(row.isOpen());
    row.show(*screen_, false);
    row.hide();
    personClick({5, 500}); // a closed panel no longer listens
    EXPECT_FALSE(row.isOpen());
}

// The app's own clicks never reach a global monitor; they close the row all
// the same, except in the row itself and on the logo whose release toggles it.
TEST_F(SecondRowPanel, AClickInTheAppsOwnWindowsClosesItButNotOneInTheRowOrOnTheLogo) {
    seedHidden();
    auto& row = Row::shared();
    auto& app = ui::Application::shared();
    const auto savedLogo = LogoLook::button();
    auto logo = ui::StatusBar::system().statusItem(ui::StatusItem::variableLength);
    logo->button()->setTitle("logo");
    logo->button()->sendActionOn = ui::mask::leftMouseUp;
    logo->button()->action = [this](ui::Control&) { Row::shared().toggle(*screen_, false); };
    LogoLook::setButton(logo->button());
    auto settings = ui::Window::make(Rect(200, 200, 400, 300));
    settings->orderFront();
    const size_t monitors = ui::EventMonitor::localCount();
    const auto click = [&app](ui::EventType type, platform::Point at, const std::shared_ptr<ui::Window>& w) {
        app.sendEvent(ui::Event::mouse(type, at, w));
        app.sendEvent(ui::Event::mouse(type == ui::EventType::LeftMouseDown ? ui::EventType::LeftMouseUp
                                                                             : ui::EventType::RightMouseUp,
                                       at, w));
    };
    struct Case {
        const char* where;
        std::function<void()> click;
        bool open;
    };
    const Case cases[] = {
        {"left click in another window", [&] { click(ui::EventType::LeftMouseDown, {50, 50}, settings); }, false},
        {"right click in another window", [&] { click(ui::EventType::RightMouseDown, {50, 50}, settings); }, false},
        {"click in the strip beside its tiles",
         [&] { click(ui::EventType::LeftMouseDown, {row.panel()->frame().width() / 2, 40}, row.panel()); }, true},
        {"click on the logo", [&] { ASSERT_TRUE(ui::StatusBar::system().press(logo->handle())); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        row.show(*screen_, false);
        ASSERT_TRUE(row.isOpen());
        c.click();
        EXPECT_EQ(row.isOpen(), c.open);
    }
    row.hide();
    // A closed row no longer listens: the logo opens it, and nothing else closes it.
    ASSERT_TRUE(ui::StatusBar::system().press(logo->handle()));
    EXPECT_TRUE(row.isOpen());
    row.hide();
    EXPECT_EQ(ui::EventMonitor::localCount(), monitors);

    settings->close();
    LogoLook::setButton(savedLogo);
    ui::StatusBar::system().removeStatusItem(logo);
}

TEST_F(SecondRowPanel, AnOldCacheShowsAtOnceAndOneWalkFollows) {
    seedHidden();
    const double seeded = BucketModel::cachedSnapshot()->at;
    platform::Clock::advance(3);
    auto& row = Row::shared();
    row.show(*screen_, false);
    EXPECT_EQ(row.tiles().size(), 2u) << "the cached tiles, before any walk";
    EXPECT_TRUE(row.refreshQueued());
    row.render(); // a second render queues nothing more
    EXPECT_EQ(BucketModel::cachedSnapshot()->at, seeded);
    // The walk runs off the main thread and lands on it.
    for (orvtest::Patience patience; patience.left() && row.refreshQueued();) {
        platform::MainLoop::runFor(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(BucketModel::cachedSnapshot()->at, seeded);
    EXPECT_TRUE(row.tiles().empty()) << "the fresh walk finds nothing hidden";
}

TEST_F(SecondRowPanel, NewPhotographsRedrawAnOpenPanelOnly) {
    seedHidden();
    auto& row = Row::shared();
    row.show(*screen_, false);
    const auto first = row.panel()->contentView();
    platform::NotificationCenter::defaultCenter().post(orvellineGlyphsUpdated);
    platform::MainLoop::runFor(0);
    const auto redrawn = row.panel()->contentView();
    EXPECT_NE(redrawn, first);
    row.hide();
    platform::NotificationCenter::defaultCenter().post(orvellineGlyphsUpdated);
    platform::MainLoop::runFor(0);
    EXPECT_EQ(row.panel()->contentView(), redrawn) << "a closed panel is not drawn";
    EXPECT_FALSE(row.isOpen());
}

TEST_F(SecondRowPanel, AMoveOfATileNobodyHasChangesNothing) {
    seedHidden();
    auto& row = Row::shared();
    row.show(*screen_, false);
    row.move("nobody\x01nothing", PlanSide::alwaysHide, std::nullopt);
    landWalks();
    EXPECT_FALSE(row.showsRow2());
    EXPECT_TRUE(row.moveNote().empty());
}

// A tile sent to Row 2 from the panel: a real move, and the panel stays open
// showing Row 2 with the move's sentence, still closing on a click elsewhere.
class SecondRowMove : public LiveBar {
protected:
    void SetUp() override {
        LiveBar::SetUp();
        RowDrag::shared().resetForTests();
        Row::shared().resetForTests();
    }
    void TearDown() override {
        Row::shared().resetForTests();
        LiveBar::TearDown();
    }
};

TEST_F(SecondRowMove, ATileSentToRow2ShowsRow2AndKeepsThePanelOpen) {
    auto& row = Row::shared();
    row.show(*ui::Screen::main(), false);
    ASSERT_TRUE(row.isOpen());
    const size_t before = posted();
    row.move(identityOf("Varnick"), PlanSide::alwaysHide, std::nullopt);
    ASSERT_TRUE(settle([&] { return row.showsRow2(); })) << "the move answered";
    EXPECT_GT(posted(), before) << "a real Command-drag";
    EXPECT_TRUE(row.isOpen()) << "the move's own drag is not a click elsewhere";
    EXPECT_TRUE(row.showsRow2());
    EXPECT_EQ(PlanIndex(IconPlan::load(), true).side(placedOf("Varnick")), PlanSide::alwaysHide);
    personClick({5, 500});
    EXPECT_FALSE(row.isOpen());
}

TEST_F(SecondRowMove, ATileDroppedOnTheBarLandsBesideTheItemUnderTheDrop) {
    const auto varnick = placedOf("Varnick"), dropbox = placedOf("Dropbox");
    const std::string id = BucketModel::identity(varnick);
    ASSERT_GT(dropbox.x - varnick.x, 100) << "the fixture bar: others sit between them";
    // The window server's order, read without the census.
    auto besideDropbox = [] {
        std::vector<std::pair<double, std::string>> xs;
        for (const auto& i : server().bar().items)
            if (i.laidOut) xs.emplace_back(i.axFrame.minX(), i.appName);
        std::sort(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); ++k)
            if ((xs[k].second == "Varnick" && xs[k + 1].second == "Dropbox") ||
                (xs[k].second == "Dropbox" && xs[k + 1].second == "Varnick"))
                return true;
        return false;
    };
    ASSERT_FALSE(besideDropbox());
    const int mainWalks = Census::walksOnMainThread;
    const platform::Point onBar{dropbox.x + dropbox.width / 2, dropbox.y + 10};
    Row::shared().droppedOutside(id, RowDrag::toWindow(onBar));
    EXPECT_TRUE(settle(besideDropbox)) << "beside the item under the drop";
    EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks) << "the bar is read off the main thread";
}

// Before macOS 27 the closed curtain keeps a hidden item off screen: a press
// opens the curtain first and presses the item where it then shows.
TEST_F(SecondRowMove, APressOnAHiddenItemOpensTheCurtainThenPressesItOnScreen) {
    uint64_t divider = 0;
    for (const auto& i : Census::menuBarItems())
        if (i.label == Curtain::dividerLabel) divider = i.el.serial();
    ASSERT_NE(divider, 0u);
    auto lengthen = [&](double length) {
        platform::ws::ItemChanges c;
        c.length = length;
        ASSERT_TRUE(server().updateItem(divider, c));
    };
    lengthen(10000); // the curtain closed as the app closes it
    Curtain::setCollapsed(true);
    SettingsBridge::syncHide = [&] { lengthen(Curtain::collapsed() ? 10000 : 8); };
    auto& row = Row::shared();
    const int mainWalks = Census::walksOnMainThread;
    row.show(*ui::Screen::main(), false);
    ASSERT_TRUE(row.isOpen());
    landWalks(); // no reading yet: the first, read off the main thread, fills the strip in
    EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks);
    const std::string varnick = identityOf("Varnick");
    const auto live = BucketModel::snapshot().live;
    ASSERT_TRUE(live.count(varnick) && live.at(varnick).isOffscreen());

    const size_t before = server().pressLog().size();
    row.press(varnick);
    EXPECT_FALSE(Curtain::collapsed()) << "the curtain opens first";
    EXPECT_EQ(server().pressLog().size(), before) << "nothing is pressed off screen";
    platform::MainLoop::runFor(RowMove::settleSeconds + 0.1);
    landWalks(); // the bar read off the main thread after the curtain opened
    ASSERT_GT(server().pressLog().size(), before);
    EXPECT_EQ(server().pressLog().back().ownerPid, pidOf("com.zentrova.varnick").value_or(-1));
    EXPECT_FALSE(placedOf("Varnick").x < -1) << "pressed where it shows";
}

// On macOS 27 the tile of a concealed application shows it first, then
// presses its item where it now stands.
class SecondRowOn27 : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        Concealer27::resetForTests();
        ASSERT_TRUE(server().applyPreset("macos27"));
        ASSERT_TRUE(joinAsProduct());
        BucketModel::resetForTests();
        RowDrag::shared().resetForTests();
        Row::shared().resetForTests();
    }
    void TearDown() override {
        Row::shared().resetForTests();
        BucketModel::resetForTests();
        Concealer27::resetForTests(); // its hooks hold this test's locals
        BarTest::TearDown();
    }
    template <class P> static bool until(P pred) {
        for (Patience patience; patience.left();) {
            platform::Clock::advance(0);
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(SecondRowOn27, ATileOfAConcealedAppLiftsItThenPressesIt) {
    const std::string dropbox = "com.getdropbox.dropbox";
    (void)BucketModel::snapshot(); // the panel's cache, taken while every item shows
    std::string id;
    for (const auto& [key, item] : BucketModel::cachedSnapshot()->live)
        if (key.rfind(dropbox + '\x01', 0) == 0) id = key;
    ASSERT_FALSE(id.empty());

    auto& c = Concealer27::shared();
    const ConcealPlan27::Rows rows{{dropbox, PlanSide::hide}, {"com.nordvpn.macos", PlanSide::keep}};
    std::optional<std::string> applied;
    c.apply(RevealLevel27::allHidden, rows, false, [&](const std::string& s) { applied = s; });
    platform::Clock::advance(0.1);
    ASSERT_TRUE(until([&] { return applied.has_value(); }));
    ASSERT_TRUE(c.concealed().count(dropbox)) << *applied;
    c.reapply = [&] { c.apply(RevealLevel27::allHidden, rows, true); };

    auto& row = Row::shared();
    row.show(*ui::Screen::main(), false);
    ASSERT_TRUE(std::any_of(row.tiles().begin(), row.tiles().end(),
                            [&](const BucketTile& t) { return BucketModel::identity(t.item) == id; }));
    const size_t before = server().pressLog().size();
    row.press(id);
    EXPECT_FALSE(row.isOpen());
    EXPECT_EQ(server().pressLog().size(), before) << "nothing is pressed while the app is still concealed";
    // The lift's apply answers from the agent's queue; virtual time moves on in small steps.
    for (int step = 0; step < 100 && server().pressLog().size() == before; ++step) {
        until([&] { return !c.inFlight(); });
        platform::Clock::advance(0.1);
    }
    ASSERT_GT(server().pressLog().size(), before);
    EXPECT_EQ(server().pressLog().back().ownerPid, pidOf(dropbox).value_or(-1));
    EXPECT_FALSE(c.concealed().count(dropbox)) << "shown for the press";
}

// ---- render-row -----------------------------------------------------------------------------

class RenderRow : public SecondRowPanel {
protected:
    // A wide item of the app's pushes the items seated left of it off the screen, as the closed curtain does.
    void SetUp() override {
        SecondRowPanel::SetUp();
        SeatStore::setSeat(OwnItems::separatorName, 1500);
        ASSERT_TRUE(makeOwnItem(OwnItems::separatorName, Curtain::dividerLabel, 10000));
        BucketModel::resetForTests();
    }
    void TearDown() override {
        SeatStore::setSeat(OwnItems::separatorName, std::nullopt);
        platform::Defaults::standard().remove(CurtainState::twoDividersKey);
        ui::Screen::resetProvider();
        (void)platform::privacy::grant(platform::privacy::Service::Accessibility, kProductId);
        SecondRowPanel::TearDown();
    }
    // The verb's answer once its reading of the bar has landed.
    static std::pair<std::string, bool> render(const std::string& path, bool row2) {
        std::optional<std::pair<std::string, bool>> answer;
        RowRenderVerb::render(path, row2, [&](const std::string& summary, bool landed) { answer.emplace(summary, landed); });
        landWalks();
        return answer.value_or(std::pair<std::string, bool>{"no answer", false});
    }
    // The verb makes no folder, so the pictures' folder exists before each case.
    std::string dir() const {
        const std::string d = platform::fs::join(orvtest::scratchRoot(), "renders");
        (void)platform::fs::makeDirs(d);
        return d;
    }
};

TEST_F(RenderRow, RefusesAPathThatIsNotAnAbsolutePng) {
    for (const std::string path : {"r.png", "rel/r.png", "/tmp/r.jpg", "", "/tmp/png"}) {
        const auto [summary, landed] = render(path, false);
        EXPECT_EQ(summary, "Refused: give an absolute path ending in .png (got '" + path + "').");
        EXPECT_FALSE(landed);
    }
    // A file that is not a picture is left as it is.
    const std::string notes = platform::fs::join(orvtest::scratchRoot(), "notes.png");
    ASSERT_TRUE(platform::fs::writeSafe(notes, "hello"));
    const auto [summary, landed] = render(notes, false);
    EXPECT_EQ(summary, "Refused: " + notes + " already exists and is not a PNG picture, so it was left as it is.");
    EXPECT_FALSE(landed);
    EXPECT_EQ(platform::fs::readFile(notes), "hello");
}

TEST_F(RenderRow, WritesTheStripAndNamesItsButton) {
    struct Case {
        bool twoDividers, row2;
        const char* phrase;
    } cases[] = {
        {false, false, "as a logo click opens it): "},
        {true, false, "a 'Row 2' button."},
        {true, true, "with Row 2): "},
    };
    int n = 0;
    for (const auto& c : cases) {
        platform::Defaults::standard().set(CurtainState::twoDividersKey, platform::Value(c.twoDividers));
        const std::string path = dir() + "/" + std::to_string(n++) + "/row.png";
        (void)platform::fs::makeDirs(dir() + "/" + std::to_string(n - 1));
        const auto [summary, landed] = render(path, c.row2);
        EXPECT_TRUE(landed) << summary;
        EXPECT_EQ(summary.rfind("Rendered the row strip to " + path + " (" +
                                    std::to_string(int(screen_->frame().width())) + "pt wide, ",
                                0),
                  0u)
            << summary;
        EXPECT_NE(summary.find(c.phrase), std::string::npos) << summary;
        EXPECT_EQ(summary.find(" 0 Row 1 icons"), std::string::npos) << summary;
        if (c.row2) {
            EXPECT_NE(summary.find("no Row 2 button"), std::string::npos) << summary;
        }
        const auto bytes = platform::fs::readFile(path);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->substr(1, 3), "PNG");
    }
}

TEST_F(RenderRow, AnswersOnceTheBarWasReadOffTheMainThread) {
    const std::string path = dir() + "/later.png";
    const int mainWalks = Census::walksOnMainThread;
    std::vector<std::string> answers;
    RowRenderVerb::render(path, false, [&](const std::string& summary, bool) { answers.push_back(summary); });
    EXPECT_TRUE(answers.empty()) << "no answer before the reading lands";
    EXPECT_FALSE(platform::fs::exists(path));
    landWalks();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].rfind("Rendered the row strip to " + path, 0), 0u) << answers[0];
    EXPECT_TRUE(platform::fs::exists(path));
    EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks) << "the bar is read off the main thread";
}

TEST_F(RenderRow, AFailedWriteOrNoGrantIsNotLanded) {
    ASSERT_TRUE(platform::fs::writeAtomic(dir() + "/plain", "x"));
    const std::string blocked = dir() + "/plain/row.png";
    const auto [failed, failedLanded] = render(blocked, false);
    EXPECT_FALSE(failedLanded);
    EXPECT_EQ(failed.rfind("Refused: there is no folder " + dir() + "/plain", 0), 0u) << failed;

    ASSERT_TRUE(platform::privacy::revoke(platform::privacy::Service::Accessibility, kProductId));
    const auto [refused, refusedLanded] = render(dir() + "/r.png", false);
    EXPECT_EQ(refused, RowRenderVerb::noGrant);
    EXPECT_FALSE(refusedLanded);
    EXPECT_FALSE(platform::fs::exists(dir() + "/r.png"));
}

TEST_F(RenderRow, WithoutAScreenTheStripIs1440Wide) {
    ui::Screen::setProvider(std::make_shared<ui::InMemoryScreenProvider>(std::vector<ui::ScreenDescription>{}));
    const auto [summary, landed] = render(dir() + "/wide.png", false);
    EXPECT_TRUE(landed) << summary;
    EXPECT_NE(summary.find("(1440pt wide, "), std::string::npos) << summary;
}

} // namespace
