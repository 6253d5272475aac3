#pragma once
// A copy of what play shows at one moment: its state and clocks, the
// score and lives, and where each entity is. Tests and the front end read
// play through it instead of the module's fields.
#include <cstdint>
#include <vector>

#include "game/PlayState.h"
#include "numeric/vector.h"
#include "vyn/strings/HashString.h"

namespace qor {

struct TPlaySnapshot {
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    // One entity of the update list, in the list's order.
    struct TPlace {
        HStrNS mType;
        GVec3<float> mPos{0.0f, 0.0f, 0.0f};
    };

    EPlayState mState = EPlayState::Intro;
    std::uint32_t mStateTime = 0;
    std::uint32_t mWaveClock = 0;
    std::uint32_t mWaveTime = 0;
    std::uint32_t mShootClock = 0;
    std::uint32_t mWaveNumber = 0;
    std::int32_t mLives = 0;
    std::int32_t mShotScore = 0;
    std::int32_t mShotBonus = 0;
    std::uint32_t mShownTotalScore = 0;
    std::uint32_t mAccumulatedScore = 0;
    // The player's total (0 without a player).
    std::uint32_t mTotalScore = 0;
    bool mLoaded = false;
    bool mPaused = false;
    bool mSkipRequested = false;
    std::vector<TPlace> mPlaces;

    // The wave's lists: how many of each it holds.
    std::uint32_t mDefenderCount = 0;
    std::uint32_t mScorePatchCount = 0;
    std::uint32_t mBarrierCount = 0;
    std::uint32_t mShootAreaCount = 0;
    std::uint32_t mPathCount = 0;
    // The radii that grade a shot area (the game section's or the defaults).
    std::uint32_t mShootAreaMinRadius = 0;
    std::uint32_t mShootAreaMaxRadius = 0;
    // The shoot meter runs, and the score of the area it runs for (off and
    // 0 without a meter).
    bool mShootMeterActive = false;
    std::uint32_t mShootMeterAreaScore = 0;
    // The puck (mHasPuck false: none loaded, the rest as initialised).
    bool mHasPuck = false;
    bool mPuckAttached = false;
    GVec3<float> mPuckPos{0.0f, 0.0f, 0.0f};
    // The play camera in use (mHasCamera false: none, the name empty), and
    // the updates left of the running cameras' blends.
    bool mHasCamera = false;
    HStrNS mCameraName;
    std::uint32_t mFastCameraBlendTicks = 0;
    std::uint32_t mSlowCameraBlendTicks = 0;
    // The replay's round (its first is 0).
    std::int32_t mReplayRound = 0;
    // The player has got past every defender this attempt.
    bool mPassedDefenders = false;
    // The wave clock when the last score feedback was shown.
    std::uint32_t mScoreFeedbackTime = 0;
    // How many results pages the rink scoreboard has drawn.
    std::uint32_t mScoreboardPagesBuilt = 0;
    // The player's figure is still to be put on.
    bool mPlayerDressPending = false;
    // The rink stage has kept a scoreboard picture for play.
    bool mHasRinkLogo = false;
};

} // namespace qor
