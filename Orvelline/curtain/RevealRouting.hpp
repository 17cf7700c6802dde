#pragma once
// What a reveal gesture asks for: the curtain, or the Row 1 panel under the
// bar when "revealSecondRow" sends the gestures there.
namespace orv {

enum class RevealAction { toggleRow, openRow, closeRow, toggleBar, expandBar, collapseBar };

namespace RevealRouting {
inline RevealAction forClick(bool secondRow) { return secondRow ? RevealAction::toggleRow : RevealAction::toggleBar; }
inline RevealAction forScroll(bool up, bool secondRow) {
    if (secondRow) return up ? RevealAction::openRow : RevealAction::closeRow;
    return up ? RevealAction::expandBar : RevealAction::collapseBar;
}
} // namespace RevealRouting

} // namespace orv
