/*
 * Places, restarts and tests a rink entity; initial poses, restarts and local moves all go through
 * SetPos, so the rink's limits hold for each of them.
 */
#include "game/entities/Entity.h"

#include "game/Playfield.h"

namespace qor {

void IEntity::SetEnabled(bool enabled)
{
    mEnabled = enabled;
    if (!enabled) SetVisible(false);
}

void IEntity::SetPos(GVec3<float> pos) { mPos = mPlayfield ? mPlayfield->ClampPositionToLimits(pos, mRadius) : pos; }

void IEntity::SetInitialPos(GVec3<float> pos)
{
    // Kept as given; only mPos is clamped, so a later restart clamps afresh against the rink of
    // that moment.
    mInitialPos = pos;
    SetPos(pos);
}

void IEntity::SetInitialRot(TQuatF rot)
{
    mInitialRot = rot;
    SetRot(rot);
}

void IEntity::Restart()
{
    mTime = 0;
    mLastRecordTime = 0;
    SetPaused(false);
    RestartPosition();
}

void IEntity::RestartPosition()
{
    SetPos(mInitialPos);
    SetRot(mInitialRot);
}

void IEntity::IncreasePos(GVec3<float> delta)
{
    const GVec3<float> d = QuatRotate(mRot, delta);
    SetPos(GVec3<float>(mPos.x + d.x, mPos.y + d.y, mPos.z + d.z));
}

bool IEntity::CollidesWith(const IEntity* other) const
{
    const float dx = mPos.x - other->mPos.x;
    const float dy = mPos.y - other->mPos.y;
    const float dz = mPos.z - other->mPos.z;
    const float r = mRadius + other->mRadius;
    // Comparing squares avoids a root; exact touching counts as a collision.
    return dx * dx + dy * dy + dz * dz <= r * r;
}

} // namespace qor
