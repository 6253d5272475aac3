// Entering a play state: its entry actions, which the state's record
// (BrevinarGameStateTable.cpp) names. The per-update work and the moves
// between states are in BrevinarGameUpdate*.cpp.
//
//   state          entry
//   intro          input blocked, three defenders kept for the intro, every
//                  defender hidden, flares off, loaded crowd and tune, "Intro"
//   announcement   everything restarted and shown, flares on, crowd,
//                  "Intro" stopped, "StopIntro20"
//   skating        restart, replay recording of the skaters, input on,
//                  spins/dekes/sprint/brake on, crowd "cheering1", meter inactive
//   shooting       sprint and showboat only, bonus clocks cleared, meter
//                  active, crowd loop unless it already runs
//   shot result    puck not yet seen in the goal
//   goal           a goal tune        miss  a life, sound 58, LIFELOST
//   failed         sound 32, a life, LIFELOST
//   replays        replay camera, input off, crowd "cheering1"
//   wave complete  a goal tune and the camera choice at once
//   defeat         player restarted into game over, puck hidden, tune
//   every other state turns every play button off first.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GIDs/GameGID.h"
#include "game/Barrier.h"
#include "game/BrevinarGame.h"
#include "game/InputManager.h"
#include "game/PlayServices.h"
#include "game/SlideShootMeter.h"
#include "game/entities/Player.h"
#include "game/entities/Puck.h"
#include "gui/game/Settings.h"

namespace qor {

namespace {

const char* const kGoalTunes[3] = {"goaltune1", "goaltune2", "goaltune3"};

} // namespace

void CBrevinarGame::SetState(EPlayState state)
{
    mState = state;
    mStateTime = 0;
    mSkipRequested = false;
    const TPlayStateInfo& info = StateInfo(state);
    if ((info.mFlags & TPlayStateInfo::kButtonsOff) != 0) SetButtons(false, false, false, false);
    if (info.mEnter) (this->*info.mEnter)();
}

void CBrevinarGame::EnterSkating()
{
    for (IEntity* e : mEntities) e->Restart();
    for (IEntity* e : mEntities) {
        const HStrNS type = e->GetType();
        if (type == gid_CPlayer || type == gid_CDefender || type == gid_CGoalKeeper)
            static_cast<CHumanEntity*>(e)->StartReplayRecord();
    }
    OpponentsRestartSetup();
    if (mPlayer) {
        mPlayer->SetInputEnabled(true);
        mPlayer->SetState(HS_Skate);
    }
    SetButtons(true, true, true, false);
    if (mServices) {
        if (mWaveNumber % 5 == 1 && mLives == mServices->GetCurrentModePlayerLifes())
            mServices->PlayInGameSound(36, 1.0f);
        mServices->PlayMusic(HStrNS("cheering1"), 1, true);
    }
    SetVoices(true, true, true);
    if (mShootMeter) mShootMeter->mActive = false;
    mCameraManager.InitCameraOffset();
    WriteLifeCount();
    mSlowCameraBlendTicks = 10;
}

void CBrevinarGame::EnterShooting()
{
    SetButtons(false, true, false, true);
    mShotBonusStepTime = 0;
    mShotTickTime = 0;
    if (mShootMeter) mShootMeter->mActive = true;
    if (!mCheeringLoop) {
        if (mServices) mServices->PlayMusic(HStrNS("cheeringloop"), 2, false);
        mCheeringLoop = true;
        mCheeringFade = 1.0f;
    }
}

void CBrevinarGame::EnterShotResult() { mPuckInGoal = false; }

void CBrevinarGame::EnterIntro()
{
    mIntroSkatersPlaced = false;
    mBlockInput = true;
    mIntroDefenderCount = 0;
    for (IEntity*& d : mIntroDefenders) d = nullptr;
    for (IEntity* e : mEntities) {
        if (mIntroDefenderCount == 3) break;
        if (e->GetType() == gid_CDefender) mIntroDefenders[mIntroDefenderCount++] = e;
    }
    SetEntitiesVisible(HStrNS(gid_CDefender), false);
    if (mServices) {
        mServices->SetLensFlaresEnabled(false);
        mServices->StartLoadedMusic(1, true);
        mServices->StartLoadedMusic(0, false);
        mServices->PlaySequence("Intro");
        if (mServices->GetCurrentMode() == 0 && mSettings) {
            mSettings->SetInt(HStrNS("AchvHelper_BeenChecked_Ninja"), 0);
            mSettings->SetInt(HStrNS("AchvHelper_RightDequesSpins"), 0);
            mSettings->SetInt(HStrNS("AchvHelper_LeftDequesSpins"), 0);
        }
    }
}

void CBrevinarGame::EnterAnnouncement()
{
    for (IEntity* e : mEntities) e->Restart();
    if (mPlayer) {
        mPlayer->SetInputEnabled(false);
        mPlayer->SetVisible(true);
    }
    if (mPuck) mPuck->SetVisible(true);
    SetEntitiesVisible(HStrNS(gid_CGoalKeeper), true);
    SetEntitiesVisible(HStrNS(gid_CDefender), true);
    SetEntitiesVisible(HStrNS("CScorePatch"), true);
    for (CBarrier* b : mBarriers) b->SetVisible(true);
    for (TShootArea& a : mShootAreas) a.mVisual.SetEnabled(false, true);
    if (mServices) {
        mServices->SetLensFlaresEnabled(true);
        mServices->StartLoadedMusic(1, true);
        mServices->StopSequence("Intro");
        mServices->SendTrigger("StopIntro20");
    }
}

void CBrevinarGame::EnterGoal()
{
    mCheeringLoop = false;
    if (mServices) mServices->PlayMusic(HStrNS(kGoalTunes[mContext->Draw(3)]), 0, false);
    SetVoices(true, false, false);
}

void CBrevinarGame::EnterMiss()
{
    SetVoices(false, false, true);
    mLives -= 1;
    if (mServices) mServices->PlayInGameSound(58, 1.0f);
    Raise("LIFELOST");
}

void CBrevinarGame::EnterFailed()
{
    if (mServices) mServices->PlayInGameSound(32, 1.0f);
    mLives -= 1;
    Raise("LIFELOST");
    const bool inBarrier = mSettings && mSettings->GetInt(HStrNS("InBarrier")) == 1;
    if (!TimeSpent() && !inBarrier)
        SetVoices(false, true, true);
    else
        SetVoices(true, false, false);
}

void CBrevinarGame::EnterWaveComplete()
{
    if (mServices) mServices->PlayMusic(HStrNS(kGoalTunes[mContext->Draw(3)]), 0, false);
    SetCurrentCameraAccordingToGameState(0);
}

void CBrevinarGame::EnterDefeat()
{
    if (mPlayer) {
        mPlayer->Restart();
        mPlayer->SetState(HS_GameOver);
    }
    if (mPuck) mPuck->SetVisible(false);
    if (mServices) mServices->PlayMusic(HStrNS("defeattune"), 0, false);
    SetVoices(true, false, false);
}

void CBrevinarGame::EnterReplay()
{
    mReplayCamera = true;
    if (mPlayer) mPlayer->SetInputEnabled(false);
    mCameraManager.ForceCameraChangeInAGroup();
    mReplayVibrationDone = false;
    if (mState == EPlayState::GoalReplay)
        SetVoices(true, false, false);
    else
        SetVoices(false, true, false);
    if (mServices) mServices->PlayMusic(HStrNS("cheering1"), 1, true);
}

void CBrevinarGame::SetButton(const char* key, bool on)
{
    if (mInputManager) mInputManager->SetButtonEnabled(HStrNS(key), on);
}

void CBrevinarGame::SetButtons(bool spinsAndDekes, bool sprint, bool brake, bool showboat)
{
    for (const char* key : {"lspin", "ldeke", "rspin", "rdeke"}) SetButton(key, spinsAndDekes);
    SetButton("sprint", sprint);
    SetButton("brake", brake);
    SetButton("showboat", showboat);
}

void CBrevinarGame::SetVoices(bool player, bool defenders, bool goalkeeper)
{
    if (mPlayer) mPlayer->SetVoicesEnabled(player);
    SetOpponentVoices(defenders, goalkeeper);
}

void CBrevinarGame::WriteLifeCount()
{
    if (!mSettings) return;
    char text[21];
    std::snprintf(text, sizeof text, "x%d", static_cast<int>(mLives));
    const HStrNS key("life_count");
    if (std::strcmp(mSettings->GetString(key), text) != 0) mSettings->SetString(key, text);
}

} // namespace qor
