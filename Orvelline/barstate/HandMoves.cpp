#include "Orvelline/barstate/HandMoves.hpp"

#include <utility>
#include <vector>

namespace orv::HandMoves {

double lastSyntheticMoveAt = distantPast;

namespace {
int ownMoves = 0;
std::vector<std::function<void()>>& waitingForMoves() {
    static auto* waiting = new std::vector<std::function<void()>>();
    return *waiting;
}
} // namespace

void beginOwnMove() { ++ownMoves; }

void endOwnMove() {
    if (ownMoves > 0) --ownMoves;
    // A block may begin a move of its own: the rest wait for that one too.
    while (ownMoves == 0 && !waitingForMoves().empty()) {
        auto then = std::move(waitingForMoves().front());
        waitingForMoves().erase(waitingForMoves().begin());
        then();
    }
}

bool ownMoveUnderWay() { return ownMoves > 0; }

void afterOwnMoves(std::function<void()> then) {
    if (ownMoves == 0) return then();
    waitingForMoves().push_back(std::move(then));
}

void resetOwnMovesForTests() {
    ownMoves = 0;
    waitingForMoves().clear();
}

} // namespace orv::HandMoves
