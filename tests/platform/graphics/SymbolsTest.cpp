// The symbol table: every name the app uses draws something recognisable,
// unknown names draw nothing, and the shape constraints hold on pixels.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "platform/fs/Fs.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Symbols.hpp"
#include "tests/platform/graphics/Gallery.hpp"
#include "tests/platform/graphics/PixelHelpers.hpp"

using namespace platform;

namespace {

// Every name the app asks for.
const char* const kNames[] = {
    "chevron.compact.left", "chevron.compact.right", "chevron.left", "chevron.right", "chevron.left.2",
    "chevron.right.2", "chevron.backward.2", "chevron.forward.2", "chevron.forward", "chevron.down", "chevron.up",
    "ellipsis", "ellipsis.circle", "arrowtriangle.left.fill", "arrowtriangle.right.fill",
    "chevron.left.circle", "chevron.right.circle", "arrow.left", "arrow.right", "music.note", "checkmark",
    "clock", "cloud.sun", "battery.75percent", "wifi", "antenna.radiowaves.left.and.right",
    "gauge.with.dots.needle.50percent", "gauge.with.dots.needle.33percent", "waveform", "display.2",
    "sparkles", "wrench.and.screwdriver", "arrow.triangle.2.circlepath", "square.grid.2x2",
    "person.crop.rectangle.stack", "gearshape", "menubar.rectangle", "rectangle.3.group", "battery.100",
    "chart.bar", "text.badge.checkmark", "person.crop.circle", "battery.0percent", "battery.0",
    "battery.25percent", "battery.25", "battery.50percent", "battery.50", "battery.75",
    "battery.100percent", "battery.100percent.bolt", "battery.100.bolt", "bolt.fill",
    "powerplug.portrait.fill", "pause.fill", "pause.circle.fill", "pause.circle", "airpods", "airpods.pro",
    "airpodspro", "airpods.max", "airpodsmax", "airpods.pro.chargingcase.wireless.fill",
    "airpodspro.chargingcase.wireless.fill", "airpods.chargingcase.wireless.fill",
    "airpods.chargingcase.fill", "earbuds", "headphones", "magicmouse", "keyboard", "trackpad",
    "rectangle.and.hand.point.up.left.fill", "applepencil", "hifispeaker", "gamecontroller",
    "dot.radiowaves.right", "laptopcomputer", "desktopcomputer", "macstudio", "macmini", "macpro.gen3",
    "sun.max.fill", "moon.stars.fill", "cloud.sun.fill", "cloud.moon.fill", "cloud.fill",
    "cloud.sun.rain.fill", "cloud.moon.rain.fill", "cloud.bolt.rain.fill", "cloud.hail.fill",
    "cloud.sleet.fill", "cloud.snow.fill", "cloud.fog.fill", "wind", "thermometer.medium",
    "exclamationmark.triangle", "arrow.clockwise", "cpu", "plus", "minus.circle", "arrow.up",
    "mappin.and.ellipse", "location.fill", "location.slash", "line.3.horizontal", "wifi.slash",
    "personalhotspot", "exclamationmark", "cable.connector.horizontal", "bolt.horizontal.fill", "network",
    "globe", "wifi.exclamationmark", "lock", "lock.fill", "plus.circle", "checkmark.circle.fill", "circle",
    "hand.raised.fill", "exclamationmark.triangle.fill", "gearshape.arrow.triangle.2.circlepath",
    "square.and.arrow.down.on.square", "accessibility", "rectangle.dashed.badge.record", "externaldrive",
    "camera", "mic", "gearshape.2", "location", "person.2", "calendar", "checklist", "photo", "power",
    "bell.badge", "lock.shield", "xmark", "lightbulb.fill", "ladybug.fill", "text.bubble.fill", "lightbulb",
    "ladybug", "envelope", "xmark.circle.fill", "dollarsign.circle.fill", "checkmark.seal.fill",
    "doc.on.doc", "photo.badge.exclamationmark", "camera.viewfinder",
    "iphone.gen3.radiowaves.left.and.right",
};

PixelData white(const Image& img, double scale) {
    return img.tinted(Color::whiteColor()).rasterize(scale)->pixels();
}

} // namespace

TEST(Symbols, EveryNameTheAppUsesResolvesToATemplateWithInk) {
    for (const char* name : kNames) {
        auto img = symbols::symbol(name);
        ASSERT_TRUE(img) << name;
        EXPECT_TRUE(img->isTemplate()) << name;
        EXPECT_EQ(img->size().height, 15.5) << name; // uniform box at 13 pt
        double cov = orvtest::coverage(white(*img, 2));
        EXPECT_GT(cov, 0.04) << name;
        EXPECT_LT(cov, 0.9) << name;
    }
}

// The list above is kept by hand; this reads the names the product's own
// source asks for (a symbol-shaped literal on a line that draws or names a
// symbol, in a family the table draws) so a name added there without a
// drawing is seen.
TEST(Symbols, EveryNameTheSourceAsksForExists) {
    namespace sfs = std::filesystem;
    std::set<std::string> families;
    for (const auto& n : symbols::allNames()) families.insert(n.substr(0, n.find('.')));
    const std::regex literal("\"([a-z][a-z0-9]*(\\.[a-z0-9]+)+)\"");
    std::set<std::string> asked, missing;
    for (const char* folder : {"Orvelline", "QVMenuKit", "platform/ui"}) {
        for (const auto& entry : sfs::recursive_directory_iterator(sfs::path(ORV_SOURCE_DIR) / folder)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                std::string lower = line;
                for (auto& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                // Event-log keys share the families' words without naming symbols.
                if (lower.find("symbol") == std::string::npos || line.find("EventLog") != std::string::npos) continue;
                for (std::sregex_iterator it(line.begin(), line.end(), literal), end; it != end; ++it) {
                    const std::string name = (*it)[1];
                    if (!families.count(name.substr(0, name.find('.')))) continue;
                    asked.insert(name);
                    if (!symbols::exists(name)) missing.insert(name + " (" + entry.path().filename().string() + ")");
                }
            }
        }
    }
    EXPECT_GT(asked.size(), 20u) << "the source read finds the names it asks for";
    EXPECT_TRUE(asked.count("chevron.up")) << "the kit menu's scroll arrow is read";
    for (const auto& m : missing) ADD_FAILURE() << "asked for but not drawn: " << m;
}

TEST(Symbols, UnknownAndForbiddenNamesGiveNoImage) {
    for (const char* name : {"no.such.symbol.exists.anywhere", "no.such.symbol.at.all", "orvelline.mic.pod.clip",
                             "orvelline.anything", "ethernet.mark", "wifi.2", "clock.2", "battery.2", ""})
        EXPECT_FALSE(symbols::symbol(name)) << name;
    for (const auto& n : symbols::allNames()) {
        EXPECT_NE(n.rfind("orvelline.", 0), 0u) << n;
        if (n.size() > 2 && n.substr(n.size() - 2) == ".2") {
            EXPECT_TRUE(n == "chevron.left.2" || n == "chevron.right.2" || n == "chevron.backward.2" ||
                        n == "chevron.forward.2" || n == "display.2" || n == "gearshape.2" || n == "person.2")
                << n;
        }
    }
}

TEST(Symbols, BadSizesAndTheMissingSwitch) {
    for (double s : {0.0, -3.0, std::nan(""), 1e9}) {
        EXPECT_FALSE(symbols::symbol("wifi", s)) << s;
    }
    symbols::markMissing("battery.100percent");
    EXPECT_FALSE(symbols::symbol("battery.100percent"));
    EXPECT_FALSE(symbols::exists("battery.100percent"));
    EXPECT_TRUE(symbols::symbol("battery.100"));
    symbols::clearMissing();
    EXPECT_TRUE(symbols::symbol("battery.100percent"));
}

TEST(Symbols, UniformBoxAndConfiguration) {
    EXPECT_EQ(symbols::boxHeight(13), 15.5);
    EXPECT_EQ(symbols::boxHeight(9), 11);
    EXPECT_EQ(symbols::boxHeight(14), 17);
    auto a = symbols::symbol("pause.fill", 14, FontWeight::Semibold);
    auto b = symbols::symbol("pause.circle.fill", 14, FontWeight::Semibold);
    EXPECT_EQ(a->size().height, b->size().height);
    // Heavier weights carry more ink.
    auto light = orvtest::coverage(white(*symbols::symbol("circle", 13, FontWeight::Light), 4));
    auto heavy = orvtest::coverage(white(*symbols::symbol("circle", 13, FontWeight::Heavy), 4));
    EXPECT_GT(heavy, light * 1.5);
    // A palette colour draws in that colour and is not a template.
    symbols::Configuration c;
    c.paletteColor = Color::srgb(1, 0, 0);
    auto red = symbols::symbol("bolt.fill", c, "Charging");
    EXPECT_FALSE(red->isTemplate());
    EXPECT_EQ(red->accessibilityDescription(), "Charging");
    EXPECT_GT(orvtest::countPixels(red->rasterize(2)->pixels(),
                                   [](orvtest::Px p) { return p == orvtest::Px{255, 0, 0, 255}; }), 20);
}

TEST(Symbols, ShapeConstraints) {
    // wifi tinted white at 13 pt is an outline.
    double wifi = orvtest::coverage(white(*symbols::symbol("wifi"), 2), 20);
    EXPECT_GT(wifi, 0.05);
    EXPECT_LT(wifi, 0.70);
    EXPECT_GT(symbols::symbol("chevron.left.2")->size().width,
              symbols::symbol("chevron.compact.left")->size().width);
    // pause.fill at 8x: exactly two bars across the middle row.
    auto pause = white(*symbols::symbol("pause.fill"), 8);
    int runs = 0;
    bool in = false;
    for (int x = 0; x < pause.width; ++x) {
        bool ink = pause.alphaAt(x, pause.height / 2) > 127;
        if (ink && !in) ++runs;
        in = ink;
    }
    EXPECT_EQ(runs, 2);
    // bolt.fill has a solid core.
    auto bolt = white(*symbols::symbol("bolt.fill"), 4);
    EXPECT_GT(orvtest::countPixels(bolt, [](orvtest::Px p) { return p[3] > 242; }), 50);
}

TEST(Symbols, VariableValueFillsArcsInOrder) {
    auto solid = [](double v) {
        symbols::Configuration c;
        c.variableValue = v;
        auto px = white(*symbols::symbol("wifi", c), 4);
        // Faint parts stay visible above the 0.08 ink threshold.
        EXPECT_GT(orvtest::countPixels(px, [](orvtest::Px p) { return p[3] > 0.08 * 255; }),
                  orvtest::countPixels(px, [](orvtest::Px p) { return p[3] > 0.95 * 255; }) - 1);
        return orvtest::countPixels(px, [](orvtest::Px p) { return p[3] > 0.95 * 255; });
    };
    double v0 = solid(0), v1 = solid(0.01), v34 = solid(0.34), v67 = solid(0.67), v100 = solid(1.0);
    EXPECT_EQ(v0, 0);
    EXPECT_LT(v0, v1);
    EXPECT_LT(v1, v34);
    EXPECT_LT(v34, v67);
    EXPECT_LT(v67, v100);
    symbols::Configuration c;
    c.variableValue = 0;
    auto faint = white(*symbols::symbol("personalhotspot", c), 4);
    EXPECT_GT(orvtest::coverage(faint, int(0.08 * 255)), 0.02);
}

TEST(Symbols, CutOutsStayInsideTheSymbol) {
    // pause.circle.fill punches its bars; drawn over a red ground the red
    // shows through the bars instead of being erased.
    auto bm = Bitmap::make({20, 20}, 4);
    {
        Context ctx(*bm);
        ctx.setFillColor(Color::srgb(1, 0, 0));
        ctx.fillRect({0, 0, 20, 20});
        auto img = symbols::symbol("pause.circle.fill");
        ctx.drawImage(*img, {0, 0, img->size().width, img->size().height});
    }
    EXPECT_EQ(orvtest::countPixels(bm->pixels(), [](orvtest::Px p) { return p[3] < 255; }), 0);
}

TEST(Symbols, PrivateBluetoothGlyphs) {
    auto bt = symbols::privateGlyph("bluetooth");
    ASSERT_TRUE(bt);
    EXPECT_EQ(bt->size().height, 22);
    EXPECT_TRUE(symbols::privateGlyph("bluetooth.slash"));
    EXPECT_FALSE(symbols::privateGlyph("bluetooth.2"));
    symbols::setPrivateGlyphsPresent(false);
    EXPECT_FALSE(symbols::privateGlyph("bluetooth"));
    symbols::setPrivateGlyphsPresent(true);
}

TEST(Gallery, BothAppearancesRenderEverySymbolAndColour) {
    std::string dir = std::string(ORV_BINARY_DIR) + "/gallery";
    fs::makeDirs(dir, 0755);
    for (auto ap : {Appearance::aqua(), Appearance::darkAqua()}) {
        auto sheet = orvtest::renderGallery(ap);
        ASSERT_TRUE(sheet);
        auto px = sheet->bitmap.pixels();
        double s = sheet->bitmap.scale();
        // Every symbol cell holds ink in the label's tone for this appearance.
        EXPECT_EQ(sheet->symbolCells.size(), symbols::allNames().size());
        for (const auto& [name, r] : sheet->symbolCells) {
            int dark = 0, lightPx = 0;
            for (int y = int(r.minY() * s); y < int(r.maxY() * s); ++y)
                for (int x = int(r.minX() * s); x < int(r.maxX() * s); ++x) {
                    auto p = px.at(x, y);
                    dark += p[0] < 60 && p[1] < 60 && p[2] < 60;
                    lightPx += p[0] > 200 && p[1] > 200 && p[2] > 200;
                }
            EXPECT_GT(ap.isDark() ? lightPx : dark, 8) << name;
        }
        // Swatches show the appearance's own palette.
        auto centre = [&](const Rect& r) { return px.at(int(r.midX() * s), int(r.midY() * s)); };
        auto red = centre(sheet->swatches[6].second);
        EXPECT_EQ(red[1], ap.isDark() ? 69 : 59);
        auto controlBg = centre(sheet->swatches[4].second);
        EXPECT_EQ(controlBg[0], ap.isDark() ? 30 : 255);
        EXPECT_TRUE(sheet->bitmap.writePNG(dir + "/gallery-" + (ap.isDark() ? "dark" : "light") + ".png"));
    }
    // A large sheet for looking at the drawings' details.
    auto large = orvtest::renderGallery(Appearance::aqua(), 1, 40);
    ASSERT_TRUE(large);
    EXPECT_TRUE(large->bitmap.writePNG(dir + "/gallery-symbols-40pt.png"));
}
