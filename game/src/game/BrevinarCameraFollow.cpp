// The following cameras (Target, TargetGoalKeeper, TargetWithMaxDistanceX,
// TargetDefender, GamePlay) and the TwoSprings camera.
#include <algorithm>
#include <cmath>

#include "game/BrevinarCamera.h"
#include "game/BrevinarCameraInline.h"
#include "game/CameraPlayerInfo.h"
#include "game/CameraRink.h"
#include "game/Playfield.h"
#include "game/entities/Entity.h"

namespace qor {

namespace {

constexpr int kRestartBlendUpdates = 20;
// 45 degrees in radians.
constexpr float kFacingBoards = 45.0f * lPiMultl180Inv;

bool IsDekeOrSpin(int state)
{
    return state >= ICameraPlayerInfo::kStateDekeLeft && state <= ICameraPlayerInfo::kStateSpinRight;
}

} // namespace

CBrevinarCamera::TCameraFrame CBrevinarCamera::UpdateFollowing(GVec3<float>& eye, GVec3<float>& lookAt,
                                                               GVec3<float>& up, float sideOffset, unsigned int ms)
{
    if (!Target) return {};
    if (FreezeLeft != 0) {
        --FreezeLeft;
        ChangedLeft = NumStatesToStopWithADekeAndSpin;
        return Finish(eye, ms, true);
    }
    // Counted down after a deke or a spin; reported as changed while it runs.
    const bool changed = ChangedLeft != 0;
    if (changed) --ChangedLeft;
    // The player is read once a frame, state and heading together.
    const ICameraPlayerInfo* player = PlayerInfo();
    TCameraPlayerReading reading{};
    if (player) {
        reading = player->GetCameraReading();
        const bool dekeOrSpin = IsDekeOrSpin(reading.State);
        if (FreezeArmed && dekeOrSpin) {
            FreezeArmed = false;
            FreezeLeft = NumStatesToStopWithADekeAndSpin;
            TCameraFrame frame = Finish(eye, ms, true);
            frame.Changed = changed;
            return frame;
        }
        if (!FreezeArmed && !dekeOrSpin) FreezeArmed = true;
    }
    GVec3<float> p;
    TQuatF q;
    TargetPlacing(player ? &reading : nullptr, p, q);

    // Only a GamePlay camera is ever fast, so a keeper camera's sprint set
    // never counts.
    const TFollowOffsets o = FollowOffsets(Type == eGamePlay && Fast);
    GVec3<float> eyeOffset = o.Eye;
    GVec3<float> lookOffset = o.LookAt;

    // The border test: only a GamePlay camera following the player.
    const CPlayfield* rink = Rink();
    bool atBorder = false;
    GVec3<float> tc{0.0f, 0.0f, 0.0f};
    if (Type == eGamePlay && player && rink) {
        tc = CameraClampKeepingHeight(*rink, Target->mPos, 1.0f);
        atBorder = tc.x != Target->mPos.x || tc.y != Target->mPos.y;
    }
    // At the boards the view no longer leads the player.
    if (o.Lead && !atBorder) {
        eyeOffset.x -= sideOffset;
        lookOffset.x -= 0.7f * sideOffset;
    }
    if (Type == eTargetWithMaxDistanceX) eyeOffset.y = std::min(2.0f * FollowDistance, MaxDistanceToFollow);

    // The view is made in locals and stored once, whole: the manager reads
    // it back at once, and stores of single components under a read of the
    // whole vector stall the read.
    const CCameraTurn r(q);
    GVec3<float> e = r.Placed(p, eyeOffset);
    GVec3<float> l = r.Placed(p, lookOffset);
    bool eyeClear = rink && CameraEyeClear(*rink, e, 1.0f);
    if (rink && !eyeClear) {
        // Keep the eye inside the boards without turning the view.
        const GVec3<float> c = rink->ClampPositionToLimits(e, 1.0f);
        l.x += c.x - e.x;
        l.y += c.y - e.y;
        e.x = c.x;
        e.y = c.y;
    }
    if (Type == eTargetDefender) {
        e = CameraPlus(e, o.Added);
        eyeClear = false;
    }
    // Without a reference distance there is nothing to rise by.
    if (ApproachActive && ApproachMaxSqDist != 0.0f) e.z += (ApproachMaxSqDist - ApproachSqDist) / ApproachMaxSqDist;

    if (atBorder) {
        const GVec3<float> f = r.Turned(GVec3<float>(0.0f, -1.0f, 0.0f));
        const GVec3<float>& pos = Target->mPos;
        GVec3<float> n{pos.x - tc.x, pos.y - tc.y, pos.z - tc.z};
        const float nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (nl > 0.0f) n = GVec3<float>(n.x / nl, n.y / nl, n.z / nl);
        const float dot = std::clamp(f.x * n.x + f.y * n.y + f.z * n.z, -1.0f, 1.0f);
        if (std::acos(dot) > kFacingBoards) {
            const float mx = tc.x - pos.x, my = tc.y - pos.y;
            const float ml = std::sqrt(mx * mx + my * my);
            if (ml > 0.0f) {
                l.x += 2.0f * (mx / ml);
                l.y += my / ml;
            }
        }
    }
    eye = e;
    lookAt = l;
    up = Up;
    if (atBorder) {
        if (!BorderContact) {
            BorderContact = true;
            RestartBlendLeft = kRestartBlendUpdates;
        }
        if (!Followed) {
            TCameraFrame frame = Finish(eye, ms, true, eyeClear);
            frame.Changed = changed;
            return frame;
        }
    } else {
        Followed = true;
        if (BorderContact) {
            BorderContact = false;
            RestartBlendLeft = kRestartBlendUpdates;
        }
    }
    const bool restartBlend = RestartBlendLeft != 0;
    if (restartBlend) --RestartBlendLeft;
    TCameraFrame frame = Finish(eye, ms, true, eyeClear);
    frame.RestartBlend = restartBlend;
    frame.Changed = changed;
    return frame;
}

CBrevinarCamera::TCameraFrame CBrevinarCamera::UpdateTwoSprings(GVec3<float>& eye, unsigned int ms)
{
    if (!Target) return {};
    if (!IncrementStarted) {
        IncrementStarted = true;
        IncrementStart = eye;
        IncrementEnd = GroupPoint;
    }
    GVec3<float> dir{IncrementEnd.x - IncrementStart.x, IncrementEnd.y - IncrementStart.y, 0.0f};
    const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    if (len == 0.0f) return Finish(eye, ms, true);
    dir = GVec3<float>(dir.x / len, dir.y / len, 0.0f);
    if (IncrementIndex < 0 || IncrementIndex >= static_cast<int>(Increments.size())) return Finish(eye, ms, true);
    const TDistanceTimeForceSmoothIncrementData inc = Increments[static_cast<std::uint32_t>(IncrementIndex)];
    const bool ruleSmooth = inc.Force;
    if (inc.Time == 0.0f) {
        eye = GVec3<float>(IncrementStart.x + inc.Distance * dir.x, IncrementStart.y + inc.Distance * dir.y,
                           IncrementStart.z);
        IncrementTime = 0.0f;
        IncrementStarted = false;
        ++IncrementIndex;
    } else {
        const float k = (IncrementTime / inc.Time) * inc.Distance;
        const float sign = inc.Smooth ? 1.0f : -1.0f;
        eye = GVec3<float>(IncrementStart.x + sign * k * dir.x, IncrementStart.y + sign * k * dir.y, IncrementStart.z);
        IncrementTime += static_cast<float>(ms) * 0.001f;
        if (IncrementTime > inc.Time) {
            ++IncrementIndex;
            IncrementTime = 0.0f;
            IncrementStarted = false;
        }
    }
    const GVec3<float>& t = Target->mPos;
    eye = GVec3<float>(eye.x + t.x - IncrementEnd.x, eye.y + t.y - IncrementEnd.y, eye.z + t.z - IncrementEnd.z);
    return Finish(eye, ms, ruleSmooth);
}

} // namespace qor
