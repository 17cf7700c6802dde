#pragma once
// The one piece of the month grid's drawing that panels share: where to
// draw a line of text so that its capitals, not its line box, sit centred on
// a rectangle's middle.
namespace orv::MonthGridView {

// The drawing origin y (bottom of the line, unflipped) for a font with that
// cap height and (negative) descender: rectMidY - capHeight / 2 + descender.
constexpr double capCenteredOriginY(double rectMidY, double capHeight, double descender) {
    return descender + rectMidY - capHeight / 2;
}

} // namespace orv::MonthGridView
