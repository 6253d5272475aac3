// Play copied into a snapshot for its readers.
#include "game/BrevinarGame.h"
#include "game/entities/Player.h"

namespace qor {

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
    s.mPlaces.reserve(mEntities.size());
    for (const IEntity* e : mEntities) s.mPlaces.push_back({e->GetType(), e->mPos});
    return s;
}

} // namespace qor
