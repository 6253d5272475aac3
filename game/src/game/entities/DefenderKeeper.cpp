// What the chase asks of the goalkeeper; a wave without one answers no.
#include "game/entities/Defender.h"
#include "game/entities/GoalKeeper.h"
#include "game/entities/Player.h"

namespace qor {

bool CDefender::GoalKeeperGoingToTackle() const { return mGoalKeeper && mGoalKeeper->IsGoingToTackle(); }

bool CDefender::GoalKeeperHoldsArea(float playerSqrDistance) const
{
    if (!mGoalKeeper || !mGoalKeeper->mEnabled || !mUser) return false;
    const float gx = mUser->mPos.x - mGoalKeeper->mPos.x, gy = mUser->mPos.y - mGoalKeeper->mPos.y;
    return playerSqrDistance > 2.0f * (gx * gx + gy * gy) || mGoalKeeper->mApproachSpeed != 0.0f;
}

} // namespace qor
