#pragma once
// A computer-controlled skater that patrols a path of the wave, chases the
// player who carries the puck and tries to check him. Every game update
// AIUpdate reads the player and the rink, writes the step's local velocity
// (forward = -y, per 50 ms), turns the defender at once toward the point it
// steers to, and changes its human state; SetState performs the entry
// actions of each state. Its tuning values come from section "defenders"
// of "brevinar.config" (DefenderConfig) or from the wave.
#include <cstdint>

#include "dtl/vector.h"
#include "game/entities/DefenderConfig.h"
#include "game/entities/Opponent.h"
#include "game/entities/PathFollower.h"

namespace qor {

class CPlayer;
class CGoalKeeper;

class CDefender : public IOpponent, public IPathFollower {
public:
    struct TCheck {
        TCheck(float type, float sqrDistanceMax, float sqrDistanceMin)
            : mType(type), mSqrDistanceMax(sqrDistanceMax), mSqrDistanceMin(sqrDistanceMin)
        {}
        float mType;
        float mSqrDistanceMax;
        float mSqrDistanceMin;
    };

    static constexpr unsigned kNoCheck = 0xFFFFFFFFu;
    static constexpr float kSqrDistanceToReachAPathPoint = 25.0f;
    // Every sampled body point lies within 0.3 of its skater in the ice
    // plane and the widest contact bound is 0.4: skaters farther apart than
    // this squared distance cannot touch.
    static constexpr float kBodyReachSq = 4.0f;

    CDefender();
    ~CDefender() override;

    // Fills the tuning values for `difficulty` (clamped to 0..2) from
    // `section`, or from mDifficultyValues when the wave gave its own; draws
    // the three random flags and the current check with draws of play's generator.
    void LoadConstants(unsigned difficulty, const TDefenderSection& section);
    void SetPlayer(CPlayer* player);

    // Entity and skater.
    void AIUpdate() override;
    void SetState(EZFHumanState state) override;
    void Restart() override;
    void StartupTracks() override;
    bool VoicesAllowed() const override;
    [[nodiscard]] HStrNS GetType() const override;
    static float GetSqrDistanceToReachAPathPoint() { return kSqrDistanceToReachAPathPoint; }

    // Checks (the current kind; none: 0 and no check is ever thrown).
    [[nodiscard]] float GetSqrCheckRadius() const;
    [[nodiscard]] bool ImInBack(const IEntity* other) const;
    [[nodiscard]] bool IsDefenderInBackOfPlayer() const;
    [[nodiscard]] bool HasCheck() const { return mCurrentCheck < mChecks.size(); }
    [[nodiscard]] float CurrentCheckType() const { return HasCheck() ? mChecks[mCurrentCheck].mType : 0.0f; }

    // A path of fewer than two points counts as none.
    [[nodiscard]] std::uint32_t PathPointCount() const;
    [[nodiscard]] bool HasPath() const { return PathPointCount() >= 2; }

    // Steering (public so the behaviour can be driven step by step).
    void PursuitBehavior();
    void FollowBehavior(GVec3<float>& v);
    void PolylineBehavior(GVec3<float>& v);
    void SegmentBehavior(GVec3<float>& v);
    void SetBankingAndVelocity(GVec3<float> direction, GVec3<float>& v);
    void FleeBehavior(GVec3<float>& v);
    void ThinkHowToAttackPlayerInsideArea(GVec3<float>& v);
    void ThinkHowToAttackPlayerOutsideArea(GVec3<float>& v);
    [[nodiscard]] float CalculateWallCheckAngle() const;
    void InitPositionToBeFollowed();
    // Turns at once toward `point` in the ice plane (a point on the
    // defender keeps the rotation).
    void FacePoint(GVec3<float> point);
    [[nodiscard]] GVec3<float> Heading() const;
    [[nodiscard]] float HeadingAngle() const; // atan2 of the heading, in [0, 2*pi)
    [[nodiscard]] float ISeePlayer() const;
    [[nodiscard]] float GetAngleBetweenPlayer() const;
    [[nodiscard]] float GetDistanceWithPlayer() const;
    // The prediction and the wall hit.
    void PredictBehavior();
    void WallHit(GVec3<float>& v, float distance);
    [[nodiscard]] bool IsWallHitPossible(const GVec3<float>& v, float distance) const;
    // The check attempt and the player's dodges.
    void FillSkeletonStructure();
    [[nodiscard]] bool PlayerFailsToAvoidDefender();
    void LaunchNearMiss(bool typeZero);
    void GetEvassions();
    [[nodiscard]] bool CheckIfDodge() const { return mPlayerDeked || mPlayerSpun || mPlayerHardStopped; }
    [[nodiscard]] bool CheckIfValidDodge() const;
    [[nodiscard]] bool IsPlayerInValidDekeDistance() const;
    [[nodiscard]] bool IsPlayerInValidSpinDistance() const;
    [[nodiscard]] bool IsPlayerInValidHardStopDistance() const;
    [[nodiscard]] bool DistanceHasIncreasedXTimes(unsigned n);
    [[nodiscard]] float AreWeLookingToSamePoint() const;
    void CheckAttempt(GVec3<float>& v);

    // The goalkeeper's answers the chase asks for (no goalkeeper: no).
    [[nodiscard]] bool GoalKeeperGoingToTackle() const;
    [[nodiscard]] bool GoalKeeperHoldsArea(float playerSqrDistance) const;

    // Tuning, from the section or the wave.
    float mDampingFactor = 0.0f;
    float mHighChecksWhenHitWall = 10.0f;
    float mMinDistanceToForcePatrolAttackSq = 10.0f;
    float mSpeedFollowLine = 0.4f;
    float mSpeedFollowPolyline = 0.1f;
    float mSpeedRun = 0.0f;
    float mSpeedTackle = 0.0f;
    float mSpeedShootGame = 0.0f;
    unsigned mAttemptsToCheck = 0;
    unsigned mAttemptsLeft = 0;
    bool mCanEnterIntoArea = false;
    bool mCheckInsideArea = false;
    float mProbabilityStumble = 0.0f;
    bool mStumbleWhenTackle = false;
    float mSpinMinRadiusSq = 1.58f;
    float mSpinMaxRadiusSq = 1.41f;
    float mDekeMinRadiusSq = 1.14f;
    float mDekeMaxRadiusSq = 1.3f;
    float mHardStopMinRadius = 1.58f;
    float mHardStopMaxRadius = 2.82f;
    float mToAreaWhereDefendersCannotCheckSq = 10.0f;
    float mToBeKeptWithPlayerSq = 4.0f;
    float mDistanceToOneSide = 0.0f;
    float mSpeedApproachRun = 7.8f;
    float mSpeedApproachSprint = 9.0f;
    float mSpeedApproachShowboating = 10.0f;
    float mSpeedReachArea = 10.0f;
    float mTimeGetUp = 0.0f; // ms
    dtl::svector<TCheck> mChecks;
    unsigned mCurrentCheck = kNoCheck;
    bool mHasOwnDifficultyValues = false;
    float mDifficultyValues[kDefenderRowCount][3] = {};

    // Wave values and behaviour state.
    float mAwarenessRadius = 0.0f;
    float mInterceptionRadius = 0.0f;
    HStrNS mPatrolPath; // the wave's name of the path to patrol
    float mStartPoint = 0.0f;
    bool mActionStarted = false;
    unsigned mPathPoint = 0;
    GVec3<float> mFollowPos{0.0f, 0.0f, 0.0f};
    int mSegmentPhase = 0;
    float mSegmentTargetAngle = 0.0f;
    float mSegmentAngle = 0.0f;
    GVec3<float> mPlayerPosAtFollowStart{0.0f, 0.0f, 0.0f};
    bool mEvadedAway = false;
    bool mHasChecked = false;
    bool mPlayerDeked = false;
    bool mPlayerSpun = false;
    bool mPlayerHardStopped = false;
    unsigned mEndedAttempts = 0;
    bool mWallHitDone = false;
    bool mGetUpAllowed = false;
    bool mHasGotUp = false;
    bool mInShotArea = false;
    float mDistanceToShotArea = 999999.0f;
    float mLastSqrDistance = 0.0f;
    unsigned mDistanceIncreases = 0;
    CGoalKeeper* mGoalKeeper = nullptr; // not owned
    bool mCheckRequested = false;
    bool mPathForward = true;
    bool mEvaded = false;
    bool mMayCheck = false;
    bool mBlockedAhead = false; // written by the manager; no effect
    bool mDefenderNear = false; // written by the manager; no effect
    bool mAttacking = false;
    unsigned mActionDelay = 0;   // ms
    bool mStopRequested = false; // never set: the lead-ins always brake
    GVec3<float> mForward{0.0f, -1.0f, 0.0f};
    bool mEvadedSinceCheck = false;
    bool mAfterWallHit = false;
    bool mAfterWallCheck = false;
    bool mNearMissDone = false;
    bool mRestAfterWallHit = false;
    bool mMoveRequested = false;
    bool mMoving = false;
    float mSpeedControl = 0.0f;   // the last "Speed" sent
    float mBankingControl = 0.5f; // the last "Banking" sent

    CPlayer* mUser = nullptr; // the player, not owned
    // Body points: head, right arm, left arm, right leg, left leg, hips,
    // chest, shin, neck, upper chest, belly, left thigh, feet; the player's
    // first eight.
    GVec3<float> mSkeleton[13] = {};
    GVec3<float> mPlayerSkeleton[8] = {};

private:
    void Stop(GVec3<float>& v) const { v.x = v.y = 0.0f; }
    void Brake(GVec3<float>& v) const;
    void ToPatrol();
    void EnterLeadIn(EZFHumanState state, GVec3<float>& v);
    void RootMotion(bool on);
    void Request(const char* name);
    bool RequestAccepted(const char* name);
    void Control(const char* name, float value);
    void ChaseStep(GVec3<float>& v);
    [[nodiscard]] bool Dodged() const { return CheckIfDodge(); }
    void NearMissInAttempt(GVec3<float>& v);
    void LandCheck(GVec3<float>& v);
    void StartAttempt();
    void SetCurrentCheckOfType(float type);
    void ShiftFollowPosForDodge();
};

} // namespace qor
