#include "Orvelline/foundation/Theme.hpp"

#include <algorithm>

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
// inside the fill, so the fill alone casts it: a filled shape's shadow is
// remembered by its shape and place, where a layer is drawn twice each frame.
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
        ctx.setShadow(shadow());
        ctx.setFillColor(*fillColor);
        ctx.fill(platform::Path::roundedRect(b, cornerRadius));
        ctx.setShadow(std::nullopt);
        if (borderWidth > 0 && borderColor) {
            ctx.setStrokeColor(*borderColor);
            ctx.setLineWidth(borderWidth);
            ctx.stroke(platform::Path::roundedRect(b.insetBy(borderWidth / 2, borderWidth / 2),
                                                   std::max(0.0, cornerRadius - borderWidth / 2)));
        }
    }

private:
    static platform::Shadow shadow() { return platform::Shadow{Color::srgb(0, 0, 0, 0.08), {0, 2}, 8}; }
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
