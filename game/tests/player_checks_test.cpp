// Checks, near misses and wall hits of the user's skater, and the angles
// and distances the defenders judge him by.
#include <cmath>

#include "player_setup.h"

namespace player_checks_test {

namespace {

using namespace qor;
using namespace playertest;

// Fixture for the tests below. They put the skater and a checker at chosen places, call the
// skater's method directly, and read back what the animation and report recorders took down.
// GoogleTest builds a new fixture object for each test, so nothing carries over between tests, but
// state, radius and recorded values do carry over between the rounds of a loop.
class PlayerChecks : public CPlayerTest {
protected:
    CChecker mDefender{"CDefender"};
    // Built with another type name than the defender. In the request test below this checker draws
    // "GKCheck" from the same hard stop in which the defender draws "IdleCheck".
    CChecker mKeeper{"CGoalKeeper"};
};

TEST_F(PlayerChecks, WallCheckOrFreeCheckByTheDistanceToTheBoards)
{
    struct {
        float mDistance; // from the left board
        bool mWall;
        float mPlacedAt, mWallDistance;
    } cases[] = {{0.5f, true, 0.4f, 0.0f},
                 {1.0f, true, 1.1f, 1.0f},
                 {1.5f, true, 1.1f, 1.0f},
                 {2.0f, false, 2.0f, -1.0f},
                 {2.5f, false, 2.5f, -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mDistance);
        // The recorders are emptied so that the values and counts read below come from this
        // round's check alone.
        mAnim->mValues.clear();
        mReports.mProgress.clear();
        mReports.mMetrics.clear();
        // A wall check leaves the radius at 0.2, so the full 0.5 has to be put back before the
        // next round.
        mPlayer->mRadius = 0.5f;
        mPlayer->SetAnimRootFollow(false);
        // The qualified call runs the base class version, which sets the state without the
        // skater's own entry actions. No animation request from the setup can then be mistaken for
        // one made by the check.
        mPlayer->CHumanEntity::SetState(HS_Skate);
        Place({c.mDistance, 50, 0}, Upfield());
        // One unit to his right and half a unit below the ice, so that the correction of z can be
        // seen.
        mDefender.mPos = GVec3<float>(c.mDistance + 1.0f, 50, -0.5f);
        mPlayer->BeChecked(&mDefender, 0.3f);
        EXPECT_EQ(mDefender.mPos.z, 0.0f) << "the checker is put back on the ice";
        EXPECT_EQ(mPlayer->mState, HS_Checked);
        EXPECT_EQ(mAnim->Value("CheckType"), 0.3f);
        EXPECT_NEAR(mPlayer->mPos.x, c.mPlacedAt, 1e-5f);
        EXPECT_EQ(mAnim->Value("CheckWallDistance"), c.mWallDistance);
        EXPECT_EQ(mAnim->LastRequest(), c.mWall ? "WCheck" : "RunCheck");
        // The whole list is compared, so a check must report exactly one progress number: 23 at
        // the wall, 22 in the open.
        EXPECT_EQ(mReports.mProgress, std::vector<int>{c.mWall ? 23 : 22});
        EXPECT_EQ(mReports.mMetrics.size(), c.mWall ? 0u : 1u);
        if (c.mWall) {
            EXPECT_EQ(mPlayer->mRadius, 0.2f);
            // The checker on the right: he faces along the wall, toward -x + pi.
            EXPECT_NEAR(mPlayer->mRot.z, 1.0f, 1e-6f);
        }
    }
    // This needs a free check as the last case. A wall check adds no metric, so with one in that
    // place the list would be empty and back() undefined.
    EXPECT_EQ(mReports.mMetrics.back(), "Gameplay Tackle 12,8");
}

// At 1.5 from the board every round is a wall check. A checker on the left gives 0.6 when level or
// ahead and 1.0 when behind. On the right it is 0.0 for all three rows, and straight ahead has its
// own value, 0.2. The state is not reset between rounds, so the later checks hit a skater who is
// already checked.
TEST_F(PlayerChecks, WallCheckAngleSectors)
{
    struct {
        float mDx, mDy;
        float mAngle;
        float mFacingZ; // z of the rotation: 0 facing along +x (checker left), 1 along -x
    } cases[] = {
        {-1, 0, 0.6f, 0.0f}, {1, 0, 0.0f, 1.0f}, {0, 1, 0.2f, 1.0f}, // level in x counts as right
        {-1, 1, 0.6f, 0.0f}, {1, 1, 0.0f, 1.0f}, {-1, -1, 1.0f, 0.0f}, {1, -1, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mDx << " " << c.mDy);
        Place({1.5f, 50, 0}, Upfield());
        mDefender.mPos = GVec3<float>(1.5f + c.mDx, 50 + c.mDy, 0);
        mPlayer->BeChecked(&mDefender, 1.0f);
        EXPECT_EQ(mAnim->Value("CheckAngle"), c.mAngle);
        // The sign is dropped because a quaternion and its negative are the same rotation. A half
        // turn about z has z = sin(pi/2) = 1, no turn has 0.
        EXPECT_NEAR(std::fabs(mPlayer->mRot.z), c.mFacingZ, 1e-6f);
    }
}

// In the open the angle is the checker's bearing as a fraction of a full turn, clockwise from
// straight ahead: right is 0.25, behind 0.5, left 0.75. An offset of (2, 2) is 45 degrees, so 45 /
// 360 = 0.125. A checker on the very same spot gives 0.
TEST_F(PlayerChecks, FreeCheckAngleAndRequestByState)
{
    struct {
        float mDx, mDy, mAngle;
    } sectors[] = {{0, 2, 0.0f},   {0, -2, 0.5f},   {2, 2, 0.125f},   {-2, 2, 0.875f}, {2, 0, 0.25f},
                   {-2, 0, 0.75f}, {2, -2, 0.375f}, {-2, -2, 0.625f}, {0, 0, 0.0f}};
    for (const auto& s : sectors) {
        SCOPED_TRACE(testing::Message() << s.mDx << " " << s.mDy);
        // The check before left him in HS_Checked, so each round starts again from skating.
        mPlayer->CHumanEntity::SetState(HS_Skate);
        Place({22, 50, 0}, Upfield());
        mDefender.mPos = GVec3<float>(22 + s.mDx, 50 + s.mDy, 0);
        mPlayer->BeChecked(&mDefender, 1.0f);
        EXPECT_EQ(mAnim->Value("CheckAngle"), s.mAngle);
    }
    // The request follows the state he was in when hit. The last two rows share HS_HardStop and
    // differ in the checker, which shows that a goalkeeper's request goes before the one chosen by
    // state.
    struct {
        EZFHumanState mState;
        const CChecker* mChecker;
        const char* mRequest;
    } states[] = {
        {HS_Skate, &mDefender, "RunCheck"},         {HS_DekeLeft, &mDefender, "DekeLCheck"},
        {HS_DekeRight, &mDefender, "DekeRCheck"},   {HS_SpinLeft, &mDefender, "SpinLCheck"},
        {HS_SpinRight, &mDefender, "SpinRCheck"},   {HS_Sprint, &mDefender, "SprintCheck"},
        {HS_Showboat, &mDefender, "ShowboatCheck"}, {HS_Idle, &mDefender, "IdleCheck"},
        {HS_HardStop, &mDefender, "IdleCheck"},     {HS_HardStop, &mKeeper, "GKCheck"},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.mRequest);
        mAnim->mValues.clear();
        mPlayer->CHumanEntity::SetState(s.mState);
        Place({22, 50, 0}, Upfield());
        // Casting const away is allowed here because both pointers lead to fixture members that
        // are not const themselves.
        CChecker* checker = const_cast<CChecker*>(s.mChecker);
        checker->mPos = GVec3<float>(24, 52, 0); // ahead on the right
        mPlayer->BeChecked(checker, 1.0f);
        EXPECT_EQ(mAnim->LastRequest(), s.mRequest);
        EXPECT_EQ(mPlayer->mState, HS_Checked);
        EXPECT_EQ(mAnim->Value("GKCheckAngle"), s.mChecker == &mKeeper ? 0.5f : -1.0f);
        // The showboat sends its own side value: 1 on the right.
        EXPECT_EQ(mAnim->Value("CheckAngle"), s.mState == HS_Showboat ? 1.0f : 0.125f);
    }
}

// Skating, sprinting, dekes and spins react; a hard stop, a showboat and idling do not. The side
// is the defender's: at -1 he passes on the left and the state is HS_MissLeft, while exactly level
// (0) counts as right.
TEST_F(PlayerChecks, NearMissDodgesAwayOnlyWhileSkating)
{
    struct {
        EZFHumanState mState;
        float mDx;
        EZFHumanState mWant;
    } cases[] = {
        {HS_Skate, -1, HS_MissLeft},    {HS_Skate, 1, HS_MissRight},     {HS_Sprint, -1, HS_MissLeft},
        {HS_DekeLeft, 0, HS_MissRight}, {HS_SpinRight, 1, HS_MissRight}, {HS_HardStop, -1, HS_HardStop},
        {HS_Showboat, -1, HS_Showboat}, {HS_Idle, -1, HS_Idle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mState);
        // Clears the time-out set by an earlier reaction, since the rounds without one expect to
        // read 0.
        mPlayer->ResetScore();
        mPlayer->CHumanEntity::SetState(c.mState);
        Place({22, 50, 0}, Upfield()); // his left is -x
        // A large sideways step, so that a reaction shows by setting it to zero and a refusal by
        // leaving 0.3.
        mPlayer->mMoveStep = GVec3<float>(0.3f, -0.01f, 0);
        mDefender.mPos = GVec3<float>(22 + c.mDx, 51, 0);
        mPlayer->NearMiss(&mDefender, 0.7f);
        EXPECT_EQ(mPlayer->mState, c.mWant);
        // Holds because no case starts in a near-miss state; such a row would look like no
        // reaction.
        const bool reacted = c.mWant != c.mState;
        EXPECT_EQ(mPlayer->mMoveStep.x, reacted ? 0.0f : 0.3f);
        EXPECT_EQ(TimeOutSetting(), reacted ? 5200 : 0);
    }
    // The dodge ends after the near-miss time (30 ms): at the update at 50 ms.
    mPlayer->CHumanEntity::SetState(HS_Skate);
    // The defender still stands where the last case put him, one unit to the left, so this must
    // become HS_MissLeft.
    mPlayer->NearMiss(&mDefender, 0.7f);
    // The first update sees a time in state of 0, which is below 30, and adds 50 afterwards. The
    // second sees 50 and ends the dodge.
    Updates(1);
    EXPECT_EQ(mPlayer->mState, HS_MissLeft);
    Updates(1);
    EXPECT_EQ(mPlayer->mState, HS_Skate);
}

// The angle tells how he meets the board: 0.5 head on, 0 when also moving toward +y, 1 when also
// moving toward -y. A facing of -3q, for example, has the forward direction (-0.71, 0.71).
TEST_F(PlayerChecks, WallHitAngleAndPlacement)
{
    const float q = 0.78539816f; // a quarter of pi
    struct {
        const char* mWhat;
        float mX, mFacing;
        float mAngle;
    } cases[] = {
        {"head on", 0.5f, -2 * q, 0.5f},
        {"glancing, going upfield", 0.3f, -3 * q, 0.0f},
        {"glancing, going downfield", 0.3f, -q, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mWhat);
        mReports.mMetrics.clear();
        // Entering HS_WallHit turns root following on, so it is switched off again before each
        // round.
        mPlayer->SetAnimRootFollow(false);
        mPlayer->CHumanEntity::SetState(HS_Skate);
        mPlayer->mRadius = 0.5f;
        Place({c.mX, 50, 0}, Facing(c.mFacing));
        mPlayer->CheckWallHit(0.01f);
        EXPECT_EQ(mPlayer->mState, HS_WallHit);
        EXPECT_EQ(mAnim->Value("WallhitAngle"), c.mAngle);
        EXPECT_EQ(mAnim->LastRequest(), "WallHit");
        EXPECT_EQ(mPlayer->mRadius, 0.2f);
        EXPECT_NEAR(mPlayer->mPos.x, 0.2f, 1e-6f); // 0.2 off the board
        // The glancing cases begin with a forward x of about -0.71, so they pass only if the hit
        // has turned him further toward the wall.
        EXPECT_LT(mPlayer->Forward().x, -0.79f);   // facing the wall from the new place
        EXPECT_EQ(mReports.mMetrics, std::vector<std::string>{"Gameplay Barrier 12,8"});
    }
    // Clear of the boards nothing happens; skating into them, the update finds it.
    mPlayer->SetAnimRootFollow(false);
    mPlayer->CHumanEntity::SetState(HS_Skate);
    Place({22, 50, 0}, Upfield());
    mPlayer->CheckWallHit(0.01f);
    EXPECT_EQ(mPlayer->mState, HS_Skate);
    mPlayer->mPlayfield->mHumansLength = 120.0f;
    // Heading straight for the far end gives the same 0.5 as the head-on hit on the side board.
    Place({22, 114.0f, 0}, Upfield());
    mPlayer->Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mPlayer->mState, HS_WallHit);
    EXPECT_EQ(mAnim->Value("WallhitAngle"), 0.5f);
}

// Each state first gets an update in the open, where it must persist, and then one at the far end,
// where it must give way to the wall hit. The first half shows that the hit comes from the place
// and not from the state.
TEST_F(PlayerChecks, EveryMovingStateFindsTheBoardsInItsUpdate)
{
    mPlayer->mPlayfield->mHumansLength = 120.0f;
    struct {
        EZFHumanState mState;
        bool mSprint, mShowboat; // held, so the state keeps running
    } cases[] = {{HS_Skate, false, false}, {HS_Sprint, true, false}, {HS_Showboat, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mState);
        mPlayer->mSprintHeld = c.mSprint;
        mPlayer->mShowboatHeld = c.mShowboat;
        mPlayer->mRadius = 0.5f;
        mPlayer->SetAnimRootFollow(false);
        // Set through the base class, so sprint and showboat start without the conditions that the
        // skating rule puts on them.
        mPlayer->CHumanEntity::SetState(c.mState);
        Place({22, 50, 0}, Upfield());
        mPlayer->Update(qor::MakeStepRecord(50));
        EXPECT_EQ(mPlayer->mState, c.mState) << "clear of the boards";
        Place({22, 114.0f, 0}, Upfield());
        mPlayer->Update(qor::MakeStepRecord(50));
        EXPECT_EQ(mPlayer->mState, HS_WallHit);
        EXPECT_EQ(mAnim->Value("WallhitAngle"), 0.5f);
        EXPECT_EQ(mAnim->LastRequest(), "WallHit");
    }
}

TEST_F(PlayerChecks, AnglesAndDistances)
{
    Place({22, 50, 0}, Upfield()); // right is +x
    struct {
        GVec3<float> mPoint;
        // Degrees counter-clockwise from his right-hand side, so straight ahead is 90. The last
        // point is 3 units up and still gives 45, so height plays no part.
        float mAngle;
    } points[] = {{{24, 50, 0}, 0}, {{22, 52, 0}, 90}, {{20, 50, 0}, 180}, {{22, 48, 0}, 270}, {{24, 52, 3}, 45}};
    for (const auto& p : points) EXPECT_NEAR(mPlayer->GetAngleBetweenMeAndDefender(p.mPoint), p.mAngle, 1e-3f);

    struct {
        float mFacing; // the other's rotation about z
        // Degrees counter-clockwise from his own heading to the other's. With him facing upfield,
        // a defender turned by pi faces the same way (0), and one turned by half a pi faces +x,
        // which is 270.
        float mAngle;
    } headings[] = {{kPiF(), 0}, {-kPiF() * 0.5f, 90}, {0, 180}, {kPiF() * 0.5f, 270}};
    for (const auto& h : headings) {
        mDefender.mRot = Facing(h.mFacing);
        const float a = mPlayer->GetAngleBetweenMyDirectionAndDefenderDirection(&mDefender);
        // The shift by 0.01 before the remainder lets a result just under 360 count as 0: 359.9999
        // becomes 0.0099, close to 0.01. The two checks after it hold the result to the range from
        // 0 up to but not including 360.
        EXPECT_NEAR(std::fmod(a + 0.01f, 360.0f), h.mAngle + 0.01f, 1e-3f) << h.mFacing;
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 360.0f);
    }
    EXPECT_NEAR(mPlayer->GetAngleBetweenMyDirectionAndDefenderDirection(GVec3<float>(1, 0, 0)), 270.0f, 1e-3f);

    // With no nearest defender, none is near.
    EXPECT_TRUE(mPlayer->IsNearestDefenderAwayFromXYards(0.0f));
    mDefender.mPos = GVec3<float>(22, 60, 0); // 10 units: 9.144 yards
    mPlayer->SetNearestDefender(nullptr, &mDefender);
    EXPECT_EQ(mPlayer->GetEntitySqrDistance(&mDefender), 100.0f);
    // 9.1 and 9.2 lie on either side of 9.144, so comparing the plain 10 units with the limit
    // would fail the second check.
    EXPECT_TRUE(mPlayer->IsNearestDefenderAwayFromXYards(9.1f));
    EXPECT_FALSE(mPlayer->IsNearestDefenderAwayFromXYards(9.2f));
}

} // namespace

} // namespace player_checks_test
