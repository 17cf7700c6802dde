// The persona previews: the readout symbols and tinting, the tier strip's
// tiers and chips, the gold radio, and the bar preview's right-to-left
// layout; each view is also rendered light and dark and compared with a
// reviewed picture (ORV_UPDATE_SETTINGS_REFERENCES=1 writes new ones).
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvelline/barstate/OwnItemNames.hpp"
#include "Orvelline/census/StageKeys.hpp"
#include "Orvelline/foundation/Chrome.hpp"
#include "Orvelline/foundation/Theme.hpp"
#include "Orvelline/settings/panes/PersonaBarPreview.hpp"
#include "Orvelline/settings/panes/PersonaImages.hpp"
#include "Orvelline/settings/panes/PersonaTierStrip.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/ui/View.hpp"
#include "tests/settings/SettingsTestSupport.hpp"
#include "tests/support/ReferenceImage.hpp"

namespace {

using orv::BarCluster;
using orv::BarEntry;
using orv::PersonaBarPreview;
using orv::PersonaPlan;
using orv::PersonaTierStrip;
using orv::PlannedIcon;
using Kind = PlannedIcon::Why::Kind;
using platform::Appearance;
using platform::Color;
using platform::Image;
using platform::Rect;
namespace PersonaImages = orv::PersonaImages;

PlannedIcon icon(const std::string& name, double width, BarCluster cluster, Kind kind = Kind::shown) {
    PlannedIcon p;
    p.entry.key = "com.example." + name;
    p.entry.bundle = "com.example." + name;
    p.entry.name = name;
    p.entry.width = width;
    p.cluster = cluster;
    p.why = PlannedIcon::Why::plain(kind);
    return p;
}

PersonaPlan viewsPlanOf(std::vector<PlannedIcon> icons) {
    PersonaPlan plan;
    plan.icons = std::move(icons);
    return plan;
}

std::vector<BarEntry> entriesOf(const PersonaPlan& plan) {
    std::vector<BarEntry> out;
    for (const PlannedIcon& i : plan.icons) out.push_back(i.entry);
    return out;
}

// A picture of the given point size, filled black.
Image solid(double w, double h) {
    auto bitmap = platform::Bitmap::make({w, h}, 2);
    {
        platform::Context ctx(*bitmap);
        ctx.setFillColor(Color::black());
        ctx.fillRect({0, 0, w, h});
    }
    return Image::fromBitmap(*bitmap);
}

bool near(double a, double b) { return std::abs(a - b) < 1e-6; }

// The view drawn into a bitmap of its size under `look`.
std::optional<platform::Bitmap> render(platform::ui::View& view, const Appearance& look) {
    view.setAppearance(look);
    return orv::SettingsWindowController::capture(view, false);
}

// How many pixels differ clearly from the top-left one: something was drawn.
int inkedPixels(const platform::Bitmap& bitmap) {
    const platform::PixelData px = bitmap.pixels();
    const auto bg = px.at(0, 0);
    int n = 0;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            const auto p = px.at(x, y);
            if (std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 60) ++n;
        }
    return n;
}

class PersonaViews : public orvtest::SettingsKitTest {
protected:
    void TearDown() override {
        PersonaTierStrip::concealingProbe = nullptr;
        orvtest::SettingsKitTest::TearDown();
    }
};

// ---- Readout symbols and tinting

TEST_F(PersonaViews, EachOwnReadoutDrawsItsSymbolAndNothingElseHasOne) {
    // Every own readout of the bar's orders has a symbol that draws, as a
    // template, with ink in it.
    for (const char* id : orv::StageOrder::syncableOwn) {
        SCOPED_TRACE(id);
        const auto image = PersonaImages::readoutSymbol(id);
        ASSERT_TRUE(image) << "its symbol draws no image";
        EXPECT_TRUE(image->isTemplate());
        EXPECT_GT(PersonaImages::inkCoverage(PersonaImages::tinted(*image, Color::black())), 0.0)
            << "its symbol draws nothing";
    }
    // Anything else has none: an unknown readout, the logo, no identifier.
    for (const char* id : {"orvelline.nothing", orv::OwnItems::logoName, ""}) {
        SCOPED_TRACE(std::string("identifier '") + id + "'");
        EXPECT_EQ(PersonaImages::readoutSymbolName(id), std::nullopt);
        EXPECT_FALSE(PersonaImages::readoutSymbol(id));
    }
}

TEST_F(PersonaViews, TintingKeepsCoverageAndSize) {
    auto wifi = PersonaImages::readoutSymbol("orvelline.wifi");
    ASSERT_TRUE(wifi);
    const Image tintedWifi = PersonaImages::tinted(*wifi, Color::whiteColor());
    EXPECT_EQ(tintedWifi.size(), wifi->size());
    const double outline = PersonaImages::inkCoverage(tintedWifi);
    EXPECT_GT(outline, 0.05);
    EXPECT_LT(outline, 0.70);

    const Image tile = PersonaImages::tinted(solid(10, 10), Color::whiteColor());
    EXPECT_GT(PersonaImages::inkCoverage(tile), 0.9);
    auto bitmap = tile.bitmapRepresentation();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixelWidth(), 20);
    // Only the inked pixels take the colour: a transparent corner stays clear.
    const Image half = PersonaImages::tinted(solid(4, 4).withSize({4, 4}), Color::srgb(1, 0, 0));
    const auto px = half.bitmapRepresentation()->pixels();
    EXPECT_GT(px.at(2, 2)[0], 200);
    EXPECT_LT(px.at(2, 2)[1], 40);

    // A drawn picture has no bitmap to count: it counts as fully inked.
    auto drawn = Image::withHandler({8, 8}, false, [](platform::Context&, const Rect&) { return true; });
    ASSERT_TRUE(drawn);
    EXPECT_EQ(PersonaImages::inkCoverage(*drawn), 1.0);
    // An empty picture tints into a clear one instead of failing.
    const Image clear = PersonaImages::tinted(*drawn, Color::whiteColor());
    EXPECT_LT(PersonaImages::inkCoverage(clear), 0.01);
}

// ---- Tier strip

TEST_F(PersonaViews, TiersSortEveryReasonIntoItsRow) {
    struct Case {
        Kind kind;
        size_t tier;
    };
    const Case cases[] = {{Kind::shown, 0},        {Kind::pinned, 0},      {Kind::clusterWaits, 1},
                          {Kind::clusterFull, 1},  {Kind::noRoom, 1},      {Kind::keptBehind, 1},
                          {Kind::alwaysBehind, 1}, {Kind::duplicate, 1},   {Kind::keptHidden, 2}};
    std::vector<PlannedIcon> icons;
    for (size_t i = 0; i < std::size(cases); ++i)
        icons.push_back(icon("I" + std::to_string(i), 20, BarCluster::tools, cases[i].kind));
    PersonaTierStrip::concealingProbe = [] { return false; };
    const auto tiers = PersonaTierStrip::tiers(viewsPlanOf(icons));
    ASSERT_EQ(tiers.size(), 3u);
    EXPECT_EQ(tiers[0].title, "Main Stage");
    EXPECT_EQ(tiers[1].title, "Row 1");
    EXPECT_EQ(tiers[2].title, "Row 2");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& list = tiers[cases[i].tier].icons;
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const PlannedIcon& p) { return p.entry.name == "I" + std::to_string(i); }))
            << "case " << i;
    }
    // Plan order inside a tier.
    EXPECT_EQ(tiers[1].icons.front().entry.name, "I2");
    EXPECT_EQ(tiers[1].icons.back().entry.name, "I7");
}

TEST_F(PersonaViews, RowTwoNoteFollowsTheConcealment) {
    for (bool concealing : {true, false}) {
        PersonaTierStrip::concealingProbe = [concealing] { return concealing; };
        EXPECT_EQ(PersonaTierStrip::tiers({})[2].note, concealing ? "hidden until you open Row 2"
                                                                  : "behind the second divider, never on a reveal");
    }
}

TEST_F(PersonaViews, StripChipsAndRows) {
    const std::string longName(60, 'W');
    PersonaPlan plan = viewsPlanOf({icon("Tall", 20, BarCluster::time), icon("Wide", 20, BarCluster::time),
                               icon("Tiny", 20, BarCluster::time), icon("Normal", 20, BarCluster::time),
                               icon(longName, 20, BarCluster::time), icon("Flat", 20, BarCluster::time)});
    std::map<std::string, Image> images = {{"com.example.Tall", solid(30, 36)},   // 15 wide at 18 high
                                           {"com.example.Wide", solid(100, 18)},  // 100 wide
                                           {"com.example.Tiny", solid(6, 6)},     // never enlarged
                                           {"com.example.Normal", solid(40, 18)}};
    PersonaTierStrip strip(plan, images);
    const auto lay = strip.layout(10000);
    ASSERT_EQ(lay.cells.size(), 6u);
    struct Expect {
        double min, max;
    };
    const Expect widths[] = {{18, 18}, {64, 64}, {18, 18}, {40, 40}, {110, 110}, {18, 110}};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(lay.cells[i].icon.entry.name.substr(0, 8));
        EXPECT_GE(lay.cells[i].rect.width(), widths[i].min);
        EXPECT_LE(lay.cells[i].rect.width(), widths[i].max);
        EXPECT_EQ(lay.cells[i].rect.height(), 22);
        EXPECT_EQ(lay.cells[i].rect.minY(), 18);
    }
    const double flatWidth = platform::text::width("Flat", orv::Theme::ui(10, platform::FontWeight::Medium)) + 12;
    EXPECT_NEAR(lay.cells[5].rect.width(), flatWidth, 1e-6);
    EXPECT_EQ(lay.cells[1].rect.minX(), 18 + 6);
    // Two empty tiers of 18 + 22 + 10 follow the Main Stage's one row.
    EXPECT_EQ(lay.titles, (std::vector<double>{0, 50, 100}));
    EXPECT_EQ(lay.height, 150);

    // A narrow strip wraps: every chip after the first that does not fit starts a row 26 lower.
    const auto narrow = strip.layout(100);
    EXPECT_EQ(narrow.cells[0].rect.minY(), 18);
    EXPECT_EQ(narrow.cells[1].rect.minY(), 18);       // 24 + 64 fits in 100
    EXPECT_EQ(narrow.cells[2].rect.minY(), 18 + 26);  // 94 + 18 does not
    EXPECT_EQ(narrow.cells[4].rect.minX(), 0);        // the 110 chip alone, even though wider
    EXPECT_GT(narrow.height, lay.height);
}

TEST_F(PersonaViews, EmptyStripIsThreeEmptyTiersAndSaysSo) {
    PersonaTierStrip::concealingProbe = [] { return true; };
    PersonaTierStrip strip(PersonaPlan{}, {});
    EXPECT_EQ(strip.neededHeight(400), 150);
    EXPECT_EQ(strip.accessibilityLabel(), "Main Stage: none; Row 1: none; Row 2: none");
    EXPECT_EQ(strip.accessibilityRole(), "AXImage");
    EXPECT_TRUE(strip.isFlipped());
}

// ---- Gold radio

TEST_F(PersonaViews, GoldRadioIsABorderlessRadioWithAGoldDot) {
    orv::GoldRadio radio;
    EXPECT_EQ(radio.frame(), Rect(0, 0, 22, 22));
    EXPECT_EQ(radio.buttonType(), platform::ui::ButtonType::Radio);
    EXPECT_FALSE(radio.isBordered());
    EXPECT_TRUE(radio.title().empty());
    EXPECT_FALSE(radio.image());
    EXPECT_EQ(radio.focusRingMaskBounds(), Rect(3, 3, 16, 16));

    struct Case {
        Appearance look;
        bool on;
    };
    for (const Case& c : {Case{Appearance::aqua(), true}, Case{Appearance::darkAqua(), true},
                          Case{Appearance::aqua(), false}, Case{Appearance::darkAqua(), false}}) {
        radio.setState(c.on ? platform::ui::ControlState::On : platform::ui::ControlState::Off);
        auto bitmap = render(radio, c.look);
        ASSERT_TRUE(bitmap);
        const double s = bitmap->scale();
        const auto px = bitmap->pixels();
        const auto centre = px.at(int(11 * s), int(11 * s));
        const auto ring = px.at(int(4 * s), int(11 * s)); // just inside the circle's left edge
        const auto gold = orv::Chrome::gold().resolve(c.look);
        if (c.on) {
            const auto dot = *orv::GoldRadio::dotColor(c.look).resolve(c.look);
            EXPECT_NEAR(centre[0], dot.r * 255, 3);
            EXPECT_NEAR(ring[0], gold->r * 255, 3);
            EXPECT_NEAR(ring[2], gold->b * 255, 3);
        } else {
            // Off: the middle shows the background; only the ring is inked.
            const auto bg = px.at(0, 0);
            EXPECT_EQ(centre, bg);
        }
        EXPECT_TRUE(bitmap->writePNG(orvtest::SettingsKitTest::renderPath(std::string("gold-radio-") + (c.on ? "on-" : "off-") +
                                                                          (c.look.isDark() ? "dark" : "light") + ".png")).ok);
    }
}

// ---- Bar preview

TEST_F(PersonaViews, DescribeNamesGroupsRightToLeft) {
    const PersonaPlan plan = viewsPlanOf({icon("Clock", 40, BarCluster::time), icon("Calendar", 20, BarCluster::time),
                                     icon("Battery", 30, BarCluster::power),
                                     icon("Dropbox", 20, BarCluster::sync, Kind::noRoom)});
    EXPECT_EQ(PersonaBarPreview::describe(plan), std::string("Right to left: ") + orv::title(BarCluster::time) +
                                                     ": Clock, Calendar; " + orv::title(BarCluster::power) +
                                                     ": Battery");
    EXPECT_EQ(PersonaBarPreview::describe({}), "Right to left: ");
    PersonaBarPreview view(plan, std::nullopt, {}, entriesOf(plan));
    EXPECT_EQ(view.accessibilityLabel(), PersonaBarPreview::describe(plan));
}

TEST_F(PersonaViews, DeskLayoutRunsRightToLeftAtFullScale) {
    PlannedIcon camera = icon("Camera", 20, BarCluster::live, Kind::pinned);
    camera.entry.key = *orv::StageOrder::pinnedBySystem.begin();
    const PersonaPlan plan = viewsPlanOf({icon("Clock", 40, BarCluster::time), icon("Battery", 30, BarCluster::power),
                                     icon("Wifi", 20, BarCluster::connection), icon("Siri", 18, BarCluster::live, Kind::pinned),
                                     camera});
    PersonaBarPreview view(plan, std::nullopt, {}, entriesOf(plan));
    const auto lay = view.layout(800);
    EXPECT_EQ(lay.scale, 1);
    // The camera indicator macOS places itself is not drawn; Siri is.
    ASSERT_EQ(lay.pinned.size(), 1u);
    EXPECT_EQ(lay.pinned[0].entry.name, "Siri");
    EXPECT_EQ(lay.pinned[0].rect, Rect(800 - 12 - 18, 4, 18, 28));
    // Without a picture every icon is at most 26 wide.
    ASSERT_EQ(lay.icons.size(), 3u);
    double x = 800 - 12 - 18 - 8;
    EXPECT_EQ(lay.icons[0].rect, Rect(x - 26, 4, 26, 28));
    x -= 26 + 2 + 12;
    EXPECT_EQ(lay.icons[1].rect, Rect(x - 26, 4, 26, 28));
    x -= 26 + 2 + 12;
    EXPECT_EQ(lay.icons[2].rect, Rect(x - 20, 4, 20, 28));
    x -= 20 + 2;
    ASSERT_EQ(lay.brackets.size(), 3u);
    EXPECT_EQ(lay.brackets[0], Rect(800 - 12 - 18 - 8 - 26, 37, 26, 1));
    EXPECT_EQ(lay.button, Rect(x - 6 - 22, 4, 22, 28));
    EXPECT_EQ(lay.curtainX, lay.button.minX() - 6);
    EXPECT_FALSE(lay.waiting);
    EXPECT_FALSE(lay.notch);
}

TEST_F(PersonaViews, ScaleAndWaitingNote) {
    std::vector<PlannedIcon> icons;
    for (int i = 0; i < 12; ++i) icons.push_back(icon("T" + std::to_string(i), 24, BarCluster::tools));
    const double natural = 8 + 12 * (24 + 2) + 6 + 22 + 6;
    struct Case {
        double width;
        int hidden;
        double scale;
    };
    const Case cases[] = {
        {1000, 0, 1},                              // room to spare
        {200, 0, (200 - 24) / natural},            // desk without hidden icons reserves nothing
        {300, 3, (300 - 24 - 130) / natural},      // hidden icons keep 130 free for the note
        {100, 3, 0},                               // less than nothing: everything collapses
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<PlannedIcon> all = icons;
        for (int h = 0; h < c.hidden; ++h) all.push_back(icon("H" + std::to_string(h), 20, BarCluster::sync, Kind::noRoom));
        const PersonaPlan plan = viewsPlanOf(all);
        PersonaBarPreview view(plan, std::nullopt, {}, entriesOf(plan));
        const auto lay = view.layout(c.width);
        EXPECT_TRUE(near(lay.scale, c.scale)) << lay.scale;
        EXPECT_TRUE(near(lay.icons[0].rect.width(), 24 * c.scale));
        if (c.hidden > 0 && c.scale > 0) {
            ASSERT_TRUE(lay.waiting);
            EXPECT_EQ(lay.waiting->text.string(), "+3 behind the curtain");
            const double tw = platform::TextLayout(lay.waiting->text).size().width;
            EXPECT_TRUE(near(lay.waiting->origin.x, lay.curtainX - 8 - tw));
        } else if (c.hidden > 0) {
            EXPECT_FALSE(lay.waiting) << "a note running into the left margin is not drawn";
        }
    }
}

TEST_F(PersonaViews, PictureShapeDecidesAnIconsWidth) {
    struct Case {
        platform::Size picture;
        double entryWidth;
        double shown;
    };
    const Case cases[] = {
        {{22, 16}, 40, 40}, // the usual shape keeps the entry's width
        {{16, 30}, 40, 26}, // narrow: capped
        {{30, 50}, 40, 26}, // too tall: capped
        {{22, 16}, 20, 20}, // already narrow
    };
    for (const Case& c : cases) {
        PlannedIcon i = icon("Pic", c.entryWidth, BarCluster::tools);
        const PersonaPlan plan = viewsPlanOf({i});
        PersonaBarPreview view(plan, std::nullopt, {{i.entry.key, solid(c.picture.width, c.picture.height)}},
                               entriesOf(plan));
        EXPECT_EQ(view.displayWidth(i.entry), c.shown) << c.picture.width << "x" << c.picture.height;
    }
}

TEST_F(PersonaViews, LaptopPreviewFitsTheSpanBesideTheNotch) {
    const PersonaPlan plan = viewsPlanOf({icon("Clock", 40, BarCluster::time), icon("Battery", 30, BarCluster::power)});
    struct Case {
        double width;
        double room;
    };
    for (const Case& c : {Case{900, 200}, Case{300, 400}}) {
        PersonaBarPreview view(plan, c.room, {}, entriesOf(plan));
        const auto lay = view.layout(c.width);
        const double span = c.room + 22 + 44 + 12;
        const double fit = std::min((c.width - 24 - 70) / span, 1.0);
        ASSERT_TRUE(lay.notch);
        EXPECT_EQ(lay.notch->size, (platform::Size{70, 24.08}));
        EXPECT_TRUE(near(lay.notch->maxX(), c.width - 12 - span * fit));
        EXPECT_GE(lay.notch->minX(), 12 - 1e-9);
    }
}

TEST_F(PersonaViews, CaptionsTakeTwoLanesThenDrop) {
    // Tiny icons under wide captions: each caption overlaps its neighbour.
    const PersonaPlan plan = viewsPlanOf({icon("A", 2, BarCluster::agents), icon("B", 2, BarCluster::health),
                                     icon("C", 2, BarCluster::agents)});
    PersonaBarPreview view(plan, std::nullopt, {}, entriesOf(plan));
    const auto lay = view.layout(600);
    ASSERT_EQ(lay.brackets.size(), 3u);
    ASSERT_EQ(lay.captions.size(), 2u);
    const double th = platform::TextLayout(lay.captions[0].text).size().height;
    EXPECT_EQ(lay.captions[0].lane, 0);
    EXPECT_EQ(lay.captions[0].origin.y, 43);
    ASSERT_TRUE(lay.captions[0].leader) << "a caption wider than its bracket gets a leader";
    EXPECT_EQ(lay.captions[0].leader->minX(), lay.brackets[0].midX());
    EXPECT_EQ(lay.captions[1].lane, 1);
    EXPECT_TRUE(near(lay.captions[1].origin.y, 43 + th + 2));
    ASSERT_TRUE(lay.captions[1].leader);
    EXPECT_TRUE(near(lay.captions[1].leader->maxY(), lay.captions[1].origin.y + 1));
    EXPECT_EQ(lay.height, std::ceil(43 + th + 2 + th + 4));
    // No room problem on the right: the first caption never ends past 4 from the edge.
    EXPECT_LE(lay.captions[0].origin.x + platform::TextLayout(lay.captions[0].text).size().width, 600 - 4 + 1e-9);
    // No groups at all: no captions, the band and its margin only.
    EXPECT_EQ(PersonaBarPreview(PersonaPlan{}, std::nullopt, {}, {}).neededHeight(600), 42);
}

// ---- Renders to look at

TEST_F(PersonaViews, RendersLightAndDark) {
    PersonaTierStrip::concealingProbe = [] { return false; };
    std::vector<PlannedIcon> icons = {icon("Clock", 40, BarCluster::time),     icon("Battery", 30, BarCluster::power),
                                      icon("Wi-Fi", 22, BarCluster::connection), icon("Zoom", 22, BarCluster::live),
                                      icon("Dropbox", 22, BarCluster::sync, Kind::noRoom),
                                      icon("Little Snitch", 22, BarCluster::tools, Kind::keptHidden),
                                      icon("Siri", 18, BarCluster::live, Kind::pinned)};
    icons[0].entry.identifier = "orvelline.clock";
    const PersonaPlan plan = viewsPlanOf(icons);
    std::map<std::string, Image> images;
    images.emplace(icons[0].entry.key, *PersonaImages::readoutSymbol("orvelline.clock"));
    images.emplace(icons[1].entry.key, *PersonaImages::readoutSymbol("orvelline.battery"));
    images.emplace(icons[2].entry.key, *PersonaImages::readoutSymbol("orvelline.wifi"));

    for (const Appearance& look : {Appearance::aqua(), Appearance::darkAqua()}) {
        const std::string suffix = look.isDark() ? "dark" : "light";
        PersonaBarPreview desk(plan, std::nullopt, images, entriesOf(plan));
        desk.setFrame({0, 0, 560, desk.neededHeight(560)});
        PersonaBarPreview laptop(plan, 180.0, images, entriesOf(plan));
        laptop.setFrame({0, 0, 560, laptop.neededHeight(560)});
        PersonaTierStrip strip(plan, images);
        strip.setFrame({0, 0, 560, strip.neededHeight(560)});
        for (auto [view, name] : {std::pair<platform::ui::View*, const char*>{&desk, "preview-desk"},
                                  {&laptop, "preview-laptop"}, {&strip, "tier-strip"}}) {
            SCOPED_TRACE(std::string(name) + " " + suffix);
            auto bitmap = render(*view, look);
            ASSERT_TRUE(bitmap);
            EXPECT_GT(inkedPixels(*bitmap), 200);
            orvtest::expectLooksLike(*bitmap, std::string(ORV_SOURCE_DIR) + "/tests/settings/reference",
                                     std::string(name) + "-" + suffix,
                                     std::string(ORV_BINARY_DIR) + "/settings-renders",
                                     "ORV_UPDATE_SETTINGS_REFERENCES");
        }
    }
}

} // namespace
