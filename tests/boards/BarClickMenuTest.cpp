// The bar-click menu: the hit box, the entries and their marks for where the
// item sits and where the plan wants it, where the menu shows, and a pick
// that goes through the row move.
#include <gtest/gtest.h>

#include "Orvelline/boards/BarClickMenu.hpp"
#include "Orvelline/boards/RowMove.hpp"
#include "Orvelline/census/IconPlan.hpp"
#include "Orvelline/census/PlanIndex.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Menu.hpp"
#include "tests/boards/LiveBarFixture.hpp"

using namespace orv;
using K = PlanSide;
using platform::ui::MenuTracking;

namespace {

BucketTile at(double x, double y, double width, bool ours = false, bool onBar = true) {
    return BucketTile(PlacedItem("com.a", "A", "a", "", x, width, y, ours, onBar), K::keep, true, true, false);
}

TEST(BarClickHit, TheFirstOtherItemUnderThePointWithAGenerousBox) {
    struct Case {
        const char* name;
        BucketTile tile;
        platform::Point point;
        bool hits;
    } cases[] = {
        {"inside", at(100, 5, 30), {110, 10}, true},
        {"right edge inclusive", at(100, 5, 30), {130, 10}, true},
        {"3 right of a 10-point item", at(100, 5, 10), {113, 10}, true},
        {"past the 16-point box", at(100, 5, 10), {116.5, 10}, false},
        {"left of it", at(100, 5, 30), {99, 10}, false},
        {"30 below", at(100, 5, 30), {110, 35}, true},
        {"40 below", at(100, 5, 30), {110, 45}, false},
        {"40 below an item whose y is not known", at(100, 0, 30), {110, 40}, true},
        {"an own item", at(100, 5, 30, true), {110, 10}, false},
        {"off the bar", at(100, 5, 30, false, false), {110, 10}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(BarClickMenu::hit(c.point, {c.tile}).has_value(), c.hits) << c.name;
    const auto first = at(100, 5, 30);
    auto second = at(110, 5, 30);
    second.item.label = "second";
    EXPECT_EQ(BarClickMenu::hit({115, 10}, {first, second})->item.label, "a");
}

class BarClick : public orvtest::LiveBar {
protected:
    struct Seen {
        std::string title;
        bool on;
        bool enabled;
    };
    std::vector<Seen> seen;

    void SetUp() override {
        LiveBar::SetUp();
        BarClickMenu::shared().resetForTests();
        MenuTracking::resetForTests();
        platform::ui::Application::shared().resetForTests();
    }
    void TearDown() override {
        BarClickMenu::shared().resetForTests();
        MenuTracking::resetForTests();
        platform::ui::Application::shared().resetForTests();
        platform::Defaults::standard().remove(CurtainState::twoDividersKey);
        LiveBar::TearDown();
    }
    // Notes the menu's rows, then answers.
    void answer(MenuTracking::Answer a) {
        MenuTracking::setResponder([this, a](platform::ui::Menu& menu) {
            seen.clear();
            for (const auto& item : menu.items())
                if (!item->isSeparator())
                    seen.push_back({item->title, item->state == platform::ui::ControlState::On, item->isEnabled()});
            return a;
        });
    }
    // A Row 1 item of the live bar.
    static BucketTile row1Tile() {
        for (const auto& t : BucketModel::snapshot().tiles)
            if (t.real == K::hide && t.item.app != "Kestrelo" && !t.item.bundle.empty()) return t;
        ADD_FAILURE() << "no item in Row 1";
        return {};
    }
    static platform::Point on(const BucketTile& t) { return {t.item.x + 4, t.item.y + 4}; }
    static void plan(K side, const std::string& bundle) {
        IconPlan p;
        (side == K::keep ? p.show : p.hide).push_back(bundle);
        ASSERT_TRUE(p.save(false));
    }
};

TEST_F(BarClick, TheEntriesMarkWhereTheItemSitsAndLetThePersonConfirmIt) {
    const BucketTile t = row1Tile();
    struct Case {
        const char* name;
        bool twoDividers;
        K planned;
        std::vector<std::string> titles;
        bool row1Enabled;
        const char* detailEnd;
    } cases[] = {
        {"the plan agrees", false, K::hide, {"Move to Main Stage", "Move to Row 1"}, false, " in Row 1"},
        {"the plan wants the Main Stage", true, K::keep, {"Move to Main Stage", "Move to Row 1", "Move to Row 2"}, true,
         " in Row 1; the layout wants Main Stage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Defaults::standard().set(CurtainState::twoDividersKey, platform::Value(c.twoDividers));
        plan(c.planned, t.item.bundle);
        answer(MenuTracking::dismiss());
        const int mainWalks = Census::walksOnMainThread;
        BarClickMenu::shared().show(on(t));
        landWalks();
        EXPECT_EQ(Census::walksOnMainThread.load(), mainWalks) << "the bar is read off the main thread";
        ASSERT_EQ(seen.size(), c.titles.size() + 1);
        EXPECT_EQ(seen[0].title, "Orvelline: " + t.item.fullName());
        EXPECT_FALSE(seen[0].enabled);
        for (size_t i = 0; i < c.titles.size(); ++i) {
            EXPECT_EQ(seen[i + 1].title, c.titles[i]);
            EXPECT_EQ(seen[i + 1].on, c.titles[i] == "Move to Row 1") << c.titles[i];
            EXPECT_EQ(seen[i + 1].enabled, c.titles[i] != "Move to Row 1" || c.row1Enabled) << c.titles[i];
        }
        const std::string events = eventLogText();
        const std::string want = "barclick.menu  " + t.item.fullName() + c.detailEnd;
        const size_t at = events.rfind(want);
        ASSERT_NE(at, std::string::npos) << events;
        const std::string line = events.substr(at, events.find('\n', at) - at);
        EXPECT_EQ(line.find("; the layout wants", want.size()), std::string::npos) << line;
        ASSERT_TRUE(BarClickMenu::shared().tile());
        EXPECT_EQ(BarClickMenu::shared().tile()->item.label, t.item.label) << "pending until a pick or the next show";
    }
    // Twelve points below the click, in bottom-left screen coordinates.
    const double top = server().screens().front().frame.maxY();
    EXPECT_EQ(MenuTracking::last()->location.x, on(t).x);
    EXPECT_EQ(MenuTracking::last()->location.y, top - on(t).y - 12);
}

TEST_F(BarClick, AClickOnAnOwnItemOrEmptyBarShowsNothing) {
    answer(MenuTracking::dismiss());
    const double divider = *mainDividerX();
    for (const platform::Point p : {platform::Point{divider + 2, 10}, platform::Point{2, 10}})
        BarClickMenu::shared().show(p);
    landWalks();
    EXPECT_TRUE(MenuTracking::records().empty());
    EXPECT_EQ(eventLogText().find("barclick.menu"), std::string::npos);
}

TEST_F(BarClick, APickMovesThroughTheRowMoveAndAMissIsNoted) {
    const BucketTile t = row1Tile();
    ASSERT_EQ(server().setKnob("landingRoutes", "none"), "");
    answer(MenuTracking::pick("Move to Main Stage"));
    BarClickMenu::shared().show(on(t));
    landWalks();
    ASSERT_TRUE(MenuTracking::last());
    EXPECT_EQ(MenuTracking::last()->outcome, "picked Move to Main Stage");
    // The move answers later, off the pick's own turn.
    ASSERT_TRUE(settle([] { return eventLogText().find("barclick.note") != std::string::npos; }));
    const std::string events = eventLogText();
    EXPECT_NE(events.find("move.missed  " + t.item.fullName() + ": Row 1 -> Main Stage; "), std::string::npos) << events;
    EXPECT_NE(events.find("barclick.note  macOS did not accept the move for"), std::string::npos) << events;
    EXPECT_FALSE(BarClickMenu::shared().tile()) << "a pick clears what was pending";
    EXPECT_EQ(PlanIndex(IconPlan::load(), false).side(t.item), K::keep) << "the plan edit stands";
}

} // namespace
