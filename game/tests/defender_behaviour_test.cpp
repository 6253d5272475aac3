// A defender's states: entry actions, a chase from the first step to the
// patrol, the attempts spent before a check lands, body contact, the dodge
// bands and dodges toward the boards, and the end-of-play reaction.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "defender_fixture.h"
#include "game/entities/GoalKeeper.h"

namespace defender_behaviour_test {

namespace {

using namespace defendertest;

// Adds to the shared fixture a way to vary the two parts of the section that decide when a check
// starts and whether it lands. Tests load the result into a defender with LoadConstants.
class DefenderBehaviour : public CDefenderTest {
protected:
    // kSection with the check list replaced and the attempts counter set.
    TDefenderSection Section(const char* checks, const char* attempts)
    {
        std::string text = kSection;
        // Has to match kSection to the letter: if the text is not found, find gives npos and
        // replace throws out_of_range.
        const std::string from = ".checks [ { .Type 0.0 .DistanceMax 3.0 .DistanceMin [ 1.0 1.5 2.0 ] } ]";
        text.replace(text.find(from), from.size(), checks);
        const std::string count = ".Counter_AttemptsToCheck [ 0.0 1.0 2.7 ]";
        // The caller passes the full list with its brackets, one value per difficulty, as in "[
        // 1.0 1.0 1.0 ]".
        text.replace(text.find(count), count.size(), std::string(".Counter_AttemptsToCheck ") + attempts);
        TDefenderSection s;
        EXPECT_TRUE(ReadDefenderSection(Doc(text)(HStr("defenders")), s));
        return s;
    }
};

TEST_F(DefenderBehaviour, EntryActionsPerState)
{
    // One row per state entered: the animation request it sends, with an empty name where none is
    // expected, whether the root follows the animation, and whether mAttacking, set to true
    // beforehand, is still true afterwards. Only HS_Skate leaves it so.
    struct {
        EZFHumanState mState;
        const char* mRequest;
        bool mRootFollow;
        bool mAttacking;
    } cases[] = {
        {HS_Skate, "Move", false, true}, {HS_Idle, "Idle", false, false},  {HS_WallHit, "WallHit", false, false},
        {HS_Stop, "Stop", false, false}, {HS_GetUp, "GetUp", true, false}, {HS_WallCheck, "WCheck", true, false},
        {HS_Wait, "Idle", false, false}, {HS_Check, "", true, false},
    };
    CDefender& d = Add({22, 40, 0});
    for (const auto& c : cases) {
        // Passing through another state is needed because setting the current state again does
        // nothing. The requests are cleared after this step, so whatever is recorded comes from
        // the state under test.
        d.SetState(HS_TimeUp); // a state without entry actions first
        d.mAttacking = true;
        AnimOf(0).mRequests.clear();
        d.SetState(c.mState);
        EXPECT_EQ(AnimOf(0).LastRequest(), c.mRequest) << c.mState;
        EXPECT_EQ(d.mAnimRootFollow, c.mRootFollow) << c.mState;
        EXPECT_EQ(d.mAttacking, c.mAttacking) << c.mState;
    }
    // The table reached HS_Wait from HS_TimeUp and saw a request for "Idle"; from HS_Idle the same
    // entry must stay silent.
    d.SetState(HS_Idle);
    AnimOf(0).mRequests.clear();
    d.SetState(HS_Wait);
    EXPECT_TRUE(AnimOf(0).mRequests.empty()) << "from idle the wait sends nothing";
    // Getting up is noted and the permission for it is used up on entry, before any update has
    // run.
    d.SetState(HS_GetUp);
    EXPECT_TRUE(d.mHasGotUp);
    EXPECT_FALSE(d.mGetUpAllowed);
    d.SetState(HS_WallHit);
    EXPECT_TRUE(d.mAfterWallHit);
    EXPECT_EQ(d.mTimeInState, 0u);
    // One step gives the state some age; a repeated SetState that ran the entry again would set it
    // back to 0.
    d.Update(qor::MakeStepRecord(50));
    const unsigned t = d.mTimeInState;
    d.SetState(HS_WallHit);
    EXPECT_EQ(d.mTimeInState, t) << "the same state again changes nothing";
}

TEST_F(DefenderBehaviour, AChaseRunsToACheckAttemptThenBackToThePatrol)
{
    // A count of 1.0 stands for two attempts, the value cut to a whole number plus one, so the
    // first attempt is bound to miss and the chase passes through HS_CheckMissed. The check's type
    // 1.0 is the low one.
    const TDefenderSection s =
        Section(".checks [ { .Type 1.0 .DistanceMax 3.0 .DistanceMin [ 1.0 1.0 1.0 ] } ]", "[ 1.0 1.0 1.0 ]");
    const TPolyline path = Path({{10, 70, 0}, {20, 80, 0}, {30, 70, 0}}, false);
    CDefender& d = Add({22, 24, 0}, &path);
    d.LoadConstants(0, s);
    d.SetRot(Upfield());
    mPlayer->SetState(HS_Skate);
    // Without the manager's permission a defender behind the player only
    // keeps his pace.
    d.SetState(HS_Skate);
    // Forty steps of 50 ms are two seconds of chase, and the state is checked after each of them.
    for (int i = 0; i < 40; ++i) {
        d.Update(qor::MakeStepRecord(50));
        ASSERT_EQ(d.mState, HS_Skate) << i;
    }
    // The steps above moved him, so he is put back where he started before the permission is
    // given.
    d.SetPos({22, 24, 0});
    d.SetRot(Upfield());
    d.mMayCheck = true;
    std::vector<int> states{d.mState};
    // Records a state only when it changes and stops at the patrol. The limit of 400 steps, 20
    // seconds, keeps a chase that never gets there from looping on; the comparison of states then
    // fails.
    for (int i = 0; i < 400 && d.mState != HS_FollowPolyline; ++i) {
        d.Update(qor::MakeStepRecord(50));
        if (d.mState != states.back()) states.push_back(d.mState);
        // Once the attempt starts the player skates back into the defender.
        if (d.mState == HS_Check) Place({d.mPos.x, d.mPos.y + 0.1f, 0}, Upfield());
    }
    EXPECT_EQ(states, (std::vector<int>{HS_Skate, HS_Check, HS_CheckMissed, HS_GetUp, HS_FollowPolyline}));
    EXPECT_EQ(d.mEndedAttempts, 1u);
    EXPECT_TRUE(mPlayer->mState == HS_MissLeft || mPlayer->mState == HS_MissRight) << "a near miss";
}

// With a count of 2 the first two attempts must end in HS_CheckMissed and the third must land.
// Only the first value of the list matters, as the constants are loaded for difficulty 0.
TEST_F(DefenderBehaviour, TheFirstCheckLandsAfterTheCountedAttempts)
{
    for (int n : {0, 1, 2}) {
        const std::string count = "[ " + std::to_string(n) + ".0 0.0 0.0 ]";
        const TDefenderSection s =
            Section(".checks [ { .Type 0.0 .DistanceMax 3.0 .DistanceMin [ 1.0 1.0 1.0 ] } ]", count.c_str());
        // A new defender for each count, so no attempts are carried over from the previous one.
        CDefender& d = Add({22, 40, 0});
        d.LoadConstants(0, s);
        int landedAt = 0;
        // Four tries are one more than the largest expected result, 3. If none lands, landedAt
        // stays 0 and the check after the loop fails.
        for (int attempt = 1; attempt <= 4 && !landedAt; ++attempt) {
            Place({22, 30, 0}, Upfield());
            mPlayer->SetState(HS_Skate);
            // Leaves the state in which the last attempt ended, so that setting HS_Check below is
            // a real entry. The player was put back to skating just before for the same reason.
            d.SetState(HS_Idle);
            // 0.2 from the player, close enough for contact, so the count of attempts decides the
            // outcome and not the distance.
            d.SetPos({22, 30.2f, 0});
            d.SetRot(TQuatF(0, 0, 0, 1)); // facing the player head-on
            d.SetState(HS_Check);
            d.Update(qor::MakeStepRecord(50));
            if (mPlayer->mState == HS_Checked)
                landedAt = attempt;
            else
                EXPECT_EQ(d.mState, HS_CheckMissed) << n << " attempt " << attempt;
        }
        EXPECT_EQ(landedAt, n + 1) << "Counter_AttemptsToCheck " << n;
    }
}

TEST_F(DefenderBehaviour, BodyContactByPairsAndTheLowCheckFlattening)
{
    CDefender& d = Add({22, 40, 0});
    d.SetRot(Upfield());
    // The rows come in pairs that differ in one thing: 0.25 against 0.35 apart shows the bound on
    // distance, type 0 against type 1 at a height of 3.0 shows that only the low check disregards
    // how high the player is.
    struct {
        GVec3<float> mOffset; // player from defender
        float mZ;             // player's height
        float mType;
        bool mWant;
    } cases[] = {
        {{0, 0.25f, 0}, 0, 0, true},                                   // heads 0.25 apart
        {{0, 0.35f, 0}, 0, 0, false},                                  // nothing within its bound
        {{0, 0.35f, 0}, 0, 1, false},  {{0, 0.1f, 0}, 3.0f, 0, false}, // lifted: every point misses
        {{0, 0.1f, 0}, 3.0f, 1, true}, // a low check flattens the defender to the shin height
    };
    for (const auto& c : cases) {
        // The list is replaced by one check of the row's type and the index is set to 0, so the
        // contact test works with exactly this check.
        d.mChecks.clear();
        (void)d.mChecks.push_back(CDefender::TCheck(c.mType, 9.0f, 1.0f));
        d.mCurrentCheck = 0;
        mPlayer->mPos = GVec3<float>(22 + c.mOffset.x, 40 + c.mOffset.y, c.mZ);
        mPlayer->mRot = Upfield();
        // Has to follow the change of position and rotation, so that the contact test works on
        // this row's pose and not on the one before.
        d.FillSkeletonStructure();
        EXPECT_EQ(d.PlayerFailsToAvoidDefender(), c.mWant) << c.mOffset.y << " z " << c.mZ << " type " << c.mType;
    }
}

TEST_F(DefenderBehaviour, DodgeBandsAreExclusive)
{
    CDefender& d = Add({22, 30, 0});
    // Bands of the fixture: deke (1, 4), spin (4, 9), hard stop (4, 9).
    struct {
        // Plain distances, while the bands bound their squares. 1.5 gives 2.25, inside the deke
        // band; 2.5 gives 6.25, inside the other two; 0.9 gives 0.81, short of them all. 2.0 and
        // 3.0 give exactly 4 and 9, the edges, which belong to no band.
        float mDistance;
        bool mDeke, mSpin, mHardStop;
    } cases[] = {{0.9f, false, false, false},
                 {1.5f, true, false, false},
                 {2.0f, false, false, false},
                 {2.5f, false, true, true},
                 {3.0f, false, false, false}};
    for (const auto& c : cases) {
        Place({22, 30 + c.mDistance, 0}, Upfield());
        EXPECT_EQ(d.IsPlayerInValidDekeDistance(), c.mDeke) << c.mDistance;
        EXPECT_EQ(d.IsPlayerInValidSpinDistance(), c.mSpin) << c.mDistance;
        EXPECT_EQ(d.IsPlayerInValidHardStopDistance(), c.mHardStop) << c.mDistance;
    }
}

TEST_F(DefenderBehaviour, DodgesTowardTheBoardsAreNotCounted)
{
    // A defender 1.5 from the left board (normal +x); the player heads up
    // (angle 90) or down (270) the rink.
    struct {
        // Heading up the rink, left is toward x = 0 and so into the left board, and the deke is
        // not counted; heading down, left leads away from it and the deke counts. For a spin to
        // the right it is the other way round.
        EZFHumanState mDodge;
        bool mUpfield;
        bool mCounted;
    } cases[] = {{HS_DekeLeft, true, false},
                 {HS_DekeLeft, false, true},
                 {HS_SpinRight, true, true},
                 {HS_SpinRight, false, false}};
    CDefender& d = Add({1.5f, 50, 0});
    for (const auto& c : cases) {
        // HS_Flee comes first because HS_Idle set over HS_Idle would be ignored, and each row
        // needs a fresh entry.
        d.SetState(HS_Flee);
        d.SetState(HS_Idle);
        Place({3, 52, 0}, c.mUpfield ? Upfield() : TQuatF(0, 0, 0, 1));
        mPlayer->SetState(c.mDodge);
        // Must come before CheckIfDodge: it takes note of the player's dodge in flags such as
        // mPlayerDeked, on which the decision rests.
        d.GetEvassions();
        EXPECT_EQ(d.CheckIfDodge(), c.mCounted) << c.mDodge << (c.mUpfield ? " up" : " down");
    }
    // Away from the boards every dodge counts.
    CDefender& mid = Add({22, 50, 0});
    // At x = 22, far from the left board, the same deke that was refused in the first row is
    // counted.
    Place({22, 52, 0}, Upfield());
    mPlayer->SetState(HS_DekeLeft);
    mid.GetEvassions();
    EXPECT_TRUE(mid.mPlayerDeked);
}

TEST_F(DefenderBehaviour, TheEndOfPlayTurnsFreeDefendersToCelebrateAfterTheDelay)
{
    // Added first, so its animation is number 0. The second defender is getting up when play ends
    // and must finish that instead of celebrating.
    CDefender& chaser = Add({22, 20, 0});
    CDefender& busy = Add({22, 60, 0});
    chaser.SetState(HS_Skate);
    busy.SetState(HS_GetUp);
    mPlayer->SetState(HS_Checked);
    AnimOf(0).mRequests.clear();
    // The delay the entry draws: a draw % 4 hundreds, drawn first.
    const int seed = 5;
    // The generator is seeded, asked for the value and seeded again, so the defender's first draw
    // repeats the one read here. The delay is 0, 100, 200 or 300.
    mContext.Seed(seed);
    const unsigned delay = static_cast<unsigned>(mContext.Draw(4)) * 100u;
    mContext.Seed(seed);
    int steps = 0;
    // Counts the steps up to the first request. The longest delay needs 300 / 50 + 1 = 7 of them,
    // so the limit of 10 is reached only when no request comes.
    while (AnimOf(0).mRequests.empty() && steps < 10) {
        chaser.Update(qor::MakeStepRecord(50));
        ++steps;
    }
    // Updated only after the loop, so that it cannot take a draw from the shared generator ahead
    // of the chaser.
    busy.Update(qor::MakeStepRecord(50));
    EXPECT_EQ(chaser.mState, HS_Celebration);
    EXPECT_EQ(busy.mState, HS_GetUp);
    EXPECT_EQ(AnimOf(0).LastRequest(), "Celebration");
    EXPECT_EQ(steps, static_cast<int>(delay / 50) + 1);
    // One of two exact values, chosen by a further draw that the test does not predict.
    const float type = AnimOf(0).Value("CelebrationType");
    EXPECT_TRUE(type == 0.5f || type == 1.0f);
}

TEST_F(DefenderBehaviour, InAShotAreaTheGoalkeeperDecidesWhetherADefenderGoesOn)
{
    // The player lines up a shot near the goal; a defender chases him
    // from inside the shot area.
    Place({22, 95, 0}, Upfield());
    mPlayer->SetState(HS_ShootApproach);
    CDefender& d = Add({22, 85, 0});
    d.mInShotArea = true;
    d.mCanEnterIntoArea = true;
    d.SetState(HS_Skate);
    // Set after SetState, so the update starts from a known step. Ahead is negative y here, and
    // the update must replace -0.4 by the shooting speed with the same sign.
    d.mMoveStep = GVec3<float>(0, -0.4f, 0);
    d.Update(qor::MakeStepRecord(50));
    EXPECT_EQ(d.mState, HS_Skate) << "without a goalkeeper the chase goes on";
    EXPECT_FLOAT_EQ(d.mMoveStep.y, -d.mSpeedShootGame);

    CGoalKeeper keeper;
    keeper.SetPlayer(mPlayer.get());
    // One unit from the player at y = 95, against ten units in the last part of the test; this
    // distance is what sets the two cases apart.
    keeper.mPos = GVec3<float>(22, 96, 0); // about to tackle the player
    d.mGoalKeeper = &keeper;
    // The update before left the shooting speed in the step, so it is set back to 0.4 to make the
    // braking measurable. A factor of 0.046 shortens it to about 0.38.
    d.mMoveStep = GVec3<float>(0, -0.4f, 0);
    d.Update(qor::MakeStepRecord(50));
    EXPECT_FLOAT_EQ(d.mMoveStep.y, -0.4f * (1.0f - d.mDampingFactor)) << "brakes for the tackle";

    keeper.mPos = GVec3<float>(22, 105, 0);
    // The goalkeeper is now too far off to tackle but has a speed toward the player, and that
    // alone must send the defender to HS_Wait.
    keeper.mApproachSpeed = 0.1f;
    d.Update(qor::MakeStepRecord(50));
    EXPECT_EQ(d.mState, HS_Wait) << "an approaching goalkeeper keeps the defender back";
}

} // namespace

} // namespace defender_behaviour_test
