// The goalkeeper: its section and the wave's values, the states it enters
// with their requests and controls, nervousness and speed, the tackle
// distance, the sprint out, and the puck's contact.
#include <cmath>
#include <cstdlib>
#include <string>

#include "game/GameDocs.h"
#include "game/entities/GoalKeeper.h"
#include "packed_fixture.h"
#include "player_setup.h"

namespace goalkeeper_test {

namespace {

using namespace qor;
using namespace playertest;

// Drives a goalkeeper object directly, without a running game, and checks the numbers and
// animation traffic it produces. The section text below is parsed once per test and handed to
// LoadConstants, whose results the tests compare with hand-worked values. State changes are
// observed through a logging animation that the keeper owns and the fixture watches through a raw
// pointer. Many tests write positions, states and flags straight into the members to reach a
// situation in one step. The last test reads the packed game data instead of this text.
constexpr const char* kKeeper =
    "{ .goalkeeper { .awarenessradius 6.0 .sprintspeed 4.0 .approachspeed 2.0 .gobackspeed [ 1.0 2.0 3.0 ] "
    ".distancetogoal [ 1.5 3.0 3.0 ] .dosprint [ 0.0 49.9 100.0 ] .dostops [ 100.0 0.0 0.0 ] "
    ".GoalkeeperInitialDistanceToGoal [ 10.0 12.0 14.0 ] } }";

class GoalKeeper : public CPlayerTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked before mRink and mPlayer are used here.
        CPlayerTest::SetUp();
        if (HasFatalFailure()) return;
        mKeeper = std::make_unique<CGoalKeeper>();
        mKeeper->SetContext(&mContext);
        auto anim = std::make_unique<CLogAnimation>();
        // The raw pointer is taken before the move, because the keeper owns the animation
        // afterwards. It stays usable until TearDown resets mKeeper.
        mKeeperAnim = anim.get();
        mKeeper->LoadAnimations(std::move(anim), nullptr);
        mKeeper->mPlayfield = mRink.get();
        mKeeper->SetPlayer(mPlayer.get());
        ASSERT_TRUE(ReadGoalKeeperSection(Doc(kKeeper)(HStr("goalkeeper")), mSection));
    }
    void TearDown() override
    {
        // The keeper goes first because it holds raw pointers to the rink, the player and the
        // context that belong to the base fixture.
        mKeeper.reset();
        CPlayerTest::TearDown();
    }
    // Returns the section even when the read is expected to fail, so that a test can look at the
    // values a faulty text leaves behind.
    TGoalKeeperSection Read(const std::string& text, bool wantOk)
    {
        TGoalKeeperSection s;
        EXPECT_EQ(ReadGoalKeeperSection(Doc(text)(HStr("goalkeeper")), s), wantOk) << text;
        return s;
    }
    // Player and goalkeeper `d` apart along x, outside the rink's clamps.
    void Apart(float d)
    {
        mPlayer->mPos = GVec3<float>(0, 0, 0);
        mKeeper->mPos = GVec3<float>(d, 0, 0);
    }

    std::unique_ptr<CGoalKeeper> mKeeper;
    CLogAnimation* mKeeperAnim = nullptr;
    TGoalKeeperSection mSection;
};

TEST_F(GoalKeeper, ConstantsPerDifficultyAndFromTheWave)
{
    CGoalKeeper& k = *mKeeper;
    k.LoadConstants(0, mSection);
    // Speeds are scaled by 0.05: the section's 2.0 becomes 0.1 and its 4.0 becomes 0.2.
    EXPECT_FLOAT_EQ(k.mApproachSpeed, 0.1f);
    EXPECT_FLOAT_EQ(k.mSprintSpeed, 0.2f);
    EXPECT_FLOAT_EQ(k.mAwarenessRadius, 6.0f);
    EXPECT_FLOAT_EQ(k.mGoBackSpeed, 1.0f);
    EXPECT_FLOAT_EQ(k.mHomeSqDistance, 4.0f) << "1.5 squared is raised to 4";
    // The start lies the listed distance in front of the goal line at 111.14: 111.14 - 10 = 101.14
    // here, and 111.14 - 14 = 97.14 for the last difficulty.
    EXPECT_FLOAT_EQ(k.mInitialPos.y, 101.14f);
    EXPECT_FALSE(k.mDoSprint);
    EXPECT_TRUE(k.mDoStops);
    k.LoadConstants(2, mSection);
    EXPECT_FLOAT_EQ(k.mHomeSqDistance, 9.0f);
    EXPECT_TRUE(k.mDoSprint);
    // 49.9 counts as 49: the draw compares a draw % 100 with it.
    mContext.Seed(3);
    const int draw = mContext.Draw() % 100;
    // Seeding again with the same number replays the draw just taken. This holds only while the
    // sprint decision is the first draw LoadConstants makes.
    mContext.Seed(3);
    k.LoadConstants(1, mSection);
    EXPECT_EQ(k.mDoSprint, draw < 49);
    k.LoadConstants(9, mSection);
    EXPECT_FLOAT_EQ(k.mInitialPos.y, 97.14f) << "a difficulty beyond hardcore reads hardcore";

    TWaveGoalkeeper wave;
    wave.mUseWaveValues = true;
    wave.mWaveApproachSpeed = 4.0f;
    wave.mWaveInitialDistance[1] = 5.0f;
    // A chance of 100 makes the outcome certain, since a draw % 100 is at most 99; no seed is
    // needed.
    wave.mWaveSprintChance[1] = 100.0f;
    k.SetWaveValues(wave);
    k.LoadConstants(1, mSection);
    EXPECT_FLOAT_EQ(k.mApproachSpeed, 0.2f);
    EXPECT_FLOAT_EQ(k.mInitialPos.y, 106.14f);
    EXPECT_TRUE(k.mDoSprint);
    EXPECT_FLOAT_EQ(k.mGoBackSpeed, 2.0f) << "still from the section";

    // Missing scalars and faulty lists.
    playtest::CLogCapture log;
    const TGoalKeeperSection bare = Read("{ .goalkeeper { .approachspeed 3 .dosprint [ 1.0 ] } }", false);
    EXPECT_TRUE(log.Has({"goalkeeper", "dosprint"}));
    EXPECT_TRUE(log.Has({"goalkeeper", "gobackspeed"}));
    // This keeper has no context, player or animation, so LoadConstants must manage without them
    // for such a section.
    CGoalKeeper fresh;
    fresh.LoadConstants(1, bare);
    EXPECT_FLOAT_EQ(fresh.mApproachSpeed, 0.0075f);
    EXPECT_FLOAT_EQ(fresh.mSprintSpeed, 0.015f);
    EXPECT_FLOAT_EQ(fresh.mGoBackSpeed, 20.0f);
    EXPECT_FLOAT_EQ(fresh.mHomeSqDistance, 4.0f);
    const TWaveGoalkeeper defaults;
    EXPECT_EQ(bare.mDoSprint[2], defaults.mWaveSprintChance[2]);
}

TEST_F(GoalKeeper, ConstructionLeavesEveryDecisionDefined)
{
    const CGoalKeeper k;
    EXPECT_FALSE(k.mDoSprint);
    EXPECT_FALSE(k.mDoStops);
    EXPECT_EQ(k.mReactionPhase, 0);
    EXPECT_EQ(k.mSpeedValue, 0.5f);
    EXPECT_EQ(k.mNervousValue, 0.0f);
    EXPECT_FALSE(k.mUseWaveValues);
    EXPECT_EQ(k.mApproachSpeed, 1.5f);
    EXPECT_EQ(k.mRadius, 0.5f);
    EXPECT_EQ(k.GetType(), HStr("CGoalKeeper"));
}

TEST_F(GoalKeeper, RequestsAndControlsPerState)
{
    struct {
        EZFHumanState mState;
        const char* mRequest;
        const char* mControl;
        float mValue;
        bool mRoot;
        bool mFinished;
    } cases[] = {
        {HS_Idle, "Idle", "Nervous", 0, false, false},   {HS_Ready, "Ready", "Speed", 0.5f, false, false},
        {HS_Sprint, "Sprint", "Speed", 1, false, false}, {HS_Check, "Check", "GKCheckAngle", 0.5f, true, false},
        {HS_Defeat, "Goal", "", 0, true, true},
    };
    for (const auto& c : cases) {
        mKeeperAnim->mRequests.clear();
        mKeeper->SetState(c.mState);
        EXPECT_EQ(mKeeperAnim->LastRequest(), c.mRequest) << c.mState;
        // The Defeat row names no control, and its empty string skips this check.
        if (c.mControl[0]) EXPECT_EQ(mKeeperAnim->Value(c.mControl), c.mValue) << c.mState;
        EXPECT_EQ(mKeeper->mAnimRootFollow, c.mRoot) << c.mState;
        EXPECT_EQ(mKeeper->mFinished, c.mFinished) << c.mState;
    }
    mKeeper->SetState(HS_Celebrate);
    EXPECT_EQ(mKeeperAnim->LastRequest(), "NoGoal");
    const float type = mKeeperAnim->Value("CelebrationType");
    EXPECT_TRUE(type == 0.0f || type == 0.5f || type == 1.0f);
    // The player's state when the check is entered picks the animation: with the shot taken, the
    // same HS_Check asks for another request than in the table.
    mPlayer->SetState(HS_Shot);
    mKeeper->SetState(HS_Check);
    EXPECT_EQ(mKeeperAnim->LastRequest(), "CheckMiss") << "a shot already on its way";
    // Without a puck the save and the dive change only the state.
    mKeeperAnim->mRequests.clear();
    mKeeper->SetState(HS_MissSave);
    mKeeper->SetState(HS_Save);
    EXPECT_TRUE(mKeeperAnim->mRequests.empty());
    EXPECT_EQ(mKeeper->mState, HS_Save);
    // With one: the dive by height and the side of the puck, 3 degrees each way.
    mKeeper->mPuck = mPuck.get();
    struct {
        float mDegrees;
        float mAngle;
    } sides[] = {{2.9f, 0.5f}, {-2.9f, 0.5f}, {4.0f, 1.0f}, {-4.0f, 0.0f}};
    // The puck is put 10 units away, turned by the row's angle from the keeper's facing. At 4
    // degrees it lies about 0.7 to the +x side and gives 1.0; at -4 it gives 0.0; within 3 degrees
    // the dive stays central at 0.5.
    for (const auto& s : sides) {
        mKeeper->mPos = GVec3<float>(22, 100, 0);
        mKeeper->mRot = TQuatF(0, 0, 0, 1); // facing -y
        const float a = s.mDegrees * 3.14159265f / 180.0f;
        mPuck->mPos = GVec3<float>(22 + 10 * std::sin(a), 100 - 10 * std::cos(a), 0.5f);
        mPlayer->mPos = GVec3<float>(22, 90, 0);
        // Passing through idle makes each row a new entry into the dive, so its request and values
        // are not left over from the row before.
        mKeeper->SetState(HS_Idle);
        mKeeper->SetState(HS_MissSave);
        EXPECT_EQ(mKeeperAnim->LastRequest(), "Miss");
        EXPECT_EQ(mKeeperAnim->Value("MissAngle"), s.mAngle) << s.mDegrees;
        EXPECT_EQ(mKeeperAnim->Value("MissHeight"), 1.0f);
    }
}

TEST_F(GoalKeeper, ReadyAtHalfTheRinkThenOneStepFromReadyToSprintToCheck)
{
    CGoalKeeper& k = *mKeeper;
    k.SetPos({22, 100, 0});
    Place({22, mRink->mLength * 0.5f - 0.01f, 0}, Upfield());
    k.Update(qor::MakeStepRecord(50));
    EXPECT_EQ(k.mState, HS_Idle);
    Place({22, mRink->mLength * 0.5f, 0}, Upfield());
    k.Update(qor::MakeStepRecord(50));
    EXPECT_EQ(k.mState, HS_Ready) << "exactly half the length counts";

    // The player aims from within tackle distance, no defender anywhere.
    k.mDoSprint = true;
    Place({22, 98.5f, 0}, Upfield());
    mPlayer->SetState(HS_ShootApproach);
    k.Update(qor::MakeStepRecord(50)); // records the aiming state
    EXPECT_EQ(k.mState, HS_Check) << "the tackle distance alone already checks";
    k.SetState(HS_Ready);
    // The update above has already recorded the aiming state, so the change from skating to aiming
    // is put back by hand for the next update to see.
    k.mPrevPlayerState = HS_Skate;
    k.mLastPlayerState = HS_ShootApproach;
    mKeeperAnim->mRequests.clear();
    k.Update(qor::MakeStepRecord(50));
    EXPECT_EQ(k.mState, HS_Check);
    // Guards the index below: one update has to issue both requests, with the sprint before the
    // check.
    ASSERT_GE(mKeeperAnim->mRequests.size(), 2u);
    EXPECT_EQ(mKeeperAnim->mRequests[mKeeperAnim->mRequests.size() - 2], "Sprint");
    EXPECT_EQ(mKeeperAnim->LastRequest(), "Check");
}

TEST_F(GoalKeeper, TackleDistanceIsStrictlyBelow)
{
    for (float d : {2.19f, 2.2f, 2.21f}) {
        Apart(d);
        EXPECT_EQ(mKeeper->IsGoingToTackle(), d < 2.2f) << d;
    }
    // Out of reach with the player already checked: state 9 holds for the
    // step it was entered in, and returns to 0 on the next.
    mPlayer->SetState(HS_Checked);
    mKeeper->mFinished = true;
    mKeeper->SetState(HS_Check);
    // Set again because entering HS_Check clears the flag. The return to idle is then held back by
    // the time in state alone.
    mKeeper->mFinished = true;
    Apart(5.0f);
    mKeeper->AIUpdate();
    EXPECT_EQ(mKeeper->mState, HS_Check);
    mKeeper->mTimeInState = 50;
    mKeeper->AIUpdate();
    EXPECT_EQ(mKeeper->mState, HS_Idle);
}

TEST_F(GoalKeeper, NervousnessAndSpeedFromTheFirstDistance)
{
    CGoalKeeper& k = *mKeeper;
    k.mApproachSpeed = 0.1f;
    struct {
        float mDistance;
        float mNervous, mSpeed;
    } steps[] = {{4.0f, 0.0f, 0.5f}, {2.0f, 0.75f, 0.875f}, {8.0f, -3.0f, -1.0f}};
    for (const auto& s : steps) {
        Apart(s.mDistance);
        k.SetNervousAndSpeed();
        EXPECT_FLOAT_EQ(mKeeperAnim->Value("Nervous"), s.mNervous) << s.mDistance;
        EXPECT_FLOAT_EQ(mKeeperAnim->Value("Speed"), s.mSpeed) << s.mDistance;
    }
    k.Restart();
    EXPECT_FLOAT_EQ(k.mReferenceSqDistance, 16.0f) << "kept for the goalkeeper's life";
    // A first measurement at distance 0 leaves no NaN.
    CGoalKeeper other;
    other.SetPlayer(mPlayer.get());
    other.mApproachSpeed = 0.1f;
    // Standing on the player makes the reference 0, and the ratio of squared distances would be
    // 0/0.
    other.mPos = mPlayer->mPos;
    other.SetNervousAndSpeed();
    EXPECT_FALSE(std::isnan(other.mNervousValue));
    EXPECT_FALSE(std::isnan(other.mSpeedValue));
    k.mApproachSpeed = 0.0f;
    k.SetNervousAndSpeed();
    EXPECT_EQ(mKeeperAnim->Value("Speed"), 0.0f);
}

TEST_F(GoalKeeper, PuckContactOnlyWhileBlocking)
{
    CGoalKeeper& k = *mKeeper;
    k.mPos = GVec3<float>(22, 100, 0);
    // The nines are markers: a refused contact must leave both outputs as they were. At 0.1 from
    // the axis, the puck would be within the 0.5 radius if the keeper were blocking.
    GVec3<float> n(9, 9, 9);
    float f = 9;
    EXPECT_FALSE(k.Collision({22.1f, 100, 0}, n, f));
    EXPECT_EQ(n.x, 9.0f);
    EXPECT_EQ(f, 9.0f);
    k.mBlocksPuck = true;
    // Contact is judged in the plane, so a puck 2.0 up still counts at 0.3 from the axis, while
    // 0.6 below is outside the radius.
    EXPECT_TRUE(k.Collision({22.3f, 100, 2.0f}, n, f));
    EXPECT_FLOAT_EQ(n.x, 1.0f);
    // Compared exactly: 22.3f - 22 is not quite 0.3f in floats, so this is a fixed value and not
    // the measured distance.
    EXPECT_EQ(f, 0.3f);
    EXPECT_FALSE(k.Collision({22.6f, 100, 0}, n, f));
    // With no offset there is no direction to normalise, yet the normal must still have length 1
    // in the plane.
    ASSERT_TRUE(k.Collision({22, 100, 0}, n, f)) << "on the axis";
    EXPECT_FLOAT_EQ(std::hypot(n.x, n.y), 1.0f);
    k.Restart();
    EXPECT_FALSE(k.mBlocksPuck);
}

} // namespace

namespace {

using PackedGoalKeeper = playertest::TPlayerTest<playtest::CPackedData>;

TEST_F(PackedGoalKeeper, TheShippedSectionIsComplete)
{
    qor::TGoalKeeperSection s;
    playtest::CLogCapture log;
    EXPECT_TRUE(qor::ReadGoalKeeperSection(qor::LoadGameConfigSection(&mResManager, "goalkeeper"), s));
    EXPECT_TRUE(log.mLines.empty());
    // Each starting y must be at most 100, which with the goal line at 111.14 means a distance of
    // at least 11.14.
    for (int d = 0; d < 3; ++d) EXPECT_LE(qor::CGoalKeeper::kGoalY - s.mInitialDistance[d], 100.0f) << d;
}

} // namespace

} // namespace goalkeeper_test
