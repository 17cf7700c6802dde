#include "Orvelline/kit/MenuKitBridge.hpp"

#include <algorithm>
#include <cmath>

#include "Orvelline/foundation/Chrome.hpp"
#include "Orvelline/foundation/ProcessValues.hpp"
#include "platform/graphics/Context.hpp"
#include "platform/graphics/Font.hpp"

namespace orv::MenuKitBridge {

using platform::Context;
using platform::Font;
using platform::FontWeight;
using platform::Path;
using platform::Rect;
using platform::Size;
using platform::ui::View;

// ---- Palettes

const Color& gold() {
    static const Color c = Chrome::goldDark.srgb();
    return c;
}

const Color& goldLight() {
    static const Color c = Color::srgb(0.506, 0.385, 0.206);
    return c;
}

const Palette& lightPalette() {
    static const Palette p{Color::white(1.0),  Color::white(0.97), Color::white(0.1),
                           Color::white(0.34), Color::white(0.46), Color::white(0.85),
                           goldLight(),        Color::srgb(0.737, 0.165, 0.133)};
    return p;
}

const Palette& darkPalette() {
    static const Palette p{Color::white(0.15), Color::white(0.11), Color::white(0.95),
                           Color::white(0.7),  Color::white(0.62), Color::white(0.26),
                           gold(),             Color::srgb(0.914, 0.467, 0.435)};
    return p;
}

const std::vector<std::pair<std::string, Palette>>& themes() {
    static const std::vector<std::pair<std::string, Palette>> t{{"light", lightPalette()}, {"dark", darkPalette()}};
    return t;
}

// ---- Contrast arithmetic (the platform's sRGB luminance)

RGBA rgb(const Color& color) {
    auto c = color.srgbComponents();
    return c ? *c : RGBA{0, 0, 0, 1};
}

RGBA over(const RGBA& fg, const RGBA& bg) {
    const double a = fg.a;
    return {fg.r * a + bg.r * (1 - a), fg.g * a + bg.g * (1 - a), fg.b * a + bg.b * (1 - a), 1};
}

double contrast(const RGBA& fg, const RGBA& bg) { return platform::contrastRatio(over(fg, bg), bg); }

Color legibleAccent(const Color& accent) {
    const RGBA first = rgb(accent);
    Color candidate = Color::srgb(first.r, first.g, first.b, first.a);
    int budget = 40;
    const RGBA ink = rgb(darkInk()), white{1, 1, 1, 1};
    for (;;) {
        RGBA c = rgb(candidate);
        c.a = 1;
        if (std::max(contrast(ink, c), contrast(white, c)) >= 4.5) return candidate;
        // Same hue and saturation, brightness times 0.97: every channel scales alike.
        candidate = Color::srgb(c.r * 0.97, c.g * 0.97, c.b * 0.97, 1);
        if (--budget == 0) return candidate;
    }
}

Color betterInk(const RGBA& bg) {
    const Color ink = darkInk();
    const double inkRatio = contrast(rgb(ink), bg);
    const double whiteRatio = contrast({1, 1, 1, 1}, bg);
    return whiteRatio > inkRatio ? Color::whiteColor() : ink;
}

QVMenuTheme theme(const Palette& palette, bool dark) {
    const RGBA P = rgb(palette.panel);
    auto legibleOnPanel = [&](const Color& c) { return contrast(rgb(c), P) >= 4.5; };
    Color muted = palette.ink;
    for (const Color* c : {&palette.inkFaint, &palette.inkMuted, &palette.ink})
        if (legibleOnPanel(*c)) {
            muted = *c;
            break;
        }
    const Color A = legibleAccent(palette.accent);
    const Color soft = A.withAlpha(dark ? 0.22 : 0.14);
    const Color danger = dark ? Color::srgb(0.788, 0.227, 0.196) : Color::srgb(0.737, 0.165, 0.133);
    Color dangerInk = palette.ink;
    for (const Color* c : {&palette.alarm, &danger})
        if (legibleOnPanel(*c)) {
            dangerInk = *c;
            break;
        }
    const Color hover = dark ? Color::srgb(1, 1, 1, 0.08) : Color::srgb(0, 0, 0, 0.05);
    const Color onAccent = betterInk(rgb(A));
    return QVMenuTheme(palette.panel, palette.ink, muted, palette.hairline, hover, A, palette.ink, soft, onAccent,
                       danger, Color::whiteColor(), dangerInk, palette.bg, 10);
}

QVMenuStyle style() {
    QVMenuStyle s;
    s.light = theme(lightPalette(), false);
    s.dark = theme(darkPalette(), true);
    s.material = QVMenuMaterial::solid;
    s.brand = APP_NAME;
    s.mark.reset();
    return s;
}

} // namespace orv::MenuKitBridge
