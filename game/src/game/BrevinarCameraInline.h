#pragma once
// The helpers every camera rule calls each frame, inline in the rules' own
// code: a call per helper cost about as much as the work of a simple rule.
// Only the rule files include this.

#include "game/BrevinarCamera.h"
#include "game/CameraRink.h"
#include "game/Playfield.h"
#include "game/entities/Entity.h"

namespace qor {

inline const CPlayfield* CBrevinarCamera::__Rink() const { return Target ? Target->mPlayfield : nullptr; }

inline const ICameraPlayerInfo* CBrevinarCamera::__PlayerInfo() const
{
    if (Target == mInfoFor) return mInfo;
    return __LookUpPlayerInfo();
}

inline CBrevinarCamera::TCameraFrame CBrevinarCamera::__Finish(GVec3<float>& eye, unsigned int ms, bool ruleSmooth)
{
    TCameraFrame frame;
    frame.HasView = true;
    if (VibrationLeft > 0) frame.Vibration = __Shake(ms);
    frame.Smooth = (JustStarted && !SmoothOnStart) ? false : ruleSmooth;
    JustStarted = false;
    // The eye is written back only when it moves: above the height limit or
    // too near the boards.
    const CPlayfield* rink = __Rink();
    if ((MaxY != -1.0f && eye.y > MaxY) || (rink && !CameraEyeClear(*rink, eye, 0.5f))) __KeepEyeInside(eye);
    return frame;
}

} // namespace qor
