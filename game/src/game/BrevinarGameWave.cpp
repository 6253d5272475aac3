// Wave start-up, the change to the next wave and the restart of the
// current one.
#include <cstdio>

#include "GIDs/GameGID.h"
#include "game/Barrier.h"
#include "game/BrevinarGame.h"
#include "game/PlayServices.h"
#include "game/Playfield.h"
#include "game/ShotAreas.h"
#include "game/SlideShootMeter.h"
#include "game/WaveFile.h"
#include "game/entities/GoalKeeper.h"
#include "game/entities/Player.h"
#include "game/entities/Puck.h"
#include "game/entities/ScorePatch.h"
#include "gui/game/Settings.h"

namespace qor {

// A false result does not mean that nothing was started: StartupWave runs on whatever the read
// left in data, and the flag only tells the caller whether the read was whole.
bool CBrevinarGame::StartupWaveFromRes(const res::CResLock& wave)
{
    TWaveData data;
    const bool whole = ReadWaveFile(wave, "wave", data);
    StartupWave(data);
    return whole;
}

void CBrevinarGame::StartupWave(const TWaveData& data)
{
    mWaveTime = data.mWaveTime;
    OpponentsStartupWave(data);
    for (const TWaveScorePatch& w : data.mScorePatches) {
        auto* patch = new CScorePatch();
        patch->mWidth = w.mWidth;
        patch->mDepth = w.mDepth;
        patch->SetInitialPos(GVec3<float>(w.mPosition.x, w.mPosition.y, 0.01f));
        patch->mScore = w.mScore;
        patch->mSpeed = w.mSpeed;
        patch->mLoop = w.mLoop;
        (void)patch->LoadVisuals(mScene, mGfxManager, CScorePatch::SharedTextures());
        AdoptScorePatch(patch);
    }
    for (const TPolyline& perimeter : data.mBarriers) {
        auto* barrier = new CBarrier();
        // The perimeter is a heap copy because data belongs to the caller and is const here.
        barrier->SetPerimeter(new TPolyline(perimeter));
        barrier->GenerateVisuals(mScene, mGfxManager);
        (void)mBarriers.push_back(barrier);
    }
    for (const TShootArea& area : data.mShootAreas) {
        (void)mShootAreas.push_back(area);
        // The area is copied from the wave data, so its visual handle is reset to an empty one
        // before the stored copy is used.
        mShootAreas.back().mVisual = gfxScnObj();
    }
    // Paths are stored whole before anything links to them: the list does
    // not grow again while followers point into it.
    (void)mPaths.reserve(mPaths.size() + data.mPaths.size());
    for (const TPolyline& path : data.mPaths) (void)mPaths.push_back(path);
    // Patch i is paired with record i by index, so mScorePatches must hold nothing from an earlier
    // wave when start-up begins; LoadNextWaveFromRes clears it for that reason. A patch whose path
    // name is not found gets no SetPath call.
    for (std::uint32_t i = 0; i < mScorePatches.size() && i < data.mScorePatches.size(); ++i) {
        TPolyline* path = FindPath(data.mScorePatches[i].mMovementPath);
        if (path) mScorePatches[i]->SetPath(path, mScorePatches[i]->mPos);
    }
    OpponentsLinkPaths();
    mShootClock = 0;
    mShotBonus = 0;
    mGoalAchievementsDone = false;
    if (mServices) mServices->ClearCompletedAchievements();
    mReplayRound = 0;
    mShootCameraDistance = 5.0f;
    mFastCameraBlendTicks = 0;
    mReplayVibrationDone = false;
    mPlayerHasMoved = false;
    if (mSettings) {
        mSettings->SetInt(HStrNS("AchvHelper_BeenChecked"), 0);
        mSettings->SetInt(HStrNS("AchvHelper_BeenChecked_Ninja"), 0);
    }
}

// The result points into mPaths, so it holds only until that list grows or is cleared. With
// duplicate names the first path wins; an unknown name gives null.
TPolyline* CBrevinarGame::FindPath(const HStrNS& name)
{
    for (TPolyline& p : mPaths)
        if (p.mName == name) return &p;
    return nullptr;
}

void CBrevinarGame::LoadWaveFromRes(const res::CResLock& wave, std::uint32_t waveNumber)
{
    mWaveNumber = waveNumber;
    // The shown number runs from 1 to 5 and starts over: wave 7 shows 2, and wave 10 shows 5
    // rather than 0. In mode 1 the full wave number replaces it.
    std::uint32_t shown = waveNumber % 5 == 0 ? 5 : waveNumber % 5;
    if (mServices && mServices->GetCurrentMode() == 1) shown = waveNumber;
    char title[50];
    std::snprintf(title, sizeof title, Tr("WAVE %d"), static_cast<int>(shown));
    if (mSettings) mSettings->SetString(HStrNS("current_wave"), title);
    (void)StartupWaveFromRes(wave);
}

// Empties the old wave before loading the new one, because start-up only appends to the lists. The
// player, puck and goalkeeper outlive the change: the delete loop skips them and they are listed
// again afterwards.
void CBrevinarGame::LoadNextWaveFromRes(const res::CResLock& wave, std::uint32_t waveNumber)
{
    for (IEntity* e : mEntities) {
        const HStrNS type = e->GetType();
        if (type == gid_CPlayer || type == gid_CGoalKeeper || type == gid_CPuck || type == gid_CDefender) continue;
        delete e;
    }
    mEntities.clear();
    OpponentsWaveEnd();
    mScorePatches.clear();
    for (CBarrier* b : mBarriers) delete b;
    mBarriers.clear();
    gfxScnGrp barriers = mScene.FindGroup(HStrNS("Barriers"));
    if (barriers.IsOk()) (void)mScene.RemoveGroup(barriers);
    mShootAreas.clear();
    gfxScnGrp areas = mScene.FindGroup(HStrNS("ShootArea"));
    if (areas.IsOk()) (void)mScene.RemoveGroup(areas);
    // Patches were linked to these elements by pointer, so the paths go only after the entity
    // deletes and OpponentsWaveEnd.
    mPaths.clear();
    if (mPlayer) (void)mEntities.push_back(mPlayer);
    if (mPuck) (void)mEntities.push_back(mPuck);
    if (mGoalKeeper) (void)mEntities.push_back(mGoalKeeper);
    LoadWaveFromRes(wave, waveNumber);
    OpponentsWaveBegin();
    // Runs after the load so that its pass over mEntities also reaches what the new wave has
    // listed.
    RestartWave();
    SetState(EPlayState::Announcement);
    mWaveClock = 0;
    ResetRinkScoreDisplayTexture();
    if (mPlayer) mPlayer->SetInputEnabled(false);
    mShootClock = 0;
    mReplayVibrationDone = false;
    mShootCameraDistance = 5.0f;
}

void CBrevinarGame::RestartWave()
{
    mWaveClock = 0;
    mShootClock = 0;
    if (mPlayer) mPlayer->Restart();
    if (mShootMeter) mShootMeter->Restart();
    for (IEntity* e : mEntities) e->Restart();
    // Set after the restart pass, which may include the puck, so the flag ends up true whatever
    // that pass did.
    if (mPuck) mPuck->SetFollowPlayerStick(true);
    (void)mCameraManager.SetCurrentCamera(HStrNS("RunningCamera"), mPlayer, nullptr, false);
    mScoreFeedbackTime = 0;
    mShotBonus = 0;
    mPassedDefenders = false;
    mCheeringLoop = false;
    // Only these three keys are cleared on a restart; the BeenChecked keys are cleared in
    // StartupWave and so keep their values when the same wave is restarted.
    if (mSettings) {
        mSettings->SetInt(HStrNS("AchvHelper_JOAT_Deke"), 0);
        mSettings->SetInt(HStrNS("AchvHelper_JOAT_Spin"), 0);
        mSettings->SetInt(HStrNS("AchvHelper_JOAT_HardStop"), 0);
    }
}

} // namespace qor
