/*
 * Runs one game camera whose behaviour is chosen by Type. Init puts the running state back to the
 * configured start values, Update then hands each step to the routine of the type, and the queries
 * report how far an intro has come. The target can change between updates through ChangeTarget,
 * which also drops what was remembered about the old one. Shake and KeepEyeInside adjust the eye's
 * offset and position, and random choices go through Draw to the play context.
 */
#include "game/BrevinarCamera.h"
#include "game/BrevinarCameraInline.h"

#include <cmath>

#include "GIDs/GameGID.h"
#include "game/CameraPlayerInfo.h"
#include "game/CameraRink.h"
#include "game/Playfield.h"
#include "game/entities/Entity.h"
#include "game/PlayContext.h"

namespace qor {

CBrevinarCamera::CBrevinarCamera(const HStrNS& name) : Name(name) {}

void CBrevinarCamera::Init()
{
    mInfoFor = nullptr;
    mInfo = nullptr;
    mTypeFor[0] = mTypeFor[1] = nullptr;
    if (Type == eIntro) {
        // The eye starts on point 0, so point 1 is the first one to head for.
        PointIndex = 1;
        IntroFinished = false;
        IntroPaused = false;
        // Without points there is no first point to stand on: the eye stays.
        if (IntroPoints.size() > 0) {
            const GVec4<float>& first = IntroPoints[0];
            Eye = GVec3<float>(first.x, first.y, first.z);
            IntroAngle = first.w;
        }
    }
    if (Type == eIntroRink) {
        PointIndex = 0;
        IntroFinished = false;
        IntroPaused = false;
        if (RinkPoints.size() > 0) {
            const TPoints& first = RinkPoints[0];
            Eye = first.Eye;
            LookAt = first.LookAt;
            SegmentTicks = static_cast<int>(first.Time);
            CurrentFOV = first.FOV;
        }
    }
    CurrentElevation = InitialElevation;
    CurrentRotation = InitialRotation;
    VibrationLeft = Vibration;
    // Has to follow the assignment from InitialRotation, which would otherwise overwrite the
    // random angle.
    if (Randomize && (Type == eRotateTarget || Type == eTargetPuckRotating)) RandomizeRotation();
    if (Type == eTargetPointRotating) {
        CurrentRotation = InitialRotation + (FinalRotation - InitialRotation) * 0.5f;
        const float n = static_cast<float>(SmoothSteps);
        // This is the size of GradesPerFrame times the sum 1 + 2 + ... + n: 0.5 with 4 smooth
        // steps gives 0.5 * 10 = 5.
        StopAngle = SmoothSteps == 0 ? 0.0f : std::fabs(GradesPerFrame) * n * (n + 1.0f) * 0.5f;
    }
    // Forgets an offset stored by ChangeTarget, so one that is meant to last has to be set after
    // Init.
    TargetOffsetSet = false;
    CurrentDistance = InitialDistance;
    RestartBlendLeft = 0;
    Followed = false;
    JustStarted = true;
    if ((Type == eTravelling || Type == eTravellingPuck) && Target) {
        if (Side == eRight) {
            TravelDirection = 0;
        } else if (Side == eLeft) {
            TravelDirection = 1;
        } else if (Side == eSelect) {
            const CPlayfield* rink = Rink();
            const float half = rink ? rink->mWidth * 0.5f : 0.0f;
            // On a rink 60 wide half is 30, so a target at x = 10 gets direction 1 and one at x =
            // 40 direction 0. Without a rink half is 0 and the sign of x decides.
            TravelDirection = half > Target->mPos.x ? 1 : 0;
        }
    }
    if (Type == eGamePlay) {
        Fast = false;
        // 10 is the full weight of AddToEyeAfterRotate, the offset for a player who is not
        // sprinting.
        FastBlend = 10;
        FastBlendStep = 0.0f;
        FreezeLeft = 0;
        ChangedLeft = 0;
        FreezeArmed = true;
    }
    if (Type == eExternalCamera) ElapsedTime = 0.0f;
    if (Type == eTwoSprings && TargetIs(gid_CPlayer)) {
        IncrementStarted = false;
        IncrementTime = 0.0f;
        IncrementIndex = 0;
    }
    LiftHeight = 0.0f;
}

void CBrevinarCamera::ChangeTarget(const GVec3<float>& point, IEntity* entity)
{
    Target = entity;
    // An entity handed in anew is asked again, even one at the address of
    // an entity gone.
    mInfoFor = nullptr;
    mInfo = nullptr;
    mTypeFor[0] = nullptr;
    if (entity && (Type == eKeepDistance || Type == eShootingCamera)) {
        // Kept relative to the entity, so it stays meaningful when the entity moves: point (5, 2,
        // 1) and entity (3, 2, 0) give (2, 0, 1).
        TargetOffset = GVec3<float>(point.x - entity->mPos.x, point.y - entity->mPos.y, point.z - entity->mPos.z);
        TargetOffsetSet = true;
    }
}

bool CBrevinarCamera::AddDistanceTimeForceSmoothIncrement(float distance, float time, bool force, bool smooth)
{
    return Increments.push_back(TDistanceTimeForceSmoothIncrementData{distance, time, force, smooth}) != nullptr;
}

void CBrevinarCamera::PauseIntroCamera()
{
    if (Type == eIntro) IntroPaused = true;
}

void CBrevinarCamera::UnpauseIntroCamera()
{
    if (Type == eIntro) IntroPaused = false;
}

bool CBrevinarCamera::IsPausedIntroCamera() const { return Type == eIntro && IntroPaused; }

bool CBrevinarCamera::HasFinishedIntroCamera() const
{
    switch (Type) {
    case eIntro: return IntroFinished;
    // True from the last point on, with 3 points at PointIndex 2. An empty list gives 1 >= 0 and
    // so counts as finished at once.
    case eIntroRink: return PointIndex + 1 >= static_cast<int>(RinkPoints.size());
    case eExternalCamera: return ElapsedTime >= Time;
    default: return false;
    }
}

// Without a context the answer is a fixed 0, so a randomized rotation then starts at 0.
int CBrevinarCamera::Draw(int count) const { return mContext ? mContext->Draw(count) : 0; }

void CBrevinarCamera::RandomizeRotation()
{
    if (Type == eRotateTarget || Type == eTargetPuckRotating) CurrentRotation = static_cast<float>(Draw(360));
}

void CBrevinarCamera::AddFastBlendOffset(int playerState, GVec3<float>& pos)
{
    const bool sprinting = playerState == ICameraPlayerInfo::kStateSprint;
    // A change of state moves the weight by one at once and sets the direction; later calls carry
    // on until 0 or 10 is reached. From 10, a sprint takes ten calls, 9, 8 and so on down to 0,
    // and the call after that stops the step.
    if (Fast == sprinting) {
        if (FastBlend >= 1 && FastBlend <= 9)
            FastBlend += static_cast<int>(FastBlendStep);
        else
            FastBlendStep = 0.0f;
    } else {
        Fast = sprinting;
        FastBlendStep = sprinting ? -1.0f : 1.0f;
        FastBlend += static_cast<int>(FastBlendStep);
    }
    // Starting and stopping within a few updates blends back from where
    // the weight stands; it never leaves 0..10.
    if (FastBlend < 0) FastBlend = 0;
    if (FastBlend > 10) FastBlend = 10;
    const float t = static_cast<float>(FastBlend) / 10.0f;
    pos.x += t * AddToEyeAfterRotate.x + (1.0f - t) * AddToEyeAfterRotateWhenFast.x;
    pos.y += t * AddToEyeAfterRotate.y + (1.0f - t) * AddToEyeAfterRotateWhenFast.y;
    pos.z += t * AddToEyeAfterRotate.z + (1.0f - t) * AddToEyeAfterRotateWhenFast.z;
}

bool CBrevinarCamera::GetPointingToPosition(bool /*useEntityPosition*/, GVec3<float>& out) const
{
    if (!SecondTarget) return false;
    out = SecondTarget->mPos;
    return true;
}

GVec3<float> CBrevinarCamera::RotateUpVectorAlongYAxis(float angle, const TQuatF& rot) const
{
    // Angle 0 starts from (0, 0, 1) and angle pi / 2 from (1, 0, 0), before `rot` turns the
    // result.
    return QuatRotate(rot, GVec3<float>(std::sin(angle), 0.0f, std::cos(angle)));
}

const ICameraPlayerInfo* CBrevinarCamera::LookUpPlayerInfo() const
{
    mInfoFor = Target;
    // The type is tested first, so the dynamic_cast runs only for players. mInfoFor is set even
    // when the result is null, which records that this target was already asked.
    mInfo = Target && TypeOf(0, Target) == gid_CPlayer ? dynamic_cast<const ICameraPlayerInfo*>(Target) : nullptr;
    return mInfo;
}

CBrevinarCamera::TCameraFrame CBrevinarCamera::Update(bool useEntityPosition, GVec3<float>& eye, GVec3<float>& lookAt,
                                                      GVec3<float>& up, float sideOffset, unsigned int elapsedMs)
{
    const unsigned int ms = elapsedMs;
    switch (Type) {
    case eTarget:
    case eTargetGoalKeeper:
    case eTargetWithMaxDistanceX:
    case eTargetDefender:
    case eGamePlay: return UpdateFollowing(eye, lookAt, up, sideOffset, ms);
    case eTwoSprings: return UpdateTwoSprings(eye, ms);
    case eRotateTarget:
    case eTargetPuckRotating: return UpdateRotateTarget(useEntityPosition, eye, lookAt, up, ms);
    case eNearWalls: return UpdateNearWalls(useEntityPosition, eye, lookAt, up, ms);
    case eTargetPointRotating: return UpdateTargetPointRotating(eye, lookAt, up, ms);
    case eGoalKeeperToPlayer:
    case ePlayerToGoalKeeper: return UpdateTwoEntities(useEntityPosition, eye, lookAt, up, ms);
    case eTravelling:
    case eTravellingPuck: return UpdateTravelling(useEntityPosition, eye, lookAt, up, ms);
    case eCentered: return UpdateCentered(useEntityPosition, eye, lookAt, up, ms);
    case eKeepDistance: return UpdateKeepDistance(useEntityPosition, eye, lookAt, up, ms);
    case eShootingCamera: return UpdateShooting(useEntityPosition, eye, lookAt, up, ms);
    case eFixed: return UpdateFixed(eye, lookAt, up, ms);
    case eTopView: return UpdateTopView(useEntityPosition, eye, lookAt, up, ms);
    case eTargetPuck: return UpdateTargetPuck(useEntityPosition, eye, lookAt, up, ms);
    case eIntro: return UpdateIntro(eye, lookAt, up, ms);
    case eIntroRink: return UpdateIntroRink(eye, lookAt, up, ms);
    // Milliseconds are added as seconds, 16 ms as 0.016, and HasFinishedIntroCamera compares the
    // sum with Time.
    case eExternalCamera: ElapsedTime += static_cast<float>(ms) * 0.001f; return Finish(eye, ms, true);
    default: return Finish(eye, ms, true);
    }
}

void CBrevinarCamera::Shake(unsigned int ms)
{
    const float x = 0.1f * static_cast<float>(Draw(2) + 1);
    const float y = 0.1f * static_cast<float>(Draw(2) + 1);
    const float z = 0.1f * static_cast<float>(Draw(2) + 1);
    ShakeOffset = GVec3<float>(x, y, z);
    // This can pass below zero, as 10 ms left less a step of 16 leaves -6, so the end cannot be
    // found by comparing with 0 for equality.
    VibrationLeft -= static_cast<int>(ms);
}

void CBrevinarCamera::KeepEyeInside(GVec3<float>& eye) const
{
    float y = eye.y;
    if (MaxY != -1.0f && y > MaxY) y = MaxY;
    // The clamp leaves an eye already inside by 0.5 where it is: no test
    // for that first, as this is reached only when it is not, or when the
    // height limit moved it.
    if (const CPlayfield* rink = Rink()) {
        const GVec3<float> c = rink->ClampPositionToLimitsKeepingHeight(GVec3<float>(eye.x, y, eye.z), 0.5f);
        // Only x and y are taken from the clamped position; eye.z stays as the caller passed it.
        eye.x = c.x;
        eye.y = c.y;
    } else {
        eye.y = y;
    }
}

} // namespace qor
