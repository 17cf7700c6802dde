// The charge-state marks, the pause styles and the held mark's centring.
#include "Orvelline/battery/BatteryMarks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "Orvelline/battery/BatteryItemImages.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/runloop/MainLoop.hpp"

namespace orv::BatteryLook {
namespace {

using platform::Color;
using platform::Context;
using platform::Image;
using platform::Path;
using platform::Rect;
using platform::Size;

// A degenerate side (not finite, under a point) becomes one point.
Size guarded(Size s) {
    auto side = [](double v) { return std::isfinite(v) && v >= 1 ? v : 1.0; };
    return {side(s.width), side(s.height)};
}

Image drawnMark(Size size, std::function<void(Context&)> draw) {
    auto img = Image::withHandler(size, false, [draw = std::move(draw)](Context& ctx, const Rect& rect) {
        Context::Saved saved(ctx);
        ctx.translate(rect.minX(), rect.minY());
        draw(ctx);
        return true;
    });
    if (!img) img = Image::withHandler({1, 1}, false, [](Context&, const Rect&) { return true; });
    img->setTemplate(false);
    return *img;
}

// Two upright rounded bars of width w, g apart, h tall.
Image twoBars(double w, double g, double h, const Color& color, bool guard) {
    const Size size = guard ? guarded({2 * w + g, h}) : Size{2 * w + g, h};
    return drawnMark(size, [=](Context& ctx) {
        ctx.setFillColor(color);
        ctx.fill(Path::roundedRect({0, 0, w, h}, w / 2));
        ctx.fill(Path::roundedRect({w + g, 0, w, h}, w / 2));
    });
}

Image pausedBars(bool unsupervised, double c, const Color& color) {
    const double w = std::max((unsupervised ? 0.30 : 0.22) * c - 0.5, 0.5);
    const double g = std::max(0.34 * c - 1.0, 0.5);
    return twoBars(w, g, c - 1, color, false);
}

std::map<double, std::optional<PauseGeometry>>& geometryCache() {
    static std::map<double, std::optional<PauseGeometry>> cache;
    return cache;
}
int geometryScans = 0;

struct Run {
    int start, length;
    int end() const { return start + length; }
};

// Maximal runs of `inked(x)` over 0..width, one open at the right edge ending there.
template <typename Inked>
std::vector<Run> runsAcross(int width, Inked inked) {
    std::vector<Run> runs;
    int start = -1;
    for (int x = 0; x < width; ++x) {
        if (inked(x)) {
            if (start < 0) start = x;
        } else if (start >= 0) {
            runs.push_back({start, x - start});
            start = -1;
        }
    }
    if (start >= 0) runs.push_back({start, width - start});
    return runs;
}

std::optional<PauseGeometry> measurePause(double h) {
    ++geometryScans;
    const Image mark = pauseMark(PauseStyle::applyFill, 8 * h, Color::black(), platform::FontWeight::Semibold);
    const platform::PixelData px = mark.tiffRepresentation();
    if (px.empty() || px.width < 3 || px.height < 3) return std::nullopt;
    const int row = px.height / 2;
    const auto runs = runsAcross(px.width, [&](int x) { return px.alphaAt(x, row) > 0.35 * 255; });
    if (runs.size() != 2) return std::nullopt;
    const double s = px.width / mark.size().width;
    return PauseGeometry{runs[0].length / s / 8, (runs[1].start - runs[0].end()) / s / 8};
}

} // namespace

std::string_view rawValue(PauseStyle s) {
    switch (s) {
    case PauseStyle::applyFill: return "applyFill";
    case PauseStyle::applyCircle: return "applyCircle";
    case PauseStyle::applyCircleOutline: return "applyCircleOutline";
    case PauseStyle::drawnMatched: return "drawnMatched";
    case PauseStyle::drawnLight: return "drawnLight";
    }
    return "";
}

std::string_view title(PauseStyle s) {
    switch (s) {
    case PauseStyle::applyFill: return "Apple's pause";
    case PauseStyle::applyCircle: return "Apple's pause in a filled circle";
    case PauseStyle::applyCircleOutline: return "Apple's pause in an outlined circle";
    case PauseStyle::drawnMatched: return "Drawn, matched to the digits";
    case PauseStyle::drawnLight: return "Drawn, lighter, more air";
    }
    return "";
}

std::optional<std::string_view> symbol(PauseStyle s) {
    switch (s) {
    case PauseStyle::applyFill: return "pause.fill";
    case PauseStyle::applyCircle: return "pause.circle.fill";
    case PauseStyle::applyCircleOutline: return "pause.circle";
    default: return std::nullopt;
    }
}

std::optional<PauseStyle> pauseStyleNamed(std::string_view raw) {
    for (PauseStyle s : allPauseStyles)
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

Image pausedChargingMark(double capHeight, const Color& color) { return pausedBars(false, capHeight, color); }

Image clamshellMark(bool unsupervised, double capHeight, const Color& color) {
    return pausedBars(unsupervised, capHeight, color);
}

Image clamshellLidMark(bool unsupervised, double c, const Color& color) {
    const double length = 0.95 * c, t = unsupervised ? 1.5 : 1.0;
    const Size size = guarded({length, c - 1});
    return drawnMark(size, [=](Context& ctx) {
        ctx.setFillColor(color);
        ctx.fill(Path::roundedRect({0, (size.height - t) / 2, length, t}, t / 2));
    });
}

Image chargingBoltMark(double c, const Color& color) {
    const double h = c + 1;
    const auto bolt = platform::symbols::symbol("bolt.fill", {}, "charging");
    if (!bolt) return drawnMark({1, h}, [](Context&) {});
    const double w = h * bolt->size().width / std::max(bolt->size().height, 1.0);
    return drawnMark(guarded({w, h}), [=](Context& ctx) {
        const Rect r{0, 0, w, h};
        ctx.drawImage(*bolt, r);
        ctx.setFillColor(color);
        ctx.setCompositeOp(platform::CompositeOp::SourceAtop);
        ctx.fillRect(r);
    });
}

std::vector<Mark> columnMarks(bool pausedMarkOn, bool clamshellShowing, bool clamshellSwitch) {
    std::vector<Mark> marks;
    if (clamshellShowing && clamshellSwitch) marks.push_back(Mark::clamshellLid);
    if (pausedMarkOn) marks.push_back(Mark::pausedCharging);
    return marks;
}

std::optional<Image> joinedMarks(const std::vector<Image>& marks) {
    if (marks.empty()) return std::nullopt;
    if (marks.size() == 1) return marks.front();
    double H = 0, W = 2.0 * double(marks.size() - 1);
    for (const Image& m : marks) {
        H = std::max(H, m.size().height);
        W += m.size().width;
    }
    return drawnMark(guarded({W, H}), [=](Context& ctx) {
        double x = 0;
        for (const Image& m : marks) {
            const Size s = m.size();
            ctx.drawImage(m, {x, (H - s.height) / 2, s.width, s.height});
            x += s.width + 2;
        }
    });
}

Image pauseMark(PauseStyle style, double h, const Color& color, platform::FontWeight weight) {
    if (const auto name = symbol(style)) {
        platform::symbols::Configuration config;
        config.pointSize = 1.42 * h;
        config.weight = weight;
        config.paletteColor = color;
        if (auto configured = platform::symbols::symbol(*name, config, "charge held")) {
            const Size s0 = configured->size();
            if (!(s0.height > 0)) return *configured;
            const double w = s0.width * h / s0.height;
            const Image sym = *configured;
            return drawnMark(guarded({w, h}), [=](Context& ctx) { ctx.drawImage(sym, {0, 0, w, h}); });
        }
        style = PauseStyle::drawnLight;
    }
    const bool matched = style == PauseStyle::drawnMatched;
    return twoBars((matched ? 0.30 : 0.22) * h, (matched ? 0.26 : 0.34) * h, h, color, true);
}

Image pauseBars(double height, double barW, double gap, const Color& color) {
    return twoBars(barW, gap, height, color, false);
}

std::optional<PauseGeometry> applePauseGeometry(double height) {
    platform::assertMain("applePauseGeometry");
    auto& cache = geometryCache();
    if (auto it = cache.find(height); it != cache.end()) return it->second;
    return cache[height] = measurePause(height);
}

int pauseGeometryScans() { return geometryScans; }

std::pair<int, int>& markCentreSplit() {
    static std::pair<int, int> split{0, 0};
    return split;
}

std::optional<double> markCentreDelta(bool printing) {
    auto say = [&](const char* line) {
        if (printing) std::printf("%s\n", line);
    };
    const platform::Font font = platform::Font::system(9, platform::FontWeight::Semibold);
    const Image bars = pausedChargingMark(font.capHeight(), Color::black());
    const Image sample = columnImage(76, false, true, "76%", false, std::nullopt, bars);
    const Size size = sample.size();
    auto bitmap = platform::Bitmap::makePixels(int(std::lround(size.width * 2)), int(std::lround(size.height * 2)), 2);
    if (!bitmap) {
        say("mark-centre: NOT MEASURED (no bitmap)");
        return std::nullopt;
    }
    {
        Context ctx(*bitmap);
        sample.drawIn(ctx, {0, 0, size.width, size.height});
    }
    const platform::PixelData px = bitmap->pixels();
    auto ink = [&](int x, int y) { return px.alphaAt(x, y) > 0.35 * 255; };
    auto rowInked = [&](int y) {
        for (int x = 0; x < px.width; ++x)
            if (ink(x, y)) return true;
        return false;
    };
    // The line band: the lowest inked rows (above the top row), grown upwards.
    int bottom = 0, top = 0;
    for (int y = px.height - 1; y > 0; --y)
        if (rowInked(y)) {
            bottom = top = y;
            while (top > 0 && rowInked(top - 1)) --top;
            break;
        }
    const auto runs = runsAcross(px.width, [&](int x) {
        for (int y = top; y <= bottom; ++y)
            if (ink(x, y)) return true;
        return false;
    });
    char line[160];
    if (runs.size() < 3) {
        std::snprintf(line, sizeof line, "mark-centre: NOT MEASURED (%zu runs, need two bars plus the number)",
                      runs.size());
        say(line);
        return std::nullopt;
    }
    std::snprintf(line, sizeof line, "line band rows %d...%d, %zu runs across it", top, bottom, runs.size());
    say(line);
    // First and last inked band rows between two columns.
    auto extent = [&](int from, int to) -> std::optional<std::pair<int, int>> {
        std::optional<std::pair<int, int>> e;
        for (int y = top; y <= bottom; ++y)
            for (int x = from; x < to; ++x)
                if (ink(x, y)) {
                    if (!e) e = std::pair{y, y};
                    e->second = y;
                    break;
                }
        return e;
    };
    const auto mark = extent(runs[0].start, runs[1].end()), digits = extent(runs[2].start, px.width);
    if (!mark || !digits) {
        say("mark-centre: NOT MEASURED (no ink)");
        return std::nullopt;
    }
    const int above = mark->first - digits->first, below = digits->second - mark->second;
    const double markCentre = (mark->first + mark->second) / 2.0, digitsCentre = (digits->first + digits->second) / 2.0;
    const double delta = digitsCentre - markCentre;
    if (printing) {
        std::printf("space ABOVE the bars %d device px, BELOW %d device px\n", above, below);
        std::printf("mark   ink rows %d..%d  centre %.2f\n", mark->first, mark->second, markCentre);
        std::printf("digits ink rows %d..%d  centre %.2f\n", digits->first, digits->second, digitsCentre);
        std::printf("mark sits %.2f device pixels %s of the digits' centre\n", std::abs(delta),
                    delta > 0 ? "ABOVE" : "below");
    }
    markCentreSplit() = {above, below};
    return delta;
}

bool markCentreReport() { return markCentreDelta(true).has_value(); }

} // namespace orv::BatteryLook
