/*
 * Gives each computer skater its decision, then its level of detail, then the shared move, in that
 * order on every update.
 */
#include "game/entities/Opponent.h"

namespace qor {

IOpponent::IOpponent()
{
    CHumanEntity::SetPos(GVec3<float>(1.0f, 0.0f, 10.0f));
    SetInitialRot(TQuatF(0.0f, 0.0f, 0.0f, 1.0f));
    // During construction the virtual SetState does not reach overrides in derived classes, so
    // only the base's number and clock are set.
    SetInitialState(HS_Idle);
}

unsigned int IOpponent::ChooseLOD() const
{
    if (mState == HS_EnterRink) return 0;
    // The distances are squared: 40 units away gives 1600, which is level 2.
    if (mSqrViewDist > kFarSqrDist) return 3;
    if (mSqrViewDist > kMidSqrDist) return 2;
    return 1;
}

void IOpponent::Update(const TStepRecord& step)
{
    mStep = step;
    if (!mEnabled) return;
    AIUpdate();
    SetCurrentLOD(ChooseLOD());
    CHumanEntity::Update(step);
}

void IOpponent::ReplayUpdate(float time)
{
    if (!mEnabled) return;
    CHumanEntity::ReplayUpdate(time);
    SetCurrentLOD(0);
}

float IOpponent::SquareDistToPlayer() const
{
    if (!mPlayer) return 0.0f;
    const float dx = mPos.x - mPlayer->mPos.x;
    const float dy = mPos.y - mPlayer->mPos.y;
    const float dz = mPos.z - mPlayer->mPos.z;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace qor
