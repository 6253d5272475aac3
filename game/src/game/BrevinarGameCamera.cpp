// Which camera films the current play state, whom it follows, and the
// per-state adjustments of the camera and of the manager's blending.
//
//   state    camera
//   0        "ExternalCamera"          1       "IntroCamera"
//   2        "RunningCamera"           3       "PlayerIsShooting"
//   4        "ShootingCameraRight"/"ShootingCameraLeft" by the rink's half
//   5, 6     "GoalScoredOrMissed"      7       "FollowPuckWhenShoot" in a
//            shot area, "FailedCameraNearWalls" near a board, "FailedCamera"
//   8        "FollowDiskRotating"      9       group "ReplayGroup_4Goal"
//   10       group "ReplayGroup_4Check"
//   11       "ScoreDisplay"            12, 13  "Defeat"
//
//   replay leads: 4000 ms (goal, celebration 0 or 1), 2500 ms (goal,
//   celebration 2 or more), 1000 ms (failure)
#include "game/BrevinarCamera.h"
#include "game/BrevinarCameraGroup.h"
#include "game/BrevinarGame.h"
#include "game/Playfield.h"
#include "game/ShotAreas.h"
#include "game/SlideShootMeter.h"
#include "game/entities/Player.h"
#include "game/entities/Puck.h"

namespace qor {

namespace {

using EActivationCondition = CBrevinarCameraGroup::EActivationCondition;

bool NearBoard(const GVec3<float>& p, const CPlayfield* rink, float margin)
{
    const float width = rink ? rink->mWidth : 20.0f;
    const float length = rink ? rink->mLength : 100.0f;
    return p.x < margin || p.x > width - margin || p.y < margin || p.y > length - margin;
}

bool IsOneOf(const IEntity::HStrNS& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == IEntity::HStrNS(n)) return true;
    return false;
}

} // namespace

std::uint32_t ReplayLeadMs(std::uint32_t state, std::uint32_t celebration)
{
    if (state == 9) return celebration < 2 ? 4000 : 2500;
    return 1000;
}

void CBrevinarGame::SetCurrentCameraAccordingToGameState(std::uint32_t elapsedMs)
{
    CBrevinarCameraManager& cams = mCameraManager;
    if (mReplayCamera) {
        const std::uint32_t lead = ReplayLeadMs(mState, mCelebration);
        const float start = static_cast<float>(mWaveClock > lead ? mWaveClock - lead : 0);
        for (IEntity* e : mEntities) e->StartReplay(start);
        mReplayCamera = false;
    }
    if (!mPlayerHasMoved && mPlayer && mPlayer->mState != HS_Idle) mPlayerHasMoved = true;
    cams.mHisteresysLevel = mState == 3 ? 2 : 1;

    const GVec3<float> playerPos = mPlayer ? mPlayer->mPos : GVec3<float>(0.0f, 0.0f, 0.0f);
    HStrNS wanted = cams.mCurrentCameraName;
    CBrevinarCameraGroup* group = nullptr;
    switch (mState) {
    case 0: wanted = HStrNS("ExternalCamera"); break;
    case 1: wanted = HStrNS("IntroCamera"); break;
    case 2:
        mLastSkatingPosition = playerPos;
        wanted = HStrNS("RunningCamera");
        if (mPlayerHasMoved && mPlayer) {
            cams.CalculateCameraOffset(mPlayer);
            const EZFHumanState hs = mPlayer->mState;
            if (hs == HS_DekeLeft || hs == HS_DekeRight || hs == HS_SpinLeft || hs == HS_SpinRight) {
                cams.mHisteresysLevel = 0;
            } else if (mFastCameraBlendTicks > 0) {
                cams.mHisteresysLevel = 0;
                --mFastCameraBlendTicks;
            } else if (mSlowCameraBlendTicks > 0) {
                cams.mHisteresysLevel = 2;
                --mSlowCameraBlendTicks;
            } else {
                cams.mHisteresysLevel = 1;
            }
            if (hs == HS_Sprint) mFastCameraBlendTicks = 20;
        }
        break;
    case 3: wanted = HStrNS("PlayerIsShooting"); break;
    case 4:
        if (!IsOneOf(cams.mCurrentCameraName, {"ShootingCameraRight", "ShootingCameraLeft"})) {
            const float half = (mPlayfield ? mPlayfield->mWidth : 20.0f) * 0.5f;
            wanted = HStrNS(playerPos.x > half ? "ShootingCameraRight" : "ShootingCameraLeft");
        }
        break;
    case 5:
    case 6: wanted = HStrNS("GoalScoredOrMissed"); break;
    case 7:
        if (InsideAnyArea(mShootAreas, playerPos.x, playerPos.y))
            wanted = HStrNS("FollowPuckWhenShoot");
        else if (NearBoard(playerPos, mPlayfield, 2.0f))
            wanted = HStrNS("FailedCameraNearWalls");
        else
            wanted = HStrNS("FailedCamera");
        cams.mOffset.mSideOffset = 1.0f;
        break;
    case 8: wanted = HStrNS("FollowDiskRotating"); break;
    case 9:
        // A group missing from the configuration keeps the current camera.
        if (cams.SetCurrentGroup(HStrNS("ReplayGroup_4Goal"), mPlayer, nullptr)) group = cams.mCurrentGroup;
        if (group && cams.mCurrentCamera && cams.mCurrentCamera->Name == cams.mCurrentCameraName) {
            wanted = cams.mCurrentCameraName;
            CBrevinarCamera* cam = cams.mCurrentCamera;
            switch (cam->Type) {
            case CBrevinarCamera::eTargetPuck:
            case CBrevinarCamera::eTargetPuckRotating:
            case CBrevinarCamera::eTravellingPuck: cam->Target = mPuck; break;
            case CBrevinarCamera::ePlayerToGoalKeeper: cam->Target = mPlayer; break;
            case CBrevinarCamera::eGoalKeeperToPlayer: cam->SecondTarget = mPlayer; break;
            default: break;
            }
        }
        break;
    case 10:
        if (cams.SetCurrentGroup(HStrNS("ReplayGroup_4Check"), mPlayer, nullptr)) group = cams.mCurrentGroup;
        if (group) {
            wanted = cams.mCurrentCameraName;
            if (NearBoard(mLastSkatingPosition, mPlayfield, 10.0f) &&
                !IsOneOf(cams.mCurrentCameraName, {"ReplayCam5_Check_NearWalls", "ReplayCam6_Check_NearWalls",
                                                   "ReplayCam7_Check_NearWalls"})) {
                const HStrNS forced = cams.ForceAvoiACamera(elapsedMs, CBrevinarCameraGroup::NearWalls, {});
                if (forced != HStrNS("")) wanted = forced;
                if (cams.mCurrentCamera) cams.mCurrentCamera->Target = mPlayer;
            }
            CBrevinarCameraGroup::TCamera* entry = group->GetCurrentCamera();
            if (!mReplayVibrationDone && entry && cams.mCurrentCamera) {
                const bool wall = entry->mActiveVibration == CBrevinarCameraGroup::eVibrationNearWalls &&
                                  NearBoard(playerPos, mPlayfield, 10.0f);
                const bool check = entry->mActiveVibration == CBrevinarCameraGroup::eVibrationCheck && mPlayer &&
                                   mPlayer->mNearestDefenderEntity &&
                                   mPlayer->GetEntitySqrDistance(mPlayer->mNearestDefenderEntity) < 4.0f;
                if (wall || check) {
                    cams.mCurrentCamera->Vibration = static_cast<int>(entry->mVibrationTime);
                    cams.mCurrentCamera->VibrationLeft = static_cast<int>(entry->mVibrationTime);
                    mReplayVibrationDone = true;
                }
            }
        }
        break;
    case 11: wanted = HStrNS("ScoreDisplay"); break;
    case 12:
    case 13: wanted = HStrNS("Defeat"); break;
    default: break;
    }

    if (!(wanted == cams.mCurrentCameraName) && group == nullptr) {
        if (cams.SetCurrentCamera(wanted, mPlayer, nullptr, false) && cams.mCurrentCamera) {
            CBrevinarCamera* cam = cams.mCurrentCamera;
            if (mState == 4) cam->ChangeTarget(cams.mShared.mEye, mPuck);
            if (mState == 7) cam->GroupPoint = mLastSkatingPosition;
            if (mState == 3) {
                cam->SecondTarget = GoalkeeperSkater();
                cam->Target = mPlayer;
            }
        }
    }

    CBrevinarCamera* cam = cams.mCurrentCamera;
    switch (mState) {
    case 0: (void)cams.Update(elapsedMs, CBrevinarCameraGroup::None); break;
    case 2:
        if (cam && mPlayer && mPlayfield) {
            const float dx = playerPos.x - mPlayfield->mGoalPos.x;
            const float dy = playerPos.y - mPlayfield->mGoalPos.y;
            if (dx * dx + dy * dy < 900.0f && mPlayer->mNearestDefenderEntity) {
                const float d = mPlayer->GetEntitySqrDistance(mPlayer->mNearestDefenderEntity);
                if (!cam->ApproachActive || d > cam->ApproachMaxSqDist) cam->ApproachMaxSqDist = d;
                cam->ApproachActive = true;
                cam->ApproachSqDist = d;
            } else {
                cam->ApproachActive = false;
            }
        }
        (void)cams.Update(elapsedMs, CBrevinarCameraGroup::None);
        break;
    case 3:
        if (cam) {
            if (mShootMeter && mShootMeter->mShowboatHeld) {
                cam->FollowDistance = mShootCameraDistance;
                mShootCameraDistance += 0.1f;
            }
            // Without a defender behind the player the proximity fades.
            cam->LiftHeight = cam->LiftHeight <= 0.01f ? 0.0f : cam->LiftHeight - 0.01f;
        }
        (void)cams.Update(elapsedMs, CBrevinarCameraGroup::None);
        (void)cams.Update(elapsedMs, CBrevinarCameraGroup::None);
        break;
    case 9:
        if (cam && cam->Type == CBrevinarCamera::eGoalKeeperToPlayer && mPuck && !mPuck->mAttached) {
            const GVec3<float> eye = cams.mShared.mEye;
            (void)cams.Update(elapsedMs, CBrevinarCameraGroup::Shoot);
            if (cams.mCurrentCamera) cams.mCurrentCamera->ChangeTarget(eye, mPuck);
        } else if (cam && cam->Type == CBrevinarCamera::eKeepDistance && !cams.HasFinishedCamera()) {
            (void)cams.Update(elapsedMs, CBrevinarCameraGroup::Shoot);
        } else {
            (void)cams.Update(elapsedMs, CBrevinarCameraGroup::None);
        }
        break;
    case 10: {
        EActivationCondition condition = CBrevinarCameraGroup::None;
        if (group && group->mElapsed != 0) {
            if (const CBrevinarCameraGroup::TCamera* entry = group->GetCurrentCamera())
                condition = entry->mActivationCondition;
        } else {
            if ((mPlayer && mPlayer->mState == HS_WallHit) || NearBoard(mLastSkatingPosition, mPlayfield, 10.0f))
                condition = CBrevinarCameraGroup::NearWalls;
            if (group) group->mGroupPoint = mLastSkatingPosition;
        }
        (void)cams.Update(elapsedMs, condition);
        break;
    }
    default:
        (void)cams.Update(elapsedMs, CBrevinarCameraGroup::None);
        if (IsOneOf(cams.mCurrentCameraName, {"TeamIntro1", "TeamIntro2", "TeamIntro3", "TeamIntro4"}))
            cams.ForceUpdateWithoutSmoothness();
        break;
    }
    const bool smooth = (mState == 1 || mState == 2) && !mSkipRequested;
    cams.SetCameraSmooth(HStrNS("RunningCamera"), smooth);
}

} // namespace qor
