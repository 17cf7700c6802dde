// The battery design sheets and the ballots of the small marks.
#include "Orvelline/battery/BatterySheets.hpp"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvelline/battery/BatteryItemImages.hpp"
#include "Orvelline/battery/BatteryLook.hpp"
#include "Orvelline/battery/BatteryMarks.hpp"
#include "platform/fs/Fs.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::BatteryLook {
namespace {

using platform::AttributedString;
using platform::Bitmap;
using platform::Color;
using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Image;
using platform::Rect;
using platform::Size;

platform::TextAttributes textStyle(const Font& font, const Color& color) {
    platform::TextAttributes a;
    a.font = font;
    a.color = color;
    return a;
}

void drawLine(Context& ctx, const std::string& text, double x, double y, const platform::TextAttributes& style) {
    ctx.drawText(AttributedString(text, style), {x, y});
}

// The picture drawn as it is, never recoloured as a template.
void drawPlain(Context& ctx, Image image, const Rect& into, bool hardEdges) {
    image.setTemplate(false);
    Context::Saved saved(ctx);
    if (hardEdges) ctx.setInterpolation(platform::Interpolation::None);
    ctx.drawImage(image, into);
}

// Writes the PNG of `bitmap` (or says why it could not be made) to `path`,
// naming the file as `shown`; true when written.
bool writeBitmap(const std::optional<Bitmap>& bitmap, const std::string& path, const std::string& shown) {
    const auto png = bitmap ? bitmap->pngData() : std::nullopt;
    if (!png) {
        std::printf("could not encode %s: %s\n", shown.c_str(),
                    bitmap ? "the PNG encoder failed" : "no bitmap could be made for the picture");
        return false;
    }
    if (auto written = platform::fs::writeSafe(path, *png); !written) {
        std::printf("could not write %s: %s\n", shown.c_str(), written.error.c_str());
        return false;
    }
    return true;
}

// Bitmaps' own coordinates run down: the sheets are laid out with y up.
void yUp(Context& ctx, double height) {
    if (ctx.isFlipped()) ctx.flipVertically(height);
}

// A canvas of `size` points drawn by `draw` (y up) at `scale` pixels a point.
std::optional<Bitmap> canvas(Size size, double scale, const std::function<void(Context&)>& draw) {
    auto bitmap = Bitmap::make(size, scale);
    if (!bitmap) return std::nullopt;
    Context ctx(*bitmap);
    yUp(ctx, size.height);
    draw(ctx);
    return bitmap;
}

std::string absolute(const std::string& path) {
    std::error_code ec;
    const auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.lexically_normal().string();
}

std::string inFolder(const std::string& folder, const std::string& name) { return platform::fs::join(folder, name); }

// A folder the caller named is made with its parents; a failure shows at the
// first write.
void makeFolder(const std::string& folder) { (void)platform::fs::makeDirs(folder); }

Image variant(Layout layout, int percent, bool charging, const Color& ink) {
    return itemImage(layout, percent, charging, false, std::to_string(percent) + "%", "BAT", true, ink);
}

// ---- The ballots' bar cell --------------------------------------------------------------

double ballotCapHeight() { return Font::system(9, FontWeight::Semibold).capHeight(); }

// A readout, the candidate battery column and the Wi-Fi glyph, 112 by 24
// points at twice that in pixels.
std::optional<Bitmap> barCell(int percent, const std::string& number, const std::optional<Image>& mark) {
    return canvas({112, 24}, 2, [&](Context& ctx) {
        ctx.setFillColor(Color::white(0.91));
        ctx.fillRect({0, 0, 112, 24});
        drawLine(ctx, "CPU\n48%", 4, 4, textStyle(Font::system(13, FontWeight::Medium), Color::black()));
        const Image column = columnImage(percent, false, true, number, false, std::nullopt, mark);
        drawPlain(ctx, column, {44, 1, column.size().width, column.size().height}, false);
        platform::symbols::Configuration wifi;
        wifi.pointSize = 13;
        wifi.paletteColor = Color::black();
        if (const auto glyph = platform::symbols::symbol("wifi", wifi))
            ctx.drawImage(*glyph, {44 + column.size().width + 8, 5, glyph->size().width, glyph->size().height});
    });
}

// Writes one candidate's cell; false (after its line) when it is missing.
bool writeCell(const std::string& folder, const std::string& file, int percent, const std::string& number,
               const std::optional<Image>& mark) {
    return writeBitmap(barCell(percent, number, mark), inFolder(folder, file), file);
}

} // namespace

bool variantSheet(const std::string& path, int percent, bool charging, bool dark) {
    platform::assertMain("variantSheet");
    const Color ink = dark ? Color::whiteColor() : Color::black();
    const Color note = dark ? Color::white(0.65) : Color::white(1.0 / 3);
    std::vector<Image> variants;
    double widest = 0;
    for (Layout l : allLayouts) {
        variants.push_back(variant(l, percent, charging, ink));
        widest = std::max(widest, variants.back().size().width);
    }
    const Size size{std::max(widest * 5 + 210 + 130, 1.0), 7 * 126 + 32 + 26};
    const auto noteStyle = textStyle(Font::monospacedDigit(12), note);
    const auto labelStyle = textStyle(Font::system(13, FontWeight::Semibold), ink);
    const auto bitmap = canvas(size, 1, [&](Context& ctx) {
        ctx.setFillColor(dark ? Color::white(0.13) : Color::whiteColor());
        ctx.fillRect({0, 0, size.width, size.height});
        drawLine(ctx, "at " + std::to_string(percent) + "%, on battery \u2014 width in points of menu bar", 16,
                 size.height - 22, noteStyle);
        for (size_t j = 1; j <= variants.size(); ++j) {
            const Image& v = variants[j - 1];
            const double y = size.height - 18 - 126.0 * double(j);
            drawLine(ctx, std::string(title(allLayouts[j - 1])), 16, y + 47, labelStyle);
            drawPlain(ctx, v, {210, y, v.size().width * 5, 110}, true);
            char width[32];
            std::snprintf(width, sizeof width, "%.0f pt", v.size().width);
            drawLine(ctx, width, widest * 5 + 226, y + 48, noteStyle);
        }
    });
    if (!writeBitmap(bitmap, path, path)) return false;
    std::printf("wrote %s\n", path.c_str());
    return true;
}

bool variantPNGs(const std::string& folder, int percent, bool charging, bool dark) {
    platform::assertMain("variantPNGs");
    makeFolder(folder);
    const Color ink = dark ? Color::whiteColor() : Color::black();
    nlohmann::json index = nlohmann::json::array();
    for (Layout l : allLayouts) {
        const Image v = variant(l, percent, charging, ink);
        const Size size{std::max(v.size().width * 3, 1.0), std::max(v.size().height * 3, 1.0)};
        const auto bitmap = canvas(size, 1, [&](Context& ctx) {
            ctx.setInterpolation(platform::Interpolation::High);
            drawPlain(ctx, v, {0, 0, size.width, size.height}, false);
        });
        const std::string file = std::string(rawValue(l)) + (dark ? "-dark" : "") + ".png";
        if (!writeBitmap(bitmap, inFolder(folder, file), file)) return false;
        index.push_back({{"id", rawValue(l)},
                         {"title", title(l)},
                         {"note", note(l)},
                         {"width", std::lround(v.size().width)},
                         {"file", file}});
    }
    if (auto written = platform::fs::writeSafe(inFolder(folder, "variants.json"), index.dump(2) + "\n"); !written) {
        std::printf("could not write variants.json: %s\n", written.error.c_str());
        return false;
    }
    std::printf("wrote %zu variants to %s\n", index.size(), folder.c_str());
    return true;
}

bool contactSheet(const std::string& path) {
    platform::assertMain("contactSheet");
    const Size size{1388, 410};
    const int levels[] = {0, 8, 20, 45, 80, 100};
    const char* rows[] = {"idle", "charging", "held"};
    const auto style = textStyle(Font::system(12, FontWeight::Semibold), Color::black());
    const auto bitmap = canvas(size, 1, [&](Context& ctx) {
        ctx.setFillColor(Color::whiteColor());
        ctx.fillRect({0, 0, size.width, size.height});
        for (int i = 0; i < 6; ++i) drawLine(ctx, std::to_string(levels[i]) + "%", 90 + 214.0 * i, 390, style);
        for (int r = 1; r <= 3; ++r) {
            const double y = 400 - 124.0 * r;
            drawLine(ctx, rows[r - 1], 14, y + 40, style);
            for (int i = 0; i < 6; ++i)
                drawPlain(ctx, fillGlyph(levels[i], r == 2, r == 3, {25, 12}), {90 + 214.0 * i, y, 200, 96}, true);
        }
    });
    if (!writeBitmap(bitmap, path, path)) return false;
    std::printf("wrote %s\n", path.c_str());
    return true;
}

bool markerBallot(const std::string& folder) {
    platform::assertMain("markerBallot");
    makeFolder(folder);
    const struct {
        const char* key;
        const char* marker;
        const char* description;
    } markers[] = {
        {"today", "\u25AC", "U+25AC black rectangle, today"},
        {"none", "", "nothing at all"},
        {"light", "\u2500", "U+2500 light horizontal, a thin line"},
        {"low", "\u2581", "U+2581 lower eighth block, a line sitting low"},
        {"dash", "\u2013", "an en dash, the lightest mark that is still a mark"},
        {"dot", "\u00B7", "a middle dot, a mark that is not a line at all"},
    };
    bool all = true;
    for (const auto& m : markers)
        all = writeCell(folder, std::string("marker-") + m.key + ".png", 80, std::string(m.marker) + "80%", std::nullopt) &&
              all;
    for (const auto& m : markers) {
        std::printf("marker-%s: %s", m.key, m.description);
        if (*m.marker) std::printf("  [%s]", m.marker);
        std::printf("\n");
    }
    const double cap = ballotCapHeight();
    for (PauseStyle s : allPauseStyles) {
        const Image mark = pauseMark(s, cap, Color::black(), FontWeight::Semibold);
        all = writeCell(folder, "pause-" + std::string(rawValue(s)) + ".png", 80, "80%", mark) && all;
        std::printf("pause-%s: %s, %.2fpt wide\n", std::string(rawValue(s)).c_str(), std::string(title(s)).c_str(),
                    mark.size().width);
    }
    return all;
}

bool thinBallot(const std::string& folder) {
    platform::assertMain("thinBallot");
    makeFolder(folder);
    const double cap = ballotCapHeight();
    const double gap = std::max(0.34 * cap - 1, 0.5);
    const std::pair<const char*, double> candidates[] = {
        {"now", 0.22 * cap}, {"thin1", 0.22 * cap - 0.5}, {"thin2", 0.22 * cap - 1}};
    bool all = true;
    for (const auto& [key, width] : candidates) {
        const double w = std::max(width, 0.5);
        all = writeCell(folder, std::string("thin-") + key + ".png", 76, "76%", pauseBars(cap - 1, w, gap, Color::black())) &&
              all;
        std::printf("thin-%s: bars %.2fpt wide\n", key, w);
    }
    return all;
}

bool pauseWeightBallot(const std::string& folder) {
    platform::assertMain("pauseWeightBallot");
    makeFolder(folder);
    const double cap = ballotCapHeight();
    std::vector<std::pair<std::string, Image>> candidates;
    const std::pair<const char*, FontWeight> weights[] = {
        {"ultraLight", FontWeight::UltraLight}, {"thin", FontWeight::Thin},     {"light", FontWeight::Light},
        {"regular", FontWeight::Regular},       {"medium", FontWeight::Medium}, {"semibold", FontWeight::Semibold}};
    for (const auto& [name, weight] : weights)
        candidates.emplace_back(name, pauseMark(PauseStyle::applyFill, cap, Color::black(), weight));
    if (const auto measured = applePauseGeometry(cap)) {
        const double total = 2 * measured->barW + measured->gap;
        std::printf("apple pause.fill measured: bar %.3fpt, gap %.3fpt, total %.3fpt\n", measured->barW, measured->gap,
                    total);
        for (double factor : {1.0, 0.82, 0.66, 0.52, 0.4}) {
            char name[16];
            std::snprintf(name, sizeof name, "ladder%03d", int(factor * 100 + 1e-9));
            const double bar = factor * measured->barW;
            candidates.emplace_back(name, pauseBars(cap, bar, total - 2 * bar, Color::black()));
        }
    } else {
        std::printf("apple pause.fill geometry: NOT MEASURED (the symbol did not scan as two bars)\n");
    }
    candidates.emplace_back("drawnLight", pauseMark(PauseStyle::drawnLight, cap, Color::black(), FontWeight::Semibold));
    bool all = true;
    for (const auto& [name, mark] : candidates) {
        all = writeCell(folder, "w-" + name + ".png", 80, "80%", mark) && all;
        std::printf("w-%s: %.2fpt wide\n", name.c_str(), mark.size().width);
    }
    return all;
}

bool heldBallot(const std::string& folder) {
    platform::assertMain("heldBallot");
    struct PutBack {
        HeldConcept before = heldConcept();
        ~PutBack() { heldConcept() = before; }
    } putBack;
    makeFolder(folder);
    const auto cellText = textStyle(Font::system(13, FontWeight::Medium), Color::black());
    const auto head = textStyle(Font::system(13, FontWeight::Semibold), Color::black());
    const auto titleStyle = textStyle(Font::system(15, FontWeight::Semibold), Color::black());
    const auto noteStyle = textStyle(Font::system(11.5), Color::white(0.42));
    const Size size{1270, 810};
    bool all = true;
    std::vector<std::pair<HeldConcept, std::optional<Bitmap>>> strips;
    const auto sheet = canvas(size, 1, [&](Context& ctx) {
        ctx.setFillColor(Color::white(0.97));
        ctx.fillRect({0, 0, size.width, size.height});
        const std::pair<const char*, double> heads[] = {
            {"held at 45%", 320}, {"held at 80%", 586}, {"held at 100%", 852}, {"on a real bar", 1134}};
        for (const auto& [text, x] : heads) drawLine(ctx, text, x, 784, head);
        int k = 0;
        for (HeldConcept c : allHeldConcepts) {
            heldConcept() = c;
            const double E = 792 - 152.0 * ++k, F = E + 60;
            drawLine(ctx, std::string(title(c)), 16, F + 2, titleStyle);
            ctx.drawText(AttributedString(std::string(note(c)), noteStyle), Rect{16, F - 34, 288, 34});
            const std::pair<int, double> glyphs[] = {{45, 320}, {80, 586}, {100, 852}};
            for (const auto& [percent, x] : glyphs)
                drawPlain(ctx, fillGlyph(percent, false, true, {25, 12}), {x, E, 250, 120}, true);
            ctx.setFillColor(Color::white(0.91));
            ctx.fillRect({1134, F - 12, 104, 24});
            drawLine(ctx, "81%", 1140, F - 8, cellText);
            drawPlain(ctx, fillGlyph(80, false, true, {25, 12}), {1174, F - 6, 25, 12}, false);
            drawLine(ctx, "80%", 1202, F - 8, cellText);
            strips.emplace_back(c, canvas({96, 24}, 2, [&](Context& strip) {
                strip.setFillColor(Color::white(0.91));
                strip.fillRect({0, 0, 96, 24});
                drawLine(strip, "81%", 4, 4, cellText);
                drawPlain(strip, fillGlyph(80, false, true, {25, 12}), {34, 6, 25, 12}, false);
                drawLine(strip, "80%", 62, 4, cellText);
            }));
        }
    });
    for (const auto& [c, strip] : strips) {
        const std::string file = "strip-" + std::string(rawValue(c)) + ".png";
        all = writeBitmap(strip, inFolder(folder, file), file) && all;
    }
    const std::string path = inFolder(folder, "held-ballot.png");
    if (!writeBitmap(sheet, path, "held-ballot.png")) return false;
    std::printf("wrote %s\n", path.c_str());
    return all;
}

} // namespace orv::BatteryLook

namespace orv::BatterySheets {

std::optional<std::string> outputPath(const std::optional<std::string>& given, const std::string& defaultName,
                                      bool isFolder) {
    if (given && !given->empty()) return BatteryLook::absolute(*given);
    const std::string path = platform::fs::tempDir() + defaultName;
    if (!isFolder) return path;
    std::string why;
    if (!platform::fs::makePrivateDir(path, &why)) {
        std::printf("could not use the folder %s: %s\n", path.c_str(), why.c_str());
        return std::nullopt;
    }
    return path;
}

} // namespace orv::BatterySheets
