// One update of play, every 50 ms of the game-module process: the clocks,
// the entities, the camera choice, the work of the current state (in
// BrevinarGameUpdateStates.cpp) and the HUD's housekeeping.
//
//   constant          use
//   50 ms             play clock step (states 2 to 4)
//   100, 13           "loading_id" = (draw x 100) mod 13
//   0.0005 / ms       crowd-loop volume change
#include <cmath>

#include "GIDs/GameGID.h"
#include "game/BrevinarGame.h"
#include "game/PlayHUD.h"
#include "game/PlayServices.h"
#include "game/Playfield.h"
#include "game/ParticleManager.h"
#include "game/ShotAreas.h"
#include "game/entities/Player.h"
#include "gui/game/Settings.h"

namespace qor {

void CBrevinarGame::Step(const TStepRecord& step)
{
    mStep = step;
    ++mStepCount;
    const std::uint32_t elapsedMs = step.mStepMs;
    if (!mLoaded) return;
    if (mSettings) {
        const int id = static_cast<int>(mRandom.Rand() * 100.0f) % 13;
        mSettings->SetInt(HStrNS("loading_id"), id);
    }
    if (mFocusChanged) {
        if ((mState >= 2 && mState <= 4) || !InGameStates()) Raise("SYSTEM_PAUSE");
        if (mServices && mServices->IsSystemPlayingMusic()) mServices->StopMusic(0);
        mFocusChanged = false;
    }
    if (!mPaused) {
        if (mServices) mServices->ShowFirstAchievement();
        mStateTime += elapsedMs;
        if (mPlayfield && mPlayfield->mParticles) mPlayfield->mParticles->Update();
        if (mState != 9 && mState != 10 && mState != 11) {
            OpponentsShotAreaFlags();
            for (IEntity* e : mEntities) {
                if (e->GetType() == gid_CDefender) continue;
                e->Update(step);
            }
            OpponentsUpdate(step);
        }
        const GVec3<float> eye = mCameraManager.mShared.mEye;
        for (IEntity* e : mEntities) {
            const HStrNS type = e->GetType();
            if (type == gid_CPlayer || type == gid_CDefender || type == gid_CGoalKeeper) {
                const float dx = e->mPos.x - eye.x;
                const float dy = e->mPos.y - eye.y;
                static_cast<CHumanEntity*>(e)->mSqrViewDist = dx * dx + dy * dy;
            }
        }
        SetCurrentCameraAccordingToGameState(elapsedMs);
        mAreaUnderPlayer = mPlayer ? HighestShootAreaAt(mShootAreas, mPlayer->mPos.x, mPlayer->mPos.y) : -1;
        TellPlayerNearestDefender();
        if (mCheeringLoop && mServices) {
            float v = mServices->GetMusicVolume(2) + static_cast<float>(elapsedMs) * mCheeringFade * 0.0005f;
            v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
            mServices->SetMusicVolume(2, v);
        }
        switch (mState) {
        case 0: UpdateIntro(); break;
        case 1: UpdateAnnouncement(); break;
        case 2: UpdateSkating(); break;
        case 3: UpdateShooting(); break;
        case 4: UpdateShotResult(); break;
        case 5: UpdateGoal(); break;
        case 6: UpdateMiss(); break;
        case 7: UpdateFailed(); break;
        case 9: UpdateGoalReplay(); break;
        case 10: UpdateFailureReplay(); break;
        case 11: Hide(5); break;
        case 12:
            if (UpdateDefeat()) return;
            break;
        default: break;
        }
        HUDHousekeeping();
    }
    if (mPauseRequested) {
        Hide(3);
        Raise("PAUSE");
        mPauseRequested = false;
    }
}

void CBrevinarGame::HUDHousekeeping()
{
    if (!mHUD) return;
    const bool lining = mState == 2 || mState == 3;
    if (!lining || (mServices && mServices->GetCurrentStateName() == HStrNS("GamePaused"))) Glow(0);
    if (!lining) {
        Phase(3);
        switch (mState) {
        case 0: case 1: case 7: case 8: case 9: case 10: case 11: case 13:
            Phase(4);
            Hide(3);
            Hide(2);
            Hide(1);
            mHUD->SetShooting(false);
            break;
        default: break;
        }
    }
    if (mState == 5 || mState == 6) {
        const std::int64_t bonus =
            static_cast<std::int64_t>(mPlayer ? mPlayer->GetScore(PSC_ShowboatBonus) : 0) + mShotBonus;
        if (bonus != 0) mHUD->SetShowboatPanel(true, mState == 6);
        Phase(4);
        Hide(7);
        Hide(6);
        Hide(3);
        mHUD->SetShooting(false);
    }
}

} // namespace qor
