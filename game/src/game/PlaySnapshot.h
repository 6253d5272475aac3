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
};

} // namespace qor
