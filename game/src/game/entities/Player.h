#pragma once
// The user's skater. The input manager hands it the held keys; every game
// update it turns them into a step and a turn, picks its state for the
// tricks (dekes, spins, sprint, hard stop, showboat), turns toward the goal
// when the game switches to shooting, and releases the puck when its
// animation emits "PuckFree". It keeps the attempt's score (Player
// scoring), reacts to checks and the boards (Player checks) and reads its
// movement constants from "brevinar.config" (PlayerConfig).
//
// Rink coordinates; the skater faces its local -y, local +x is its left, a
// positive turn is counter-clockwise seen from above.
#include "game/InputListener.h"
#include "game/entities/HumanEntity.h"
#include "game/entities/PlayerConfig.h"
#include "game/entities/PlayerReports.h"

namespace qor {

namespace gui {
class CSettings;
}
namespace res {
class CResManager;
}

class CDefender;
class CPuck;

enum EPlayerScoreCategories : std::int32_t {
    PSC_Tricks = 0,
    PSC_Misses = 1,
    PSC_NearMisses = 2,
    PSC_ScorePatches = 3,
    PSC_ShowboatBonus = 4,
    PSC_GoalBonus = 5,
    PSC_Category6 = 6,
    PSC_AttemptsBonus = 7,
    PSC_CompletionBonus = 8,
    PSC_TimeBonus = 9,
    PSC_Count = 10,
};

class CPlayer final : public CHumanEntity, public IInputListener {
public:
    using HStrNS = CHumanEntity::HStrNS;
    static constexpr unsigned int kMultiplierTimeOut = 5000;      // ms
    static constexpr unsigned int kMultiplierTimeOutShown = 5200; // ms, the HUD's countdown
    static constexpr unsigned int kTrickWindow = 3000;            // ms a trick may still score
    static constexpr float kShotSpeed = 25.0f;                    // units per second
    static constexpr float kLiftSpeed = 4.5f;
    static constexpr std::uint32_t kFeedbackSize = 50;

    CPlayer();

    // Reads section "player" of "brevinar.config"; its rates per second
    // become rates per step of the step last handed to Update.
    void LoadConstants(res::CResManager* manager) { mConstants = LoadPlayerConstants(manager, mStep); }

    void SetInputEnabled(bool enabled) { mInputEnabled = enabled; }
    void SetVoicesEnabled(bool enabled) { mVoicesEnabled = enabled; }
    // Where settings are written and read; null: the application's
    // service "CSettings" (none: nothing is written).
    void SetSettings(gui::CSettings* settings) { mSettings = settings; }
    void SetReports(IPlayerReports* reports) { mReports = reports; }
    // The defender nearest to the player and the entity giving its
    // position (the game writes both every update; null: none).
    void SetNearestDefender(CDefender* defender, IEntity* entity)
    {
        mNearestDefender = defender;
        mNearestDefenderEntity = entity;
    }

    // Input.
    bool OnVirtualKeyEvent(HStrNS key, HStrNS event, float value) override;

    // Movement.
    using IEntity::IncreaseRot;
    void IncreaseRot(float angle);
    [[nodiscard]] bool IsLookingBackwards() const;
    [[nodiscard]] bool CanBeIntercepted() const;
    // The shot against `goalkeeper` (null: an empty net) standing at
    // `goalkeeperSpeed`.
    void SetShootParameters(const CHumanEntity* goalkeeper, float goalkeeperSpeed);

    // Scoring.
    void IncreaseScore(unsigned int points, EPlayerScoreCategories category);
    [[nodiscard]] unsigned int GetScore(EPlayerScoreCategories category) const;
    [[nodiscard]] unsigned int GetTotalScore() const;
    void ResetScore();
    void ResetScoreMultiplier();
    void IncreaseScoreMultiplier();
    void RestartMultiplierTimeOut();
    void SetScoreFeedback(const char* text);
    const char* GetScoreFeedback() const { return mScoreFeedback; }
    [[nodiscard]] int GetCurrentShowboatBonus() const { return mState == HS_Showboat ? mShowboatBonus : 0; }
    void OnDefenderCheckEnd(bool nearMiss);

    // Checks and the boards.
    void BeChecked(CHumanEntity* checker, float checkType);
    void NearMiss(CHumanEntity* defender, float checkType);
    void CheckWallHit(float speed);
    [[nodiscard]] float GetAngleBetweenMeAndDefender(GVec3<float> point) const;
    [[nodiscard]] float GetAngleBetweenMyDirectionAndDefenderDirection(const IEntity* other) const;
    [[nodiscard]] float GetAngleBetweenMyDirectionAndDefenderDirection(GVec3<float> direction) const;
    [[nodiscard]] float GetEntitySqrDistance(const IEntity* other) const;
    [[nodiscard]] bool IsNearestDefenderAwayFromXYards(float yards) const;

    // Skater and entity.
    void Update(const TStepRecord& step) override;
    void ReplayUpdate(float time) override;
    void Restart() override;
    void SetState(EZFHumanState state) override;
    bool GetStickRaised() const override { return mStickRaised; }
    void StartupTracks() override;
    bool VoicesAllowed() const override { return mVoicesEnabled; }
    [[nodiscard]] HStrNS GetType() const override;

    // The forward (local -y), right (local -x) and left directions in the
    // world.
    [[nodiscard]] GVec3<float> Forward() const;
    [[nodiscard]] GVec3<float> Right() const;

    bool mInputEnabled = true;
    float mTurnInput = 0.0f;
    float mSpeedInput = 0.0f;
    float mBanking = 0.5f;
    bool mSprintHeld = false;
    bool mBrakeHeld = false;
    bool mShowboatHeld = false;
    bool mFacingGoal = false;
    CDefender* mNearestDefender = nullptr;
    IEntity* mNearestDefenderEntity = nullptr;
    CPuck* mPuck = nullptr;
    TQuatF mHeadingRot{0.0f, 0.0f, 0.0f, 1.0f};
    unsigned int mScores[PSC_Count] = {};
    unsigned int mLastPoints = 0;
    float mMultiplier = 1.0f;
    bool mMoveRequested = false;
    GVec3<float> mShotTarget{0.0f, 0.0f, 0.0f};
    int mLastTrick = HS_Skate;
    unsigned int mLastTrickTime = 0;
    unsigned int mMultiplierTimeOut = 0;
    unsigned int mMultiplierTimeOutShown = 0;
    bool mMultiplierFrozen = false;
    char mScoreFeedback[kFeedbackSize] = {};
    bool mScoreFeedbackPending = false;
    std::uint8_t mScoreFeedbackKind = 0;
    float mShootDistance = 0.0f;
    bool mLiftShot = true;
    int mCelebrationType = 0;
    bool mStickRaised = false;
    bool mVoicesEnabled = true;
    int mShowboatBonus = 0;
    unsigned int mShowboatBonusClock = 0;
    unsigned int mShowboatSoundCountdown = 0;
    bool mShowboatAllowed = false;
    bool mShowboatAtShot = false;
    TPlayerConstants mConstants;
    unsigned int mDodgeCooldown = 0;

private:
    gui::CSettings* Settings() const;
    void PublishTimeOut(gui::CSettings* settings, unsigned int value);
    void SetSetting(gui::CSettings* settings, const char* key, int value);
    void ReleasePuck(const GVec3<float>& step);
    // The state rules of one update; true when the heading follows mRot.
    // Skating, nearly every update, inline in Update; RunStateRule has
    // every other state.
    [[gnu::always_inline]] bool Skate(GVec3<float>& s);
    bool RunStateRule(GVec3<float>& s);
    // Steering; the rotation it leaves, handed on in registers.
    [[gnu::always_inline]] TQuatF Steer(GVec3<float>& s, float steer);
    // IncreaseRot, answering the rotation it set.
    [[gnu::always_inline]] TQuatF TurnBy(float angle);
    // While showboating: when turning by `angle` would pass facing straight
    // across the rink, faces across it and answers true.
    bool StopAtShowboatLimit(float angle);
    // CheckWallHit for the rotation `rot` (mRot).
    void CheckWallHitAt(TQuatF rot);
    void SendBanking();
    void Damp(float& component) const { component *= 1.0f - mConstants.mDamping; }
    // States 11 and 12; true while the turn is running (its last update too).
    bool TurnTowardGoal(GVec3<float>& s);
    void ShowboatBonus();
    void Request(const char* name) { (void)SendStateMachineRequest(name, true); }
    // Without an animation nothing is sent, and no name is hashed.
    void Value(const char* name, float value)
    {
        if (mAnimation) SendValue(name, value);
    }
    void SendValue(const char* name, float value);
    void ScoreTrick(gui::CSettings* settings);
    void QueueGameplayMetric(gui::CSettings* settings, unsigned int value);
    void QueueGridMetric(const char* name);
    void Progress(int achievement)
    {
        if (mReports) mReports->IncreaseProgress(achievement);
    }

    gui::CSettings* mSettings = nullptr;
    IPlayerReports* mReports = nullptr;
    // The angle of the last turn (its bits) and the sine and cosine of its
    // half: a held key asks for the same turn update after update, so they
    // are taken again only when the angle changes. +0 to begin with, whose
    // sine and cosine these are.
    std::uint32_t mTurnBits = 0;
    float mTurnSin = 0.0f;
    float mTurnCos = 1.0f;
};

// The bucket a gameplay length of `minutes` (the setting divided by 1200)
// falls in: "1", "2", "5", "10", "20", "60", "300", and "300+" beyond.
const char* GameplayBucket(float minutes);

} // namespace qor
