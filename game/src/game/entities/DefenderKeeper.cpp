// What the chase asks of the goalkeeper; a wave without one answers no.
#include "game/entities/Defender.h"

namespace qor {

bool CDefender::GoalKeeperGoingToTackle() const { return false; }

bool CDefender::GoalKeeperHoldsArea(float /*playerSqrDistance*/) const { return false; }

} // namespace qor
