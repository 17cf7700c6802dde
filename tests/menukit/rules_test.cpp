// The kit's pure parts: theme values, glyph geometry, the option rules,
// popup placement and the close-reason rules.
#include <gtest/gtest.h>

#include "QVMenuKit/Glyphs.hpp"
#include "QVMenuKit/MenuRules.hpp"
#include "QVMenuKit/PopupPresenter.hpp"
#include "QVMenuKit/Theme.hpp"

using namespace orv;
using platform::Appearance;
using platform::Point;
using platform::Rect;

namespace {

platform::RGBA rgba(const platform::Color& c) { return *c.resolve(Appearance::aqua()); }

TEST(QVTheme, MaterialsColoursAndThemes) {
    EXPECT_EQ(QVMenuMaterials::fromRaw("glass"), QVMenuMaterial::glass);
    EXPECT_EQ(QVMenuMaterials::fromRaw("solid"), QVMenuMaterial::solid);
    EXPECT_EQ(QVMenuMaterials::fromRaw("Glass"), std::nullopt);
    EXPECT_EQ(QVMenuMaterials::fromRaw(""), std::nullopt);
    EXPECT_EQ(QVMenuMaterials::allCases.front(), QVMenuMaterial::solid);

    EXPECT_EQ(rgba(QVColor::hex(0xFF2F5D6E)), (platform::RGBA{47 / 255.0, 93 / 255.0, 110 / 255.0, 1}));
    EXPECT_EQ(rgba(QVColor::rgba(31, 30, 28, 0.06)), rgba(QVColor::hex(0x1F1E1C).withAlpha(0.06)));

    const auto& light = QVMenuTheme::quelmarLight();
    const auto& dark = QVMenuTheme::quelmarDark();
    EXPECT_TRUE(QVColor::same(light.hover, light.ink.withAlpha(0.06)));
    EXPECT_TRUE(QVColor::same(dark.hover, dark.ink.withAlpha(0.08)));
    EXPECT_TRUE(QVColor::same(dark.accentSoft, dark.accent.withAlpha(0.16)));
    EXPECT_EQ(rgba(dark.dangerInk), (platform::RGBA{233 / 255.0, 119 / 255.0, 111 / 255.0, 1}));

    QVMenuTheme noInk(light.panel, light.ink, light.muted, light.line, light.hover, light.accent, light.accentInk,
                      light.accentSoft, light.onAccent, light.danger, light.onDanger, std::nullopt, light.bg);
    EXPECT_TRUE(QVColor::same(noInk.dangerInk, noInk.danger));
    EXPECT_EQ(noInk.radius, 10);
    EXPECT_EQ(noInk, light);
    QVMenuTheme wider = noInk;
    wider.radius = 10.5;
    EXPECT_NE(wider, light);
    EXPECT_NE(light, dark);

    const QVMenuStyle style = QVMenuStyle::quelmar();
    EXPECT_EQ(style.theme(ColorScheme::Light), light);
    EXPECT_EQ(style.theme(ColorScheme::Dark), dark);
    EXPECT_EQ(style.material, QVMenuMaterial::solid);
    EXPECT_FALSE(style.brand);

    const QVResolved plain{light, QVMenuMaterial::solid, false};
    const QVResolved contrast{light, QVMenuMaterial::solid, true};
    EXPECT_TRUE(QVColor::same(plain.line(), light.line));
    EXPECT_EQ(plain.lineWidth(), 1);
    EXPECT_TRUE(QVColor::same(contrast.line(), light.ink.withAlpha(0.45)));
    EXPECT_EQ(contrast.lineWidth(), 1.5);
}

TEST(QVTheme, EnvironmentComesFromTheNearestHostThenTheDefaults) {
    auto leaf = std::make_shared<platform::ui::View>();
    auto bare = qvEnvironment(*leaf);
    EXPECT_EQ(bare.qvMenuStyle.light, QVMenuTheme::quelmarLight());
    EXPECT_FALSE(bare.qvTouchMetrics);
    EXPECT_FALSE(bare.qvStaticRender);

    QVMenuStyle glass;
    glass.material = QVMenuMaterial::glass;
    auto inner = qvMenuStyle(leaf, glass);
    QVEnvironment outerEnv;
    outerEnv.qvStaticRender = true;
    outerEnv.colorScheme = ColorScheme::Dark;
    auto outer = std::make_shared<QVEnvironmentHost>(outerEnv);
    outer->addSubview(inner);
    auto env = qvEnvironment(*leaf);
    EXPECT_EQ(env.qvMenuStyle.material, QVMenuMaterial::glass);
    EXPECT_TRUE(env.qvStaticRender);
    EXPECT_EQ(env.resolved().t, QVMenuTheme::quelmarDark());
}

// ---- Glyphs

std::vector<Point> points(const platform::Path& p) {
    std::vector<Point> out;
    for (auto& e : p.elements())
        if (e.op == platform::Path::Op::Move || e.op == platform::Path::Op::Line) out.push_back(e.p[0]);
    return out;
}

TEST(QVGlyphs, GridIsTheCentredSquare) {
    EXPECT_EQ(points(QVGlyphs::path(QVGlyph::check, Rect(0, 0, 40, 24))),
              (std::vector<Point>{{13, 12.5}, {18, 17}, {27, 7}}));
    EXPECT_EQ(points(QVGlyphs::path(QVGlyph::chevronDown, Rect(0, 0, 48, 48)))[1], (Point{24, 30}));
    EXPECT_EQ(points(QVGlyphs::path(QVGlyph::chevronRight, Rect(0, 0, 24, 24))),
              (std::vector<Point>{{9, 6}, {15, 12}, {9, 18}}));
    for (auto& p : points(QVGlyphs::path(QVGlyph::search, Rect(10, 20, 0, 0)))) {
        EXPECT_EQ(p, (Point{10, 20}));
    }
    auto cal = QVGlyphs::path(QVGlyph::calendar, Rect(0, 0, 24, 24)).controlPointBounds();
    EXPECT_DOUBLE_EQ(cal.minY(), 3);
    EXPECT_DOUBLE_EQ(cal.maxX(), 20.5);
    EXPECT_NEAR(QVGlyphs::strokeWidth(16, 2), 16.0 * 2 / 24, 1e-12);
    EXPECT_DOUBLE_EQ(QVGlyphs::strokeWidth(32, 2), 2 * QVGlyphs::strokeWidth(16, 2));
}

// ---- Option rules

using Opt = QVMenuOption<std::string>;
std::vector<Opt> fruit() { return {Opt("Apple", "Apple"), Opt("Avocado", "Avocado"), Opt("Banana", "Banana"), Opt("Apricot", "Apricot")}; }

std::vector<std::string> labels(const std::vector<Opt>& o) {
    std::vector<std::string> out;
    for (auto& x : o) out.push_back(x.label);
    return out;
}

TEST(QVMenuRules, VisibleTrimsLowersAndSearchesLabelAndDetail) {
    using V = std::vector<std::string>;
    struct Case {
        std::string query;
        V expected;
    } cases[] = {
        {"", {"Apple", "Avocado", "Banana", "Apricot"}},
        {"   ", {"Apple", "Avocado", "Banana", "Apricot"}},
        {" AP ", {"Apple", "Apricot"}},
        {"\tan\t", {"Banana"}},
        {"ap\n", {}},
        {"ple apr", {}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(labels(QVMenuRules::visible(fruit(), c.query)), c.expected) << c.query;
    }

    auto opts = fruit();
    opts[2].detail = "yellow fruit";
    opts[0].group = "Fruit";
    opts[1].disabled = true;
    EXPECT_EQ(labels(QVMenuRules::visible(opts, "YELLOW")), V{"Banana"});
    EXPECT_EQ(labels(QVMenuRules::visible(opts, "fruit")), V{"Banana"});
    EXPECT_EQ(labels(QVMenuRules::visible(opts, "avo")), V{"Avocado"});
    // No diacritic folding; composed and decomposed forms are the same text.
    std::vector<Opt> cafe{Opt("Caf\xC3\xA9", "a"), Opt("Cafe", "b")};
    EXPECT_EQ(labels(QVMenuRules::visible(cafe, "CAFE\xCC\x81")), V{"Caf\xC3\xA9"});
    EXPECT_EQ(labels(QVMenuRules::visible(cafe, "\xC3\x89")), V{"Caf\xC3\xA9"});
    // A match starts and ends on character boundaries: an x does not find the
    // x of an x with a combining accent (no precomposed form exists).
    std::vector<Opt> marks{Opt("Box\xCC\x81", "a"), Opt("Boxer", "b")};
    EXPECT_EQ(labels(QVMenuRules::visible(marks, "x")), V{"Boxer"});
    EXPECT_EQ(labels(QVMenuRules::visible(marks, "box")), V{"Boxer"});
    EXPECT_EQ(labels(QVMenuRules::visible(marks, "ox\xCC\x81")), V{"Box\xCC\x81"});
    EXPECT_EQ(labels(QVMenuRules::visible(marks, "bo")), (V{"Box\xCC\x81", "Boxer"}));
    EXPECT_FALSE(QVText::contains("ax\xCC\x81", "\xCC\x81")) << "a mark inside a character is not one";
    EXPECT_TRUE(QVText::contains("ax\xCC\x81x", "x")) << "a later match on boundaries still counts";
    // A no-break space at the ends is trimmed too.
    EXPECT_EQ(labels(QVMenuRules::visible(fruit(), "\xC2\xA0" "ban")), V{"Banana"});
}

TEST(QVMenuRules, FirstHighlightPrefersAnEnabledSelection) {
    using S = std::optional<std::string>;
    EXPECT_EQ(QVMenuRules::firstHighlight(fruit(), S("Banana")), S("Banana"));
    auto opts = fruit();
    opts[2].disabled = true;
    EXPECT_EQ(QVMenuRules::firstHighlight(opts, S("Banana")), S("Apple"));
    EXPECT_EQ(QVMenuRules::firstHighlight(fruit(), S("Cherry")), S("Apple"));
    EXPECT_EQ(QVMenuRules::firstHighlight(fruit(), S()), S("Apple"));
    for (auto& o : opts) o.disabled = true;
    EXPECT_EQ(QVMenuRules::firstHighlight(opts, S("Banana")), S());
}

TEST(QVMenuRules, TypeAheadBufferStartsOverAfterASecond) {
    const double t = 1000;
    EXPECT_EQ(QVMenuRules::typeAheadBuffer("b", "E", t, t + 1.0), "be");
    EXPECT_EQ(QVMenuRules::typeAheadBuffer("b", "E", t, t + 1.001), "e");
    EXPECT_EQ(QVMenuRules::typeAheadBuffer("b", "E", QVMenuRules::distantPast, t), "e");
    EXPECT_EQ(QVMenuRules::typeAheadBuffer("b", "e", t, t - 5), "be");
    EXPECT_EQ(QVMenuRules::typeAheadBuffer("", "\xC3\x89", QVMenuRules::distantPast, t), "\xC3\xA9");
}

TEST(QVMenuRules, TypeAheadMatchTable) {
    using S = std::optional<std::string>;
    struct Case {
        std::string buffer;
        S highlight, expected;
    } cases[] = {
        {"a", S(), S("Apple")},
        {"a", S("Apple"), S("Avocado")},
        {"a", S("Apricot"), S("Apple")},
        {"aa", S("Avocado"), S("Apricot")},
        {"ap", S("Apple"), S("Apple")},
        {"ap", S("Avocado"), S("Apricot")},
        {"z", S(), S()},
        {"", S("Apple"), S()},
        {"b", S("Cherry"), S("Banana")},
        {"av", S("Cherry"), S("Avocado")},
        {"A", S(), S()},
    };
    for (auto& c : cases)
        EXPECT_EQ(QVMenuRules::typeAheadMatch(fruit(), c.buffer, c.highlight), c.expected)
            << c.buffer << " from " << c.highlight.value_or("-");
    EXPECT_EQ(QVMenuRules::typeAheadMatch(std::vector<Opt>{}, "a", S()), S());
    // A prefix ends on a character boundary: "e" does not begin "e" + accent.
    std::vector<Opt> accents{Opt("e\xCC\x81tude", "x"), Opt("echo", "y")};
    EXPECT_EQ(QVMenuRules::typeAheadMatch(accents, "e", S()), S("y"));
}

// ---- Popup placement

TEST(QVPopupGeometry, WidthHeightSideAndPosition) {
    const Rect screen(0, 0, 1512, 900);
    // Content narrower than the floor: 220 + 36 beside a 150-point field.
    EXPECT_EQ(QVPopupGeometry::width(200, 220, Rect(100, 500, 150, 38), screen), 256);
    EXPECT_EQ(QVPopupGeometry::width(300, 220, Rect(100, 500, 150, 38), screen), 300);
    EXPECT_EQ(QVPopupGeometry::width(200, 220, Rect(100, 500, 500, 38), screen), 456);
    EXPECT_EQ(QVPopupGeometry::width(600, 220, Rect(100, 500, 500, 38), screen), 600);
    EXPECT_EQ(QVPopupGeometry::width(600, 220, Rect(0, 500, 150, 38), Rect(0, 0, 300, 900)), 324);

    // Room 100 caps the content at 160 (frame 196); room 1000 at 420 (456).
    EXPECT_EQ(QVPopupGeometry::height(2000, Rect(0, 112, 100, 10), Rect(0, 0, 100, 122 + 112)), 196);
    EXPECT_EQ(QVPopupGeometry::height(2000, Rect(0, 1012, 100, 10), Rect(0, 0, 100, 1100)), 456);
    EXPECT_EQ(QVPopupGeometry::height(300, Rect(0, 312, 100, 10), Rect(0, 0, 100, 400)), 300);
    EXPECT_EQ(QVPopupGeometry::height(2000, Rect(0, 312, 100, 10), Rect(0, 0, 100, 400)), 336);

    // Near the bottom with more room above: above, unless the content fits below.
    const Rect low(100, 80, 150, 38);
    EXPECT_FALSE(QVPopupGeometry::opensBelow(300, low, screen));
    EXPECT_TRUE(QVPopupGeometry::opensBelow(80 + 36, low, screen));
    EXPECT_TRUE(QVPopupGeometry::opensBelow(400, Rect(100, 600, 150, 38), screen));

    const Rect below = QVPopupGeometry::frame({200, 300}, 220, Rect(100, 600, 150, 38), screen);
    EXPECT_EQ(below, Rect(82, 600 - 6 - 300 + 18, 256, 300));
    const Rect above = QVPopupGeometry::frame({200, 300}, 220, low, screen);
    EXPECT_EQ(above.minY(), 118 + 6 - 18);
    // Never more than 12 points past either side of the visible area.
    EXPECT_EQ(QVPopupGeometry::frame({200, 100}, 220, Rect(-50, 600, 150, 38), screen).minX(), -12);
    EXPECT_EQ(QVPopupGeometry::frame({200, 100}, 220, Rect(1450, 600, 60, 38), screen).maxX(), 1512 + 12);
    const Rect narrow = QVPopupGeometry::frame({600, 100}, 220, Rect(0, 600, 150, 38), Rect(0, 0, 300, 900));
    EXPECT_EQ(narrow.width(), 324);
    EXPECT_GE(narrow.minX(), -12);
}

TEST(QVPopupClose, RulesAndLedger) {
    using C = QVPopupClose;
    struct Case {
        C reason;
        bool escaped, commits;
    } cases[] = {{C::outside, false, true},   {C::ownField, true, true},      {C::replaced, false, true},
                 {C::dismissed, false, true}, {C::dismissed, true, false},    {C::parentClosed, false, false}};
    for (auto& c : cases) {
        EXPECT_EQ(QVPopupCloses::commitsStagedDay(c.reason, c.escaped), c.commits);
    }
    EXPECT_TRUE(QVPopupCloses::returnsFocus(C::dismissed));
    for (C c : {C::outside, C::ownField, C::replaced, C::parentClosed}) {
        EXPECT_FALSE(QVPopupCloses::returnsFocus(c));
    }

    QVPopupLedger ledger;
    EXPECT_TRUE(ledger.owns(std::nullopt));
    EXPECT_EQ(ledger.open(), 1u);
    EXPECT_EQ(ledger.open(), 2u);
    EXPECT_TRUE(ledger.owns(2));
    EXPECT_FALSE(ledger.owns(1));
}

} // namespace
