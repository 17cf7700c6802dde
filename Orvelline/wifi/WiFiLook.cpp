#include "Orvelline/wifi/WiFiLook.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "Orvelline/bluetooth/BluetoothLook.hpp"
#include "Orvelline/wifi/WiFiSpeed.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"
#include "platform/intl/Unicode.hpp"

namespace orv {
namespace {

using platform::Context;
using platform::FontWeight;
using platform::Image;
using platform::Rect;

// Halves away from zero, as the drawing conventions say.
double roundedPt(double v) { return std::round(v); }

// A symbol with where its ink lies. A symbol's drawing follows from its
// configuration alone, so its ink (a raster at 4x to find) is measured once
// per configuration; the bar redraws with the same few every second.
struct Glyph {
    Image image;
    BluetoothLook::Ink ink;
};

std::optional<Glyph> systemSymbol(const std::string& name, double size, FontWeight weight,
                                  std::optional<double> fill = std::nullopt) {
    platform::symbols::Configuration c;
    c.pointSize = size;
    c.weight = weight;
    c.variableValue = fill;
    auto image = platform::symbols::symbol(name, c);
    if (!image) return std::nullopt;
    static std::map<std::string, BluetoothLook::Ink> inks; // main thread
    char key[96];
    std::snprintf(key, sizeof key, "|%a|%d|%d|%a", size, int(weight), fill.has_value(), fill.value_or(0));
    auto [at, fresh] = inks.try_emplace(name + key);
    if (fresh) {
        if (inks.size() > 256) { // the fill follows the signal; bounded all the same
            inks.clear();
            at = inks.try_emplace(name + key).first;
        }
        at->second = BluetoothLook::inkBounds(*image);
    }
    return Glyph{std::move(*image), at->second};
}

// The fan's fill: the signal while on, full while off.
double fanFill(const WiFiSnapshot& s) { return s.powerOn ? s.bars() : 1.0; }

struct Placed {
    Image image;
    double x = 0; // the rectangle's left edge
    double y = 0;
    double alpha = 1;
};

Image composed(double width, std::vector<Placed> parts, std::string description,
               std::function<void(Context&)> extra = {}) {
    auto img = Image::withHandler({std::max(width, 1.0), WiFiLook::height}, false,
                                  [parts = std::move(parts), extra](Context& ctx, const Rect& r) {
                                      Context::Saved saved(ctx);
                                      ctx.translate(r.minX(), r.minY());
                                      for (const auto& p : parts)
                                          ctx.drawImage(p.image, {p.x, p.y, p.image.size().width, p.image.size().height},
                                                        p.alpha);
                                      if (extra) extra(ctx);
                                      return true;
                                  });
    Image out = *img;
    out.setTemplate(true);
    out.setAccessibilityDescription(std::move(description));
    return out;
}

Glyph drawnGlyph(const Image& image) { return {image, BluetoothLook::inkBounds(image)}; }

double centredY(const Image& image) { return roundedPt((WiFiLook::height - image.size().height) / 2); }

// Two glyphs in one column, upper and lower.
Image column(const Glyph& upper, double upperAlpha, const Glyph& lower, double lowerAlpha, std::string description) {
    const double m = std::max(upper.ink.width, lower.ink.width);
    auto place = [m](const Glyph& g, double line, double alpha) {
        return Placed{g.image, roundedPt(1 + (m - g.ink.width) / 2 - g.ink.minX),
                      roundedPt(line - g.image.size().height / 2), alpha};
    };
    return composed(std::ceil(m + 2), {place(upper, 15, upperAlpha), place(lower, 6.5, lowerAlpha)},
                    std::move(description));
}

// One glyph with its ink at x = 1, centred.
Image single(const Glyph& g, std::string description) {
    return composed(std::ceil(g.ink.width + 2), {{g.image, 1 - g.ink.minX, centredY(g.image)}}, std::move(description));
}

bool cableCarries(const WiFiSnapshot& s) { return s.route && s.route->isCable(); }

std::optional<Glyph> namedGlyph(const std::string& name, const WiFiSnapshot& s, double pointSize, FontWeight weight) {
    if (name == "ethernet.mark") return drawnGlyph(WiFiLook::ethernetMark(0.67 * pointSize, weight));
    if (name == "wifi") return systemSymbol(s.onHotspot ? "personalhotspot" : "wifi", pointSize, weight, fanFill(s));
    if (name == "bolt.horizontal.fill") return systemSymbol(name, roundedPt(pointSize * 0.8), weight);
    return systemSymbol(name, pointSize, weight);
}

} // namespace

std::optional<Image> WiFiLook::glyph(const std::string& name, const WiFiSnapshot& s, double pointSize,
                                     FontWeight weight) {
    auto g = namedGlyph(name, s, pointSize, weight);
    return g ? std::optional(std::move(g->image)) : std::nullopt;
}

Image WiFiLook::ethernetMark(double h, FontWeight) {
    const double s = std::max(0.19 * h, 1.3), c = 0.4 * h, d = std::max(0.2 * h, 1.3), g = 0.14 * h;
    const double w = std::ceil(2 * (c + s / 2) + 2 * 0.16 * h + 3 * d + 2 * g), ht = std::ceil(h + s);
    auto img = Image::withHandler({w, ht}, false, [=](Context& ctx, const Rect& r) {
        Context::Saved saved(ctx);
        ctx.translate(r.minX(), r.minY());
        const double midX = w / 2, midY = ht / 2;
        ctx.setColor(platform::Color::black());
        ctx.setLineWidth(s);
        ctx.setLineCap(platform::LineCap::Round);
        ctx.setLineJoin(platform::LineJoin::Round);
        platform::Path left, right;
        left.moveTo({s / 2 + c, midY + h / 2}).lineTo({s / 2, midY}).lineTo({s / 2 + c, midY - h / 2});
        right.moveTo({w - s / 2 - c, midY + h / 2}).lineTo({w - s / 2, midY}).lineTo({w - s / 2 - c, midY - h / 2});
        ctx.stroke(left);
        ctx.stroke(right);
        for (double x : {midX - (d + g), midX, midX + (d + g)})
            ctx.fill(platform::Path::ellipse({x - d / 2, midY - d / 2, d, d}));
        return true;
    });
    Image out = *img;
    out.setTemplate(true);
    return out;
}

std::optional<Image> WiFiLook::stackedImage(const WiFiSnapshot& s, const InternetRoute&, bool cableTop) {
    const auto cable = systemSymbol("cable.connector.horizontal", 9, FontWeight::Bold);
    const auto fan = systemSymbol(s.onHotspot ? "personalhotspot" : "wifi", 9, FontWeight::Bold, fanFill(s));
    if (!cable || !fan) return std::nullopt;
    const double fanAlpha = s.powerOn && !s.associated() ? 0.4 : 1.0;
    if (cableTop) return column(*cable, 1.0, *fan, fanAlpha, accessibilityText(s));
    return column(*fan, fanAlpha, *cable, 1.0, accessibilityText(s));
}

std::optional<Image> WiFiLook::pathImage(const WiFiSnapshot& s, const InternetRoute& route, CableIcon style,
                                         CablePath path) {
    const auto [top, bottom] = CableIcons::look(style, path, route.kind);
    if (!top.empty()) {
        const auto upper = namedGlyph(top, s, 9, FontWeight::Bold), lower = namedGlyph(bottom, s, 9, FontWeight::Bold);
        if (!upper || !lower) return std::nullopt;
        const double topAlpha = top == "wifi" && s.powerOn && !s.associated() ? 0.4 : 1.0;
        return column(*upper, topAlpha, *lower, 1.0, accessibilityText(s));
    }
    const auto one = bottom == "ethernet.mark" ? std::optional(drawnGlyph(ethernetMark(8, configWeight)))
                                               : systemSymbol(bottom, configPointSize, configWeight);
    if (!one) return std::nullopt;
    return single(*one, accessibilityText(s));
}

std::optional<Image> WiFiLook::cableImage(const WiFiSnapshot& s, const InternetRoute& route, CableIcon style) {
    if (style == CableIcon::stacked || style == CableIcon::stackedCableTop)
        return stackedImage(s, route, style == CableIcon::stackedCableTop);
    if (CableIcons::drawsPath(style))
        if (const auto path = CablePaths::of(route)) return pathImage(s, route, style, *path);
    const auto main = systemSymbol(CableIcons::symbol(style, route.kind), configPointSize, configWeight);
    if (!main) return std::nullopt;
    const auto& ink = main->ink;
    std::vector<Placed> parts{{main->image, 1 - ink.minX, centredY(main->image)}};
    double width = ink.width + 2;
    if (style == CableIcon::standby && s.powerOn && s.associated()) {
        if (const auto badge = systemSymbol(s.onHotspot ? "personalhotspot" : "wifi", 9, FontWeight::Semibold, s.bars())) {
            const auto& b = badge->ink;
            parts.push_back({badge->image, 1 + ink.width + 1.5 - b.minX, centredY(badge->image) + 3, 0.4});
            width += b.width + 1.5;
        }
    }
    return composed(std::ceil(width), std::move(parts), accessibilityText(s));
}

std::optional<Image> WiFiLook::image(const WiFiSnapshot& s, CableIcon cable) {
    if (!s.hasInterface) return std::nullopt;
    if (s.route && s.route->isCable()) return cableImage(s, *s.route, cable);
    std::optional<Glyph> main;
    if (!s.powerOn) main = systemSymbol("wifi.slash", configPointSize, configWeight);
    else if (s.associated() && s.onHotspot) main = systemSymbol("personalhotspot", configPointSize, configWeight);
    else main = systemSymbol("wifi", configPointSize, configWeight, s.bars());
    if (!main) return std::nullopt;
    const auto& ink = main->ink;
    std::vector<Placed> parts{{main->image, 1 - ink.minX, centredY(main->image)}};
    double width = ink.width + 2;
    if (s.ostrivaneMissing())
        if (const auto badge = systemSymbol("exclamationmark", 8, FontWeight::Heavy)) {
            const auto& b = badge->ink;
            parts.push_back({badge->image, ink.width + 2 - b.minX, height - badge->image.size().height - 2});
            width += b.width + 1;
        }
    return composed(std::ceil(width), std::move(parts), accessibilityText(s));
}

std::optional<Image> WiFiLook::image(const WiFiSnapshot& s, const std::optional<std::pair<double, double>>& rates) {
    const auto base = image(s, CableIcons::current());
    if (!base || !rates) return base;
    platform::TextAttributes a;
    a.font = platform::Font::monospaced(9, FontWeight::Medium);
    a.color = platform::Color::black();
    const auto [down, up] = WiFiSpeed::ratePair(rates->first, rates->second);
    const platform::AttributedString upper("\u2191 " + up, a), lower("\u2193 " + down, a);
    const double uw = std::ceil(platform::text::size(upper).width), lw = std::ceil(platform::text::size(lower).width);
    const double sample = std::ceil(platform::text::size(platform::AttributedString("\u2191 99.9 MB/s", a)).width);
    const double column = std::max({uw, lw, sample});
    const double baseWidth = base->size().width;
    const double right = baseWidth + 3 + column;
    return composed(std::ceil(column + (baseWidth + 3) + 1), {{*base, 0, 0}},
                    accessibilityText(s) + ", download " + down + ", upload " + up,
                    [upper, lower, uw, lw, right](Context& ctx) {
                        ctx.drawText(upper, {right - uw, 10.5});
                        ctx.drawText(lower, {right - lw, 1.5});
                    });
}

std::string WiFiLook::accessibilityText(const WiFiSnapshot& s) {
    if (cableCarries(s)) {
        std::string text = "Internet over " + InternetRoute::label(*s.route, false);
        if (s.associated()) text += "; Wi-Fi " + s.ssid.value_or("network") + " on standby";
        return text;
    }
    if (!s.powerOn) return "Wi-Fi off";
    if (!s.associated()) return "Wi-Fi on, not connected";
    const std::string signal = s.ssid.value_or("connected") + ", " + platform::intl::asciiLower(s.quality()) + " signal";
    if (!s.onHotspot) return "Wi-Fi: " + signal;
    std::string text = "Personal Hotspot: " + signal;
    if (s.ostrivaneUp) text += ", Ostrivane connected";
    else if (s.ostrivaneMissing()) text += ", Ostrivane is off";
    return text;
}

std::string WiFiLook::symbolName(const WiFiSnapshot& s, CableIcon cable) {
    if (cableCarries(s)) return CableIcons::symbol(cable, s.route->kind);
    if (!s.powerOn) return "wifi.slash";
    if (s.associated() && s.onHotspot) return "personalhotspot";
    return "wifi";
}

} // namespace orv
