#include "Orvelline/panels/DeviceGlyph.hpp"

#include <functional>
#include <map>

#include "platform/graphics/Context.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/graphics/Symbols.hpp"

namespace orv::DeviceGlyph {
namespace {

using platform::Path;
using platform::Rect;

// A glyph drawn in a space 10 units high, origin at the bottom left, y up.
struct GlyphShape {
    double width; // in tenths of the height
    std::function<void(Path&)> draw;
};

const std::map<std::string, GlyphShape, std::less<>>& shapes() {
    static const std::map<std::string, GlyphShape, std::less<>> table = {
        {clipMic,
         {9,
          [](Path& p) {
              // Filled even-odd: the body solid, the ring cut out of it, the
              // capsule inside the ring solid again, the clip above a gap.
              p.addRoundedRect({0.5, 0, 8, 7.6}, 2.2, 2.2);
              p.addEllipse({2.8, 2.7, 3.4, 3.4});
              p.addEllipse({3.6, 3.5, 1.8, 1.8});
              p.addRoundedRect({2.6, 8.4, 3.8, 1.3}, 0.6, 0.6);
          }}},
    };
    return table;
}

} // namespace

bool isDrawn(std::string_view name) { return shapes().count(name) > 0; }

std::optional<platform::Image> image(const std::string& name, std::optional<double> pointSize,
                                     platform::FontWeight weight, const std::string& accessibilityDescription) {
    const auto drawn = shapes().find(name);
    if (drawn != shapes().end()) {
        const GlyphShape& shape = drawn->second;
        const double h = pointSize.value_or(13);
        auto img = platform::Image::withHandler(
            {h * shape.width / 10, h}, false, [&shape](platform::Context& ctx, const Rect& r) {
                Path outline;
                shape.draw(outline);
                const double s = r.size.height / 10;
                ctx.setFillColor(platform::Color::black());
                ctx.fill(outline.transformed(platform::AffineTransform::scaling(s, s))
                             .transformed(platform::AffineTransform::translation(r.minX(), r.minY())),
                         platform::FillRule::EvenOdd);
                return true;
            });
        if (!img) return std::nullopt;
        img->setTemplate(true);
        img->setAccessibilityDescription(accessibilityDescription);
        return img;
    }
    if (!pointSize) return platform::symbols::symbol(name, platform::symbols::Configuration{}, accessibilityDescription);
    platform::symbols::Configuration c;
    c.pointSize = *pointSize;
    c.weight = weight;
    return platform::symbols::symbol(name, c, accessibilityDescription);
}

} // namespace orv::DeviceGlyph
