#pragma once
// The helpers every camera rule calls each frame, inline in the rules' own
// code: a call per helper cost about as much as the work of a simple rule.
// Only the rule files include this.

#include <cmath>
#include <math.h>

#include "game/BrevinarCamera.h"
#include "game/CameraPlayerInfo.h"
#include "game/CameraRink.h"
#include "game/Playfield.h"
#include "game/entities/Entity.h"

namespace qor {

// The sine and cosine of one angle in one call where the C library offers
// it: its results are those of the two calls, bit for bit, and the angle is
// reduced once instead of twice.
inline void CameraSinCos(float radians, float& s, float& c)
{
#if defined(__GLIBC__)
    ::sincosf(radians, &s, &c);
#else
    s = std::sin(radians);
    c = std::cos(radians);
#endif
}

inline const CPlayfield* CBrevinarCamera::__Rink() const { return Target ? Target->mPlayfield : nullptr; }

inline const ICameraPlayerInfo* CBrevinarCamera::__PlayerInfo() const
{
    if (Target == mInfoFor) return mInfo;
    return __LookUpPlayerInfo();
}

inline CBrevinarCamera::TCameraFrame CBrevinarCamera::__Finish(GVec3<float>& eye, unsigned int ms, bool ruleSmooth,
                                                                bool eyeClear)
{
    TCameraFrame frame;
    frame.HasView = true;
    if (VibrationLeft > 0) {
        __Shake(ms);
        frame.Shaking = true;
    }
    frame.Smooth = (JustStarted && !SmoothOnStart) ? false : ruleSmooth;
    JustStarted = false;
    // The eye is written back only when it moves: above the height limit or
    // too near the boards. An eye the rule found clear of the boards by 1
    // is clear by 0.5.
    const CPlayfield* rink = __Rink();
    if ((MaxY != -1.0f && eye.y > MaxY) || (!eyeClear && rink && !CameraEyeClear(*rink, eye, 0.5f)))
        __KeepEyeInside(eye);
    return frame;
}

inline bool CBrevinarCamera::__GetTargetPosition(bool /*useEntityPosition*/, GVec3<float>& out) const
{
    // Entities carry no scene object of their own here: both sources are the
    // entity's position.
    if (!Target) return false;
    out = GVec3<float>(Target->mPos.x + AddToEyeAfterRotate.x, Target->mPos.y + AddToEyeAfterRotate.y,
                       Target->mPos.z + AddToEyeAfterRotate.z);
    return true;
}

inline bool CBrevinarCamera::__GetTargetPositionAndRotation(bool /*useEntityPosition*/, GVec3<float>& pos,
                                                            TQuatF& rot)
{
    if (!Target) return false;
    pos = Target->mPos;
    const ICameraPlayerInfo* player = __PlayerInfo();
    if (Type == eTargetGoalKeeper || Type == eTargetDefender || !player)
        rot = Target->mRot;
    else
        rot = player->GetHeadingRot();
    if (Type == eGamePlay && player) {
        __AddFastBlendOffset(*player, pos);
        return true;
    }
    pos.x += AddToEyeAfterRotate.x;
    pos.y += AddToEyeAfterRotate.y;
    pos.z += AddToEyeAfterRotate.z;
    if (Type != eGamePlay) Fast = false;
    return true;
}

} // namespace qor
