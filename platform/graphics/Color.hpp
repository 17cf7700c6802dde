#pragma once
// Colours: sRGB components, white-level greys, dynamic colours with light
// and dark variants, the platform's named (catalog) colours, and pattern
// colours that have no sRGB form.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Appearance.hpp"

namespace platform {

// sRGB components and alpha, each 0...1, straight (not premultiplied).
struct RGBA {
    double r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const RGBA&, const RGBA&) = default;
};

class Color {
public:
    // Opaque black.
    Color();

    static Color srgb(double r, double g, double b, double a = 1);
    static Color deviceRGB(double r, double g, double b, double a = 1) { return srgb(r, g, b, a); }
    // A grey from a white level (calibrated or device white): linear = w^2.2,
    // then sRGB-encoded, as the platform converts it.
    static Color white(double level, double a = 1);
    // Resolves to `dark` when the appearance is dark (Appearance::isDark),
    // else to `light`.
    static Color dynamic(const Color& light, const Color& dark);
    // Resolves through `provider` each time it is used.
    static Color dynamic(std::function<Color(const Appearance&)> provider);
    // A colour without an sRGB form (a pattern); drawing it paints nothing.
    static Color pattern(std::string name = "pattern");

    static Color clear() { return srgb(0, 0, 0, 0); }
    static Color black() { return srgb(0, 0, 0); }
    static Color whiteColor() { return srgb(1, 1, 1); }

    // Named system colours (catalog colours; dynamic by appearance).
    static Color label();
    static Color secondaryLabel();
    static Color tertiaryLabel();
    static Color quaternaryLabel();
    static Color separator();
    static Color windowBackground();
    static Color controlBackground();
    static Color underPageBackground();
    static Color systemRed();
    static Color systemOrange();
    static Color systemGreen();
    static Color systemBlue();
    static Color controlAccent(); // the stock accent: system blue

    // sRGB form under `appearance`; absent for a pattern colour.
    std::optional<RGBA> resolve(const Appearance& appearance) const;
    // sRGB form under the current drawing appearance.
    std::optional<RGBA> srgbComponents() const { return resolve(Appearance::current()); }

    // The same colour with its alpha replaced by `a` (for a dynamic colour,
    // in every variant; a pattern stays a pattern).
    Color withAlpha(double a) const;

    bool isDynamic() const;
    bool isPattern() const;
    // A named system colour; catalogName() is its name ("labelColor", ...).
    bool isCatalog() const;
    const std::string& catalogName() const;

    struct Impl;
private:
    explicit Color(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::optional<RGBA> resolveDepth(const Appearance& appearance, int depth) const;
    std::shared_ptr<const Impl> impl_;
};

// sRGB encode/decode of one channel (IEC 61966-2-1).
double srgbToLinear(double c);
double linearToSrgb(double c);

// WCAG 2 relative luminance of opaque sRGB components, and the contrast
// ratio (1...21) of two opaque colours.
double relativeLuminance(const RGBA& c);
double contrastRatio(const RGBA& a, const RGBA& b);
// `fg` composited over `bg` (result opaque when bg is).
RGBA compositeOver(const RGBA& fg, const RGBA& bg);

} // namespace platform
