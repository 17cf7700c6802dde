#pragma once
// Where to draw a line of text so that its capitals, not its line box, sit
// centred on a rectangle's middle: the one formula the time scrubber's knob
// and the month grid's day numbers share.
namespace orv::CapCentering {

// The drawing origin y (bottom of the line, unflipped) for a font with that
// cap height and (negative) descender: rectMidY - capHeight / 2 + descender.
constexpr double originY(double rectMidY, double capHeight, double descender) {
    return descender + rectMidY - capHeight / 2;
}

} // namespace orv::CapCentering
