#pragma once
// Pictures drawn on the spot for the photograph tests.
#include <functional>
#include <vector>

#include "platform/graphics/Bitmap.hpp"
#include "platform/graphics/Color.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Image.hpp"

namespace orvtest {

inline platform::Bitmap drawn(double w, double h, const std::function<void(platform::Context&)>& draw,
                              double scale = 2) {
    auto b = platform::Bitmap::make({w, h}, scale);
    platform::Context ctx(*b);
    draw(ctx);
    return *b;
}

inline platform::Bitmap filled(double w, double h, const platform::Color& c) {
    return drawn(w, h, [&](platform::Context& ctx) {
        ctx.setFillColor(c);
        ctx.fillRect({0, 0, w, h});
    });
}

// Vertical bars of the given colours, 3 points wide every 4 points, on a
// clear or opaque ground.
inline platform::Bitmap bars(const std::vector<platform::Color>& colours, std::optional<platform::Color> ground = {}) {
    return drawn(40, 20, [&](platform::Context& ctx) {
        if (ground) {
            ctx.setFillColor(*ground);
            ctx.fillRect({0, 0, 40, 20});
        }
        for (size_t i = 0; i < colours.size(); ++i) {
            ctx.setFillColor(colours[i]);
            ctx.fillRect({20 + 4.0 * double(i), 4, 3, 12});
        }
    });
}

inline platform::Image imageOf(const platform::Bitmap& b) { return platform::Image::fromBitmap(b); }

} // namespace orvtest
