#include "platform/graphics/Color.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace platform {

struct Color::Impl {
    struct Fixed { RGBA c; };
    struct Dynamic { std::function<Color(const Appearance&)> provider; double alpha = -1; };
    struct Pattern {};
    std::variant<Fixed, Dynamic, Pattern> kind;
    std::string catalog; // name of a system colour, empty otherwise
};

namespace {
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

const std::string& emptyString() {
    static const std::string s;
    return s;
}
} // namespace

Color::Color() : Color(srgb(0, 0, 0)) {}

Color Color::srgb(double r, double g, double b, double a) {
    auto impl = std::make_shared<Impl>();
    impl->kind = Impl::Fixed{{clamp01(r), clamp01(g), clamp01(b), clamp01(a)}};
    return Color(std::move(impl));
}

double srgbToLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double c) {
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

Color Color::white(double level, double a) {
    double v = linearToSrgb(std::pow(clamp01(level), 2.2));
    return srgb(v, v, v, a);
}

Color Color::dynamic(const Color& light, const Color& dark) {
    return dynamic([light, dark](const Appearance& ap) { return ap.isDark() ? dark : light; });
}

Color Color::dynamic(std::function<Color(const Appearance&)> provider) {
    auto impl = std::make_shared<Impl>();
    impl->kind = Impl::Dynamic{std::move(provider)};
    return Color(std::move(impl));
}

Color Color::pattern(std::string name) {
    auto impl = std::make_shared<Impl>();
    impl->kind = Impl::Pattern{};
    impl->catalog = std::move(name);
    return Color(std::move(impl));
}

namespace {
Color lightDark(RGBA light, RGBA dark) {
    return Color::dynamic(Color::srgb(light.r, light.g, light.b, light.a),
                          Color::srgb(dark.r, dark.g, dark.b, dark.a));
}
} // namespace

// Named colours: dynamic colours that remember their catalog name.
#define ORV_CATALOG(fn, name, light, dark)                                  \
    Color Color::fn() {                                                     \
        static const Color c = [] {                                         \
            Color base = lightDark(RGBA light, RGBA dark);              \
            auto impl = std::make_shared<Impl>(*base.impl_);                \
            impl->catalog = name;                                           \
            return Color(std::move(impl));                                  \
        }();                                                                \
        return c;                                                           \
    }

ORV_CATALOG(label, "labelColor", ({0, 0, 0, 0.85}), ({1, 1, 1, 0.85}))
ORV_CATALOG(secondaryLabel, "secondaryLabelColor", ({0, 0, 0, 0.50}), ({1, 1, 1, 0.55}))
ORV_CATALOG(tertiaryLabel, "tertiaryLabelColor", ({0, 0, 0, 0.26}), ({1, 1, 1, 0.25}))
ORV_CATALOG(quaternaryLabel, "quaternaryLabelColor", ({0, 0, 0, 0.10}), ({1, 1, 1, 0.10}))
ORV_CATALOG(separator, "separatorColor", ({0, 0, 0, 0.10}), ({1, 1, 1, 0.10}))
ORV_CATALOG(windowBackground, "windowBackgroundColor", ({0.925, 0.925, 0.925, 1}),
            ({0.196, 0.196, 0.196, 1}))
ORV_CATALOG(controlBackground, "controlBackgroundColor", ({1, 1, 1, 1}),
            ({0.118, 0.118, 0.118, 1}))
ORV_CATALOG(underPageBackground, "underPageBackgroundColor", ({0.588, 0.588, 0.588, 1}),
            ({0.157, 0.157, 0.157, 1}))
ORV_CATALOG(systemRed, "systemRedColor", ({1.0, 0.231, 0.188, 1}), ({1.0, 0.271, 0.227, 1}))
ORV_CATALOG(systemOrange, "systemOrangeColor", ({1.0, 0.584, 0.0, 1}), ({1.0, 0.624, 0.039, 1}))
ORV_CATALOG(systemGreen, "systemGreenColor", ({0.157, 0.804, 0.255, 1}),
            ({0.196, 0.843, 0.294, 1}))
ORV_CATALOG(systemBlue, "systemBlueColor", ({0.0, 0.478, 1.0, 1}), ({0.039, 0.518, 1.0, 1}))
ORV_CATALOG(controlAccent, "controlAccentColor", ({0.0, 0.478, 1.0, 1}), ({0.039, 0.518, 1.0, 1}))
#undef ORV_CATALOG

std::optional<RGBA> Color::resolve(const Appearance& appearance) const {
    return resolveDepth(appearance, 0);
}

std::optional<RGBA> Color::resolveDepth(const Appearance& appearance, int depth) const {
    if (auto* f = std::get_if<Impl::Fixed>(&impl_->kind)) return f->c;
    auto* d = std::get_if<Impl::Dynamic>(&impl_->kind);
    // A provider may hand back another dynamic colour; a few levels are plenty.
    if (!d || !d->provider || depth > 8) return std::nullopt;
    Color next = d->provider(appearance);
    if (!next.impl_) return std::nullopt;
    auto c = next.resolveDepth(appearance, depth + 1);
    if (c && d->alpha >= 0) c->a = d->alpha;
    return c;
}

Color Color::withAlpha(double a) const {
    auto impl = std::make_shared<Impl>(*impl_);
    impl->catalog.clear();
    if (auto* f = std::get_if<Impl::Fixed>(&impl->kind)) f->c.a = clamp01(a);
    else if (auto* d = std::get_if<Impl::Dynamic>(&impl->kind)) d->alpha = clamp01(a);
    else impl->catalog = impl_->catalog; // patterns keep their name
    return Color(std::move(impl));
}

bool Color::isDynamic() const { return std::holds_alternative<Impl::Dynamic>(impl_->kind); }
bool Color::isPattern() const { return std::holds_alternative<Impl::Pattern>(impl_->kind); }
bool Color::isCatalog() const { return !isPattern() && !impl_->catalog.empty(); }
const std::string& Color::catalogName() const { return isCatalog() ? impl_->catalog : emptyString(); }

double relativeLuminance(const RGBA& c) {
    return 0.2126 * srgbToLinear(c.r) + 0.7152 * srgbToLinear(c.g) + 0.0722 * srgbToLinear(c.b);
}

double contrastRatio(const RGBA& a, const RGBA& b) {
    double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

RGBA compositeOver(const RGBA& fg, const RGBA& bg) {
    double a = fg.a + bg.a * (1 - fg.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto ch = [&](double f, double b) { return (f * fg.a + b * bg.a * (1 - fg.a)) / a; };
    return {ch(fg.r, bg.r), ch(fg.g, bg.g), ch(fg.b, bg.b), a};
}

} // namespace platform
