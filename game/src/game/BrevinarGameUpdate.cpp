// One update of play, every 50 ms of the game-module process: the clocks,
// the entities, the camera choice, the work of the current state (in
// BrevinarGameUpdateStates.cpp), the crowd's cheer and the HUD's
// housekeeping.
//
//   constant          use
//   50 ms             play clock step (states 2 to 4)
//   100, 13           "loading_id" = (draw x 100) mod 13
//   0.0005 / ms       crowd-loop volume change
#include <cmath>

#include "GIDs/GameGID.h"
#include "game/ArenaCrowd.h"
#include "game/BrevinarGame.h"
#include "game/PlayHUD.h"
#include "game/PlayServices.h"
#include "game/Playfield.h"
#include "game/ParticleManager.h"
#include "game/ShotAreas.h"
#include "game/entities/Player.h"
#include "gui/game/Settings.h"

namespace qor {

// Runs one update of play from a step record, provided the module is loaded. A focus change is
// dealt with first, then, unless paused, the entities move, the camera is chosen, and the player's
// area is found for the current state's own update function, which reads it. The HUD is tidied
// after that function, so what it hides stays hidden. A pause request is answered last.
void CBrevinarGame::Step(const TStepRecord& step)
{
    mStep = step;
    const std::uint32_t elapsedMs = step.mStepMs;
    if (!mLoaded) return;
    if (mSettings) {
        const int id = mContext->Draw(100) % 13;
        mSettings->SetInt(HStrNS("loading_id"), id);
    }
    if (mFocusChanged) {
        if (StateIs(TPlayStateInfo::kLive) || !InGameStates()) Raise("SYSTEM_PAUSE");
        if (mServices && mServices->IsSystemPlayingMusic()) mServices->StopMusic(0);
        mFocusChanged = false;
    }
    if (!mPaused) {
        if (mServices) mServices->ShowFirstAchievement();
        // Advanced before the state's work: a state entered in one update, with its time set to 0,
        // first works at 50 ms in the next.
        mStateTime += elapsedMs;
        if (mPlayfield && mPlayfield->mParticles) mPlayfield->mParticles->Update();
        if (!StateIs(TPlayStateInfo::kEntitiesHeld)) {
            OpponentsShotAreaFlags();
            for (IEntity* e : mEntities) {
                // Defenders are left to OpponentsUpdate, which follows once the other entities
                // have been updated.
                if (e->GetType() == gid_CDefender) continue;
                e->Update(step);
            }
            OpponentsUpdate(step);
        }
        // Taken before this update's camera choice, so the distances below are measured from the
        // eye as it stood earlier.
        const GVec3<float> eye = mCameraManager.mShared.mEye;
        for (IEntity* e : mEntities) {
            const HStrNS type = e->GetType();
            if (type == gid_CPlayer || type == gid_CDefender || type == gid_CGoalKeeper) {
                const float dx = e->mPos.x - eye.x;
                const float dy = e->mPos.y - eye.y;
                // Height is ignored and no root is taken: offsets of 3 and 4 store 25.
                static_cast<CHumanEntity*>(e)->mSqrViewDist = dx * dx + dy * dy;
            }
        }
        SetCurrentCameraAccordingToGameState(elapsedMs);
        mAreaUnderPlayer = mPlayer ? HighestShootAreaAt(mShootAreas, mPlayer->mPos.x, mPlayer->mPos.y) : -1;
        TellPlayerNearestDefender();
        if (mCheeringLoop && mServices) {
            // At a fade of 1 a 50 ms update adds 0.025, so silence reaches full volume in 40
            // updates; a fade of -1 takes it down at the same rate.
            float v = mServices->GetMusicVolume(2) + static_cast<float>(elapsedMs) * mCheeringFade * 0.0005f;
            v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
            mServices->SetMusicVolume(2, v);
        }
        // The crowd is on its feet from the goal until the replay.
        const float cheer = mState == EPlayState::Goal ? 0.05f + 0.001f * static_cast<float>(mStateTime) : 0.0f;
        if (cheer != mCrowdCheer && mServices) {
            (void)SetCrowdCheer(mServices->GetSceneGroup("rink").FindObject(HStrNS("arena"), false), cheer);
            mCrowdCheer = cheer;
        }
        const TPlayStateInfo& info = StateInfo(mState);
        if (info.mUpdate) (this->*info.mUpdate)();
        // This tests the record of the state the work began in, even if that work moved to
        // another; a pending pause request then waits for a later update.
        if ((info.mFlags & TPlayStateInfo::kEndsStep) != 0) return;
        HUDHousekeeping();
    }
    if (mPauseRequested) {
        Hide(hud::LabelShotScore);
        Raise("PAUSE");
        mPauseRequested = false;
    }
}

void CBrevinarGame::HUDHousekeeping()
{
    if (!mHUD) return;
    const bool lining = StateIs(TPlayStateInfo::kLining);
    if (!lining || (mServices && mServices->GetCurrentStateName() == HStrNS("GamePaused"))) Glow(hud::GlowOff);
    if (!lining) {
        Phase(hud::PhaseExpiring);
        if (StateIs(TPlayStateInfo::kHidesPlayLabels)) {
            Phase(hud::PhaseHidden);
            Hide(hud::LabelShotScore);
            Hide(hud::LabelMultiplier);
            Hide(hud::LabelScore);
            mHUD->SetShooting(false);
        }
    }
    if (StateIs(TPlayStateInfo::kShowsResult)) {
        // The cast makes this a 64-bit addition, so a large score plus the bonus does not
        // overflow.
        const std::int64_t bonus =
            static_cast<std::int64_t>(mPlayer ? mPlayer->GetScore(PSC_ShowboatBonus) : 0) + mShotBonus;
        if (bonus != 0) mHUD->SetShowboatPanel(true, mState == EPlayState::Miss);
        Phase(hud::PhaseHidden);
        Hide(hud::LabelMultGained);
        Hide(hud::LabelScoreGained);
        Hide(hud::LabelShotScore);
        mHUD->SetShooting(false);
    }
}

} // namespace qor
