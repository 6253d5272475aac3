// Play copied into a snapshot for its readers.
#include "game/BrevinarGame.h"
#include "game/SlideShootMeter.h"
#include "game/entities/Player.h"
#include "game/entities/Puck.h"

namespace qor {

// Copies the play values one by one into a TPlaySnapshot, changing nothing in the module, and
// takes what belongs to the player, the shot meter, the puck and the camera after testing that
// each of them exists.
TPlaySnapshot CBrevinarGame::Snapshot() const
{
    TPlaySnapshot s;
    s.mState = mState;
    s.mStateTime = mStateTime;
    s.mWaveClock = mWaveClock;
    s.mWaveTime = mWaveTime;
    s.mShootClock = mShootClock;
    s.mWaveNumber = mWaveNumber;
    s.mLives = mLives;
    s.mShotScore = mShotScore;
    s.mShotBonus = mShotBonus;
    s.mShownTotalScore = mShownTotalScore;
    s.mAccumulatedScore = mAccumulatedScore;
    s.mTotalScore = mPlayer ? mPlayer->GetTotalScore() : 0;
    s.mLoaded = mLoaded;
    s.mPaused = mPaused;
    s.mSkipRequested = mSkipRequested;
    // Reserving first means the list grows without reallocating; it ends with one place per
    // entity, in the order of mEntities.
    s.mPlaces.reserve(mEntities.size());
    for (const IEntity* e : mEntities) s.mPlaces.push_back({e->GetType(), e->mPos});
    s.mDefenderCount = static_cast<std::uint32_t>(mDefenders.size());
    s.mScorePatchCount = static_cast<std::uint32_t>(mScorePatches.size());
    s.mBarrierCount = static_cast<std::uint32_t>(mBarriers.size());
    s.mShootAreaCount = static_cast<std::uint32_t>(mShootAreas.size());
    s.mPathCount = static_cast<std::uint32_t>(mPaths.size());
    s.mShootAreaMinRadius = mShootAreaMinRadius;
    s.mShootAreaMaxRadius = mShootAreaMaxRadius;
    // Without a meter the two fields keep the values that the snapshot's own construction gave
    // them.
    if (mShootMeter) {
        s.mShootMeterActive = mShootMeter->mActive;
        s.mShootMeterAreaScore = mShootMeter->mAreaScore;
    }
    if (mPuck) {
        // Tells a reader whether mPuckAttached and mPuckPos were filled in from a puck.
        s.mHasPuck = true;
        s.mPuckAttached = mPuck->mAttached;
        s.mPuckPos = mPuck->mPos;
    }
    s.mHasCamera = mCameraManager.mCurrentCamera != nullptr;
    // The manager's name is read only while a camera is set, so a name without a camera is not
    // reported.
    if (s.mHasCamera) s.mCameraName = mCameraManager.mCurrentCameraName;
    s.mFastCameraBlendTicks = mFastCameraBlendTicks;
    s.mSlowCameraBlendTicks = mSlowCameraBlendTicks;
    s.mReplayRound = mReplayRound;
    s.mPassedDefenders = mPassedDefenders;
    s.mScoreFeedbackTime = mScoreFeedbackTime;
    s.mScoreboardPagesBuilt = mScoreboardPagesBuilt;
    s.mPlayerDressPending = mPlayerDressPending;
    s.mHasRinkLogo = !mRinkLogoTexture.IsEmpty();
    return s;
}

} // namespace qor
