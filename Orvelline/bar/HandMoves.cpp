#include "Orvelline/bar/HandMoves.hpp"

namespace orv::HandMoves {

double lastSyntheticMoveAt = distantPast;

} // namespace orv::HandMoves
