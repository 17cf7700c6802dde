#include "platform/graphics/Symbols.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "platform/graphics/Context.hpp"

namespace platform::symbols {
namespace {

// Every drawing works on a grid 100 units tall (the image height) and as
// wide as its design needs; y grows downward. Strokes scale with weight.

double weightFactor(FontWeight w) {
    switch (w) {
    case FontWeight::UltraLight: return 0.4;
    case FontWeight::Thin: return 0.55;
    case FontWeight::Light: return 0.78;
    case FontWeight::Regular: return 1.0;
    case FontWeight::Medium: return 1.14;
    case FontWeight::Semibold: return 1.28;
    case FontWeight::Bold: return 1.45;
    case FontWeight::Heavy: return 1.7;
    case FontWeight::Black: return 1.9;
    }
    return 1.0;
}

constexpr double kFaint = 0.3; // unfilled variable parts: clearly above the 0.08 ink floor
constexpr double kDeg = M_PI / 180;

Path circle(double cx, double cy, double r) { return Path::ellipse({cx - r, cy - r, 2 * r, 2 * r}); }
Path rrect(double x, double y, double w, double h, double r) { return Path::roundedRect({x, y, w, h}, r); }
Path poly(std::initializer_list<Point> pts, bool closed = true) {
    Path p;
    for (Point q : pts) p.lineTo(q);
    if (closed) p.close();
    return p;
}
// Arc in degrees: 0 right, 90 down, -90 up.
Path arc(double cx, double cy, double r, double from, double to) {
    return Path().arc({cx, cy}, r, from * kDeg, to * kDeg, to < from);
}

struct Painter {
    Context& c;
    double sw;          // stroke width, units
    Color ink;
    bool hierarchical;
    double alpha = 1;   // current opacity of ink

    void use() {
        c.setFillColor(ink);
        c.setStrokeColor(ink);
        c.setAlpha(alpha);
        c.setCompositeOp(CompositeOp::SourceOver);
    }
    void fill(const Path& p, FillRule r = FillRule::Winding) {
        use();
        c.fill(p, r);
    }
    void stroke(const Path& p, double width = -1, LineCap cap = LineCap::Round) {
        use();
        c.setLineWidth(width > 0 ? width : sw);
        c.setLineCap(cap);
        c.setLineJoin(LineJoin::Round);
        c.stroke(p);
    }
    // Cut away what is under `p` (inside this symbol's own layer only).
    void punch(const Path& p) {
        c.setAlpha(1);
        c.setCompositeOp(CompositeOp::DestinationOut);
        c.setFillColor(Color::black());
        c.fill(p);
        c.setCompositeOp(CompositeOp::SourceOver);
    }
    void punchStroke(const Path& p, double width) {
        c.setAlpha(1);
        c.setCompositeOp(CompositeOp::DestinationOut);
        c.setStrokeColor(Color::black());
        c.setLineWidth(width);
        c.setLineCap(LineCap::Round);
        c.setLineJoin(LineJoin::Round);
        c.stroke(p);
        c.setCompositeOp(CompositeOp::SourceOver);
    }
    // Secondary parts of hierarchical rendering, and unreached variable parts.
    void faint(bool on) { alpha = on ? kFaint : 1; }
    void secondary(bool on) { faint(on && hierarchical); }
};

struct Def {
    double width; // units
    std::function<void(Painter&, const Configuration&)> draw;
};

using Table = std::map<std::string, Def, std::less<>>;

// ---------------------------------------------------------------- shapes

Path chevron(double cx, double cy, double w, double h, bool right) {
    double s = right ? 1 : -1;
    return poly({{cx - s * w / 2, cy - h / 2}, {cx + s * w / 2, cy}, {cx - s * w / 2, cy + h / 2}}, false);
}

Path chevronDown(double cx, double cy, double w, double h) {
    return poly({{cx - w / 2, cy - h / 2}, {cx, cy + h / 2}, {cx + w / 2, cy - h / 2}}, false);
}

Path chevronUp(double cx, double cy, double w, double h) {
    return poly({{cx - w / 2, cy + h / 2}, {cx, cy - h / 2}, {cx + w / 2, cy + h / 2}}, false);
}

Path boltPath(double x, double y, double w, double h) {
    auto P = [&](double px, double py) { return Point{x + px * w, y + py * h}; };
    return poly({P(0.62, 0), P(0.05, 0.57), P(0.45, 0.57), P(0.36, 1.0), P(0.95, 0.41), P(0.55, 0.41)});
}

Path cloudShape(double x, double y, double w, double h, double inset = 0) {
    // Lobes on a flat base, inside (x, y, w, h).
    auto C = [&](double cx, double cy, double r) {
        return circle(x + cx * w, y + cy * h, std::max(0.1, r * h - inset));
    };
    Path p = C(0.52, 0.42, 0.38);
    p.append(C(0.24, 0.62, 0.26));
    p.append(C(0.78, 0.6, 0.28));
    double by = y + 0.55 * h + inset, bh = 0.43 * h - 2 * inset;
    p.append(Path::roundedRect({x + 0.24 * w, by, 0.54 * w, std::max(0.1, bh)}, 0));
    p.append(Path::roundedRect({x + 0.0 * w + inset, y + 0.62 * h, 0.5 * w, 0.26 * h - inset}, 0.13 * h - inset));
    return p;
}

void cloud(Painter& p, double x, double y, double w, double h, bool filled) {
    p.fill(cloudShape(x, y, w, h));
    if (!filled) p.punch(cloudShape(x, y, w, h, p.sw));
}

void sunRays(Painter& p, double cx, double cy, double r0, double r1, int n = 8, double start = 0) {
    Path rays;
    for (int i = 0; i < n; ++i) {
        double a = (start + i * 360.0 / n) * kDeg;
        rays.moveTo({cx + r0 * std::cos(a), cy + r0 * std::sin(a)});
        rays.lineTo({cx + r1 * std::cos(a), cy + r1 * std::sin(a)});
    }
    p.stroke(rays);
}

// A crescent: the disc with an offset disc cut away.
void moon(Painter& p, double cx, double cy, double r) {
    p.fill(circle(cx, cy, r));
    p.punch(circle(cx + r * 0.55, cy - r * 0.45, r * 0.82));
}

Path sparkle(double cx, double cy, double r) {
    double k = r * 0.22;
    Path s;
    s.moveTo({cx, cy - r});
    s.curveTo({cx + k * 0.3, cy - k}, {cx + k, cy - k * 0.3}, {cx + r, cy});
    s.curveTo({cx + k, cy + k * 0.3}, {cx + k * 0.3, cy + k}, {cx, cy + r});
    s.curveTo({cx - k * 0.3, cy + k}, {cx - k, cy + k * 0.3}, {cx - r, cy});
    s.curveTo({cx - k, cy - k * 0.3}, {cx - k * 0.3, cy - k}, {cx, cy - r});
    return s.close();
}

Path gearShape(double cx, double cy, double R, double r, int teeth) {
    Path g;
    int n = teeth * 4;
    for (int i = 0; i < n; ++i) {
        double a = (i * 360.0 / n - 90 + 360.0 / n / 2) * kDeg;
        double rad = (i % 4 < 2) ? R : r;
        g.lineTo({cx + rad * std::cos(a), cy + rad * std::sin(a)});
    }
    return g.close();
}

void gear(Painter& p, double cx, double cy, double R, bool filled = false) {
    p.fill(gearShape(cx, cy, R, R * 0.8, 8));
    if (!filled) {
        p.punch(circle(cx, cy, R * 0.8 - p.sw));
        p.stroke(circle(cx, cy, R * 0.28));
    } else {
        p.punch(circle(cx, cy, R * 0.3));
    }
}

void person(Painter& p, double cx, double top, double size, bool filled) {
    double hr = size * 0.2;
    Path head = circle(cx, top + hr, hr);
    Path body;
    double by = top + size, bw = size * 0.42;
    body.moveTo({cx - bw, by});
    body.curveTo({cx - bw, top + size * 0.5}, {cx + bw, top + size * 0.5}, {cx + bw, by});
    body.close();
    if (filled) {
        p.fill(head);
        p.fill(body);
    } else {
        p.stroke(head);
        p.stroke(body);
    }
}

void arrowHead(Painter& p, Point tip, double angleDeg, double len) {
    double a = angleDeg * kDeg;
    Point l{tip.x - len * std::cos(a - 0.7), tip.y - len * std::sin(a - 0.7)};
    Point r{tip.x - len * std::cos(a + 0.7), tip.y - len * std::sin(a + 0.7)};
    p.stroke(poly({l, tip, r}, false));
}

void roundArrow(Painter& p, double cx, double cy, double r, double from, double to) {
    p.stroke(arc(cx, cy, r, from, to), -1, LineCap::Round);
    double a = to * kDeg;
    Point tip{cx + r * std::cos(a), cy + r * std::sin(a)};
    double dir = to > from ? to + 90 : to - 90;
    arrowHead(p, tip, dir, 16);
}

// Filled triangle used by the circle-path arrows.
void triangleHead(Painter& p, Point tip, double angleDeg, double len) {
    double a = angleDeg * kDeg;
    Point l{tip.x - len * std::cos(a - 0.55), tip.y - len * std::sin(a - 0.55)};
    Point r{tip.x - len * std::cos(a + 0.55), tip.y - len * std::sin(a + 0.55)};
    p.fill(poly({l, tip, r}));
}

void circlePath(Painter& p, double cx, double cy, double r) {
    p.stroke(arc(cx, cy, r, -160, -20), -1, LineCap::Butt);
    triangleHead(p, {cx + r * std::cos(-20 * kDeg) + 2, cy + r * std::sin(-20 * kDeg) + 10}, 75, 16);
    p.stroke(arc(cx, cy, r, 20, 160), -1, LineCap::Butt);
    triangleHead(p, {cx + r * std::cos(160 * kDeg) - 2, cy + r * std::sin(160 * kDeg) - 10}, 255, 16);
}

Path exclamation(double cx, double top, double bottom) {
    return Path::line({cx, top}, {cx, bottom});
}

void exclamationMark(Painter& p, double cx, double top, double h, double w) {
    p.stroke(exclamation(cx, top + w / 2, top + h * 0.62), w);
    p.fill(circle(cx, top + h - w * 0.55, w * 0.6));
}

void warningTriangle(Painter& p, double x, double w, bool filled) {
    double cx = x + w / 2;
    Path tri = poly({{cx, 12}, {x + w - 4, 86}, {x + 4, 86}});
    if (filled) {
        p.stroke(tri, p.sw * 1.2);
        p.fill(tri);
        p.punchStroke(exclamation(cx, 36, 60), p.sw * 1.2);
        p.punch(circle(cx, 73, p.sw * 0.8));
    } else {
        p.stroke(tri);
        p.stroke(exclamation(cx, 38, 60), p.sw * 1.1);
        p.fill(circle(cx, 73, p.sw * 0.75));
    }
}

void batteryBody(Painter& p, double level, bool bolt) {
    p.stroke(rrect(8, 26, 156, 48, 14));
    p.fill(rrect(170, 40, 9, 20, 3));
    double pad = p.sw / 2 + 5;
    double inner = 156 - 2 * pad;
    if (level > 0) p.fill(rrect(8 + pad, 26 + pad, std::max(8.0, inner * level), 48 - 2 * pad, 8));
    if (bolt) {
        Path b = boltPath(62, 14, 52, 72);
        p.punchStroke(b, p.sw * 1.6);
        p.fill(b);
    }
}

void wifiFan(Painter& p, double cx, double baseY, double scale, std::optional<double> value) {
    // Dot, then three arcs: each part solid once the value passes its share.
    double v = value ? std::clamp(*value, 0.0, 1.0) : 1.0;
    auto part = [&](int i) { p.faint(value.has_value() && !(v > i * 0.25)); };
    part(0);
    p.fill(circle(cx, baseY - 6 * scale, 7.5 * scale));
    for (int i = 1; i <= 3; ++i) {
        part(i);
        double r = (6 + i * 21) * scale;
        p.stroke(arc(cx, baseY - 6 * scale, r, -135, -45), p.sw * 1.15 * std::sqrt(scale));
    }
    p.faint(false);
}

void radiowaves(Painter& p, double cx, double cy, bool left, bool right, int n = 2, double r0 = 18) {
    for (int i = 1; i <= n; ++i) {
        double r = r0 + (i - 1) * 16;
        if (right) p.stroke(arc(cx, cy, r, -45, 45));
        if (left) p.stroke(arc(cx, cy, r, 135, 225));
    }
}

void clockFace(Painter& p, double cx, double cy, double r) {
    p.stroke(circle(cx, cy, r));
    p.stroke(poly({{cx, cy - r * 0.62}, {cx, cy}, {cx + r * 0.42, cy + r * 0.25}}, false));
}

void gaugeFace(Painter& p, double needleDeg) {
    double cx = 60, cy = 62, r = 44;
    p.stroke(arc(cx, cy, r, 150, 390));
    for (int i = 0; i < 5; ++i) {
        double a = (180 + i * 45) * kDeg;
        p.fill(circle(cx + r * 0.68 * std::cos(a), cy + r * 0.68 * std::sin(a), p.sw * 0.55));
    }
    double a = needleDeg * kDeg;
    p.stroke(Path::line({cx, cy}, {cx + r * 0.55 * std::cos(a), cy + r * 0.55 * std::sin(a)}));
    p.fill(circle(cx, cy, p.sw * 0.9));
}

void drop(Painter& p, double x, double y, double len) {
    p.stroke(Path::line({x + 4, y}, {x - 2, y + len}));
}

void flake(Painter& p, double cx, double cy, double r) {
    Path f;
    for (int i = 0; i < 3; ++i) {
        double a = (90 + i * 60) * kDeg;
        f.moveTo({cx - r * std::cos(a), cy - r * std::sin(a)});
        f.lineTo({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    p.stroke(f, p.sw * 0.7);
}

void lockShape(Painter& p, double cx, bool filled) {
    p.stroke(arc(cx, 44, 18, 180, 360));
    p.stroke(Path::line({cx - 18, 44}, {cx - 18, 48}));
    p.stroke(Path::line({cx + 18, 44}, {cx + 18, 48}));
    Path body = rrect(cx - 30, 46, 60, 44, 8);
    if (filled) p.fill(body);
    else {
        p.stroke(body);
        p.fill(circle(cx, 66, p.sw * 0.7));
    }
}

void envelopeShape(Painter& p, double x, double y, double w, double h) {
    p.stroke(rrect(x, y, w, h, 8));
    p.stroke(poly({{x + 4, y + 6}, {x + w / 2, y + h * 0.55}, {x + w - 4, y + 6}}, false));
}

void photoShape(Painter& p, double x, double y, double w, double h) {
    p.stroke(rrect(x, y, w, h, 10));
    p.fill(poly({{x + 10, y + h - 10}, {x + w * 0.38, y + h * 0.45}, {x + w * 0.58, y + h * 0.7},
                 {x + w * 0.72, y + h * 0.55}, {x + w - 10, y + h - 10}}));
    p.fill(circle(x + w * 0.72, y + h * 0.3, 7));
}

void docShape(Painter& p, double x, double y, double w, double h) {
    p.stroke(rrect(x, y, w, h, 9));
}

void monitor(Painter& p, double x, double y, double w, double h) {
    p.stroke(rrect(x, y, w, h, 7));
    p.stroke(Path::line({x + w / 2, y + h}, {x + w / 2, y + h + 12}));
    p.stroke(Path::line({x + w / 2 - 16, y + h + 12}, {x + w / 2 + 16, y + h + 12}));
}

void bud(Painter& p, double cx, double top, bool mirror, bool pro) {
    double s = mirror ? -1 : 1;
    Path head = circle(cx, top + 16, 15);
    p.stroke(head);
    if (pro) p.fill(circle(cx + s * 9, top + 20, 6));
    p.stroke(rrect(cx - s * 5 - 6, top + 28, 12, 46, 6));
}

void caseShape(Painter& p, double x, double y, double w, double h, bool filled) {
    Path c = rrect(x, y, w, h, 16);
    if (filled) {
        p.fill(c);
        p.punchStroke(Path::line({x + 4, y + h * 0.38}, {x + w - 4, y + h * 0.38}), p.sw * 0.8);
        p.punch(circle(x + w / 2, y + h * 0.65, 4));
    } else {
        p.stroke(c);
        p.stroke(Path::line({x, y + h * 0.38}, {x + w, y + h * 0.38}));
    }
}

void laptop(Painter& p, double x, double w) {
    p.stroke(rrect(x + 14, 22, w - 28, 50, 6));
    p.stroke(Path::line({x + 2, 82}, {x + w - 2, 82}), p.sw * 1.2);
}

void tower(Painter& p, double x, double y, double w, double h, double r) { p.stroke(rrect(x, y, w, h, r)); }

void bellShape(Painter& p, double cx) {
    Path b;
    b.moveTo({cx - 30, 74});
    b.curveTo({cx - 22, 64}, {cx - 26, 46}, {cx - 22, 36});
    b.curveTo({cx - 16, 20}, {cx + 16, 20}, {cx + 22, 36});
    b.curveTo({cx + 26, 46}, {cx + 22, 64}, {cx + 30, 74});
    b.close();
    p.stroke(b);
    p.stroke(arc(cx, 80, 8, 20, 160));
}

void mic(Painter& p, double cx) {
    p.stroke(rrect(cx - 12, 12, 24, 46, 12));
    p.stroke(arc(cx, 40, 24, 20, 160));
    p.stroke(Path::line({cx, 64}, {cx, 84}));
}

void cameraBody(Painter& p, double x, double y, double w, double h) {
    p.stroke(rrect(x, y + 10, w, h - 10, 10));
    p.stroke(poly({{x + w * 0.32, y + 10}, {x + w * 0.4, y}, {x + w * 0.6, y}, {x + w * 0.68, y + 10}}, false));
    p.stroke(circle(x + w / 2, y + 10 + (h - 10) / 2, (h - 10) * 0.28));
}

void bulb(Painter& p, double cx, bool filled) {
    Path b;
    b.moveTo({cx - 12, 66});
    b.curveTo({cx - 12, 56}, {cx - 28, 48}, {cx - 28, 34});
    b.curveTo({cx - 28, 18}, {cx - 15, 8}, {cx, 8});
    b.curveTo({cx + 15, 8}, {cx + 28, 18}, {cx + 28, 34});
    b.curveTo({cx + 28, 48}, {cx + 12, 56}, {cx + 12, 66});
    b.close();
    if (filled) p.fill(b);
    else p.stroke(b);
    p.stroke(Path::line({cx - 11, 76}, {cx + 11, 76}));
    p.stroke(Path::line({cx - 8, 88}, {cx + 8, 88}));
}

void bug(Painter& p, double cx, bool filled) {
    Path body = Path::ellipse({cx - 24, 26, 48, 64});
    if (filled) {
        p.fill(body);
        p.punchStroke(Path::line({cx, 40}, {cx, 88}), p.sw * 0.8);
    } else {
        p.stroke(body);
        p.stroke(Path::line({cx, 40}, {cx, 88}));
    }
    p.fill(Path::ellipse({cx - 13, 12, 26, 20}));
    Path legs;
    for (double y : {44.0, 60.0, 76.0}) {
        legs.moveTo({cx - 24, y}).lineTo({cx - 36, y - 6});
        legs.moveTo({cx + 24, y}).lineTo({cx + 36, y - 6});
    }
    p.stroke(legs);
}

// ---------------------------------------------------------------- table

Table makeTable() {
    Table t;
    auto add = [&](std::initializer_list<const char*> names, double width,
                   std::function<void(Painter&, const Configuration&)> draw) {
        for (const char* n : names) t[n] = Def{width, draw};
    };
    using C = const Configuration&;

    // Chevrons and arrows
    add({"chevron.left", "chevron.backward"}, 56, [](Painter& p, C) { p.stroke(chevron(28, 50, 22, 62, false)); });
    add({"chevron.right", "chevron.forward"}, 56, [](Painter& p, C) { p.stroke(chevron(28, 50, 22, 62, true)); });
    add({"chevron.compact.left"}, 40, [](Painter& p, C) { p.stroke(chevron(20, 50, 12, 64, false)); });
    add({"chevron.compact.right"}, 40, [](Painter& p, C) { p.stroke(chevron(20, 50, 12, 64, true)); });
    add({"chevron.left.2", "chevron.backward.2"}, 86, [](Painter& p, C) {
        p.stroke(chevron(30, 50, 22, 62, false));
        p.stroke(chevron(56, 50, 22, 62, false));
    });
    add({"chevron.right.2", "chevron.forward.2"}, 86, [](Painter& p, C) {
        p.stroke(chevron(30, 50, 22, 62, true));
        p.stroke(chevron(56, 50, 22, 62, true));
    });
    add({"chevron.down"}, 84, [](Painter& p, C) { p.stroke(chevronDown(42, 52, 60, 26)); });
    add({"chevron.up"}, 84, [](Painter& p, C) { p.stroke(chevronUp(42, 48, 60, 26)); });
    add({"chevron.left.circle"}, 100, [](Painter& p, C) {
        p.stroke(circle(50, 50, 40));
        p.stroke(chevron(47, 50, 14, 36, false));
    });
    add({"chevron.right.circle"}, 100, [](Painter& p, C) {
        p.stroke(circle(50, 50, 40));
        p.stroke(chevron(53, 50, 14, 36, true));
    });
    add({"arrowtriangle.left.fill"}, 74, [](Painter& p, C) {
        p.stroke(poly({{16, 50}, {60, 20}, {60, 80}}), p.sw * 0.8);
        p.fill(poly({{16, 50}, {60, 20}, {60, 80}}));
    });
    add({"arrowtriangle.right.fill"}, 74, [](Painter& p, C) {
        p.stroke(poly({{58, 50}, {14, 20}, {14, 80}}), p.sw * 0.8);
        p.fill(poly({{58, 50}, {14, 20}, {14, 80}}));
    });
    add({"arrow.left"}, 92, [](Painter& p, C) {
        p.stroke(Path::line({14, 50}, {80, 50}));
        p.stroke(poly({{40, 24}, {14, 50}, {40, 76}}, false));
    });
    add({"arrow.right"}, 92, [](Painter& p, C) {
        p.stroke(Path::line({12, 50}, {78, 50}));
        p.stroke(poly({{52, 24}, {78, 50}, {52, 76}}, false));
    });
    add({"arrow.up"}, 80, [](Painter& p, C) {
        p.stroke(Path::line({40, 16}, {40, 84}));
        p.stroke(poly({{14, 42}, {40, 16}, {66, 42}}, false));
    });
    add({"arrow.clockwise"}, 90, [](Painter& p, C) { roundArrow(p, 45, 52, 32, -70, 230); });
    add({"arrow.triangle.2.circlepath"}, 110, [](Painter& p, C) { circlePath(p, 55, 50, 34); });
    add({"ellipsis"}, 96, [](Painter& p, C) {
        for (double x : {20.0, 48.0, 76.0}) p.fill(circle(x, 52, 7 + p.sw * 0.2));
    });
    add({"ellipsis.circle"}, 100, [](Painter& p, C) {
        p.stroke(circle(50, 50, 40));
        for (double x : {30.0, 50.0, 70.0}) p.fill(circle(x, 50, 5));
    });
    add({"line.3.horizontal"}, 90, [](Painter& p, C) {
        for (double y : {28.0, 50.0, 72.0}) p.stroke(Path::line({14, y}, {76, y}));
    });

    add({"music.note"}, 70, [](Painter& p, C) {
        p.fill(Path::ellipse({8, 64, 32, 24}));
        p.stroke(Path::line({37, 76}, {37, 12}), p.sw * 1.1, LineCap::Butt);
        Path flag;
        flag.moveTo({37, 12}).curveTo({44, 26}, {62, 30}, {58, 48});
        p.stroke(flag, p.sw * 1.1);
    });

    // Marks
    add({"checkmark"}, 90, [](Painter& p, C) { p.stroke(poly({{14, 52}, {36, 76}, {78, 22}}, false)); });
    add({"xmark"}, 76, [](Painter& p, C) {
        p.stroke(Path::line({16, 20}, {60, 80}).append(Path::line({60, 20}, {16, 80})));
    });
    add({"plus"}, 84, [](Painter& p, C) {
        p.stroke(Path::line({42, 16}, {42, 84}).append(Path::line({8, 50}, {76, 50})));
    });
    add({"circle"}, 100, [](Painter& p, C) { p.stroke(circle(50, 50, 40)); });
    add({"plus.circle"}, 100, [](Painter& p, C) {
        p.stroke(circle(50, 50, 40));
        p.stroke(Path::line({50, 30}, {50, 70}).append(Path::line({30, 50}, {70, 50})));
    });
    add({"magnifyingglass"}, 100, [](Painter& p, C) {
        p.stroke(circle(42, 42, 27));
        p.stroke(Path::line({62, 62}, {84, 84}), p.sw * 1.4);
    });
    add({"minus.circle"}, 100, [](Painter& p, C) {
        p.stroke(circle(50, 50, 40));
        p.stroke(Path::line({30, 50}, {70, 50}));
    });
    add({"checkmark.circle.fill"}, 100, [](Painter& p, C) {
        p.secondary(true);
        p.fill(circle(50, 50, 42));
        p.secondary(false);
        Path check = poly({{32, 52}, {45, 65}, {69, 36}}, false);
        if (p.hierarchical) p.stroke(check, p.sw * 1.1);
        else p.punchStroke(check, p.sw * 1.1);
    });
    add({"xmark.circle.fill"}, 100, [](Painter& p, C) {
        p.secondary(true);
        p.fill(circle(50, 50, 42));
        p.secondary(false);
        Path x = Path::line({36, 36}, {64, 64}).append(Path::line({64, 36}, {36, 64}));
        if (p.hierarchical) p.stroke(x, p.sw * 1.1);
        else p.punchStroke(x, p.sw * 1.1);
    });
    add({"checkmark.seal.fill"}, 100, [](Painter& p, C) {
        Path seal;
        for (int i = 0; i < 24; ++i) {
            double a = (i * 15 - 90) * kDeg, r = i % 2 ? 38 : 45;
            seal.lineTo({50 + r * std::cos(a), 50 + r * std::sin(a)});
        }
        p.fill(seal.close());
        p.punchStroke(poly({{33, 52}, {45, 64}, {68, 36}}, false), p.sw * 1.1);
    });
    add({"exclamationmark"}, 34, [](Painter& p, C) { exclamationMark(p, 17, 12, 76, p.sw * 1.3); });
    add({"exclamationmark.triangle"}, 106, [](Painter& p, C) { warningTriangle(p, 3, 100, false); });
    add({"exclamationmark.triangle.fill"}, 106, [](Painter& p, C) { warningTriangle(p, 3, 100, true); });
    add({"dollarsign.circle.fill"}, 100, [](Painter& p, C) {
        p.fill(circle(50, 50, 42));
        Path s;
        s.moveTo({62, 36}).curveTo({56, 28}, {36, 28}, {38, 40}).curveTo({40, 50}, {62, 48}, {62, 60});
        s.curveTo({62, 72}, {40, 72}, {36, 64});
        p.punchStroke(s, p.sw);
        p.punchStroke(Path::line({50, 22}, {50, 78}), p.sw * 0.8);
    });

    // Pause
    add({"pause.fill"}, 70, [](Painter& p, C) {
        p.fill(rrect(12, 16, 16, 68, 4));
        p.fill(rrect(42, 16, 16, 68, 4));
    });
    add({"pause.circle.fill"}, 100, [](Painter& p, C) {
        p.fill(circle(50, 50, 42));
        p.punch(rrect(34, 30, 11, 40, 3));
        p.punch(rrect(55, 30, 11, 40, 3));
    });
    add({"pause.circle"}, 100, [](Painter& p, C) {
        p.stroke(circle(50, 50, 40));
        p.fill(rrect(35, 32, 10, 36, 3));
        p.fill(rrect(55, 32, 10, 36, 3));
    });

    // Power
    add({"bolt.fill"}, 66, [](Painter& p, C) { p.fill(boltPath(4, 6, 58, 88)); });
    add({"bolt.horizontal.fill"}, 110, [](Painter& p, C) {
        p.fill(poly({{8, 56}, {56, 22}, {52, 44}, {102, 44}, {54, 78}, {58, 56}}));
    });
    add({"powerplug.portrait.fill"}, 70, [](Painter& p, C) {
        p.fill(rrect(24, 6, 7, 22, 3));
        p.fill(rrect(39, 6, 7, 22, 3));
        Path body;
        body.moveTo({12, 26}).lineTo({58, 26}).lineTo({58, 52});
        body.curveTo({58, 66}, {48, 72}, {41, 72}).lineTo({41, 94}).lineTo({29, 94}).lineTo({29, 72});
        body.curveTo({22, 72}, {12, 66}, {12, 52}).close();
        p.fill(body);
    });
    for (auto [name, level] : std::initializer_list<std::pair<const char*, double>>{
             {"battery.0percent", 0}, {"battery.0", 0}, {"battery.25percent", 0.25}, {"battery.25", 0.25},
             {"battery.50percent", 0.5}, {"battery.50", 0.5}, {"battery.75percent", 0.75},
             {"battery.75", 0.75}, {"battery.100percent", 1}, {"battery.100", 1}}) {
        double l = level;
        add({name}, 186, [l](Painter& p, C) { batteryBody(p, l, false); });
    }
    add({"battery.100percent.bolt", "battery.100.bolt"}, 186, [](Painter& p, C) { batteryBody(p, 1, true); });
    add({"power"}, 90, [](Painter& p, C) {
        p.stroke(arc(45, 54, 32, -60, 240));
        p.stroke(Path::line({45, 12}, {45, 48}));
    });

    // Connectivity
    add({"wifi"}, 120, [](Painter& p, C c) { wifiFan(p, 60, 88, 1, c.variableValue); });
    add({"wifi.slash"}, 120, [](Painter& p, C) {
        wifiFan(p, 60, 88, 1, std::nullopt);
        Path slash = Path::line({18, 10}, {102, 94});
        p.punchStroke(slash, p.sw * 3);
        p.stroke(slash);
    });
    add({"wifi.exclamationmark"}, 140, [](Painter& p, C) {
        wifiFan(p, 56, 88, 0.9, std::nullopt);
        p.punch(rrect(106, 8, 34, 90, 10));
        exclamationMark(p, 122, 14, 74, p.sw * 1.2);
    });
    add({"personalhotspot"}, 128, [](Painter& p, C c) {
        double v = c.variableValue ? std::clamp(*c.variableValue, 0.0, 1.0) : 1.0;
        auto part = [&](int i) { p.faint(c.variableValue.has_value() && !(v > i / 3.0)); };
        part(0);
        p.stroke(rrect(40, 36, 30, 28, 14));
        p.stroke(rrect(58, 36, 30, 28, 14));
        for (int i = 1; i <= 2; ++i) {
            part(i);
            double r = 30 + (i - 1) * 16;
            p.stroke(arc(64, 50, r, -40, 40));
            p.stroke(arc(64, 50, r, 140, 220));
        }
        p.faint(false);
    });
    add({"antenna.radiowaves.left.and.right"}, 130, [](Painter& p, C) {
        p.fill(circle(65, 40, 8));
        p.stroke(Path::line({65, 46}, {65, 88}));
        radiowaves(p, 65, 40, true, true, 2, 22);
    });
    add({"dot.radiowaves.right"}, 90, [](Painter& p, C) {
        p.fill(circle(24, 50, 9));
        radiowaves(p, 24, 50, false, true, 2, 24);
    });
    add({"iphone.gen3.radiowaves.left.and.right"}, 140, [](Painter& p, C) {
        p.stroke(rrect(52, 10, 36, 80, 9));
        radiowaves(p, 70, 50, true, true, 2, 34);
    });
    add({"network"}, 100, [](Painter& p, C) {
        p.stroke(circle(50, 50, 40));
        p.stroke(Path::ellipse({32, 10, 36, 80}));
        p.stroke(Path::line({10, 50}, {90, 50}));
    });
    add({"globe"}, 100, [](Painter& p, C) {
        p.stroke(circle(50, 50, 40));
        p.stroke(Path::ellipse({30, 10, 40, 80}));
        p.stroke(Path::line({50, 10}, {50, 90}));
        p.stroke(Path::line({12, 36}, {88, 36}).append(Path::line({12, 64}, {88, 64})));
    });
    // As compact as the system's, so a cable and a small fan share the bar's room.
    add({"cable.connector.horizontal"}, 96, [](Painter& p, C) {
        p.stroke(Path::line({4, 50}, {20, 50}));
        p.stroke(rrect(20, 32, 32, 36, 6));
        p.fill(rrect(52, 38, 20, 24, 3));
        p.stroke(Path::line({72, 44}, {90, 44}).append(Path::line({72, 56}, {90, 56})));
    });

    // Time, weather
    add({"clock"}, 100, [](Painter& p, C) { clockFace(p, 50, 50, 40); });
    add({"sun.max.fill"}, 100, [](Painter& p, C) {
        p.fill(circle(50, 50, 20));
        sunRays(p, 50, 50, 30, 42);
    });
    add({"moon.stars.fill"}, 100, [](Painter& p, C) {
        moon(p, 42, 56, 34);
        p.fill(sparkle(78, 22, 12));
        p.fill(sparkle(84, 48, 7));
    });
    add({"cloud.fill"}, 124, [](Painter& p, C) { cloud(p, 6, 18, 112, 68, true); });
    add({"cloud.sun"}, 124, [](Painter& p, C) {
        p.stroke(circle(82, 34, 14));
        sunRays(p, 82, 34, 22, 30, 8, 0);
        p.punch(cloudShape(0, 30, 104, 66, -p.sw * 1.2));
        cloud(p, 4, 34, 96, 58, false);
    });
    add({"cloud.sun.fill"}, 124, [](Painter& p, C) {
        p.fill(circle(82, 34, 15));
        sunRays(p, 82, 34, 22, 30, 8, 0);
        p.punch(cloudShape(0, 30, 104, 66, -p.sw * 1.2));
        cloud(p, 4, 34, 96, 58, true);
    });
    add({"cloud.moon.fill"}, 124, [](Painter& p, C) {
        moon(p, 82, 32, 20);
        p.punch(cloudShape(0, 30, 104, 66, -p.sw * 1.2));
        cloud(p, 4, 34, 96, 58, true);
    });
    auto precip = [&](const char* name, std::function<void(Painter&)> below, bool withMoon = false, bool sun = false) {
        add({name}, 124, [below, withMoon, sun](Painter& p, C) {
            if (sun) {
                p.fill(circle(88, 24, 12));
                sunRays(p, 88, 24, 18, 24, 8, 0);
            }
            if (withMoon) moon(p, 88, 22, 16);
            if (sun || withMoon) p.punch(cloudShape(4, 6, 104, 60, -p.sw * 1.2));
            cloud(p, 8, 8, 100, 56, true);
            below(p);
        });
    };
    precip("cloud.sun.rain.fill", [](Painter& p) { for (double x : {34.0, 56.0, 78.0}) drop(p, x, 72, 16); }, false, true);
    precip("cloud.moon.rain.fill", [](Painter& p) { for (double x : {34.0, 56.0, 78.0}) drop(p, x, 72, 16); }, true);
    precip("cloud.bolt.rain.fill", [](Painter& p) {
        drop(p, 30, 72, 16);
        drop(p, 86, 72, 16);
        p.fill(boltPath(46, 62, 26, 36));
    });
    precip("cloud.hail.fill", [](Painter& p) {
        for (double x : {34.0, 58.0, 82.0}) p.fill(circle(x, 80, 5.5));
    });
    precip("cloud.sleet.fill", [](Painter& p) {
        drop(p, 34, 72, 14);
        flake(p, 58, 82, 8);
        drop(p, 80, 72, 14);
    });
    precip("cloud.snow.fill", [](Painter& p) { for (double x : {34.0, 58.0, 82.0}) flake(p, x, 82, 8); });
    add({"cloud.fog.fill"}, 124, [](Painter& p, C) {
        cloud(p, 8, 6, 100, 56, true);
        p.stroke(Path::line({14, 76}, {110, 76}));
        p.stroke(Path::line({24, 90}, {100, 90}));
    });
    add({"wind"}, 110, [](Painter& p, C) {
        Path w;
        w.moveTo({10, 40}).lineTo({72, 40}).curveTo({92, 40}, {92, 14}, {76, 14}).curveTo({68, 14}, {64, 20}, {64, 24});
        w.moveTo({10, 60}).lineTo({86, 60}).curveTo({104, 60}, {104, 86}, {88, 86}).curveTo({80, 86}, {76, 80}, {76, 76});
        p.stroke(w);
    });
    add({"thermometer.medium"}, 64, [](Painter& p, C) {
        Path tube;
        tube.moveTo({22, 62}).lineTo({22, 20}).curveTo({22, 6}, {42, 6}, {42, 20}).lineTo({42, 62});
        p.stroke(tube);
        p.stroke(arc(32, 74, 17, -55, 235));
        p.fill(circle(32, 74, 9));
        p.stroke(Path::line({32, 40}, {32, 70}), p.sw * 1.2);
    });

    // Readout purposes and settings panes
    add({"gauge.with.dots.needle.50percent"}, 120, [](Painter& p, C) { gaugeFace(p, -90); });
    add({"gauge.with.dots.needle.33percent"}, 120, [](Painter& p, C) { gaugeFace(p, -135); });
    add({"waveform"}, 110, [](Painter& p, C) {
        const double h[] = {16, 34, 56, 30, 68, 40, 22, 46, 14};
        for (int i = 0; i < 9; ++i) p.stroke(Path::line({15 + i * 10.0, 50 - h[i] / 2}, {15 + i * 10.0, 50 + h[i] / 2}));
    });
    add({"display.2"}, 130, [](Painter& p, C) {
        p.stroke(rrect(8, 16, 70, 48, 6));
        p.punch(rrect(40, 26, 86, 62, 8));
        monitor(p, 48, 30, 74, 48);
    });
    add({"sparkles"}, 110, [](Painter& p, C) {
        p.fill(sparkle(44, 54, 32));
        p.fill(sparkle(84, 24, 14));
        p.fill(sparkle(88, 76, 10));
    });
    add({"wrench.and.screwdriver"}, 110, [](Painter& p, C) {
        p.stroke(Path::line({28, 82}, {66, 36}), p.sw * 1.4);
        p.stroke(arc(74, 26, 16, 150, 420));
        p.stroke(Path::line({30, 22}, {82, 82}), p.sw * 1.4);
        p.fill(rrect(18, 10, 18, 18, 4));
    });
    add({"square.grid.2x2"}, 100, [](Painter& p, C) {
        for (double x : {12.0, 54.0})
            for (double y : {12.0, 54.0}) p.stroke(rrect(x, y, 34, 34, 8));
    });
    add({"person.crop.rectangle.stack"}, 120, [](Painter& p, C) {
        p.stroke(Path::line({26, 10}, {94, 10}));
        p.stroke(rrect(10, 22, 100, 70, 10));
        person(p, 60, 32, 56, false);
    });
    add({"person.crop.circle"}, 100, [](Painter& p, C) {
        p.stroke(circle(50, 50, 40));
        Path clip = circle(50, 50, 40);
        p.c.save();
        p.c.clip(clip);
        person(p, 50, 24, 70, false);
        p.c.restore();
    });
    // Privacy panes (the reconnect page's rows).
    add({"accessibility"}, 100, [](Painter& p, C) {
        p.stroke(circle(50, 50, 40));
        p.fill(circle(50, 28, 6.5));
        p.stroke(Path::line({28, 42}, {72, 42}));
        p.stroke(poly({{50, 42}, {50, 60}, {38, 78}}, false));
        p.stroke(Path::line({50, 60}, {62, 78}));
    });
    add({"rectangle.dashed.badge.record"}, 130, [](Painter& p, C) {
        // A dashed frame: four dashes along each side, the corners solid.
        const double x0 = 8, y0 = 16, x1 = 108, y1 = 80;
        for (int i = 0; i < 5; ++i) {
            const double a = x0 + (x1 - x0) * i / 5.0, b = a + (x1 - x0) / 10.0;
            p.stroke(Path::line({a, y0}, {b, y0}));
            if (b < 86) p.stroke(Path::line({a, y1}, {b, y1}));
        }
        for (int i = 0; i < 3; ++i) {
            const double a = y0 + (y1 - y0) * i / 3.0, b = a + (y1 - y0) / 6.0;
            p.stroke(Path::line({x0, a}, {x0, b}));
            if (b < 60) p.stroke(Path::line({x1, a}, {x1, b}));
        }
        p.punch(circle(108, 78, 22));
        p.stroke(circle(108, 78, 16));
        p.fill(circle(108, 78, 9));
    });
    add({"location"}, 100, [](Painter& p, C) { p.stroke(poly({{84, 16}, {14, 46}, {50, 50}, {54, 86}})); });
    add({"calendar"}, 100, [](Painter& p, C) {
        p.stroke(rrect(10, 16, 80, 72, 12));
        p.stroke(Path::line({10, 36}, {90, 36}));
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 4; ++col) p.fill(circle(26 + col * 16, 52 + row * 18, 4));
    });
    add({"lock.shield"}, 100, [](Painter& p, C) {
        Path shield;
        shield.moveTo({50, 8});
        shield.curveTo({64, 16}, {76, 18}, {86, 18});
        shield.curveTo({88, 58}, {74, 80}, {50, 92});
        shield.curveTo({26, 80}, {12, 58}, {14, 18});
        shield.curveTo({24, 18}, {36, 16}, {50, 8});
        shield.close();
        p.stroke(shield);
        p.fill(rrect(36, 48, 28, 22, 4));
        p.stroke(arc(50, 48, 9, 180, 360));
    });
    add({"person.2"}, 130, [](Painter& p, C) {
        person(p, 88, 22, 56, false);
        p.punch(Path::ellipse({26, 8, 56, 90}));
        person(p, 52, 14, 70, false);
    });
    add({"gearshape"}, 100, [](Painter& p, C) { gear(p, 50, 50, 42); });
    add({"gearshape.2"}, 130, [](Painter& p, C) {
        gear(p, 48, 56, 36);
        p.punch(circle(96, 30, 28));
        gear(p, 96, 30, 24);
    });
    add({"gearshape.arrow.triangle.2.circlepath"}, 110, [](Painter& p, C) {
        circlePath(p, 55, 50, 40);
        gear(p, 55, 50, 20, true);
    });
    add({"menubar.rectangle"}, 120, [](Painter& p, C) {
        p.stroke(rrect(8, 16, 104, 70, 10));
        p.fill(rrect(8, 16, 104, 20, 8));
        p.fill(Path::rect({8, 28, 104, 8}));
    });
    add({"rectangle.3.group"}, 120, [](Painter& p, C) {
        p.stroke(rrect(8, 14, 48, 34, 6));
        p.stroke(rrect(64, 14, 48, 34, 6));
        p.stroke(rrect(8, 56, 104, 32, 6));
    });
    add({"chart.bar"}, 110, [](Painter& p, C) {
        p.stroke(rrect(12, 52, 20, 36, 4));
        p.stroke(rrect(45, 32, 20, 56, 4));
        p.stroke(rrect(78, 12, 20, 76, 4));
    });
    add({"text.badge.checkmark"}, 120, [](Painter& p, C) {
        p.stroke(Path::line({10, 22}, {70, 22}).append(Path::line({10, 44}, {52, 44})).append(Path::line({10, 66}, {44, 66})));
        p.fill(circle(86, 66, 26));
        p.punchStroke(poly({{74, 66}, {83, 75}, {98, 56}}, false), p.sw);
    });

    // Devices
    add({"airpods"}, 110, [](Painter& p, C) {
        bud(p, 34, 12, false, false);
        bud(p, 76, 12, true, false);
    });
    add({"airpods.pro", "airpodspro"}, 120, [](Painter& p, C) {
        bud(p, 36, 14, false, true);
        bud(p, 84, 14, true, true);
    });
    add({"airpods.max", "airpodsmax"}, 110, [](Painter& p, C) {
        p.stroke(arc(55, 44, 36, 190, 350));
        p.stroke(rrect(12, 44, 24, 44, 10));
        p.stroke(rrect(74, 44, 24, 44, 10));
    });
    add({"airpods.pro.chargingcase.wireless.fill", "airpodspro.chargingcase.wireless.fill"}, 120,
        [](Painter& p, C) { caseShape(p, 10, 20, 100, 66, true); });
    add({"airpods.chargingcase.wireless.fill", "airpods.chargingcase.fill"}, 100,
        [](Painter& p, C) { caseShape(p, 14, 12, 72, 80, true); });
    add({"earbuds"}, 110, [](Painter& p, C) {
        p.stroke(Path::ellipse({12, 20, 38, 44}));
        p.stroke(Path::line({31, 64}, {31, 84}));
        p.stroke(Path::ellipse({60, 20, 38, 44}));
        p.stroke(Path::line({79, 64}, {79, 84}));
    });
    add({"headphones"}, 110, [](Painter& p, C) {
        p.stroke(arc(55, 54, 40, 180, 360));
        p.fill(rrect(12, 52, 20, 36, 8));
        p.fill(rrect(78, 52, 20, 36, 8));
    });
    add({"magicmouse"}, 70, [](Painter& p, C) {
        p.stroke(rrect(10, 8, 50, 84, 25));
        p.stroke(Path::line({35, 20}, {35, 36}));
    });
    add({"keyboard"}, 150, [](Painter& p, C) {
        p.stroke(rrect(6, 22, 138, 60, 8));
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < 7; ++i) p.fill(rrect(18 + i * 17.5, 33 + r * 15, 9, 8, 2));
        p.fill(rrect(40, 64, 70, 8, 3));
    });
    add({"trackpad"}, 140, [](Painter& p, C) {
        p.stroke(rrect(8, 16, 124, 70, 10));
    });
    add({"rectangle.and.hand.point.up.left.fill"}, 140, [](Painter& p, C) {
        p.stroke(rrect(6, 10, 100, 60, 8));
        Path hand;
        hand.moveTo({78, 96}).lineTo({70, 62}).curveTo({68, 54}, {78, 52}, {80, 60}).lineTo({84, 72});
        hand.lineTo({84, 40}).curveTo({84, 32}, {96, 32}, {96, 40}).lineTo({96, 64});
        hand.curveTo({116, 64}, {130, 70}, {130, 82}).lineTo({128, 96}).close();
        p.punchStroke(hand, p.sw * 2.2);
        p.fill(hand);
    });
    add({"applepencil"}, 120, [](Painter& p, C) {
        Path pen = poly({{20, 90}, {14, 84}, {80, 18}, {94, 14}, {92, 28}, {26, 94}});
        p.stroke(pen);
        p.stroke(Path::line({74, 24}, {88, 38}));
    });
    add({"hifispeaker"}, 80, [](Painter& p, C) {
        p.stroke(rrect(10, 6, 60, 88, 10));
        p.stroke(circle(40, 62, 16));
        p.fill(circle(40, 26, 7));
    });
    add({"gamecontroller"}, 140, [](Painter& p, C) {
        Path g;
        g.moveTo({40, 22}).lineTo({100, 22}).curveTo({124, 22}, {134, 60}, {130, 78});
        g.curveTo({126, 92}, {110, 90}, {100, 72}).lineTo({40, 72}).curveTo({30, 90}, {14, 92}, {10, 78});
        g.curveTo({6, 60}, {16, 22}, {40, 22}).close();
        p.stroke(g);
        p.stroke(Path::line({36, 38}, {36, 56}).append(Path::line({27, 47}, {45, 47})));
        p.fill(circle(98, 40, 5));
        p.fill(circle(108, 52, 5));
    });
    add({"laptopcomputer"}, 150, [](Painter& p, C) { laptop(p, 0, 150); });
    add({"desktopcomputer"}, 120, [](Painter& p, C) {
        p.stroke(rrect(8, 10, 104, 64, 8));
        p.stroke(Path::line({8, 60}, {112, 60}));
        p.stroke(poly({{48, 74}, {44, 90}, {76, 90}, {72, 74}}, false));
    });
    add({"macstudio"}, 120, [](Painter& p, C) {
        tower(p, 10, 34, 100, 52, 12);
        for (double x : {26.0, 38.0}) p.fill(circle(x, 74, 3.5));
    });
    add({"macmini"}, 130, [](Painter& p, C) {
        tower(p, 8, 44, 114, 34, 12);
        p.stroke(Path::line({26, 84}, {104, 84}));
    });
    add({"macpro.gen3"}, 90, [](Painter& p, C) {
        tower(p, 12, 8, 66, 84, 8);
        for (double y : {24.0, 36.0, 48.0, 60.0, 72.0})
            for (double x : {30.0, 45.0, 60.0}) p.fill(circle(x, y, 3.5));
    });

    // Places
    add({"mappin.and.ellipse"}, 100, [](Painter& p, C) {
        p.stroke(Path::ellipse({12, 70, 76, 22}));
        p.punch(Path::ellipse({30, 60, 40, 30}));
        p.fill(circle(50, 28, 18));
        p.punch(circle(50, 28, 6));
        p.stroke(Path::line({50, 44}, {50, 80}));
    });
    add({"location.fill"}, 100, [](Painter& p, C) {
        Path a = poly({{86, 14}, {52, 88}, {46, 56}, {14, 48}});
        p.stroke(a, p.sw * 0.8);
        p.fill(a);
    });
    add({"location"}, 100, [](Painter& p, C) { p.stroke(poly({{86, 14}, {52, 88}, {46, 56}, {14, 48}})); });
    add({"location.slash"}, 100, [](Painter& p, C) {
        p.stroke(poly({{86, 14}, {52, 88}, {46, 56}, {14, 48}}));
        Path slash = Path::line({12, 12}, {88, 88});
        p.punchStroke(slash, p.sw * 3);
        p.stroke(slash);
    });

    // Security and permissions
    add({"lock"}, 80, [](Painter& p, C) { lockShape(p, 40, false); });
    add({"lock.fill"}, 80, [](Painter& p, C) { lockShape(p, 40, true); });
    add({"lock.shield"}, 100, [](Painter& p, C) {
        Path s;
        s.moveTo({50, 8}).lineTo({86, 22}).curveTo({86, 58}, {74, 80}, {50, 94}).curveTo({26, 80}, {14, 58}, {14, 22}).close();
        p.stroke(s);
        p.stroke(arc(50, 46, 9, 180, 360));
        p.fill(rrect(36, 46, 28, 24, 4));
    });
    add({"hand.raised.fill"}, 90, [](Painter& p, C) {
        Path h;
        h.moveTo({20, 46}).lineTo({20, 24}).curveTo({20, 16}, {30, 16}, {30, 24}).lineTo({30, 42});
        h.lineTo({32, 14}).curveTo({32, 6}, {44, 6}, {44, 14}).lineTo({44, 40});
        h.lineTo({48, 18}).curveTo({48, 10}, {60, 10}, {60, 18}).lineTo({60, 44});
        h.lineTo({64, 30}).curveTo({66, 22}, {76, 24}, {74, 32}).lineTo({70, 64});
        h.curveTo({66, 84}, {56, 94}, {42, 94}).curveTo({28, 94}, {20, 84}, {20, 66}).close();
        p.fill(h);
    });
    add({"square.and.arrow.down.on.square"}, 110, [](Painter& p, C) {
        p.stroke(poly({{38, 34}, {20, 34}, {20, 92}, {80, 92}, {80, 34}, {62, 34}}, false));
        p.stroke(Path::line({50, 8}, {50, 62}));
        p.stroke(poly({{34, 48}, {50, 64}, {66, 48}}, false));
        p.stroke(poly({{90, 24}, {100, 24}, {100, 82}}, false));
    });
    add({"accessibility"}, 100, [](Painter& p, C) {
        p.stroke(circle(50, 50, 42));
        p.fill(circle(50, 26, 7));
        p.stroke(poly({{26, 40}, {50, 46}, {74, 40}}, false));
        p.stroke(poly({{36, 80}, {50, 56}, {64, 80}}, false));
        p.stroke(Path::line({50, 46}, {50, 58}));
    });
    add({"rectangle.dashed.badge.record"}, 130, [](Painter& p, C) {
        p.c.setLineDash({10, 8});
        p.stroke(rrect(8, 14, 100, 62, 8), -1, LineCap::Butt);
        p.c.setLineDash({});
        p.punch(circle(104, 72, 24));
        p.fill(circle(104, 72, 16));
    });
    add({"externaldrive"}, 130, [](Painter& p, C) {
        p.stroke(rrect(8, 30, 114, 44, 10));
        p.fill(circle(100, 52, 5));
    });
    add({"camera"}, 120, [](Painter& p, C) { cameraBody(p, 8, 16, 104, 72); });
    add({"camera.viewfinder"}, 110, [](Painter& p, C) {
        Path corners;
        corners.moveTo({10, 30}).lineTo({10, 14}).lineTo({26, 14});
        corners.moveTo({84, 14}).lineTo({100, 14}).lineTo({100, 30});
        corners.moveTo({100, 70}).lineTo({100, 86}).lineTo({84, 86});
        corners.moveTo({26, 86}).lineTo({10, 86}).lineTo({10, 70});
        p.stroke(corners);
        cameraBody(p, 28, 30, 54, 40);
    });
    add({"mic"}, 80, [](Painter& p, C) { mic(p, 40); });
    add({"calendar"}, 100, [](Painter& p, C) {
        p.stroke(rrect(10, 14, 80, 76, 10));
        p.fill(rrect(10, 14, 80, 18, 9));
        p.fill(Path::rect({10, 24, 80, 10}));
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 4; ++i) p.fill(circle(26 + i * 16.0, 46 + r * 14.0, 3.5));
    });
    add({"checklist"}, 110, [](Painter& p, C) {
        for (double y : {24.0, 50.0, 76.0}) {
            p.stroke(poly({{10, y}, {17, y + 7}, {30, y - 8}}, false));
            p.stroke(Path::line({44, y}, {100, y}));
        }
    });
    add({"photo"}, 120, [](Painter& p, C) { photoShape(p, 8, 14, 104, 72); });
    add({"photo.badge.exclamationmark"}, 130, [](Painter& p, C) {
        photoShape(p, 8, 14, 98, 70);
        p.punch(circle(106, 74, 26));
        p.fill(circle(106, 74, 20));
        p.punchStroke(Path::line({106, 62}, {106, 76}), p.sw);
        p.punch(circle(106, 84, p.sw * 0.65));
    });
    add({"bell.badge"}, 100, [](Painter& p, C) {
        bellShape(p, 44);
        p.punch(circle(78, 24, 18));
        p.fill(circle(78, 24, 12));
    });

    // Feedback
    add({"lightbulb"}, 80, [](Painter& p, C) { bulb(p, 40, false); });
    add({"lightbulb.fill"}, 80, [](Painter& p, C) { bulb(p, 40, true); });
    add({"ladybug"}, 100, [](Painter& p, C) { bug(p, 50, false); });
    add({"ladybug.fill"}, 100, [](Painter& p, C) { bug(p, 50, true); });
    add({"text.bubble.fill"}, 110, [](Painter& p, C) {
        Path b = rrect(8, 10, 94, 64, 16);
        b.moveTo({28, 70}).lineTo({22, 92}).lineTo({50, 72}).close();
        p.fill(b);
        for (double y : {30.0, 46.0, 58.0}) p.punchStroke(Path::line({28, y}, {y == 58 ? 60.0 : 82.0, y}), p.sw * 0.8);
    });
    add({"envelope"}, 130, [](Painter& p, C) { envelopeShape(p, 8, 18, 114, 66); });
    add({"doc.on.doc"}, 100, [](Painter& p, C) {
        docShape(p, 34, 22, 56, 72);
        p.punch(rrect(4, 2, 64, 78, 10));
        docShape(p, 10, 6, 52, 68);
    });
    add({"cpu"}, 100, [](Painter& p, C) {
        p.stroke(rrect(22, 22, 56, 56, 8));
        p.stroke(rrect(38, 38, 24, 24, 4));
        Path pins;
        for (double o : {34.0, 50.0, 66.0}) {
            pins.moveTo({o, 8}).lineTo({o, 22});
            pins.moveTo({o, 78}).lineTo({o, 92});
            pins.moveTo({8, o}).lineTo({22, o});
            pins.moveTo({78, o}).lineTo({92, o});
        }
        p.stroke(pins);
    });
    return t;
}

const Table& table() {
    static const Table t = makeTable();
    return t;
}

std::mutex gMissingMutex;
std::set<std::string, std::less<>> gMissing;
std::atomic<bool> gPrivateGlyphs{true};

bool isMissing(std::string_view name) {
    std::lock_guard lock(gMissingMutex);
    return gMissing.find(name) != gMissing.end();
}

bool validSize(double s) { return std::isfinite(s) && s > 0 && s <= 1000; }

} // namespace

double boxHeight(double pointSize) { return std::round(1.2 * pointSize * 2) / 2; }

std::optional<Image> symbol(std::string_view name, const Configuration& config, const std::string& description) {
    if (!validSize(config.pointSize) || isMissing(name)) return std::nullopt;
    auto it = table().find(name);
    if (it == table().end()) return std::nullopt;
    const Def* def = &it->second;
    double h = std::max(0.5, boxHeight(config.pointSize));
    Size size{def->width / 100 * h, h};
    Configuration conf = config;
    auto img = Image::withHandler(size, true, [def, conf](Context& ctx, const Rect& r) {
        Context::Saved saved(ctx);
        // A layer of its own, so cut-outs never reach what lies beneath;
        // clipped first so the layer is only as large as the symbol.
        ctx.clipToRect(r);
        ctx.beginTransparencyLayer(1);
        ctx.translate(r.minX(), r.minY());
        ctx.scale(r.height() / 100, r.height() / 100);
        Painter p{ctx, 8.0 * weightFactor(conf.weight), conf.paletteColor.value_or(Color::black()),
                  conf.hierarchical};
        def->draw(p, conf);
        ctx.endTransparencyLayer();
        return true;
    });
    if (!img) return std::nullopt;
    img->setTemplate(!config.paletteColor);
    img->setAccessibilityDescription(description);
    return img;
}

bool exists(std::string_view name) { return !isMissing(name) && table().count(name) > 0; }

std::vector<std::string> allNames() {
    std::vector<std::string> names;
    for (const auto& [n, d] : table()) names.push_back(n);
    return names;
}

void markMissing(const std::string& name) {
    std::lock_guard lock(gMissingMutex);
    gMissing.insert(name);
}

void clearMissing() {
    std::lock_guard lock(gMissingMutex);
    gMissing.clear();
}

std::optional<Image> privateGlyph(std::string_view name) {
    if (!gPrivateGlyphs || (name != "bluetooth" && name != "bluetooth.slash")) return std::nullopt;
    bool slash = name == "bluetooth.slash";
    auto img = Image::withHandler({12, 22}, true, [slash](Context& ctx, const Rect& r) {
        Context::Saved saved(ctx);
        ctx.clipToRect(r);
        ctx.beginTransparencyLayer(1);
        ctx.translate(r.minX(), r.minY());
        ctx.scale(r.width() / 60, r.height() / 110);
        Painter p{ctx, 7, Color::black(), false};
        p.stroke(poly({{12, 34}, {48, 70}, {30, 88}, {30, 22}, {48, 40}, {12, 76}}, false));
        if (slash) {
            Path s = Path::line({6, 20}, {54, 92});
            p.punchStroke(s, 18);
            p.stroke(s);
        }
        ctx.endTransparencyLayer();
        return true;
    });
    img->setTemplate(true);
    return img;
}

void setPrivateGlyphsPresent(bool present) { gPrivateGlyphs = present; }

} // namespace platform::symbols
