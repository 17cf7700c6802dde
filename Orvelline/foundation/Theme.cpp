#include "Orvelline/foundation/Theme.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "Orvelline/foundation/Chrome.hpp"

#include "platform/graphics/Context.hpp"
#include "platform/ui/Box.hpp"
#include "platform/intl/Unicode.hpp"
#include "platform/ui/TextField.hpp"

namespace orv::Theme {

using platform::Color;
using platform::Font;
using platform::FontWeight;

namespace {

// A card box that casts its shadow under the whole card. The border lies
// inside the fill, so the fill alone casts it. A filled card is drawn once
// per look (size, corners, colours, shadow; the context adds scale, pixel
// fraction and appearance) and its picture copied on every frame after:
// a pane redrawn for a change elsewhere blurred and stroked each card again.
class ShadowedCard : public platform::ui::Box {
public:
    explicit ShadowedCard(const platform::Rect& frame) : Box(frame, platform::ui::BoxType::Custom) {}
    void draw(platform::Context& ctx, const platform::Rect& dirty) override {
        if (!fillColor) {
            ctx.setShadow(shadow());
            ctx.beginTransparencyLayer(1, bounds());
            Box::draw(ctx, dirty);
            ctx.endTransparencyLayer();
            return;
        }
        const platform::Rect b = bounds();
        const platform::Shadow s = shadow();
        const double spread = s.blurRadius * 1.5 + std::max(std::abs(s.offset.width), std::abs(s.offset.height)) + 2;
        ctx.drawRemembered(lookKey(ctx, b, s), b.insetBy(-spread, -spread), [&](platform::Context& c) {
            c.setShadow(s);
            c.setFillColor(*fillColor);
            c.fill(platform::Path::roundedRect(b, cornerRadius));
            c.setShadow(std::nullopt);
            if (borderWidth > 0 && borderColor) {
                c.setStrokeColor(*borderColor);
                c.setLineWidth(borderWidth);
                c.stroke(platform::Path::roundedRect(b.insetBy(borderWidth / 2, borderWidth / 2),
                                                     std::max(0.0, cornerRadius - borderWidth / 2)));
            }
        });
    }

private:
    static platform::Shadow shadow() { return platform::Shadow{Color::srgb(0, 0, 0, 0.08), {0, 2}, 8}; }

    // Everything the card's picture depends on but where it lands.
    std::string lookKey(const platform::Context& ctx, const platform::Rect& b, const platform::Shadow& s) const {
        std::string key = "card";
        const auto put = [&key](double v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
        const auto putColor = [&](const std::optional<Color>& c) {
            const auto rgba = c ? c->resolve(ctx.appearance()) : std::nullopt;
            put(rgba ? 1 : 0);
            if (rgba)
                for (double v : {rgba->r, rgba->g, rgba->b, rgba->a}) put(v);
        };
        for (double v : {b.minX(), b.minY(), b.width(), b.height(), cornerRadius, borderWidth, s.offset.width,
                         s.offset.height, s.blurRadius})
            put(v);
        putColor(fillColor);
        putColor(borderColor);
        putColor(s.color);
        return key;
    }
};

std::string upper(const std::string& s) { return platform::intl::upper(s); }

} // namespace

const Color& gold() {
    static const Color c = Color::dynamic(Color::srgb(0.506, 0.385, 0.206), Chrome::goldDark.srgb());
    return c;
}

const Color& caption() {
    static const Color c = Color::dynamic(Color::srgb(0.314, 0.314, 0.314), Color::srgb(0.824, 0.824, 0.824));
    return c;
}

Font serif(double size, FontWeight weight) {
    Font plain = Font::system(size, weight);
    return plain.withDesign(platform::FontDesign::Serif).value_or(plain);
}

Font ui(double size, FontWeight weight) { return Font::system(size, weight); }

std::shared_ptr<platform::ui::Box> card(const platform::Rect& frame) {
    auto box = std::make_shared<ShadowedCard>(frame);
    box->setTitle("");
    box->cornerRadius = cardRadius;
    box->fillColor = Color::controlBackground();
    box->borderColor = Color::separator();
    box->borderWidth = 1;
    return box;
}

std::shared_ptr<platform::ui::TextField> sectionLabel(const std::string& text) {
    platform::TextAttributes a;
    a.font = Font::system(11, FontWeight::Semibold);
    a.kern = 1.6;
    a.color = gold();
    return platform::ui::TextField::label(platform::AttributedString(upper(text), a));
}

namespace {
void styleBlurb(platform::ui::TextField& label) {
    label.setFont(Font::system(12.5));
    label.setTextColor(Color::secondaryLabel());
}
} // namespace

std::shared_ptr<platform::ui::TextField> blurb(const std::string& text) {
    auto label = platform::ui::TextField::wrappingLabel(text);
    styleBlurb(*label);
    return label;
}

std::shared_ptr<platform::ui::TextField> blurbToPlace(const std::string& text) {
    auto label = std::make_shared<platform::ui::TextField>();
    label->setText(text);
    label->setLineBreakMode(platform::LineBreakMode::WordWrap);
    label->setMaximumNumberOfLines(0);
    styleBlurb(*label);
    return label;
}

std::shared_ptr<platform::ui::TextField> title(const std::string& text) {
    auto label = platform::ui::TextField::label(text);
    label->setFont(serif(30, FontWeight::Medium));
    label->setTextColor(Color::label());
    label->sizeToFit();
    return label;
}

double contrast(const Color& fg, const Color& bg, std::string_view appearanceName) {
    auto appearance = platform::Appearance::named(appearanceName);
    if (!appearance) return 0;
    platform::Appearance::Scope scope(*appearance);
    auto f = fg.resolve(*appearance), b = bg.resolve(*appearance);
    if (!f || !b) return 0;
    // The foreground as it shows on the background; the background counts as opaque.
    platform::RGBA shown{f->a * f->r + (1 - f->a) * b->r, f->a * f->g + (1 - f->a) * b->g,
                         f->a * f->b + (1 - f->a) * b->b, 1};
    return platform::contrastRatio(shown, {b->r, b->g, b->b, 1});
}

} // namespace orv::Theme
