#include "Orvelline/barstate/HandMoves.hpp"

namespace orv::HandMoves {

double lastSyntheticMoveAt = distantPast;

} // namespace orv::HandMoves
