#pragma once
// The computer's goalkeeper in front of the goal at the far end: it waits,
// gets ready when the player crosses the middle of the rink, edges out and
// grows nervous while he aims, sprints out to tackle, checks, dives at a
// shot, and celebrates or concedes. It tells the puck whether it blocks it
// and the defenders whether it is about to tackle. Its tuning comes from
// section "goalkeeper" of "brevinar.config" or from the wave's shot areas.
#include "game/WaveRecords.h"
#include "game/entities/Opponent.h"
#include "game/entities/PuckBody.h"
#include "res/CResLock.h"

namespace qor::res {
class CResManager;
}

namespace qor {

class CPlayer;
class CPuck;

// Section "goalkeeper" as written (per second where the file says so).
struct TGoalKeeperSection {
    float mAwarenessRadius = 5.0f;
    float mSprintSpeed = 0.3f;
    float mApproachSpeed = 0.15f;
    float mGoBackSpeed[3] = {20.0f, 20.0f, 20.0f};
    float mDistanceToGoal[3] = {2.0f, 2.0f, 2.0f};
    float mDoSprint[3] = {0.0f, 50.0f, 100.0f};
    float mDoStops[3] = {0.0f, 50.0f, 100.0f};
    float mInitialDistance[3] = {0.0f, 0.0f, 0.0f};
};

// Scalars count only as reals (else their defaults, silently). A list that
// is missing or holds fewer than three numbers keeps the defaults above (the
// wave file's for the chances and the distance) and is reported; numbers are
// converted by their node type. False when something was reported.
[[nodiscard]] bool ReadGoalKeeperSection(const res::CResLock& section, TGoalKeeperSection& out);
TGoalKeeperSection LoadGoalKeeperSection(res::CResManager* manager);

class CGoalKeeper : public IOpponent, public IPuckCollider {
public:
    static constexpr float kSqrDistanceToCheck = 4.84f;
    static constexpr float kGoalX = 22.0f;
    static constexpr float kGoalY = 111.14f;

    CGoalKeeper();

    // Tuning for `difficulty` (clamped to 0..2); draws the sprint and the
    // stop decision with draws of play's generator, in that order.
    void LoadConstants(unsigned difficulty, const TGoalKeeperSection& section);
    void SetPlayer(CPlayer* player);
    // The wave's own values (used when it gives any).
    void SetWaveValues(const TWaveGoalkeeper& wave);

    void AIUpdate() override;
    void SetState(EZFHumanState state) override;
    void Restart() override;
    bool VoicesAllowed() const override;
    [[nodiscard]] HStrNS GetType() const override;

    [[nodiscard]] bool Collision(GVec3<float> point, GVec3<float>& normal, float& factor) const override;
    [[nodiscard]] bool IsGoingToTackle() const;
    static float GetSqrDistanceToCheck() { return kSqrDistanceToCheck; }
    void SetNervousAndSpeed();
    void GetHeightAndAngle(float& height, float& angle) const;
    void SelectSideToMove();

    float mCheckSpeed = 0.0f;
    float mAwarenessRadius = 5.0f;
    float mApproachSpeed = 1.5f;
    bool mBlocksPuck = false;
    float mSprintSpeed = 3.0f;
    bool mCheckLanded = false;
    bool mSidestep = true;
    float mReferenceSqDistance = 0.0f;
    GVec3<float> mHomePos{kGoalX, kGoalY, 0.0f};
    float mSpeedValue = 0.5f;
    float mNervousValue = 0.0f;
    int mReactionPhase = 0;
    bool mDoSprint = false;
    bool mDoStops = false;
    int mPrevPlayerState = 0;
    int mLastPlayerState = 0;
    float mWaveStopChance[3] = {0.0f, 50.0f, 100.0f};
    float mWaveSprintChance[3] = {0.0f, 50.0f, 100.0f};
    float mWaveInitialDistance[3] = {0.0f, 0.0f, 0.0f};
    float mWaveApproachSpeed = 0.1f;
    bool mUseWaveValues = false;
    bool mFinished = false;
    bool mReacting = false;
    CPuck* mPuck = nullptr; // not owned
    float mGoBackSpeed = 20.0f;
    float mHomeSqDistance = 4.0f;
    CPlayer* mUser = nullptr; // not owned

private:
    void FacePlayer();
    void Control(const char* name, float value);
    void CheckStateCelebrateAndDefeat();
    void ReactToPlayerAndNearestDefender(GVec3<float>& v);
    void ReactToNearestDefender(GVec3<float>& v);
    [[nodiscard]] float SqrDistancePlane() const;
};

} // namespace qor
