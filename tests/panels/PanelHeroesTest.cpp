// Heroes, strips, meters and the graph: geometry as the bands promise it,
// and a few drawn against references.
#include "PanelsTestSupport.hpp"

#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/panels/Panel.hpp"
#include "Orvelline/panels/PanelsSelfTest.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/ImageView.hpp"

using namespace platform;
using namespace orv;
namespace probes = orv::PanelsSelfTest::probes;

namespace {

ui::TextField* byId(ui::View& v, const std::string& id) { return v.findView<ui::TextField>(id); }

TEST(PanelHero, AFittedNameTakesTheLargestSizeAndStaysInside) {
    struct Case {
        std::string name;
        double size; // 0: between 13 and 22
    };
    for (const Case& c : {Case{"Mac mini", 22}, Case{"MacBook Pro (14-inch, 2023)", 0},
                          Case{"MacBook Pro (16-inch, M3 Max, Nov 2023) with an absurdly long trailing name", 13}}) {
        auto h = Panel::hero("laptopcomputer", c.name, "", "Plugged in", 300, std::nullopt, true);
        auto* name = byId(*h, Panel::heroNameId);
        ASSERT_TRUE(name) << c.name;
        if (c.size) EXPECT_EQ(name->font().pointSize(), c.size) << c.name;
        else EXPECT_TRUE(name->font().pointSize() > 13 && name->font().pointSize() < 22) << c.name;
        EXPECT_LE(name->frame().maxX(), 284) << c.name;
        EXPECT_EQ(name->lineBreakMode(), LineBreakMode::TruncateMiddle);
    }
}

TEST(PanelHero, SymbolUnitAndCaption) {
    auto h = Panel::hero("battery.100", "87", "%", "On battery", 300);
    const auto ls = probes::labels(*h);
    ASSERT_EQ(ls.size(), 3u);
    EXPECT_DOUBLE_EQ(ls[0]->frame().minX(), 54) << "the value after the symbol";
    EXPECT_DOUBLE_EQ(ls[1]->frame().minX(), ls[0]->frame().maxX() + 3) << "the unit beside it";
    EXPECT_EQ(ls[2]->frame(), (Rect{16, 2, 268, 15}));
    auto noUnit = Panel::hero("no.such.symbol", "87", "", "On battery", 300);
    EXPECT_EQ(probes::labels(*noUnit).size(), 2u);
    EXPECT_DOUBLE_EQ(probes::labels(*noUnit)[0]->frame().minX(), 16) << "an unknown symbol leaves no image";
}

TEST(PanelHero, DateHeroHeights) {
    EXPECT_DOUBLE_EQ(Panel::heroDate("Monday", std::string("sub"), 300)->frame().size.height, 46);
    EXPECT_DOUBLE_EQ(Panel::heroDate("Monday", std::nullopt, 300)->frame().size.height, 34);
}

TEST(PanelHero, SplitHeroGrowsWhenANameWraps) {
    Panel::HeroSide l{"airpods.pro", "AirPods Pro", "80", "Left", std::nullopt};
    Panel::HeroSide r{"airpods.pro", "Case", "60", "Charging", Color::systemGreen()};
    EXPECT_DOUBLE_EQ(Panel::splitHero(l, r, 300)->frame().size.height, 84);
    l.name = "Jane's Extraordinarily Long AirPods Pro 3";
    auto h = Panel::splitHero(l, r, 300);
    EXPECT_DOUBLE_EQ(h->frame().size.height, 98);
    const auto names = probes::drawn(*h);
    ASSERT_GE(names.size(), 3u);
    EXPECT_DOUBLE_EQ(names[0]->frame().minY(), 75) << "both columns' names start one line higher";
    EXPECT_TRUE(probes::whole(names));
    EXPECT_TRUE(probes::clearOfNumber(*h, names));
}

TEST(PanelHero, TriHeroUsesThreeColumnsAtMost) {
    EXPECT_NEAR(Panel::triColumnWidth(300), 81.3333, 1e-3);
    Panel::HeroSide s{"keyboard", "Keys", "50", "ok", std::nullopt};
    auto five = Panel::triHero({s, s, s, s, s}, 300);
    const auto names = probes::drawn(*five);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_NEAR(names[1]->frame().minX(), 109.333, 1e-3);
    EXPECT_NEAR(names[2]->frame().minX(), 202.667, 1e-3);
    auto one = Panel::triHero({s}, 300);
    EXPECT_EQ(probes::drawn(*one).size(), 1u);
    for (const auto& sub : one->subviews()) EXPECT_NE(sub->frame().size.width, 1) << "no divider for one column";
    EXPECT_DOUBLE_EQ(Panel::triHero({}, 300)->frame().size.height, 112);
    s.name = "Magic Keyboard with Touch ID and Numeric Keypad";
    auto tall = Panel::triHero({s, s}, 300);
    EXPECT_DOUBLE_EQ(tall->frame().size.height, 125);
    EXPECT_TRUE(probes::whole(probes::drawn(*tall)));
}

TEST(PanelStrip, ColumnsShareTheInnerWidth) {
    std::vector<Panel::StripItem> items(4, {"9 AM", "71\u00B0", "10%"});
    auto s = Panel::strip(items, 300);
    EXPECT_DOUBLE_EQ(s->frame().size.height, 56);
    const auto ls = probes::labels(*s);
    ASSERT_EQ(ls.size(), 12u);
    EXPECT_DOUBLE_EQ(ls[0]->frame().size.width, 67);
    EXPECT_DOUBLE_EQ(ls[3]->frame().minX(), 83);
    EXPECT_TRUE(Panel::strip({}, 300)->subviews().empty());
}

TEST(PanelMeter, FillIsClampedAndColouredByLoad) {
    struct Case {
        double fraction;
        double width;
        std::string colour;
    };
    const auto resolved = [](const Color& c) { return c.resolve(Appearance::aqua()); };
    for (const Case& c : {Case{0.75, 0.75 * 268, "secondary"}, Case{0.9, 0.9 * 268, "orange"},
                          Case{0.91, 0.91 * 268, "red"}, Case{1.4, 268, "red"}, Case{-0.2, 0, "secondary"}}) {
        auto m = Panel::meter("CPU", c.fraction, "75%", 300);
        auto* fill = m->findView("meter-fill");
        ASSERT_TRUE(fill);
        EXPECT_NEAR(fill->frame().size.width, c.width, 1e-9) << c.fraction;
        const Color want = c.colour == "red" ? Color::systemRed()
                           : c.colour == "orange" ? Color::systemOrange()
                                                  : Color::secondaryLabel();
        EXPECT_EQ(resolved(*fill->layer().backgroundColor), resolved(want)) << c.fraction;
    }
}

TEST(PanelGraph, PlotsInsideItsMargins) {
    auto g = Panel::graph({0, 100}, 300);
    const auto pts = g->points();
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0], (Point{16, 7}));
    EXPECT_EQ(pts[1], (Point{284, 59}));
    EXPECT_EQ(Panel::graph({-20, 180}, 300)->points()[1], (Point{284, 59})) << "clamped";
    EXPECT_TRUE(Panel::graph({50}, 300)->points().empty());
    EXPECT_TRUE(Panel::graph({1, 2}, 300, 10)->points().empty()) << "too small to plot";
}

TEST(PanelRenders, HeroesStripMeterAndGraphDrawInLightAndDark) {
    for (const auto& [look, name] : {std::pair{Appearance::aqua(), "heroes-light"},
                                     std::pair{Appearance::darkAqua(), "heroes-dark"}}) {
        auto panel = Panel::stack(
            {Panel::hero("battery.75", "74", "%", "2h 10m remaining", 300),
             Panel::splitHero({"airpods.pro", "AirPods Pro 3", "80", "In ear", std::nullopt},
                              {"airpods.pro", "AirPods Pro 3 Case", "55", "Charging", Color::systemGreen()}, 300),
             Panel::strip({{"Now", "71\u00B0", "10%"}, {"1 PM", "72\u00B0", "5%"}, {"2 PM", "74\u00B0", "0%"}}, 300),
             Panel::meter("Memory", 0.82, "82%", 300),
             Panel::graph({80, 76, 70, 64, 61, 58, 90, 95, 93, 88}, 300)},
            300);
        auto bitmap = paneltest::onBackground(panel)->renderBitmap(2, look);
        ASSERT_TRUE(bitmap);
        EXPECT_GE(probes::distinctColors(*bitmap), 8);
        paneltest::expectLooksLike(*bitmap, name);
    }
}

} // namespace
