#pragma once
// The application's side of the in-house kit: its light and dark palettes,
// the contrast arithmetic and the legible kit themes made from them, and the
// style every bridge surface draws with. The dialogs, the pop-up and
// pull-down look-alikes and the self test and shots have files of their own,
// included at the end for callers that want the whole bridge.
#include <string>
#include <utility>
#include <vector>

#include "QVMenuKit/Theme.hpp"
#include "platform/graphics/Color.hpp"

namespace orv::MenuKitBridge {

using platform::Color;
using platform::RGBA;

struct Palette {
    Color panel, bg, ink, inkMuted, inkFaint, hairline, accent, alarm;
};

const Color& gold();
const Color& goldLight();
const Palette& lightPalette();
const Palette& darkPalette();
// "light" then "dark".
const std::vector<std::pair<std::string, Palette>>& themes();

// Every bridge surface draws with this style.
QVMenuStyle style();
QVMenuTheme theme(const Palette& palette, bool dark);

// sRGB components of a colour; one without an sRGB form counts as opaque black.
RGBA rgb(const Color& color);
RGBA over(const RGBA& fg, const RGBA& bg);
// WCAG 2 contrast of fg (composited with its alpha) against bg.
double contrast(const RGBA& fg, const RGBA& bg);
// The accent darkened until dark ink or white on it reaches 4.5:1 (at most 40 steps).
Color legibleAccent(const Color& accent);
// White or the dark ink, whichever contrasts more with bg (ties: the ink).
Color betterInk(const RGBA& bg);
inline Color darkInk() { return Color::srgb(0.07, 0.07, 0.08); }

} // namespace orv::MenuKitBridge

// The bridge's other parts, for callers that include the bridge whole.
#include "Orvelline/kit/MenuKitDialogs.hpp"
#include "Orvelline/kit/MenuKitPopUp.hpp"
#include "Orvelline/kit/MenuKitShots.hpp"
