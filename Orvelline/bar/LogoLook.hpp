#pragma once
// The logo item's look. So far: the bar test the curtain and the room rules
// share, and the flag that holds back the one-time curtain hints.
namespace orv::LogoLook {

// Whether an item whose top edge is at y sits on the same bar as the button
// whose top edge is at buttonY (Accessibility space): less than 15 points
// apart, or y exactly 0 (an item macOS put in its overflow).
inline bool onButtonsBar(double y, double buttonY) { return (y > buttonY ? y - buttonY : buttonY - y) < 15 || y == 0; }

// While true no hint is shown (machine-made opens and closes).
inline bool quiet = false;

} // namespace orv::LogoLook
