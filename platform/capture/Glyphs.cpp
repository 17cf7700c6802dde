#include "platform/capture/Glyphs.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "platform/fs/Fs.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Symbols.hpp"
#include "platform/graphics/Text.hpp"

namespace platform::capture {
namespace {

// Each glyph draws in a unit square mapped onto an s x s square at (x, y).
struct Unit {
    double x, y, s;
    Point p(double u, double v) const { return {x + u * s, y + v * s}; }
    Rect r(double u, double v, double w, double h) const { return {x + u * s, y + v * s, w * s, h * s}; }
    double len(double u) const { return u * s; }
};

Path polygon(const Unit& u, std::initializer_list<std::pair<double, double>> pts) {
    Path path;
    bool first = true;
    for (auto [a, b] : pts) {
        if (first) path.moveTo(u.p(a, b));
        else path.lineTo(u.p(a, b));
        first = false;
    }
    path.close();
    return path;
}

void strokeWith(Context& ctx, const Unit& u, double width, const Path& p) {
    ctx.setLineWidth(u.len(width));
    ctx.setLineCap(LineCap::Round);
    ctx.setLineJoin(LineJoin::Round);
    ctx.stroke(p);
}

thread_local Color tlColor = Color::black(); // the colour of the glyph being drawn

using Draw = std::function<void(Context&, const Unit&, const Rect& box)>;

const std::map<std::string, Draw>& table() {
    static const std::map<std::string, Draw> t = {
        {"circle", [](Context& c, const Unit& u, const Rect&) { c.fill(Path::ellipse(u.r(0.1, 0.1, 0.8, 0.8))); }},
        {"ring", [](Context& c, const Unit& u, const Rect&) { strokeWith(c, u, 0.14, Path::ellipse(u.r(0.15, 0.15, 0.7, 0.7))); }},
        {"square", [](Context& c, const Unit& u, const Rect&) { c.fill(Path::roundedRect(u.r(0.12, 0.12, 0.76, 0.76), u.len(0.15))); }},
        {"triangle", [](Context& c, const Unit& u, const Rect&) { c.fill(polygon(u, {{0.5, 0.08}, {0.94, 0.88}, {0.06, 0.88}})); }},
        {"diamonds",
         [](Context& c, const Unit& u, const Rect&) {
             for (auto [cx, cy] : {std::pair{0.28, 0.25}, {0.72, 0.25}, {0.28, 0.62}, {0.72, 0.62}})
                 c.fill(polygon(u, {{cx, cy - 0.17}, {cx + 0.2, cy}, {cx, cy + 0.17}, {cx - 0.2, cy}}));
             c.fill(polygon(u, {{0.5, 0.74}, {0.68, 0.86}, {0.5, 0.97}, {0.32, 0.86}}));
         }},
        {"shield",
         [](Context& c, const Unit& u, const Rect&) {
             Path p;
             p.moveTo(u.p(0.5, 0.05)).lineTo(u.p(0.88, 0.2)).lineTo(u.p(0.85, 0.55));
             p.curveTo(u.p(0.8, 0.78), u.p(0.62, 0.9), u.p(0.5, 0.96));
             p.curveTo(u.p(0.38, 0.9), u.p(0.2, 0.78), u.p(0.15, 0.55)).lineTo(u.p(0.12, 0.2)).close();
             c.fill(p);
         }},
        {"hexagon",
         [](Context& c, const Unit& u, const Rect&) {
             c.fill(polygon(u, {{0.5, 0.05}, {0.9, 0.28}, {0.9, 0.72}, {0.5, 0.95}, {0.1, 0.72}, {0.1, 0.28}}));
         }},
        {"bolt",
         [](Context& c, const Unit& u, const Rect&) {
             c.fill(polygon(u, {{0.58, 0.02}, {0.18, 0.56}, {0.46, 0.56}, {0.38, 0.98}, {0.82, 0.42}, {0.54, 0.42}}));
         }},
        {"star",
         [](Context& c, const Unit& u, const Rect&) {
             Path p;
             for (int i = 0; i < 10; ++i) {
                 double a = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? 0.2 : 0.46;
                 Point q = u.p(0.5 + r * std::cos(a), 0.53 + r * std::sin(a));
                 if (i == 0) p.moveTo(q);
                 else p.lineTo(q);
             }
             c.fill(p.close());
         }},
        {"burst",
         [](Context& c, const Unit& u, const Rect&) {
             Path p;
             for (int i = 0; i < 8; ++i) {
                 double a = i * M_PI / 4;
                 p.moveTo(u.p(0.5 + 0.12 * std::cos(a), 0.5 + 0.12 * std::sin(a)));
                 p.lineTo(u.p(0.5 + 0.45 * std::cos(a), 0.5 + 0.45 * std::sin(a)));
             }
             strokeWith(c, u, 0.12, p);
         }},
        {"flame",
         [](Context& c, const Unit& u, const Rect&) {
             Path p;
             p.moveTo(u.p(0.5, 0.03));
             p.curveTo(u.p(0.95, 0.45), u.p(0.85, 0.95), u.p(0.5, 0.96));
             p.curveTo(u.p(0.15, 0.95), u.p(0.1, 0.6), u.p(0.35, 0.35));
             p.curveTo(u.p(0.38, 0.55), u.p(0.45, 0.55), u.p(0.5, 0.03)).close();
             c.fill(p);
         }},
        {"drop",
         [](Context& c, const Unit& u, const Rect&) {
             Path p;
             p.moveTo(u.p(0.5, 0.04));
             p.curveTo(u.p(0.62, 0.25), u.p(0.84, 0.45), u.p(0.84, 0.64));
             p.curveTo(u.p(0.84, 0.84), u.p(0.68, 0.96), u.p(0.5, 0.96));
             p.curveTo(u.p(0.32, 0.96), u.p(0.16, 0.84), u.p(0.16, 0.64));
             p.curveTo(u.p(0.16, 0.45), u.p(0.38, 0.25), u.p(0.5, 0.04)).close();
             c.fill(p);
         }},
        {"key",
         [](Context& c, const Unit& u, const Rect&) {
             strokeWith(c, u, 0.12, Path::ellipse(u.r(0.08, 0.3, 0.4, 0.4)));
             Path shaft;
             shaft.moveTo(u.p(0.48, 0.5)).lineTo(u.p(0.94, 0.5)).moveTo(u.p(0.8, 0.5)).lineTo(u.p(0.8, 0.7));
             shaft.moveTo(u.p(0.92, 0.5)).lineTo(u.p(0.92, 0.66));
             strokeWith(c, u, 0.12, shaft);
         }},
        {"monitor",
         [](Context& c, const Unit& u, const Rect&) {
             strokeWith(c, u, 0.1, Path::roundedRect(u.r(0.06, 0.12, 0.88, 0.58), u.len(0.06)));
             c.fill(polygon(u, {{0.42, 0.7}, {0.58, 0.7}, {0.62, 0.86}, {0.38, 0.86}}));
             c.fill(Path::rect(u.r(0.28, 0.86, 0.44, 0.08)));
         }},
        {"knot",
         [](Context& c, const Unit& u, const Rect&) {
             strokeWith(c, u, 0.1, Path::ellipse(u.r(0.06, 0.24, 0.54, 0.54)));
             strokeWith(c, u, 0.1, Path::ellipse(u.r(0.4, 0.24, 0.54, 0.54)));
         }},
        {"leaf",
         [](Context& c, const Unit& u, const Rect&) {
             Path p;
             p.moveTo(u.p(0.12, 0.9)).curveTo(u.p(0.1, 0.35), u.p(0.45, 0.08), u.p(0.92, 0.08));
             p.curveTo(u.p(0.92, 0.55), u.p(0.65, 0.9), u.p(0.12, 0.9)).close();
             c.fill(p);
         }},
        {"cloud",
         [](Context& c, const Unit& u, const Rect& box) {
             // Weather: a cloud and the temperature beside it.
             Unit left{box.minX(), u.y, u.s};
             Path p;
             p.addEllipse(left.r(0.05, 0.4, 0.45, 0.45));
             p.addEllipse(left.r(0.3, 0.2, 0.55, 0.55));
             p.addEllipse(left.r(0.6, 0.42, 0.42, 0.42));
             p.addRect(left.r(0.27, 0.6, 0.55, 0.25));
             c.fill(p);
             TextAttributes a;
             a.font = Font::system(13);
             a.color = tlColor;
             c.save();
             c.drawText(AttributedString("18°", a), Point{box.minX() + u.s * 1.15, box.minY() + (box.height() - 16) / 2});
             c.restore();
         }},
        {"magnifier",
         [](Context& c, const Unit& u, const Rect&) {
             strokeWith(c, u, 0.12, Path::ellipse(u.r(0.1, 0.1, 0.56, 0.56)));
             strokeWith(c, u, 0.14, Path::line(u.p(0.6, 0.6), u.p(0.9, 0.9)));
         }},
        {"toggles",
         [](Context& c, const Unit& u, const Rect&) {
             strokeWith(c, u, 0.08, Path::roundedRect(u.r(0.06, 0.14, 0.88, 0.3), u.len(0.15)));
             c.fill(Path::ellipse(u.r(0.12, 0.18, 0.22, 0.22)));
             strokeWith(c, u, 0.08, Path::roundedRect(u.r(0.06, 0.56, 0.88, 0.3), u.len(0.15)));
             c.fill(Path::ellipse(u.r(0.66, 0.6, 0.22, 0.22)));
         }},
        {"camera",
         [](Context& c, const Unit& u, const Rect&) {
             c.fill(Path::roundedRect(u.r(0.04, 0.25, 0.62, 0.5), u.len(0.1)));
             c.fill(polygon(u, {{0.7, 0.5}, {0.96, 0.28}, {0.96, 0.72}}));
         }},
        {"battery",
         [](Context& c, const Unit& u, const Rect& box) {
             // As wide as the item's content: body, tip and a 76 percent fill.
             double h = u.s * 0.5, w = box.width() - u.s * 0.12;
             Rect body{box.minX(), u.y + (u.s - h) / 2, w, h};
             c.setLineWidth(1);
             c.stroke(Path::roundedRect(body.insetBy(0.5, 0.5), 2.5));
             c.fill(Path::roundedRect({body.maxX() + 0.5, body.minY() + h * 0.3, u.s * 0.1, h * 0.4}, 1));
             Rect inner = body.insetBy(2, 2);
             c.fill(Path::roundedRect({inner.minX(), inner.minY(), inner.width() * 0.76, inner.height()}, 1.5));
         }},
        {"wifi",
         [](Context& c, const Unit& u, const Rect&) {
             Point o = u.p(0.5, 0.85);
             for (double r : {0.28, 0.52, 0.76}) {
                 Path arc;
                 arc.arc(o, u.len(r), -M_PI * 0.78, -M_PI * 0.22);
                 strokeWith(c, u, 0.11, arc);
             }
             c.fill(Path::ellipse({o.x - u.len(0.08), o.y - u.len(0.08), u.len(0.16), u.len(0.16)}));
         }},
        {"bluetooth",
         [](Context& c, const Unit& u, const Rect&) {
             Path p;
             p.moveTo(u.p(0.28, 0.3)).lineTo(u.p(0.72, 0.7)).lineTo(u.p(0.5, 0.9)).lineTo(u.p(0.5, 0.1));
             p.lineTo(u.p(0.72, 0.3)).lineTo(u.p(0.28, 0.7));
             strokeWith(c, u, 0.1, p);
         }},
        {"speaker",
         [](Context& c, const Unit& u, const Rect&) {
             c.fill(polygon(u, {{0.08, 0.36}, {0.26, 0.36}, {0.5, 0.14}, {0.5, 0.86}, {0.26, 0.64}, {0.08, 0.64}}));
             Path waves;
             waves.arc(u.p(0.5, 0.5), u.len(0.2), -0.8, 0.8);
             waves.moveTo(u.p(0.5 + 0.38 * std::cos(-0.8), 0.5 + 0.38 * std::sin(-0.8)));
             waves.arc(u.p(0.5, 0.5), u.len(0.38), -0.8, 0.8);
             strokeWith(c, u, 0.08, waves);
         }},
        {"moon",
         [](Context& c, const Unit& u, const Rect&) {
             Path p;
             p.addEllipse(u.r(0.1, 0.1, 0.8, 0.8));
             p.addEllipse(u.r(0.35, 0.0, 0.7, 0.7));
             c.fill(p, FillRule::EvenOdd);
         }},
    };
    return t;
}

} // namespace

Color colorFromHex(const std::string& hex) {
    if (hex.size() != 7 || hex[0] != '#') return Color::black();
    auto v = std::strtoul(hex.c_str() + 1, nullptr, 16);
    return Color::srgb(((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0);
}

std::vector<std::string> glyphNames() {
    std::vector<std::string> out;
    for (auto& [n, d] : table()) out.push_back(n);
    return out;
}

bool drawGlyph(Context& ctx, const std::string& name, const Rect& box, const Color& color) {
    auto it = table().find(name);
    if (it == table().end()) return false;
    double s = std::min(box.height(), 16.0);
    Unit u{box.midX() - s / 2, box.midY() - s / 2, s};
    Context::Saved saved(ctx);
    ctx.setColor(color);
    tlColor = color;
    it->second(ctx, u, Rect{box.minX(), box.midY() - s / 2, box.width(), s});
    return true;
}

bool drawArt(Context& ctx, const ws::Art& art, double contentWidth, const Rect& frame, const Color& labelColor,
             double alpha) {
    if (alpha <= 0) return false;
    const Color color = art.color.empty() ? labelColor : colorFromHex(art.color);
    const double w = std::min(std::max(contentWidth, 1.0), frame.width());
    const Rect box{frame.midX() - w / 2, frame.midY() - 8, w, 16};
    Context::Saved saved(ctx);
    ctx.setAlpha(alpha);
    switch (art.kind) {
    case ws::Art::Kind::None: return false;
    case ws::Art::Kind::Glyph: return drawGlyph(ctx, art.value, box, color);
    case ws::Art::Kind::Symbol: {
        auto img = symbols::symbol(art.value, 13);
        if (!img) return false;
        Image tinted = art.color.empty() || img->isTemplate() ? img->tinted(color) : *img;
        Size s = img->size();
        ctx.drawImage(tinted, {frame.midX() - s.width / 2, frame.midY() - s.height / 2, s.width, s.height});
        return true;
    }
    case ws::Art::Kind::Text: {
        TextAttributes a;
        a.font = Font::system(13);
        a.color = color;
        AttributedString text(art.value, a);
        Size s = text::size(text);
        // The width of an item is fixed here, where macOS sizes a text item to
        // its text: a longer text (the clock at some hours) is drawn smaller
        // rather than over its neighbours or cut by its own window.
        const double room = frame.width() - 2;
        if (s.width > room && room > 0) {
            a.font = Font::system(std::max(9.0, 13 * room / s.width));
            text = AttributedString(art.value, a);
            s = text::size(text);
        }
        ctx.drawText(text, Point{frame.midX() - s.width / 2, frame.midY() - s.height / 2});
        return true;
    }
    case ws::Art::Kind::Png: {
        auto img = Image::readPNG(fs::join(fs::simmacRoot(), art.value), 2.0);
        if (!img) return false;
        Size s = img->size();
        ctx.drawImage(img->isTemplate() ? img->tinted(color) : *img,
                      {frame.midX() - s.width / 2, frame.midY() - s.height / 2, s.width, s.height});
        return true;
    }
    }
    return false;
}

} // namespace platform::capture
