#include "platform/graphics/Path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/graphics/internal/CairoBridge.hpp"

namespace platform {
namespace {
// Control-point distance for a quarter circle drawn with one cubic.
constexpr double kKappa = 0.5522847498307936;
} // namespace

Path Path::rect(const Rect& r) { return Path().addRect(r); }
Path Path::roundedRect(const Rect& r, double rx, double ry) { return Path().addRoundedRect(r, rx, ry); }
Path Path::ellipse(const Rect& r) { return Path().addEllipse(r); }
Path Path::line(Point from, Point to) { return Path().moveTo(from).lineTo(to); }

Path& Path::moveTo(Point p) {
    elements_.push_back({Op::Move, {p, {}, {}}});
    start_ = current_ = p;
    hasCurrent_ = true;
    return *this;
}

Path& Path::lineTo(Point p) {
    if (!hasCurrent_) return moveTo(p);
    elements_.push_back({Op::Line, {p, {}, {}}});
    current_ = p;
    return *this;
}

Path& Path::curveTo(Point c1, Point c2, Point end) {
    if (!hasCurrent_) moveTo(c1);
    elements_.push_back({Op::Curve, {c1, c2, end}});
    current_ = end;
    return *this;
}

Path& Path::quadTo(Point c, Point end) {
    Point p0 = hasCurrent_ ? current_ : c;
    Point c1{p0.x + 2.0 / 3 * (c.x - p0.x), p0.y + 2.0 / 3 * (c.y - p0.y)};
    Point c2{end.x + 2.0 / 3 * (c.x - end.x), end.y + 2.0 / 3 * (c.y - end.y)};
    return curveTo(c1, c2, end);
}

Path& Path::arc(Point c, double r, double start, double end, bool clockwise) {
    if (!(r > 0)) return *this;
    // Sweep in user-space angle direction: counter-clockwise = increasing angle.
    double sweep = end - start;
    const double twoPi = 2 * M_PI;
    if (!clockwise) {
        while (sweep < 0) sweep += twoPi;
        if (sweep > twoPi) sweep = twoPi;
    } else {
        while (sweep > 0) sweep -= twoPi;
        if (sweep < -twoPi) sweep = -twoPi;
    }
    Point p0{c.x + r * std::cos(start), c.y + r * std::sin(start)};
    if (hasCurrent_) lineTo(p0);
    else moveTo(p0);
    int segments = std::max(1, int(std::ceil(std::abs(sweep) / (M_PI / 2) - 1e-9)));
    double step = sweep / segments;
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = start;
    for (int i = 0; i < segments; ++i) {
        double b = a + step;
        Point pa{c.x + r * std::cos(a), c.y + r * std::sin(a)};
        Point pb{c.x + r * std::cos(b), c.y + r * std::sin(b)};
        Point c1{pa.x - k * r * std::sin(a), pa.y + k * r * std::cos(a)};
        Point c2{pb.x + k * r * std::sin(b), pb.y - k * r * std::cos(b)};
        curveTo(c1, c2, pb);
        a = b;
    }
    return *this;
}

Path& Path::close() {
    if (!hasCurrent_) return *this;
    elements_.push_back({Op::Close, {}});
    current_ = start_;
    return *this;
}

Path& Path::addRect(const Rect& r) {
    moveTo(r.origin);
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    return close();
}

Path& Path::addRoundedRect(const Rect& r, double rx, double ry) {
    rx = std::clamp(std::isfinite(rx) ? rx : 0.0, 0.0, std::abs(r.width()) / 2);
    ry = std::clamp(std::isfinite(ry) ? ry : 0.0, 0.0, std::abs(r.height()) / 2);
    if (rx <= 0 || ry <= 0) return addRect(r);
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    double kx = rx * kKappa, ky = ry * kKappa;
    moveTo({x0 + rx, y0});
    lineTo({x1 - rx, y0});
    curveTo({x1 - rx + kx, y0}, {x1, y0 + ry - ky}, {x1, y0 + ry});
    lineTo({x1, y1 - ry});
    curveTo({x1, y1 - ry + ky}, {x1 - rx + kx, y1}, {x1 - rx, y1});
    lineTo({x0 + rx, y1});
    curveTo({x0 + rx - kx, y1}, {x0, y1 - ry + ky}, {x0, y1 - ry});
    lineTo({x0, y0 + ry});
    curveTo({x0, y0 + ry - ky}, {x0 + rx - kx, y0}, {x0 + rx, y0});
    return close();
}

Path& Path::addEllipse(const Rect& r) {
    double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    double kx = rx * kKappa, ky = ry * kKappa;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    return close();
}

Path& Path::append(const Path& other) {
    for (const auto& e : other.elements_) {
        switch (e.op) {
        case Op::Move: moveTo(e.p[0]); break;
        case Op::Line: lineTo(e.p[0]); break;
        case Op::Curve: curveTo(e.p[0], e.p[1], e.p[2]); break;
        case Op::Close: close(); break;
        }
    }
    return *this;
}

Path Path::transformed(const AffineTransform& t) const {
    Path out;
    for (const auto& e : elements_) {
        switch (e.op) {
        case Op::Move: out.moveTo(t.apply(e.p[0])); break;
        case Op::Line: out.lineTo(t.apply(e.p[0])); break;
        case Op::Curve: out.curveTo(t.apply(e.p[0]), t.apply(e.p[1]), t.apply(e.p[2])); break;
        case Op::Close: out.close(); break;
        }
    }
    return out;
}

Rect Path::controlPointBounds() const {
    if (elements_.empty()) return {};
    double inf = std::numeric_limits<double>::infinity();
    double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
    for (const auto& e : elements_) {
        int n = e.op == Op::Curve ? 3 : e.op == Op::Close ? 0 : 1;
        for (int i = 0; i < n; ++i) {
            x0 = std::min(x0, e.p[i].x), y0 = std::min(y0, e.p[i].y);
            x1 = std::max(x1, e.p[i].x), y1 = std::max(y1, e.p[i].y);
        }
    }
    if (x0 > x1) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

std::optional<Point> Path::currentPoint() const {
    if (!hasCurrent_) return std::nullopt;
    return current_;
}

bool Path::contains(Point p, FillRule rule) const {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    cairo_bridge::setPath(cr, *this);
    cairo_set_fill_rule(cr, cairo_bridge::fillRule(rule));
    bool in = cairo_in_fill(cr, p.x, p.y);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return in;
}

namespace cairo_bridge {

void setPath(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    for (const auto& e : path.elements()) {
        switch (e.op) {
        case Path::Op::Move: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
        case Path::Op::Line: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
        case Path::Op::Curve:
            cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
            break;
        case Path::Op::Close: cairo_close_path(cr); break;
        }
    }
}

cairo_fill_rule_t fillRule(FillRule rule) {
    return rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
}

} // namespace cairo_bridge
} // namespace platform
