#pragma once
// A drawing context on a bitmap. User space is in points with the origin at
// the top-left and y growing downward; flipVertically() gives the platform's
// unflipped space (y up) inside a box. Text and images are drawn upright in
// either. Colours resolve by the context's appearance when used.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Appearance.hpp"
#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Text.hpp"

namespace platform {

enum class CompositeOp {
    SourceOver,
    Copy,
    Clear,
    SourceIn,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    Xor,
    Multiply,
    Screen,
};
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class Interpolation { Default, None, High };

struct Shadow {
    Color color = Color::srgb(0, 0, 0, 1.0 / 3);
    Size offset;        // points; positive height moves the shadow down on screen
    double blurRadius = 0;
};

struct GradientStop {
    Color color;
    double location; // 0...1
};

class Context {
public:
    struct Impl;

    // Draws into `target` (kept alive by the context). The appearance is
    // the thread's current drawing appearance unless set.
    explicit Context(const Bitmap& target);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const Bitmap& target() const;
    double backingScale() const;
    Size size() const; // the target's size in points

    // Graphics state: transform, clip, colours, line style, operator, alpha,
    // shadow, interpolation, appearance.
    void save();
    void restore();
    // RAII save/restore.
    class Saved {
    public:
        explicit Saved(Context& c) : c_(c) { c_.save(); }
        ~Saved() { c_.restore(); }
        Saved(const Saved&) = delete;
        Saved& operator=(const Saved&) = delete;
    private:
        Context& c_;
    };

    // Transforms (applied to user space, like the platform's concat).
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& t);
    // User space to the target's top-left point space.
    AffineTransform transform() const;
    void setTransform(const AffineTransform& t);
    // Makes y grow upward inside a box `height` tall starting at the current origin.
    void flipVertically(double height);
    // Whether y grows downward on the target in the current user space.
    bool isFlipped() const;

    // Appearance by which dynamic colours resolve.
    void setAppearance(const Appearance& a);
    const Appearance& appearance() const;

    void setFillColor(const Color& c);
    void setStrokeColor(const Color& c);
    void setColor(const Color& c) { setFillColor(c); setStrokeColor(c); }
    void setLineWidth(double w);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    // Dash lengths in points starting at `phase`; empty turns dashing off.
    void setLineDash(const std::vector<double>& lengths, double phase = 0);
    void setCompositeOp(CompositeOp op);
    CompositeOp compositeOp() const;
    void setAlpha(double alpha); // global alpha for every drawing
    void setShadow(std::optional<Shadow> shadow);
    void setInterpolation(Interpolation q);

    void fill(const Path& path, FillRule rule = FillRule::Winding);
    void stroke(const Path& path);
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void clearRect(const Rect& r); // makes it transparent
    // Fills the whole clip area (the whole target when not clipped).
    void paint();

    // Clips to the path (intersecting the current clip).
    void clip(const Path& path, FillRule rule = FillRule::Winding);
    void clipToRect(const Rect& r);
    // The clip's bounds in user space.
    Rect clipBounds() const;

    // Fills `path` with a linear gradient from `start` to `end` (user space).
    void fillLinearGradient(const Path& path, Point start, Point end,
                            const std::vector<GradientStop>& stops);

    // Everything drawn until the matching end is composited at once with
    // `alpha` (and the shadow set when it began). The layer covers the
    // current clip: clip to the area drawn first when the target is large.
    void beginTransparencyLayer(double alpha = 1.0);
    // A layer that holds only what is drawn inside `bounds` (user space):
    // cheaper on a large target, and its shadow falls outside as it should.
    void beginTransparencyLayer(double alpha, const Rect& bounds);
    void endTransparencyLayer();

    // Draws the image into `rect`, upright. A template image is drawn as is
    // (black); callers that show it tint it (Image::tinted).
    void drawImage(const Image& image, const Rect& rect, double alpha = 1.0);
    void drawBitmap(const Bitmap& bitmap, const Rect& rect, double alpha = 1.0);

    // Draws one or more lines of text with the top-left of the first line at
    // `point` when the context is flipped, with the bottom-left of the text
    // there otherwise (as the platform's draw(at:)).
    void drawText(const AttributedString& s, Point point);
    // Wraps in `rect`'s width and clips to it, starting at its top (screen sense).
    void drawText(const AttributedString& s, const Rect& rect, const ParagraphStyle& style = {});

    // Draws what `paint` draws, all of it inside `reach` (user space, a
    // shadow's spread included), from a picture remembered by `key` and by
    // where the drawing falls on the pixel grid (scale, fraction of a pixel)
    // and the appearance: a shape drawn again unchanged (a card and its
    // shadow) costs a copy instead of its drawing, first draw and later ones
    // pixel for pixel alike. `key` names everything else the drawing
    // depends on; `paint` sets every style it uses. Under a rotation, a
    // global alpha, another operator or a shadow, `paint` draws directly.
    void drawRemembered(const std::string& key, const Rect& reach, const std::function<void(Context&)>& paint);

    // For the graphics code itself (a cairo_t*).
    void* nativeHandle() const;
    Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
