#pragma once
// The records a wave file is read into: plain data that the wave start-up
// turns into entities, lists and settings. Coordinates are rink coordinates.

#include <cstdint>

#include "dtl/vector.h"
#include "gfx/api/gfxScnObj.h"
#include "numeric/vector.h"
#include "vyn/strings/HashString.h"

namespace qor {

// A path, or a barrier's perimeter.
struct TPolyline {
    vyn::HashString<vyn::CHStrMgrNS> mName; // empty for barrier perimeters
    dtl::svector<GVec3<float>> mPoints;     // in order
    bool mClosed = false;                   // paths only: a closed ring
};

// A shot area: the rectangle x in [mMinX, mMinX + mWidth], y in [mMinY,
// mMinY + mDepth], borders included, with its score and shoot-meter values.
struct TShootArea {
    float mMinX = 0.0f;
    float mMinY = 0.0f;
    float mWidth = 0.0f;
    float mDepth = 0.0f;
    std::uint32_t mScore = 0;
    std::uint32_t mInitialTargetPos = 50;
    std::uint32_t mInitialTargetSize = 0;
    std::uint32_t mInitialTrickShotPos = 50;
    std::uint32_t mInitialTrickShotSize = 5;
    float mTargetMoveSpeed = 0.0f;
    float mTrickShotMoveSpeed = 0.0f;
    float mCursorMoveSpeed = 0.0f;
    // The file's number as a real, whatever its node type; only copied on.
    float mTargetMoveNoise = 0.0f;
    std::uint32_t mTrickShotMoveNoise = 0;
    float mSaveProbability = 0.0f;
    gfxScnObj mVisual; // empty until a marker is built for the area
};

// Rows of a defender's per-difficulty values, in file order.
enum EDefenderRow : std::uint32_t {
    eRowAttemptsToCheck = 0, // stored as whole numbers, never negative
    eRowCanEnterIntoArea,
    eRowReachAreaSpeed,
    eRowCheckInsideArea,
    eRowApproachWhenSprint,
    eRowApproachWhenRun,
    eRowToOneSideWhenChecking,
    eRowApproachWhenShowboating,
    eRowGetUpTime,
    eRowSpinMinRadius,
    eRowDekeMinRadius,
    eRowSpinMaxRadius,
    eRowDekeMaxRadius,
    eRowNoCheckDistance,
    eRowKeptWithPlayerDistance,
    eRowStumbleWhenTackle,
    eRowHardStopMaxRadius,
    eRowHardStopMinRadius,
    kDefenderRowCount
};

// One "defenders" entity: the values it gives the next pool defender.
struct TWaveDefender {
    GVec3<float> mPosition{0, 0, 0};
    float mAwarenessRadius = 0.0f;
    float mInterceptionRadius = 0.0f;
    vyn::HashString<vyn::CHStrMgrNS> mPatrolPath;
    // [row][difficulty: 0 rookie, 1 pro, 2 hardcore], as read.
    float mDifficultyValues[kDefenderRowCount][3] = {};
    bool mHasOwnDifficultyValues = false;

    std::uint32_t AttemptsToCheck(std::uint32_t difficulty) const
    {
        return static_cast<std::uint32_t>(mDifficultyValues[eRowAttemptsToCheck][difficulty < 3 ? difficulty : 2]);
    }
};

// The goalkeeper's wave values: written by every shot-area entity, so the
// last one decides; mEnabled is cleared by any of them.
struct TWaveGoalkeeper {
    float mWaveStopChance[3] = {0, 50, 100};
    float mWaveSprintChance[3] = {0, 50, 100};
    float mWaveInitialDistance[3] = {0, 0, 0};
    float mWaveApproachSpeed = 0.1f;
    bool mUseWaveValues = false;
    bool mEnabled = true;
};

// One "scorePatches" entity.
struct TWaveScorePatch {
    float mWidth = 0.0f; // along x
    float mDepth = 0.0f; // along y
    GVec3<float> mPosition{0, 0, 0.01f};
    std::uint32_t mScore = 0;
    vyn::HashString<vyn::CHStrMgrNS> mMovementPath;
    float mSpeed = 0.0f;
    bool mLoop = false;
};

// A whole wave file.
struct TWaveData {
    static constexpr std::uint32_t kMaxDefenders = 6;
    static constexpr std::uint32_t kDefaultWaveTime = 25000;

    std::uint32_t mWaveTime = kDefaultWaveTime; // milliseconds
    dtl::vector<TWaveDefender> mDefenders;      // pool defenders 0, 1, ... (at most six)
    TWaveGoalkeeper mGoalkeeper;
    dtl::vector<TWaveScorePatch> mScorePatches;
    dtl::vector<TPolyline> mBarriers; // closed perimeters: first point repeated last
    dtl::vector<TShootArea> mShootAreas;
    dtl::vector<TPolyline> mPaths;
};

} // namespace qor
