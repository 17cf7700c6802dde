#include "Orvelline/bluetooth/BluetoothLook.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Orvelline/panels/DeviceGlyph.hpp"
#include "platform/defaults/Defaults.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"

namespace orv::BluetoothLook {
namespace {

using platform::AttributedString;
using platform::Context;
using platform::Image;
using platform::Rect;

// A 22-point template picture drawn by `draw`, described for VoiceOver.
Image barPicture(double width, const std::string& description, std::function<void(Context&)> draw) {
    auto img = Image::withHandler({std::max(width, 1.0), height}, false, [draw](Context& ctx, const Rect& r) {
        Context::Saved saved(ctx);
        ctx.translate(r.minX(), r.minY());
        draw(ctx);
        return true;
    });
    Image out = *img;
    out.setTemplate(true);
    out.setAccessibilityDescription(description);
    return out;
}

AttributedString barText(const std::string& text, double size, platform::FontWeight weight) {
    platform::TextAttributes a;
    a.font = platform::Font::monospacedDigit(size, weight);
    a.color = platform::Color::black();
    return AttributedString(text, a);
}

AttributedString levelText(const std::string& text) { return barText(text, 12, platform::FontWeight::Medium); }

double centred(double h) { return std::round((height - h) * 0.5); }

std::string percent(int level) { return std::to_string(level) + "%"; }

// The lowest level among the shown devices, when one has a level.
std::optional<int> lowest(const std::vector<BTPeer>& shown) {
    std::optional<int> low;
    for (const BTPeer& p : shown)
        if (p.level && (!low || *p.level < *low)) low = p.level;
    return low;
}

std::optional<Image> deviceGlyph(const BTPeer& peer) {
    return DeviceGlyph::image(peer.symbolName(), 13, platform::FontWeight::Regular, peer.name);
}

Image stackedColumns(const BluetoothSnapshot& snapshot, const BluetoothSnapshot::Bar& bar) {
    std::vector<BatteryLook::DeviceColumn> columns;
    for (const BTPeer& p : bar.shown) columns.push_back({p.symbolName(), *p.level});
    Image img = BatteryLook::deviceColumns(columns, {}, std::nullopt, {}, std::nullopt, platform::Color::black(), lowLevel);
    if (bar.more >= 1) img = withMore(img, bar.more, platform::Color::black());
    img.setTemplate(true);
    img.setAccessibilityDescription(accessibilityText(snapshot));
    return img;
}

} // namespace

const char* rawValue(BarStyle style) {
    switch (style) {
    case BarStyle::stacked: return "stacked";
    case BarStyle::inline_: return "inline";
    case BarStyle::rune: return "rune";
    case BarStyle::counted: return "counted";
    case BarStyle::quiet: return "quiet";
    }
    return "counted";
}

std::optional<BarStyle> styleNamed(const std::string& raw) {
    for (BarStyle s : allStyles)
        if (raw == rawValue(s)) return s;
    return std::nullopt;
}

std::string title(BarStyle style) {
    switch (style) {
    case BarStyle::stacked: return "Device over its number";
    case BarStyle::inline_: return "Device and number side by side";
    case BarStyle::rune: return "Bluetooth symbol, number when low";
    case BarStyle::counted: return "Bluetooth symbol and a count";
    case BarStyle::quiet: return "Only when something is connected";
    }
    return {};
}

std::string note(BarStyle style) {
    const std::string low = std::to_string(lowLevel) + "%.";
    switch (style) {
    case BarStyle::stacked: return "The device above its charge, in the same column shape as your battery item.";
    case BarStyle::inline_: return "The device with its charge beside it, two devices at most, then +N.";
    case BarStyle::rune:
        return "Apple's Bluetooth symbol at its true size. A charge joins it when a device drops under " + low;
    case BarStyle::counted:
        return "Apple's Bluetooth symbol with a small count of connected devices, dimmed when nothing is connected. "
               "Charges show in the battery item.";
    case BarStyle::quiet: return "Takes no room until an accessory connects. The charge shows when it drops under " + low;
    }
    return {};
}

BarStyle style() {
    const auto raw = platform::Defaults::standard().getString(styleKey);
    return raw ? styleNamed(*raw).value_or(defaultStyle) : defaultStyle;
}

Ink inkBounds(const Image& image) {
    const platform::Size size = image.size();
    const Ink whole{0, size.width};
    if (!(size.width * 4 >= 1) || !(size.height * 4 >= 1)) return whole;
    const auto bitmap = image.rasterize(4);
    if (!bitmap) return whole;
    const platform::PixelData px = bitmap->pixels();
    std::optional<int> first, last;
    for (int x = 0; x < px.width; ++x)
        for (int y = 0; y < px.height; ++y)
            if (px.alphaAt(x, y) > 0.08 * 255) {
                if (!first) first = x;
                last = x;
                break;
            }
    if (!first) return whole;
    return {*first * 0.25, (*last - *first + 1) * 0.25};
}

std::optional<Image> appleGlyph(bool off) {
    const auto glyph = platform::symbols::privateGlyph(off ? "bluetooth.slash" : "bluetooth");
    if (!glyph || glyph->size().width <= 4 || glyph->size().height <= 4) return std::nullopt;
    const Ink ink = inkBounds(*glyph);
    const Image g = *glyph;
    return barPicture(std::ceil(ink.width + 2), off ? "Bluetooth off" : "Bluetooth", [g, ink](Context& ctx) {
        ctx.drawImage(g, {1 - ink.minX, centred(g.size().height), g.size().width, g.size().height});
    });
}

Image drawnRune(bool off) {
    return barPicture(12, {}, [off](Context& ctx) {
        ctx.setStrokeColor(platform::Color::black());
        ctx.setLineWidth(1.4);
        ctx.setLineCap(platform::LineCap::Round);
        ctx.setLineJoin(platform::LineJoin::Round);
        platform::Path rune;
        rune.moveTo({2.5, 14.5}).lineTo({9, 8}).lineTo({5.75, 4.5}).lineTo({5.75, 17.5}).lineTo({9, 14}).lineTo({2.5, 7.5});
        ctx.stroke(rune);
        if (off) {
            platform::Path slash;
            slash.moveTo({1, 3.5}).lineTo({10.5, 18.5});
            ctx.stroke(slash);
        }
    });
}

Image rune(bool off) {
    if (auto g = appleGlyph(off)) return *g;
    return drawnRune(off);
}

Image withNumber(const Image& glyph, const std::optional<std::string>& text, const BluetoothSnapshot& snapshot) {
    const double gw = std::ceil(glyph.size().width);
    if (!text)
        return barPicture(gw, accessibilityText(snapshot), [glyph](Context& ctx) {
            ctx.drawImage(glyph, {0, centred(glyph.size().height), glyph.size().width, glyph.size().height});
        });
    const AttributedString t = levelText(*text);
    const platform::Size ts = platform::text::size(t);
    return barPicture(std::ceil(ts.width) + 2 + gw, accessibilityText(snapshot), [glyph, t, ts, gw](Context& ctx) {
        ctx.drawImage(glyph, {0, centred(glyph.size().height), glyph.size().width, glyph.size().height});
        ctx.drawText(t, {gw + 2, centred(ts.height) - 0.5});
    });
}

Image withCount(const Image& glyph, int count, const BluetoothSnapshot& snapshot) {
    const AttributedString t = barText(std::to_string(count), 8, platform::FontWeight::Semibold);
    const platform::Size ts = platform::text::size(t);
    const platform::Size gs = glyph.size();
    return barPicture(std::ceil(ts.width + gs.width + 0.5), accessibilityText(snapshot), [glyph, gs, t, ts](Context& ctx) {
        ctx.drawImage(glyph, {0, centred(gs.height), gs.width, gs.height});
        ctx.drawText(t, {gs.width + 0.5, height - ts.height - 2.5});
    });
}

Image dimmed(const Image& glyph, const BluetoothSnapshot& snapshot) {
    const platform::Size gs = glyph.size();
    auto img = Image::withHandler(gs, false, [glyph, gs](Context& ctx, const Rect& r) {
        Context::Saved saved(ctx);
        ctx.setAlpha(dimFraction);
        ctx.drawImage(glyph, {r.minX(), r.minY(), gs.width, gs.height});
        return true;
    });
    Image out = img ? *img : glyph;
    out.setTemplate(true);
    out.setAccessibilityDescription(accessibilityText(snapshot));
    return out;
}

Image image(const BluetoothSnapshot& snapshot) {
    const bool off = snapshot.powerOn == false;
    const BluetoothSnapshot::Bar bar = snapshot.barDevices();
    if (off || bar.shown.empty()) return rune(off);
    struct Piece {
        std::optional<Image> glyph;
        std::optional<AttributedString> text;
        double textWidth = 0, textHeight = 0;
    };
    std::vector<Piece> pieces;
    auto addText = [](Piece& p, const std::string& s) {
        p.text = levelText(s);
        const platform::Size ts = platform::text::size(*p.text);
        p.textWidth = ts.width;
        p.textHeight = ts.height;
    };
    for (const BTPeer& peer : bar.shown) {
        Piece p{.glyph = deviceGlyph(peer)};
        if (peer.level) addText(p, percent(*peer.level));
        pieces.push_back(std::move(p));
    }
    if (bar.more >= 1) {
        Piece p;
        addText(p, "+" + std::to_string(bar.more));
        pieces.push_back(std::move(p));
    }
    double width = 6.0 * double(pieces.size() - 1);
    for (const Piece& p : pieces)
        width += (p.glyph ? p.glyph->size().width : 0) + (p.text ? (p.glyph ? 2 : 0) + p.textWidth : 0);
    return barPicture(std::ceil(width), accessibilityText(snapshot), [pieces](Context& ctx) {
        double x = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const Piece& p = pieces[i];
            if (i) x += 6;
            if (p.glyph) {
                const platform::Size gs = p.glyph->size();
                ctx.drawImage(*p.glyph, {x, centred(gs.height), gs.width, gs.height});
                x += gs.width;
            }
            if (p.text) {
                if (p.glyph) x += 2;
                ctx.drawText(*p.text, {x, centred(p.textHeight) - 0.5});
                x += p.textWidth;
            }
        }
    });
}

std::optional<Image> image(const BluetoothSnapshot& snapshot, BarStyle barStyle) {
    const bool off = snapshot.powerOn == false;
    const BluetoothSnapshot::Bar bar = snapshot.barDevices();
    const std::optional<int> low = lowest(bar.shown);
    const bool isLow = low && *low < lowLevel;
    if (barStyle == BarStyle::quiet) {
        if (off || bar.shown.empty()) return std::nullopt;
        const auto lowestPeer = std::min_element(bar.shown.begin(), bar.shown.end(), [](const BTPeer& a, const BTPeer& b) {
            return a.level.value_or(1000) < b.level.value_or(1000);
        });
        const auto glyph = deviceGlyph(*lowestPeer);
        if (!glyph) return std::nullopt;
        return withNumber(*glyph, isLow ? std::optional(percent(*low)) : std::nullopt, snapshot);
    }
    if (off) return rune(true);
    switch (barStyle) {
    case BarStyle::counted: {
        const int count = int(snapshot.connected.size());
        return count == 0 ? dimmed(rune(false), snapshot) : withCount(rune(false), count, snapshot);
    }
    case BarStyle::stacked: {
        if (bar.shown.empty()) return rune(false);
        const bool allLevelled = std::all_of(bar.shown.begin(), bar.shown.end(), [](const BTPeer& p) { return p.level.has_value(); });
        return allLevelled ? stackedColumns(snapshot, bar) : image(snapshot);
    }
    case BarStyle::inline_: return image(snapshot);
    case BarStyle::rune:
        if (bar.shown.empty() || !isLow) return rune(false);
        return withNumber(rune(false), percent(*low), snapshot);
    case BarStyle::quiet: break;
    }
    return rune(false);
}

std::string accessibilityText(const BluetoothSnapshot& snapshot) {
    if (snapshot.powerOn == false) return "Bluetooth off";
    if (snapshot.connected.empty()) return "Bluetooth on, nothing connected";
    std::string out = "Bluetooth: ";
    for (size_t i = 0; i < snapshot.connected.size(); ++i) {
        const BTPeer& p = snapshot.connected[i];
        out += (i ? ", " : "") + p.name + (p.level ? " " + percent(*p.level) : "");
    }
    return out;
}

} // namespace orv::BluetoothLook
