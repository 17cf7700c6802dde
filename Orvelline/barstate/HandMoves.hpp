#pragma once
// What tells the app's own synthetic moves from a person's drags.
namespace orv::HandMoves {

// 0001-01-01 in seconds since 1970: "long ago" before the first own move.
inline constexpr double distantPast = -62135596800.0;

// Wall time of the app's own last synthetic move (main thread). The item
// mover keeps its moves apart by it; the hand-move learner reads it.
extern double lastSyntheticMoveAt;

} // namespace orv::HandMoves
