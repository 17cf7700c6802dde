#pragma once
// What tells the app's own synthetic moves from a person's drags.
// `learnedListener` is filled by the shell in `app/Shell.cpp`.
#include <functional>
#include <set>
#include <string>

namespace orv::HandMoves {

// 0001-01-01 in seconds since 1970: "long ago" before the first own move.
inline constexpr double distantPast = -62135596800.0;

// Wall time of the app's own last synthetic move (main thread). The item
// mover keeps its moves apart by it; the hand-move learner reads it.
extern double lastSyntheticMoveAt;

// The app's own moves under way (main thread): from the first look at the
// bar to the last read-back, the items a move aims beside must stay as the
// move saw them, so the app's own items are not rebuilt meanwhile.
void beginOwnMove();
// Ends one; the last to end runs the blocks waiting for it, in order.
void endOwnMove();
bool ownMoveUnderWay();
// Runs `then` at once when no own move is under way, else once the last ends.
void afterOwnMoves(std::function<void()> then);
// Test set-up: no move under way, nothing waiting.
void resetOwnMovesForTests();

// The hand-move learner's ear: told, on the main thread, the domains of
// drags the arrangement keeper learned and whether anything was reordered.
// Nobody listens until the learner is wired.
inline std::function<void(const std::set<std::string>& domains, bool reordered)> learnedListener;
inline void noteLearned(const std::set<std::string>& domains, bool reordered) {
    if (learnedListener) learnedListener(domains, reordered);
}

// Learned changes this close to an own synthetic move (seconds, either side) are the app's own.
inline constexpr double ownMoveWindow = 15;
// A change learned at `learnedAt` is a person's when it is more than the window away from the own move.
inline bool isHandMove(double learnedAt, double lastSynthetic) {
    const double gap = learnedAt - lastSynthetic;
    return (gap < 0 ? -gap : gap) > ownMoveWindow;
}

} // namespace orv::HandMoves
