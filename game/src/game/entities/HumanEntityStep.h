#pragma once
// The skater base's part of every update, inline: the clocks, the events,
// the move and the record. The base's Update runs it, and so does the
// user's skater straight from its own update, so the hottest update of the
// game pays no further call for it. Included by the skaters' sources only.
#include "game/Playfield.h"
#include "game/entities/HumanEntity.h"

namespace qor {

inline void CHumanEntity::MoveTo(GVec3<float> pos)
{
    // The skater length, then the base's clamp into the rink.
    if (mPlayfield) {
        if (pos.y > mPlayfield->mHumansLength) pos.y = mPlayfield->mHumansLength;
        mPos = mPlayfield->ClampPositionToLimits(pos, mRadius);
    } else {
        mPos = pos;
    }
}

inline void CHumanEntity::AdvanceBy(unsigned int stepMs)
{
    if (!mEnabled) return;
    // Without an animation there are no events: only the sound block counts
    // down (this runs for every skater on every update).
    if (mAnimation) {
        TrackParticleEvents();
        TrackSoundEvents();
    } else if (mSoundBlock != 0) {
        --mSoundBlock;
    }
    mTime += stepMs;
    mTimeInState += stepMs;
    if (mAnimRootFollow) {
        if (ISkaterBody* body = GetBody()) {
            MoveTo(body->GetFramePos());
            SetRot(body->GetFrameRot());
        }
    } else {
        // IncreasePos, written out so the rotation inlines here.
        const GVec3<float> d = QuatRotate(mRot, mMoveStep);
        MoveTo(GVec3<float>(mPos.x + d.x, mPos.y + d.y, mPos.z + d.z));
        if (mRootInterp.GetRootController()) TargetInterp();
    }
    if (mTime > mLastRecordTime + kRecordIntervalMs) StorePoseRecord();
}

} // namespace qor
