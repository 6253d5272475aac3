// The user's skater: the key table, the refused tricks, the skating rule's
// first match, walking and running, the timing of dekes, spins, hard stops
// and showboats, the showboat's turn limit, the camera heading by state,
// the turn toward the goal, the shot parameters, the state entries and the
// release of the puck.
#include <algorithm>
#include <cmath>

#include "player_setup.h"

namespace player_control_test {

namespace {

using namespace qor;
using namespace playertest;

// Adds nothing to the shared fixture and just gives these tests their own suite name. Most set a
// state through the base class to skip its entry actions; those about the entries call the
// skater's own SetState.
class PlayerControl : public CPlayerTest {};

TEST_F(PlayerControl, StartsFacingUpfieldWithAnEmptyNetShot)
{
    // A bare skater, neither restarted nor updated, so these are the values the constructor
    // leaves.
    const CPlayer p;
    EXPECT_EQ(p.mPos, GVec3<float>(1, 10, 0));
    EXPECT_EQ(p.mInitialRot, Upfield());
    EXPECT_EQ(p.mHeadingRot, Upfield());
    EXPECT_EQ(p.mRadius, 0.5f);
    EXPECT_EQ(p.mBanking, 0.5f);
    EXPECT_TRUE(p.mInputEnabled);
    EXPECT_EQ(p.mMultiplier, 1.0f);
    EXPECT_EQ(p.mLastTrick, HS_Skate);
    EXPECT_EQ(p.mNearestDefender, nullptr);
    // As for a shot with no goalkeeper: flat distance class 0, lifted.
    EXPECT_EQ(p.mShootDistance, 0.0f);
    EXPECT_TRUE(p.mLiftShot);
    EXPECT_FALSE(p.IsLookingBackwards());
    EXPECT_TRUE(p.GetType() == IEntity::HStrNS("cplayer"));
    // The defaults of an empty section.
    EXPECT_FLOAT_EQ(p.mConstants.mRunSpeed, 0.01f);
    EXPECT_EQ(p.mConstants.mDodgeWait, 20u);
}

// The rows build on each other: the expected inputs are what remains after that row and all rows
// before it, so they cannot be reordered. "up" and "left" store negative values, "down" and
// "right" positive ones. A release clears its axis only when the stored sign belongs to that key,
// so letting go of "right" while "left" holds -0.3 changes nothing.
TEST_F(PlayerControl, KeyTable)
{
    struct {
        const char* mKey;
        const char* mEvent;
        float mValue;
        bool mHandled;
        float mSpeed, mTurn;
    } steps[] = {
        {"up", "Press", 1.0f, true, -1.0f, 0.0f},
        {"down", "Press", 0.6f, true, 0.6f, 0.0f},
        {"up", "Release", 0.0f, true, 0.6f, 0.0f}, // "up" did not set the positive sign
        {"down", "Release", 0.0f, true, 0.0f, 0.0f},
        {"UP", "press", 0.5f, true, -0.5f, 0.0f}, // names compare without letter case
        {"left", "Press", 0.3f, true, -0.5f, -0.3f},
        {"right", "Release", 0.0f, true, -0.5f, -0.3f},
        {"right", "Press", 1.0f, true, -0.5f, 1.0f},
        {"left", "Release", 0.0f, true, -0.5f, 1.0f},
        {"right", "Release", 0.0f, true, -0.5f, 0.0f},
        {"shoot", "Press", 1.0f, false, -0.5f, 0.0f}, // not the player's key
        {"up", "Hold", 1.0f, false, -0.5f, 0.0f},     // neither press nor release
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.mKey) + " " + s.mEvent);
        EXPECT_EQ(Key(s.mKey, s.mEvent, s.mValue), s.mHandled);
        EXPECT_EQ(mPlayer->mSpeedInput, s.mSpeed);
        EXPECT_EQ(mPlayer->mTurnInput, s.mTurn);
    }
    // Both events of the held keys are reported as handled.
    for (const char* k : {"sprint", "brake", "showboat"}) {
        EXPECT_TRUE(Key(k, "Press"));
        EXPECT_TRUE(Key(k, "Release"));
    }
    EXPECT_TRUE(Key("brake", "Press"));
    EXPECT_TRUE(mPlayer->mBrakeHeld);
    // A key let go while input is off stays recorded as held. Of the calls tested here, Restart
    // clears such leftovers.
    mPlayer->SetInputEnabled(false);
    EXPECT_FALSE(Key("brake", "Release"));
    EXPECT_TRUE(mPlayer->mBrakeHeld) << "nothing changes while input is off";
}

// A trick needs all three at once: skating, not paused and a wait of 0. The first row meets them
// all and each other row breaks one.
TEST_F(PlayerControl, TricksAreRefusedWhenPausedBusyOrTooSoon)
{
    struct {
        const char* mWhat;
        EZFHumanState mState;
        bool mPaused;
        unsigned mCooldown;
        bool mAccepted;
    } cases[] = {
        {"skating", HS_Skate, false, 0, true},       {"paused", HS_Skate, true, 0, false},
        {"cooling down", HS_Skate, false, 1, false}, {"sprinting", HS_Sprint, false, 0, false},
        {"braking", HS_HardStop, false, 0, false},   {"showboating", HS_Showboat, false, 0, false},
        {"in a deke", HS_DekeLeft, false, 0, false},
    };
    const struct {
        const char* mKey;
        EZFHumanState mState;
        const char* mRequest;
    } keys[] = {{"ldeke", HS_DekeLeft, "DekeLeft"},
                {"rdeke", HS_DekeRight, "DekeRight"},
                {"lspin", HS_SpinLeft, "SpinLeft"},
                {"rspin", HS_SpinRight, "SpinRight"}};
    for (const auto& k : keys)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(k.mKey) + " " + c.mWhat);
            mPlayer->CHumanEntity::SetState(c.mState);
            mPlayer->mPaused = c.mPaused;
            mPlayer->mDodgeCooldown = c.mCooldown;
            EXPECT_EQ(Key(k.mKey, "Press"), c.mAccepted);
            EXPECT_EQ(mPlayer->mState, c.mAccepted ? k.mState : c.mState);
            // An accepted trick starts the wait at the default of 20 updates. A refused one leaves
            // the count alone, so pressing too early does not prolong it.
            EXPECT_EQ(mPlayer->mDodgeCooldown, c.mAccepted ? 20u : c.mCooldown);
            if (c.mAccepted) EXPECT_EQ(mAnim->LastRequest(), k.mRequest);
            // A release is handled even when its press was refused.
            EXPECT_TRUE(Key(k.mKey, "Release"));
        }
    // The wait counts updates: the 20th after a trick still refuses, the 21st accepts.
    mPlayer->mPaused = false;
    mPlayer->SetState(HS_Skate);
    mPlayer->mDodgeCooldown = 0;
    ASSERT_TRUE(Key("ldeke", "Press"));
    // Every update lowers the wait by one, so 19 of them bring 20 down to 1, which still refuses.
    // One more makes it 0.
    for (int i = 0; i < 19; ++i) {
        mPlayer->Update(qor::MakeStepRecord(50));
        // Puts him back to skating at once, so that the refusal below can come from the wait and
        // not from the deke.
        mPlayer->CHumanEntity::SetState(HS_Skate);
    }
    EXPECT_FALSE(Key("rdeke", "Press"));
    mPlayer->Update(qor::MakeStepRecord(50));
    mPlayer->CHumanEntity::SetState(HS_Skate);
    EXPECT_TRUE(Key("rdeke", "Press"));
}

// The order is sprint, showboat, brake, then plain skating. A showboat also needs permission and a
// skater who is not looking back. If either is lacking the rule goes on to the brake, so the third
// row ends in a hard stop.
TEST_F(PlayerControl, SkatingRuleTakesTheFirstMatch)
{
    struct {
        const char* mWhat;
        bool mSprint, mShowboat, mBrake, mAllowed, mBackwards;
        EZFHumanState mWant;
    } cases[] = {
        {"all three", true, true, true, true, false, HS_Sprint},
        {"showboat and brake", false, true, true, true, false, HS_Showboat},
        {"showboat looking back", false, true, true, true, true, HS_HardStop},
        {"showboat not allowed", false, true, false, false, false, HS_Skate},
        {"brake", false, false, true, false, false, HS_HardStop},
        {"nothing", false, false, false, true, false, HS_Skate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mWhat);
        mPlayer->CHumanEntity::SetState(HS_Skate);
        // The rotation without any turn faces -y, away from the far goal, and counts as looking
        // back.
        Place({22, 30, 0}, c.mBackwards ? TQuatF(0, 0, 0, 1) : Upfield());
        mPlayer->mSprintHeld = c.mSprint;
        mPlayer->mShowboatHeld = c.mShowboat;
        mPlayer->mBrakeHeld = c.mBrake;
        mPlayer->mShowboatAllowed = c.mAllowed;
        mPlayer->Update(qor::MakeStepRecord(50));
        EXPECT_EQ(mPlayer->mState, c.mWant);
    }
}

// The limit belongs to walking: 0.8 walks and 0.79 still runs. Positive input is the "down" key,
// so pulling back makes him slower, and no input at all means running.
TEST_F(PlayerControl, WalkingStartsAtExactlyPointEight)
{
    const TPlayerConstants& c = mPlayer->mConstants;
    struct {
        float mInput;
        float mSpeed, mSteer, mValue;
    } cases[] = {{0.0f, c.mRunSpeed, c.mRunSteer, 0.7f},
                 {0.79f, c.mRunSpeed, c.mRunSteer, 0.7f},
                 {0.8f, c.mWalkSpeed, c.mWalkSteer, 0.25f},
                 {1.0f, c.mWalkSpeed, c.mWalkSteer, 0.25f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mInput);
        mPlayer->CHumanEntity::SetState(HS_Skate);
        Place({22, 30, 0}, Upfield());
        mPlayer->mSpeedInput = k.mInput;
        mPlayer->mTurnInput = 1.0f; // right: turns clockwise, strafes to the right
        mPlayer->Update(qor::MakeStepRecord(50));
        // The step is in the skater's own axes, where forward is -y and right is -x. Facing
        // upfield is a half turn, which makes both positive on the rink; that is why the place
        // below grows by the same speed.
        EXPECT_EQ(mPlayer->mMoveStep.y, -k.mSpeed);
        EXPECT_EQ(mPlayer->mMoveStep.x, -c.mRunStrafe);
        EXPECT_EQ(mAnim->Value("Speed"), k.mValue);
        EXPECT_EQ(mAnim->Value("Banking"), 0.9f);
        // Turned by -steer: the forward direction leans toward +x.
        const GVec3<float> f = mPlayer->Forward();
        // atan2(x, y) measures from +y toward +x, so a turn to the right gives a positive angle.
        EXPECT_NEAR(std::atan2(f.x, f.y), k.mSteer, 1e-6f);
        EXPECT_NEAR(mPlayer->mPos.y, 30.0f + k.mSpeed, 1e-4f);
    }
    // Without a turn key the sideways step dies away.
    mPlayer->mTurnInput = 0.0f;
    const float before = mPlayer->mMoveStep.x;
    mPlayer->Update(qor::MakeStepRecord(50));
    // With the default damping 0.0460517 the step keeps about 95.4 percent per update: -0.005
    // becomes about -0.00477.
    EXPECT_FLOAT_EQ(mPlayer->mMoveStep.x, before * (1.0f - c.mDamping));
    EXPECT_EQ(mAnim->Value("Banking"), 0.5f);
}

// One skater runs through deke, spin, hard stop and showboat in turn. Each part relies on the one
// before having ended in HS_Skate, since the next trick or held key is taken from there.
TEST_F(PlayerControl, TrickTiming)
{
    // A deke pushes sideways for the update at time 0 only (5 ms), then skates.
    mPlayer->SetState(HS_Skate);
    ASSERT_TRUE(Key("ldeke", "Press"));
    EXPECT_EQ(mAnim->LastRequest(), "DekeLeft");
    mPlayer->Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mPlayer->mState, HS_DekeLeft);
    EXPECT_EQ(mPlayer->mMoveStep.x, mPlayer->mConstants.mDekeStrafe);
    mPlayer->Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mPlayer->mState, HS_Skate);
    EXPECT_EQ(mPlayer->mMoveStep.x, 0.0f) << "the update that ends the deke has no sideways part";

    // A spin (30 ms) ends at the update at 50 ms; the heading stays as it began.
    mPlayer->mDodgeCooldown = 0;
    const TQuatF heading = mPlayer->mHeadingRot;
    ASSERT_TRUE(Key("rspin", "Press"));
    // Makes the rotation differ from the heading, so a heading copied during the spin would be
    // noticed.
    mPlayer->SetRot(Facing(1.0f)); // the animation turns him
    mPlayer->Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mPlayer->mState, HS_SpinRight);
    EXPECT_EQ(mPlayer->mHeadingRot, heading);
    mPlayer->Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mPlayer->mState, HS_Skate);

    // A hard stop lasts while the brake is held and at least 1000 ms.
    mPlayer->mBrakeHeld = true;
    // This update both enters the stop and adds its 50 ms, unlike a trick begun by a key press,
    // whose first update still sees 0.
    mPlayer->Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mPlayer->mState, HS_HardStop);
    EXPECT_NE(std::find(mAnim->mRequests.begin(), mAnim->mRequests.end(), "HardStop"), mAnim->mRequests.end());
    mPlayer->mBrakeHeld = false;
    // 50 + 19 * 50 = 1000. The last of these updates saw 950 before adding its step, so he is
    // still stopping; the next one sees 1000 and ends it.
    Updates(19);
    EXPECT_EQ(mPlayer->mState, HS_HardStop);
    EXPECT_EQ(mPlayer->mTimeInState, 1000u);
    mPlayer->Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mPlayer->mState, HS_Skate);
    EXPECT_EQ(mAnim->LastRequest(), "Move");

    // A showboat lasts while held and at least 500 ms, then resets the multiplier.
    Place({22, 30, 0}, Upfield()); // not looking back
    mPlayer->mShowboatAllowed = true;
    mPlayer->mShowboatHeld = true;
    // Any value other than 1 would do, so that the reset at the end is visible.
    mPlayer->mMultiplier = 3.0f;
    mPlayer->Update(qor::MakeStepRecord(50));
    ASSERT_EQ(mPlayer->mState, HS_Showboat);
    EXPECT_TRUE(mPlayer->mMultiplierFrozen);
    mPlayer->mShowboatHeld = false;
    // 50 + 9 * 50 = 500, reached after the last comparison, so the showboat lasts one update more.
    Updates(9);
    EXPECT_EQ(mPlayer->mState, HS_Showboat);
    mPlayer->Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mPlayer->mState, HS_Skate);
    EXPECT_FALSE(mPlayer->mMultiplierFrozen);
    EXPECT_EQ(mPlayer->mMultiplier, 1.0f);
}

// During a showboat the facing stays between pi/2 and 3pi/2, the half circle around upfield. A
// turn that would pass an end stops exactly there.
TEST_F(PlayerControl, ShowboatTurnsNoFurtherThanAcrossTheRink)
{
    mPlayer->CHumanEntity::SetState(HS_Showboat);
    Place({22, 30, 0}, Facing(kPiF() * 1.4f)); // forward leans toward -x
    mPlayer->IncreaseRot(0.5f);
    // 1.4 pi + 0.5 is about 4.90, past 1.5 pi (about 4.71). The exact comparison holds because the
    // limit itself is stored and not a sum.
    EXPECT_EQ(mPlayer->mRot, Facing(kPiF() * 1.5f)) << "facing -x";
    Place({22, 30, 0}, Facing(kPiF() * 0.6f)); // forward leans toward +x
    mPlayer->IncreaseRot(-0.5f);
    EXPECT_EQ(mPlayer->mRot, Facing(kPiF() * 0.5f)) << "facing +x";
    // Within the limit, and outside the showboat, the turn applies.
    Place({22, 30, 0}, Upfield());
    mPlayer->IncreaseRot(0.5f);
    // A positive turn is counter-clockwise, toward -x, so the angle measured toward +x comes out
    // negative.
    EXPECT_NEAR(std::atan2(mPlayer->Forward().x, mPlayer->Forward().y), -0.5f, 1e-6f);
    mPlayer->CHumanEntity::SetState(HS_Skate);
    Place({22, 30, 0}, Facing(kPiF() * 1.4f));
    mPlayer->IncreaseRot(0.5f);
    EXPECT_NE(mPlayer->mRot, Facing(kPiF() * 1.5f));
}

// Spins, wall hits, near misses, checks and the end of the game leave the heading where it was;
// the other states listed copy the rotation into it.
TEST_F(PlayerControl, CameraHeadingFollowsOnlyInSteadyStates)
{
    struct {
        EZFHumanState mState;
        bool mFollows;
    } cases[] = {{HS_Idle, true},      {HS_Skate, true},      {HS_DekeLeft, true}, {HS_DekeRight, true},
                 {HS_SpinLeft, false}, {HS_SpinRight, false}, {HS_Sprint, true},   {HS_HardStop, true},
                 {HS_Showboat, true},  {HS_Shot, true},       {HS_NoShoot, true},  {HS_WallHit, false},
                 {HS_MissLeft, false}, {HS_Checked, false},   {HS_GameOver, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mState);
        mPlayer->mAnimRootFollow = false;
        mPlayer->CHumanEntity::SetState(c.mState);
        // Starts the heading half a turn away from the rotation, so the two are equal afterwards
        // only if the update copied it.
        mPlayer->mHeadingRot = TQuatF(0, 0, 0, 1);
        Place({22, 30, 0}, Upfield());
        mPlayer->Update(qor::MakeStepRecord(50));
        EXPECT_EQ(mPlayer->mHeadingRot == mPlayer->mRot, c.mFollows);
    }
}

// For the first second he turns by a fixed small angle per update, then he is set to face the goal
// at once. The heading follows during the first part only.
TEST_F(PlayerControl, ShootingTurnsTowardTheGoalThenFacesIt)
{
    Place({30, 90, 0}, Upfield());
    // The full entry is wanted here: it requests the animation, sends the raise speed and freezes
    // the multiplier.
    mPlayer->SetState(HS_ShootApproach);
    EXPECT_EQ(mAnim->mRequests.back(), "Move");
    EXPECT_EQ(mAnim->Value("RaiseSpeed"), 0.4f);
    EXPECT_TRUE(mPlayer->mMultiplierFrozen);
    const float steer = mPlayer->mConstants.mShootGameSteer;
    // The goal (22, 111.14) lies ahead to the left: counter-clockwise turns.
    const float before = std::atan2(mPlayer->Forward().x, mPlayer->Forward().y);
    mPlayer->Update(qor::MakeStepRecord(50));
    EXPECT_FALSE(mPlayer->mFacingGoal);
    EXPECT_NEAR(std::atan2(mPlayer->Forward().x, mPlayer->Forward().y), before - steer, 1e-5f);
    EXPECT_EQ(mPlayer->mHeadingRot, mPlayer->mRot);
    // Comparing the whole vector also shows that there is no sideways part.
    EXPECT_EQ(mPlayer->mMoveStep, GVec3<float>(0, -mPlayer->mConstants.mShootGameSpeed, 0));
    // After 1000 ms in the state he faces the goal outright.
    Updates(20);
    EXPECT_TRUE(mPlayer->mFacingGoal);
    const GVec3<float> f = mPlayer->Forward();
    const float gx = 22.0f - mPlayer->mPos.x, gy = 111.14f - mPlayer->mPos.y;
    // A cross product near 0 means he is in line with the goal, but it would also allow facing
    // straight away from it. The positive dot product below rules that out.
    EXPECT_NEAR(f.x * gy - f.y * gx, 0.0f, 1e-4f);
    EXPECT_GT(f.x * gx + f.y * gy, 0.0f);
    // From then on the heading no longer follows.
    mPlayer->mHeadingRot = TQuatF(0, 0, 0, 1);
    mPlayer->Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mPlayer->mHeadingRot, TQuatF(0, 0, 0, 1));
}

TEST_F(PlayerControl, ShotParametersByDistanceAndGoalkeeper)
{
    CChecker keeper("CGoalKeeper");
    struct {
        float mDx, mDy;
        float mSpeed;
        bool mEnabled;
        float mWant;
    } cases[] = {
        {1, 3, 0.0f, true, 0.6f},  // near and still, to the right
        {-1, 3, 0.0f, true, 0.0f}, // near and still, to the left
        {0, 2.1f, 1.0f, true, 0.0f},  {0, 2.5f, 1.0f, true, 0.8f}, {0, 4.9f, 1.0f, true, 0.6f},
        {0, 6.0f, 1.0f, true, 0.2f},  {0, 8.0f, 1.0f, true, 0.4f}, {0, 9.5f, 1.0f, true, 0.0f},
        {0, 6.0f, 1.0f, false, 0.0f}, // a goalkeeper who is not playing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mDy);
        keeper.mEnabled = c.mEnabled;
        // The skater is not placed in this test, so the offsets rely on the fixture having him at
        // (22, 30).
        keeper.mPos = GVec3<float>(22 + c.mDx, 30 + c.mDy, 0);
        mPlayer->SetShootParameters(&keeper, c.mSpeed);
        EXPECT_EQ(mPlayer->mShootDistance, c.mWant);
        // The shot is lifted exactly when the class is 0.
        EXPECT_EQ(mPlayer->mLiftShot, c.mWant == 0.0f);
        EXPECT_EQ(mAnim->Value("ShootDistance"), c.mWant);
    }
    mPlayer->SetShootParameters(nullptr, 0.0f);
    EXPECT_EQ(mPlayer->mShootDistance, 0.0f);
    EXPECT_TRUE(mPlayer->mLiftShot);
}

TEST_F(PlayerControl, StateEntries)
{
    struct {
        EZFHumanState mState;
        const char* mRequest;
        bool mRootMotion;
    } cases[] = {
        {HS_Idle, "Idle", false},        {HS_DekeLeft, "DekeLeft", true},   {HS_SpinRight, "SpinRight", true},
        {HS_Shot, "Shot", true},         {HS_NoShoot, "NoShoot", true},     {HS_Defeat, "NoGoal", false},
        {HS_MissLeft, "MissLeft", true}, {HS_MissRight, "MissRight", true}, {HS_WallHit, "WallHit", true},
        {HS_GameOver, "Idle", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mRequest);
        // Switched off first, so that a true value afterwards must come from the entry. HS_Idle
        // and HS_GameOver both request "Idle" but differ in this.
        mPlayer->SetAnimRootFollow(false);
        mPlayer->SetState(c.mState);
        EXPECT_EQ(mAnim->LastRequest(), c.mRequest);
        EXPECT_EQ(mPlayer->mAnimRootFollow, c.mRootMotion);
    }
    // The wall hit is the last row but one, so this also shows that entering HS_GameOver does not
    // restore the radius.
    EXPECT_EQ(mPlayer->mRadius, 0.2f) << "a wall hit narrows him";
    mPlayer->mShowboatAtShot = true;
    mPlayer->SetState(HS_RaiseStick);
    EXPECT_EQ(mAnim->LastRequest(), "ShowboatRaise");
    EXPECT_TRUE(mPlayer->GetStickRaised());
    // In the middle of the rink the goal has eight celebrations.
    Place({22, 90, 0}, Upfield());
    // One entry shows a single type, so it is repeated to cover more of the range. The value sent
    // is the type in eighths: type 3 gives 0.375.
    for (int i = 0; i < 40; ++i) {
        mPlayer->SetState(HS_Celebrate);
        EXPECT_LT(mPlayer->mCelebrationType, 8);
        EXPECT_EQ(mAnim->Value("CelebrationType"), mPlayer->mCelebrationType * 0.125f);
    }
    Place({5, 90, 0}, Upfield());
    // Near the side, at x = 5, the types are limited to the first four.
    for (int i = 0; i < 40; ++i) {
        mPlayer->SetState(HS_Celebrate);
        EXPECT_LT(mPlayer->mCelebrationType, 4);
    }
    // A barrier hit or time up ends as checked.
    mPlayer->SetState(HS_TimeUp);
    EXPECT_EQ(mPlayer->mState, HS_Checked);
    EXPECT_EQ(mAnim->LastRequest(), "NoGoal");
    // Game over asks for "Defeat" every update from 500 ms on.
    mPlayer->SetState(HS_GameOver);
    mAnim->mRequests.clear();
    // Twelve updates see the times 0 to 550 in steps of 50. Those at 500 and 550 make the request,
    // hence two.
    Updates(12);
    EXPECT_EQ(std::count(mAnim->mRequests.begin(), mAnim->mRequests.end(), "Defeat"), 2);
}

TEST_F(PlayerControl, InterceptableStates)
{
    // Goes through the states by number, so the list below depends on the order of the enum and
    // must be adjusted if a state is inserted. The base class call is needed because the skater's
    // own entry turns HS_TimeUp into HS_Checked.
    for (int s = 0; s <= HS_Wait; ++s) {
        mPlayer->CHumanEntity::SetState(static_cast<EZFHumanState>(s));
        const bool down = s == 11 || s == 13 || s == 15 || s == 16 || s == 17 || s == 20 || s == 21;
        EXPECT_EQ(mPlayer->CanBeIntercepted(), !down) << s;
    }
}

// The event's number chooses what happens: 0 shoots at the target, 1 drops the puck. Both need a
// puck that is still attached, so it is attached again before each release.
TEST_F(PlayerControl, PuckFreeShootsOrDropsThePuck)
{
    mPuck->SetFollowPlayerStick(true);
    mPuck->SetPos({22, 31, 0});
    mPlayer->mShotTarget = GVec3<float>(22, 111, 3);
    mPlayer->mLiftShot = false;
    mAnim->mQueued.push_back({"PuckFree", 0});
    mPlayer->Update(qor::MakeStepRecord(50));
    EXPECT_FALSE(mPuck->mAttached);
    EXPECT_EQ(mPuck->mRecords.size(), 1u);
    // From (22, 31, 0) to the target is (0, 80, 3), about 80.06 long. The height counts in the
    // length although an unlifted shot gets no upward speed, so y is 25 * 80 / 80.06, a little
    // under 25.
    const float len = std::sqrt(80.0f * 80.0f + 9.0f);
    EXPECT_NEAR(mPuck->mVelocity.x, 0.0f, 1e-6f);
    EXPECT_NEAR(mPuck->mVelocity.y, 25.0f * 80.0f / len, 1e-4f);
    EXPECT_EQ(mPuck->mVelocity.z, 0.0f);

    // A second event finds the puck already free: nothing changes.
    const GVec3<float> v = mPuck->mVelocity;
    mAnim->mQueued.push_back({"PuckFree", 0});
    mPlayer->Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mPuck->mVelocity, v);

    // A lifted shot rises; a target on the puck drops it still, never a NaN.
    struct {
        GVec3<float> mTarget;
        bool mLift;
        unsigned mValue;
        GVec3<float> mWant;
    } cases[] = {
        {{22, 131, 0}, true, 0, {0, 25, 4.5f}},
        {{22, 31, 0}, true, 0, {0, 0, 0}},
        {{22, 31, 0}, false, 0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        mPuck->SetFollowPlayerStick(true);
        mPuck->SetPos({22, 31, 0});
        mPlayer->mShotTarget = c.mTarget;
        mPlayer->mLiftShot = c.mLift;
        mAnim->mQueued.push_back({"PuckFree", c.mValue});
        mPlayer->Update(qor::MakeStepRecord(50));
        EXPECT_EQ(mPuck->mVelocity, c.mWant);
    }

    // A drop keeps half the skater's speed: 20 steps a second, halved.
    mPuck->SetFollowPlayerStick(true);
    mPlayer->CHumanEntity::SetState(HS_Skate);
    // 0.01 is also the default running step, so the update does not change the forward part. Per
    // second that is 0.01 * 20 = 0.2, and half of it is 0.1.
    mPlayer->mMoveStep = GVec3<float>(0, -0.01f, 0);
    mAnim->mQueued.push_back({"PuckFree", 1});
    mPlayer->Update(qor::MakeStepRecord(50));
    EXPECT_NEAR(mPuck->mVelocity.y, 0.1f, 1e-6f);
    EXPECT_NEAR(mPuck->mVelocity.x, 0.0f, 1e-6f);

    // A replay takes the events and never releases.
    mPuck->SetFollowPlayerStick(true);
    mAnim->mQueued.push_back({"PuckFree", 0});
    mPlayer->ReplayUpdate(100.0f);
    EXPECT_TRUE(mPuck->mAttached);
    // The queue must be emptied even in a replay, or the old event would release the puck at the
    // next normal update.
    EXPECT_TRUE(mAnim->mQueued.empty());
}

// Everything is first moved away from its starting value, so each check below can pass only
// through Restart.
TEST_F(PlayerControl, RestartPutsThePuckBackAndClearsTheAttempt)
{
    mPuck->SetFollowPlayerStick(false);
    mPlayer->mSprintHeld = mPlayer->mBrakeHeld = mPlayer->mShowboatHeld = true;
    mPlayer->mSpeedInput = -1;
    mPlayer->mShowboatAllowed = true;
    mPlayer->mStickRaised = true;
    mPlayer->mRadius = 0.2f;
    mPlayer->IncreaseScore(300, PSC_GoalBonus);
    mPlayer->Restart();
    EXPECT_TRUE(mPuck->mAttached);
    EXPECT_EQ(mPlayer->GetTotalScore(), 0u);
    EXPECT_FALSE(mPlayer->mSprintHeld || mPlayer->mBrakeHeld || mPlayer->mShowboatHeld);
    EXPECT_FALSE(mPlayer->mShowboatAllowed);
    EXPECT_FALSE(mPlayer->GetStickRaised());
    EXPECT_EQ(mPlayer->mSpeedInput, 0.0f);
    EXPECT_EQ(mPlayer->mRadius, 0.5f);
    // "PuckFree" is the event on which the update releases the puck, so the animation has to be
    // tracking it after a restart.
    EXPECT_NE(std::find(mAnim->mTracked.begin(), mAnim->mTracked.end(), "PuckFree"), mAnim->mTracked.end());
}

} // namespace

} // namespace player_control_test
