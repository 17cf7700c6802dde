#pragma once
// Private to platform/graphics: the Cairo side of bitmaps, paths and colours.
#include <cairo.h>

#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"

namespace platform {

struct Bitmap::Impl {
    cairo_surface_t* surface = nullptr; // ARGB32, premultiplied; or a recording
    double scale = 1;
    // A recording (see RecordedBitmap.hpp): its size in pixels, the surface
    // holding only the drawing's commands until it is rasterized.
    bool recorded = false;
    int width = 0, height = 0;
    static Bitmap wrap(std::shared_ptr<Impl> impl) { return Bitmap(std::move(impl)); }
    ~Impl() {
        if (surface) cairo_surface_destroy(surface);
    }
};

namespace cairo_bridge {

// Replaces the current path of `cr` with `path`.
void setPath(cairo_t* cr, const Path& path);
cairo_fill_rule_t fillRule(FillRule rule);
// Wraps a new ARGB32 surface; absent when Cairo could not make it.
std::optional<Bitmap> adopt(cairo_surface_t* surface, double scale);
// Premultiplied native ARGB32 to straight RGBA8.
PixelData readPixels(cairo_surface_t* surface);
// Sets `c` resolved under `appearance` as the source, alpha multiplied by
// `alpha`; false (source left alone) for a colour without an sRGB form.
bool setSource(cairo_t* cr, const Color& c, const Appearance& appearance, double alpha);
cairo_operator_t op(CompositeOp op);
// Operators that, in Cairo, also clear what lies outside the shape.
bool isUnbounded(CompositeOp op);
// The image surface to use as a source on `cr`, with a reference the caller
// drops: `image` itself, or a copy of its own when `cr` records. A recording
// keeps a snapshot of its sources and lets it go on whatever thread makes its
// pixels, and a surface's snapshots may not be touched from two threads.
cairo_surface_t* sourceFor(cairo_t* cr, cairo_surface_t* image);

} // namespace cairo_bridge
} // namespace platform
