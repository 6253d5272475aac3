// Which camera films the current play state, whom it follows, and the
// per-state adjustments of the camera and of the manager's blending. The
// state's record (BrevinarGameStateTable.cpp) names the camera or the
// function that chooses it, and how the cameras move:
//
//   shot result    "ShootingCameraRight"/"ShootingCameraLeft" by the rink's half
//   failed         "FollowPuckWhenShoot" in a shot area, "FailedCameraNearWalls"
//                  near a board, "FailedCamera"
//   goal replay    group "ReplayGroup_4Goal"
//   failure replay group "ReplayGroup_4Check"
//
//   replay leads: 4000 ms (goal, celebration 0 or 1), 2500 ms (goal,
//   celebration 2 or more), 1000 ms (failure)
#include "game/BrevinarCamera.h"
#include "game/BrevinarCameraGroup.h"
#include "game/BrevinarGame.h"
#include "game/Playfield.h"
#include "game/ShotAreas.h"
#include "game/SlideShootMeter.h"
#include "game/entities/Defender.h"
#include "game/entities/Player.h"
#include "game/entities/Puck.h"

namespace qor {

namespace {

using EActivationCondition = CBrevinarCameraGroup::EActivationCondition;

// A defender behind the shooter nearer than 20 raises the shooting camera.
constexpr float kShotThreatSqDistance = 400.0f;

// Marks a band of the given margin along the four sides of the rink, and points beyond the edge
// count as near too. Without a rink a 20 by 100 sheet is assumed. The comparisons are strict: at
// width 20 and margin 2, x of 1.9 or 18.1 is near, while x of 2 or 18 is not.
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

// The celebration matters in GoalReplay alone; any other state gets the failure lead, so the
// caller passes the state unchecked.
std::uint32_t ReplayLeadMs(EPlayState state, std::uint32_t celebration)
{
    if (state == EPlayState::GoalReplay) return celebration < 2 ? 4000 : 2500;
    return 1000;
}

// One update's camera choice: the camera wanted, the group that films
// instead (null: none), and what the choice is made from.
struct CBrevinarGame::TCameraChoice {
    // Starts as the current camera's name, so a chooser that leaves it alone asks for no switch,
    // unless the state's record names a camera.
    HStrNS mWanted;
    // When set, the group has already put its own camera in place, and the switch by name is
    // skipped.
    CBrevinarCameraGroup* mGroup = nullptr;
    GVec3<float> mPlayerPos;
    std::uint32_t mElapsedMs = 0;
};

// Runs one camera update from the hooks in the state's record: start a pending replay, choose a
// camera, switch if the choice differs, then move. Choosers and movers share the TCameraChoice, so
// a group found while choosing is still at hand while moving. The manager's Update is left to the
// move hook, which therefore has to call it.
void CBrevinarGame::SetCurrentCameraAccordingToGameState(std::uint32_t elapsedMs)
{
    CBrevinarCameraManager& cams = mCameraManager;
    if (mReplayCamera) {
        const std::uint32_t lead = ReplayLeadMs(mState, mCelebration);
        // The clock is compared first because the unsigned subtraction would wrap. With a lead of
        // 4000, a clock of 9000 starts the replay at 5000 and a clock of 3000 starts it at 0.
        const float start = static_cast<float>(mWaveClock > lead ? mWaveClock - lead : 0);
        for (IEntity* e : mEntities) e->StartReplay(start);
        // One request rewinds the entities once; leaving the flag set would restart the replay on
        // the next update.
        mReplayCamera = false;
    }
    // Latches on the first state other than idle and stays set when he idles again;
    // ChooseSkatingCamera waits for it.
    if (!mPlayerHasMoved && mPlayer && mPlayer->mState != HS_Idle) mPlayerHasMoved = true;
    const TPlayStateInfo& info = StateInfo(mState);
    // Has to come before the chooser, since ChooseSkatingCamera replaces this level with its own.
    cams.mHisteresysLevel = info.mHysteresis;

    TCameraChoice choice;
    choice.mPlayerPos = mPlayer ? mPlayer->mPos : GVec3<float>(0.0f, 0.0f, 0.0f);
    choice.mWanted = cams.mCurrentCameraName;
    choice.mElapsedMs = elapsedMs;
    // The named camera goes in first, so a chooser can still override it.
    if (info.mCamera) choice.mWanted = HStrNS(info.mCamera);
    if (info.mChooseCamera) (this->*info.mChooseCamera)(choice);

    if (!(choice.mWanted == cams.mCurrentCameraName) && choice.mGroup == nullptr) {
        // The hook runs after a successful switch and not on later updates with the same camera,
        // so targets set there are set once per switch.
        if (cams.SetCurrentCamera(choice.mWanted, mPlayer, nullptr, false) && cams.mCurrentCamera && info.mOnCameraSet)
            (this->*info.mOnCameraSet)(*cams.mCurrentCamera);
    }

    (this->*(info.mMoveCamera ? info.mMoveCamera : &CBrevinarGame::MoveCameras))(choice);
    const bool smooth = StateIs(TPlayStateInfo::kSmoothCamera) && !mSkipRequested;
    cams.SetCameraSmooth(HStrNS("RunningCamera"), smooth);
}

// Picks no camera; it sets the offset and the blending level for the camera already wanted. Dekes
// and spins take level 0 without using up either counter. Otherwise the fast counter goes before
// the slow one, which waits meanwhile, and level 1 applies when both have run out. The counters
// count calls, not milliseconds.
void CBrevinarGame::ChooseSkatingCamera(TCameraChoice& choice)
{
    CBrevinarCameraManager& cams = mCameraManager;
    // Recorded before the early return, because the failed camera and the failure replay rely on
    // this position after skating has ended.
    mLastSkatingPosition = choice.mPlayerPos;
    if (!mPlayerHasMoved || !mPlayer) return;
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
    // Refilled on each sprinting call, after the level was chosen. The call that starts a sprint
    // thus keeps the earlier level, and level 0 lasts for 20 ordinary skating calls after the
    // sprint ends.
    if (hs == HS_Sprint) mFastCameraBlendTicks = 20;
}

void CBrevinarGame::ChooseShotResultCamera(TCameraChoice& choice)
{
    const CBrevinarCameraManager& cams = mCameraManager;
    // Once a side is filming it is kept, so a player crossing the middle does not flip the view.
    if (IsOneOf(cams.mCurrentCameraName, {"ShootingCameraRight", "ShootingCameraLeft"})) return;
    const float half = (mPlayfield ? mPlayfield->mWidth : 20.0f) * 0.5f;
    // At width 20 the middle is 10, and a player exactly on it gets the left camera.
    choice.mWanted = HStrNS(choice.mPlayerPos.x > half ? "ShootingCameraRight" : "ShootingCameraLeft");
}

// The shot area is tested first and wins over a nearby board. The choice is made anew on each
// call, so it can change while the player still slides.
void CBrevinarGame::ChooseFailedCamera(TCameraChoice& choice)
{
    const GVec3<float>& playerPos = choice.mPlayerPos;
    if (InsideAnyArea(mShootAreas, playerPos.x, playerPos.y))
        choice.mWanted = HStrNS("FollowPuckWhenShoot");
    else if (NearBoard(playerPos, mPlayfield, 2.0f))
        choice.mWanted = HStrNS("FailedCameraNearWalls");
    else
        choice.mWanted = HStrNS("FailedCamera");
    mCameraManager.mOffset.mSideOffset = 1.0f;
}

void CBrevinarGame::ChooseGoalReplayCamera(TCameraChoice& choice)
{
    CBrevinarCameraManager& cams = mCameraManager;
    // A group missing from the configuration keeps the current camera.
    if (cams.SetCurrentGroup(HStrNS("ReplayGroup_4Goal"), mPlayer, nullptr)) choice.mGroup = cams.mCurrentGroup;
    // Targets are assigned when the manager's camera and its current name agree. This repeats on
    // each update, so a camera the group moves on to gets its target as well.
    if (choice.mGroup && cams.mCurrentCamera && cams.mCurrentCamera->Name == cams.mCurrentCameraName) {
        choice.mWanted = cams.mCurrentCameraName;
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
}

// Without the group the wanted camera stays as it was and no vibration starts.
void CBrevinarGame::ChooseFailureReplayCamera(TCameraChoice& choice)
{
    CBrevinarCameraManager& cams = mCameraManager;
    if (cams.SetCurrentGroup(HStrNS("ReplayGroup_4Check"), mPlayer, nullptr)) choice.mGroup = cams.mCurrentGroup;
    CBrevinarCameraGroup* group = choice.mGroup;
    if (!group) return;
    choice.mWanted = cams.mCurrentCameraName;
    // Uses the last skating position, so where the player slid afterwards does not matter. The
    // three near-wall cameras are exempt, which keeps the forced change from repeating once one of
    // them films.
    if (NearBoard(mLastSkatingPosition, mPlayfield, 10.0f) &&
        !IsOneOf(cams.mCurrentCameraName,
                 {"ReplayCam5_Check_NearWalls", "ReplayCam6_Check_NearWalls", "ReplayCam7_Check_NearWalls"})) {
        const HStrNS forced = cams.ForceAvoiACamera(choice.mElapsedMs, CBrevinarCameraGroup::NearWalls, {});
        if (forced != HStrNS("")) choice.mWanted = forced;
        if (cams.mCurrentCamera) cams.mCurrentCamera->Target = mPlayer;
    }
    CBrevinarCameraGroup::TCamera* entry = group->GetCurrentCamera();
    if (!mReplayVibrationDone && entry && cams.mCurrentCamera) {
        const bool wall = entry->mActiveVibration == CBrevinarCameraGroup::eVibrationNearWalls &&
                          NearBoard(choice.mPlayerPos, mPlayfield, 10.0f);
        // The distance is squared, so 4 means the defender is within 2 of the player.
        const bool check = entry->mActiveVibration == CBrevinarCameraGroup::eVibrationCheck && mPlayer &&
                           mPlayer->mNearestDefenderEntity &&
                           mPlayer->GetEntitySqrDistance(mPlayer->mNearestDefenderEntity) < 4.0f;
        if (wall || check) {
            cams.mCurrentCamera->Vibration = static_cast<int>(entry->mVibrationTime);
            cams.mCurrentCamera->VibrationLeft = static_cast<int>(entry->mVibrationTime);
            // Limits the replay to one vibration; otherwise the countdown would be refilled for as
            // long as the condition held.
            mReplayVibrationDone = true;
        }
    }
}

void CBrevinarGame::SetShootingCamera(CBrevinarCamera& camera)
{
    camera.SecondTarget = GoalkeeperSkater();
    camera.Target = mPlayer;
}

void CBrevinarGame::SetShotResultCamera(CBrevinarCamera& camera)
{
    camera.ChangeTarget(mCameraManager.mShared.mEye, mPuck);
}

// The point is fixed at the switch to where the player last skated, not to where he is now.
void CBrevinarGame::SetFailedCamera(CBrevinarCamera& camera) { camera.GroupPoint = mLastSkatingPosition; }

void CBrevinarGame::MoveCamerasPlainly(TCameraChoice& choice)
{
    (void)mCameraManager.Update(choice.mElapsedMs, CBrevinarCameraGroup::None);
}

// Within 30 of the goal (900 squared, x and y alone) it records how close the nearest defender is,
// before Update moves the camera.
void CBrevinarGame::MoveSkatingCameras(TCameraChoice& choice)
{
    CBrevinarCamera* cam = mCameraManager.mCurrentCamera;
    if (cam && mPlayer && mPlayfield) {
        const float dx = choice.mPlayerPos.x - mPlayfield->mGoalPos.x;
        const float dy = choice.mPlayerPos.y - mPlayfield->mGoalPos.y;
        if (dx * dx + dy * dy < 900.0f && mPlayer->mNearestDefenderEntity) {
            const float d = mPlayer->GetEntitySqrDistance(mPlayer->mNearestDefenderEntity);
            // The maximum restarts when the approach begins and then can only grow, so the current
            // value never exceeds it. Squared distances of 100, 64 and 144 give maxima of 100, 100
            // and 144.
            if (!cam->ApproachActive || d > cam->ApproachMaxSqDist) cam->ApproachMaxSqDist = d;
            cam->ApproachActive = true;
            cam->ApproachSqDist = d;
        } else {
            // Clearing the flag makes the next approach start with a new maximum.
            cam->ApproachActive = false;
        }
    }
    (void)mCameraManager.Update(choice.mElapsedMs, CBrevinarCameraGroup::None);
}

void CBrevinarGame::MoveShootingCameras(TCameraChoice& choice)
{
    if (CBrevinarCamera* cam = mCameraManager.mCurrentCamera) {
        if (mShootMeter && mShootMeter->mShowboatHeld) {
            // The stored distance is used before it grows, by 0.1 per call whatever the elapsed
            // time.
            cam->FollowDistance = mShootCameraDistance;
            mShootCameraDistance += 0.1f;
        }
        // A chasing or checking defender closing in behind the player as he
        // lines up the shot lifts the camera, the more the nearer he is (2
        // at contact, nothing from 20 away); otherwise the lift fades.
        const CDefender* defender = mPlayer && mPlayer->mState == HS_ShootApproach && mPlayer->mNearestDefenderEntity
                                        ? mPlayer->mNearestDefender
                                        : nullptr;
        const float sqDistance = defender ? mPlayer->GetEntitySqrDistance(mPlayer->mNearestDefenderEntity) : 0.0f;
        // The lift follows the squared distance, so it is not linear: at 10 away it is (400 - 100)
        // * 0.005 = 1.5. The fade takes 0.01 per call, about 200 calls from the full 2, and snaps
        // to 0 at the end so it cannot go negative.
        if (defender && defender->IsDefenderInBackOfPlayer() &&
            (defender->mState == HS_Skate || defender->mState == HS_Check) && sqDistance < kShotThreatSqDistance)
            cam->LiftHeight = (kShotThreatSqDistance - sqDistance) * 0.005f;
        else
            cam->LiftHeight = cam->LiftHeight <= 0.01f ? 0.0f : cam->LiftHeight - 0.01f;
    }
    (void)mCameraManager.Update(choice.mElapsedMs, CBrevinarCameraGroup::None);
    (void)mCameraManager.Update(choice.mElapsedMs, CBrevinarCameraGroup::None);
}

void CBrevinarGame::MoveGoalReplayCameras(TCameraChoice& choice)
{
    CBrevinarCameraManager& cams = mCameraManager;
    CBrevinarCamera* cam = cams.mCurrentCamera;
    if (cam && cam->Type == CBrevinarCamera::eGoalKeeperToPlayer && mPuck && !mPuck->mAttached) {
        // Copied before Update, which may move the shared eye; the camera is then turned to the
        // released puck from the eye of the previous view.
        const GVec3<float> eye = cams.mShared.mEye;
        (void)cams.Update(choice.mElapsedMs, CBrevinarCameraGroup::Shoot);
        // The pointer is read again because Update may have changed the current camera.
        if (cams.mCurrentCamera) cams.mCurrentCamera->ChangeTarget(eye, mPuck);
    } else if (cam && cam->Type == CBrevinarCamera::eKeepDistance && !cams.HasFinishedCamera()) {
        (void)cams.Update(choice.mElapsedMs, CBrevinarCameraGroup::Shoot);
    } else {
        (void)cams.Update(choice.mElapsedMs, CBrevinarCameraGroup::None);
    }
}

void CBrevinarGame::MoveFailureReplayCameras(TCameraChoice& choice)
{
    CBrevinarCameraGroup* group = choice.mGroup;
    EActivationCondition condition = CBrevinarCameraGroup::None;
    // A group already running goes by the condition of its current entry. At elapsed 0, or without
    // a group, the condition comes from the play instead: a wall hit or a last skating position
    // near a board.
    if (group && group->mElapsed != 0) {
        if (const CBrevinarCameraGroup::TCamera* entry = group->GetCurrentCamera())
            condition = entry->mActivationCondition;
    } else {
        if ((mPlayer && mPlayer->mState == HS_WallHit) || NearBoard(mLastSkatingPosition, mPlayfield, 10.0f))
            condition = CBrevinarCameraGroup::NearWalls;
        // Set while the group has not yet advanced, so its point stays put for the rest of the
        // replay.
        if (group) group->mGroupPoint = mLastSkatingPosition;
    }
    (void)mCameraManager.Update(choice.mElapsedMs, condition);
}

// The fallback for states whose record names no move function.
void CBrevinarGame::MoveCameras(TCameraChoice& choice)
{
    CBrevinarCameraManager& cams = mCameraManager;
    (void)cams.Update(choice.mElapsedMs, CBrevinarCameraGroup::None);
    // Tested after Update, so the name is that of the camera now filming; the team intros are then
    // placed without smoothing.
    if (IsOneOf(cams.mCurrentCameraName, {"TeamIntro1", "TeamIntro2", "TeamIntro3", "TeamIntro4"}))
        cams.ForceUpdateWithoutSmoothness();
}

} // namespace qor
