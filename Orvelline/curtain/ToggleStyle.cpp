#include "Orvelline/curtain/ToggleStyle.hpp"

#include <algorithm>

#include "Orvelline/foundation/StoredChoice.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"

namespace orv {

using platform::Color;
using platform::Context;
using platform::Image;
using platform::Path;
using platform::Rect;

namespace {

constexpr const char* kToggleDescription = "Orvelline hide toggle";
constexpr const char* kMarkerDescription = "Orvelline always-hidden line";

constexpr double kPanelWidth = 3.4;
constexpr double kPanelGap = 1.6;

// A coloured copy of a symbol, or the symbol as a template without a colour.
Image colouredSymbol(Image symbol, const std::optional<Color>& color) {
    if (!color) {
        symbol.setTemplate(true);
        return symbol;
    }
    return inkedCopy(symbol, *color);
}

// One curtain panel: flat edge at x, bulging to `bulge`, in an image `h` high.
Path panel(double x, double bulge, double h) {
    Path p;
    p.moveTo({x, 1.5}).curveTo({bulge, 5}, {bulge, h - 5}, {x, h - 1.5}).close();
    return p;
}

} // namespace

const std::vector<ToggleStyle>& ToggleStyle::all() {
    static const std::vector<ToggleStyle> styles = {
        {"compact", "Chevron", "One slim arrow. The default, and the quietest.",
         {"chevron.compact.left", "chevron.left"}, {"chevron.compact.right", "chevron.right"}, std::nullopt, false},
        {"bold", "Bold chevron", "The same arrow with more weight, easier to hit and easier to see.",
         {"chevron.left"}, {"chevron.right"}, std::nullopt, false},
        {"double", "Double chevron", "Two arrows. Reads as more than one thing waiting.",
         {"chevron.left.2", "chevron.backward.2"}, {"chevron.right.2", "chevron.forward.2"}, std::nullopt, false},
        {"triple", "Triple chevron",
         "Three arrows, drawn rather than borrowed: the system ships one and two but not three.", {}, {}, 3, false},
        {"ellipsis", "Ellipsis", "Three dots across, the way a sentence trails off. Same in both states.",
         {"ellipsis"}, {"ellipsis"}, std::nullopt, false},
        {"ellipsisCircle", "Ellipsis in a circle", "The dots, ringed. Reads as a button rather than a mark.",
         {"ellipsis.circle"}, {"ellipsis.circle"}, std::nullopt, false},
        {"triangle", "Triangle", "A solid caret. The most obviously clickable of the set.",
         {"arrowtriangle.left.fill"}, {"arrowtriangle.right.fill"}, std::nullopt, false},
        {"circleChevron", "Chevron in a circle", "The arrow, ringed. Matches the ringed ellipsis if you like a pair.",
         {"chevron.left.circle"}, {"chevron.right.circle"}, std::nullopt, false},
        {"arrow", "Arrow", "A full arrow with a tail. The plainest way to say which way it goes.",
         {"arrow.left"}, {"arrow.right"}, std::nullopt, false},
        {"curtain", "Curtain", "The Orvelline mark, halved. One panel per stage, curving the way the section opens.",
         {}, {}, std::nullopt, true},
    };
    return styles;
}

const ToggleStyle& ToggleStyle::fallback() { return all().front(); }

std::optional<ToggleStyle> ToggleStyle::style(const std::string& id) { return StoredChoice::find(all(), id); }

ToggleStyle ToggleStyle::current() { return StoredChoice::current(all(), key); }

void ToggleStyle::choose(const ToggleStyle& style) { StoredChoice::choose(key, style.id); }

std::optional<Image> ToggleStyle::systemSymbol(const std::string& name, const std::string& description) {
    platform::symbols::Configuration config;
    // The symbol box is 1.2 times the point size: this size makes it the
    // drawn images' height.
    config.pointSize = imageHeight / 1.2;
    return platform::symbols::symbol(name, config, description);
}

std::optional<Image> ToggleStyle::image(bool shut, const std::optional<SeparatorStyle::Swatch>& swatch) const {
    return image(shut, 1, swatch);
}

std::optional<Image> ToggleStyle::image(bool shut, int stage,
                                        const std::optional<SeparatorStyle::Swatch>& swatch) const {
    const SeparatorStyle::Swatch chosen = swatch ? *swatch : SeparatorStyle::currentSwatch();
    const Color ink = chosen.color.value_or(Color::label());
    const bool isTemplate = !chosen.color;
    const std::string description = stage > 1 ? kMarkerDescription : kToggleDescription;

    if (drawnCurtains) return drawCurtains(stage, shut, ink, isTemplate, description);
    if (drawnChevrons) return drawChevrons(stage, shut, ink, isTemplate, description);
    if (stage <= 1) return legacyImage(shut, chosen);

    for (const auto& name : shut ? shutSymbols : openSymbols) {
        const std::string pair = name + ".2";
        if (!platform::symbols::exists(name) || !platform::symbols::exists(pair)) continue;
        auto symbol = systemSymbol(pair, description);
        if (!symbol) return std::nullopt;
        return colouredSymbol(*symbol, chosen.color);
    }
    if (!legacyImage(shut, chosen)) return std::nullopt;
    return drawChevrons(stage, shut, ink, isTemplate, description);
}

std::optional<Image> ToggleStyle::legacyImage(bool shut, const std::optional<SeparatorStyle::Swatch>& swatch) const {
    const SeparatorStyle::Swatch chosen = swatch ? *swatch : SeparatorStyle::currentSwatch();
    if (drawnChevrons)
        return drawChevrons(*drawnChevrons, shut, chosen.color.value_or(Color::label()), !chosen.color,
                            kToggleDescription);
    for (const auto& name : shut ? shutSymbols : openSymbols) {
        if (auto symbol = systemSymbol(name, kToggleDescription)) return colouredSymbol(*symbol, chosen.color);
    }
    return std::nullopt;
}

Image ToggleStyle::drawChevrons(int count, bool pointingLeft, const Color& ink, bool isTemplate,
                                const std::string& description) {
    count = std::max(count, 0);
    Image img = *Image::withHandler({count * 4.0 + 4, imageHeight}, false,
                                    [count, pointingLeft, ink](Context& ctx, const Rect& r) {
        Context::Saved saved(ctx);
        ctx.setColor(ink);
        ctx.setLineWidth(1.6);
        ctx.setLineCap(platform::LineCap::Round);
        ctx.setLineJoin(platform::LineJoin::Round);
        for (int i = 0; i < count; ++i) {
            const double x0 = r.minX() + 2.5 + 4.0 * i;
            const double open = pointingLeft ? x0 + 3.5 : x0;
            const double point = pointingLeft ? x0 : x0 + 3.5;
            Path p;
            p.moveTo({open, r.minY() + 2.5}).lineTo({point, r.midY()}).lineTo({open, r.maxY() - 2.5});
            ctx.stroke(p);
        }
        return true;
    });
    img.setTemplate(isTemplate);
    img.setAccessibilityDescription(description);
    return img;
}

Image ToggleStyle::drawCurtains(int count, bool pointingLeft, const Color& ink, bool isTemplate,
                                const std::string& description) {
    count = std::max(count, 0);
    const double w = count * kPanelWidth + 4 + std::max(count - 1, 0) * kPanelGap;
    Image img = *Image::withHandler({w, imageHeight}, false, [count, pointingLeft, ink](Context& ctx, const Rect& r) {
        Context::Saved saved(ctx);
        ctx.setColor(ink);
        for (int i = 0; i < count; ++i) {
            const double offset = 5.0 * i;
            const double x = pointingLeft ? r.maxX() - 2 - offset : r.minX() + 2 + offset;
            const double bulge = pointingLeft ? x - kPanelWidth : x + kPanelWidth;
            ctx.fill(panel(x, bulge, r.height()));
        }
        return true;
    });
    img.setTemplate(isTemplate);
    img.setAccessibilityDescription(description);
    return img;
}

Image ToggleStyle::pairedCurtainDecoy() {
    return *Image::withHandler({12.8, imageHeight}, false, [](Context& ctx, const Rect& r) {
        Context::Saved saved(ctx);
        ctx.setColor(Color::black());
        const double mid = r.midX();
        const double left = mid - 1 - kPanelWidth, right = mid + 1 + kPanelWidth;
        ctx.fill(panel(left, left + kPanelWidth, r.height()));
        ctx.fill(panel(right, right - kPanelWidth, r.height()));
        return true;
    });
}

} // namespace orv
