#pragma once
// A path: lines, cubic curves, rectangles, rounded rectangles, ellipses and
// arcs. Plain data; the context fills, strokes or clips with it.
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.hpp"

namespace platform {

enum class FillRule { Winding, EvenOdd };

class Path {
public:
    enum class Op { Move, Line, Curve, Close };
    struct Element {
        Op op;
        Point p[3]; // Move/Line: p[0]; Curve: control 1, control 2, end
    };

    Path() = default;
    static Path rect(const Rect& r);
    // Corner radii are clamped to half the width and height.
    static Path roundedRect(const Rect& r, double rx, double ry);
    static Path roundedRect(const Rect& r, double radius) { return roundedRect(r, radius, radius); }
    static Path ellipse(const Rect& r);
    static Path line(Point from, Point to);

    Path& moveTo(Point p);
    Path& lineTo(Point p);
    Path& curveTo(Point control1, Point control2, Point end);
    Path& quadTo(Point control, Point end);
    // Arc of a circle from angle `start` to `end` (radians, measured from +x
    // towards +y of user space); continues the current subpath with a line.
    Path& arc(Point center, double radius, double start, double end, bool clockwise = false);
    Path& close();
    Path& addRect(const Rect& r);
    Path& addRoundedRect(const Rect& r, double rx, double ry);
    Path& addEllipse(const Rect& r);
    Path& append(const Path& other);

    Path transformed(const AffineTransform& t) const;
    bool isEmpty() const { return elements_.empty(); }
    // Bounds of the points and control points.
    Rect controlPointBounds() const;
    std::optional<Point> currentPoint() const;
    bool contains(Point p, FillRule rule = FillRule::Winding) const;
    const std::vector<Element>& elements() const { return elements_; }

private:
    std::vector<Element> elements_;
    Point start_{}, current_{};
    bool hasCurrent_ = false;
};

} // namespace platform
