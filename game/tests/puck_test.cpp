// The puck: its state after construction, the physics step (gravity,
// friction near the ice, the bounces on the ice, the boards, the goalkeeper
// and the goal boxes), the record cadence on and off the stick, and the
// replay that follows the stick while the records say attached.
#include <cmath>

#include "game/entities/HumanEntity.h"
#include "game/entities/Puck.h"
#include "player_fixture.h"

namespace puck_test {

namespace {

using namespace qor;
using namespace playertest;

class CCarrier : public CHumanEntity {
public:
    HStrNS GetType() const override { return HStrNS("CPlayer"); }
};

class Puck : public playtest::CPlayTest {
protected:
    void SetUp() override
    {
        playtest::CPlayTest::SetUp();
        if (HasFatalFailure()) return;
        mRink = std::make_unique<CPlayfield>(RinkConfig(), nullptr);
        mPuck = std::make_unique<CPuck>();
        mPuck->mPlayfield = mRink.get();
        mCarrier.AddLOD(&mCarrierBody);
        mCarrier.SetCurrentLOD(0);
        mPuck->mOwner = &mCarrier;
    }
    void TearDown() override
    {
        mPuck.reset();
        mRink.reset();
        playtest::CPlayTest::TearDown();
    }
    // A free puck at `p` moving at `v`.
    void Free(GVec3<float> p, GVec3<float> v)
    {
        mPuck->mAttached = false;
        mPuck->SetPos(p);
        mPuck->mVelocity = v;
    }
    std::unique_ptr<CPlayfield> mRink;
    std::unique_ptr<CPuck> mPuck;
    CStubBody mCarrierBody;
    CCarrier mCarrier;
};

TEST_F(Puck, StartsOnTheStickWithItsPhysicsConstants)
{
    const CPuck p;
    EXPECT_TRUE(p.mAttached);
    EXPECT_EQ(p.mVelocity, GVec3<float>(0, 0, 4));
    EXPECT_EQ(p.mSubSteps, 4);
    EXPECT_EQ(p.mSubStepTime, 12);
    EXPECT_NEAR(p.mFriction, 0.9944738f, 1e-7f);
    EXPECT_EQ(p.mInitialPos, GVec3<float>(20, 40, 0));
    EXPECT_EQ(p.mRadius, 0.0f);
    EXPECT_EQ(p.mRecords.size(), 0u);
    EXPECT_TRUE(p.GetType() == IEntity::HStrNS("cpuck"));
}

TEST_F(Puck, AtRestOnTheIceItStaysWhereItIs)
{
    Free({22, 50, 0}, {0, 0, 0});
    mPuck->PhysicsTick(12);
    EXPECT_NEAR(mPuck->mVelocity.z, 0.03528f, 1e-6f); // 0.3 of the 0.1176 gravity gave
    for (int i = 0; i < 40; ++i) mPuck->Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mPuck->mPos, GVec3<float>(22, 50, 0));
    EXPECT_EQ(mPuck->mVelocity.x, 0.0f);
    EXPECT_EQ(mPuck->mVelocity.y, 0.0f);
    EXPECT_GE(mPuck->mVelocity.z, 0.0f);
}

// One 12 ms step from a start: the velocity and position after it.
TEST_F(Puck, PhysicsStepTable)
{
    const float f = mPuck->mFriction;
    const float g = 9.8f * 0.012f;
    struct {
        const char* mWhat;
        GVec3<float> mPos, mVel;
        GVec3<float> mWantVel, mWantPos;
    } cases[] = {
        // Along the ice: friction, then the vertical bounce keeps it down.
        {"sliding", {22, 50, 0}, {10, 0, 0}, {10 * f, 0, 0.3f * g}, {22 + 10 * f * 0.012f, 50, 0}},
        // In the air: no friction, it falls.
        {"flying", {22, 50, 1}, {10, 0, 0}, {10, 0, -g}, {22 + 0.12f, 50, 1 - g * 0.012f}},
        // Across the left board: stays, comes back with 70 % of its speed.
        {"board", {0.05f, 50, 1}, {-10, 0, 0}, {7, 0, -g}, {0.05f, 50, 1 - g * 0.012f}},
        // Into the far board.
        {"far board", {22, 114.4f, 1}, {0, 10, 0}, {0, -7, -g}, {22, 114.4f, 1 - g * 0.012f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mWhat);
        Free(c.mPos, c.mVel);
        mPuck->PhysicsTick(12);
        EXPECT_NEAR(mPuck->mVelocity.x, c.mWantVel.x, 1e-4f);
        EXPECT_NEAR(mPuck->mVelocity.y, c.mWantVel.y, 1e-4f);
        EXPECT_NEAR(mPuck->mVelocity.z, c.mWantVel.z, 1e-5f);
        EXPECT_NEAR(mPuck->mPos.x, c.mWantPos.x, 1e-5f);
        EXPECT_NEAR(mPuck->mPos.y, c.mWantPos.y, 1e-4f);
        EXPECT_NEAR(mPuck->mPos.z, c.mWantPos.z, 1e-6f);
    }
}

TEST_F(Puck, SlidingLosesAboutHalfAPercentPerStep)
{
    Free({22, 20, 0}, {0, 10, 0});
    mPuck->PhysicsTick(12);
    EXPECT_NEAR(1.0f - mPuck->mVelocity.y / 10.0f, 0.0055f, 0.0001f);
}

TEST_F(Puck, GoalBoxesAndTheGoalkeeperBounceWithTheirRestitutions)
{
    mRink->mGoalColliders.clear();
    TBox3D box;
    box.mMin = GVec3<float>(20, 60, 0);
    box.mMax = GVec3<float>(24, 61, 2);
    (void)mRink->mGoalColliders.push_back(box);
    (void)mRink->mGoalColliders.push_back(box); // two boxes in contact bounce twice

    Free({22, 59.95f, 1}, {0, 10, 0});
    mPuck->PhysicsTick(12);
    // Bounced by the first box to -0.2, then the second turns it back to +0.004.
    EXPECT_NEAR(mPuck->mVelocity.y, 0.004f, 1e-5f);
    EXPECT_NEAR(mPuck->mPos.y, 59.95f, 1e-6f);

    // The goalkeeper is asked before the boxes; none set means no contact.
    CBallCollider keeper;
    keeper.mCentre = GVec3<float>(22, 60.5f, 0);
    keeper.mRadius = 1.0f;
    mPuck->mGoalKeeper = &keeper;
    Free({22, 59.95f, 1}, {10, 0, 0});
    mPuck->PhysicsTick(12);
    EXPECT_EQ(keeper.mHits, 1);
    EXPECT_NEAR(mPuck->mVelocity.x, -5.0f, 1e-5f); // normal -x, restitution 0.5
    EXPECT_NEAR(mPuck->mPos.x, 22.0f, 1e-6f);
}

TEST_F(Puck, RecordsEvery150msFreeAnd550msOnTheStick)
{
    auto body = std::make_unique<CStubPuckBody>();
    mPuck->SetBody(std::move(body));
    mPuck->SetFollowPlayerStick(true);
    mCarrierBody.mStick = GVec3<float>(10, 20, 0.3f);
    for (int i = 0; i < 24; ++i) mPuck->Update(qor::MakeStepRecord(50)); // 1200 ms on the stick
    ASSERT_EQ(mPuck->mRecords.size(), 2u);
    EXPECT_EQ(mPuck->mRecords[0].mTime, 550u);
    EXPECT_EQ(mPuck->mRecords[1].mTime, 1100u);
    EXPECT_TRUE(mPuck->mRecords[1].mAttached);
    EXPECT_EQ(mPuck->mRecords[1].mPos, GVec3<float>(10, 20, 0.3f)); // following the stick

    mPuck->SetFollowPlayerStick(false);
    mPuck->StoreActionRecord(); // as at a release
    mPuck->mVelocity = GVec3<float>(0, 5, 0);
    for (int i = 0; i < 6; ++i) mPuck->Update(qor::MakeStepRecord(50)); // to 1500 ms
    std::vector<unsigned> times;
    for (const TPuckStateRecord& r : mPuck->mRecords) times.push_back(r.mTime);
    EXPECT_EQ(times, (std::vector<unsigned>{550, 1100, 1200, 1350, 1500}));
    EXPECT_FALSE(mPuck->mRecords[3].mAttached);
    EXPECT_GT(mPuck->mRecords[4].mPos.y, mPuck->mRecords[3].mPos.y);

    mPuck->Restart();
    EXPECT_EQ(mPuck->mRecords.size(), 0u);
    EXPECT_EQ(mPuck->mTime, 0u);
}

TEST_F(Puck, ReplayFollowsTheStickWhileTheRecordsSayAttached)
{
    auto body = std::make_unique<CStubPuckBody>();
    mPuck->SetBody(std::move(body));
    mCarrierBody.mStick = GVec3<float>(3, 4, 0.5f);
    auto rec = [](unsigned t, GVec3<float> p, bool a) {
        TPuckStateRecord r;
        r.mTime = t;
        r.mPos = p;
        r.mAttached = a;
        return r;
    };
    (void)mPuck->mRecords.push_back(rec(100, {1, 1, 0}, true));
    (void)mPuck->mRecords.push_back(rec(200, {5, 5, 1}, false));
    (void)mPuck->mRecords.push_back(rec(300, {7, 9, 1}, false));

    mPuck->StartReplay(0);
    EXPECT_TRUE(mPuck->mAttached);
    struct {
        float mTime;
        GVec3<float> mPos;
        bool mAttached;
    } steps[] = {
        {50, {3, 4, 0}, true},                            // before the first record: on the replayed stick, on the ice
        {100, {3, 4, 0}, true},                           // an attached record hands over to the stick
        {150, {3, 4, 0}, true},  {200, {5, 5, 1}, false}, // released
        {250, {6, 7, 1}, false},                          // between two free records
        {300, {7, 9, 1}, false}, {350, {7, 9, 1}, false}, // past the last record nothing moves
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.mTime);
        mPuck->ReplayUpdate(s.mTime);
        EXPECT_EQ(mPuck->mPos, s.mPos);
        EXPECT_EQ(mPuck->mAttached, s.mAttached);
        EXPECT_EQ(
            GVec3<float>(mPuck->mRootInterp.GetPos().x, mPuck->mRootInterp.GetPos().y, mPuck->mRootInterp.GetPos().z),
            s.mPos);
    }

    // Starting between two free records places the puck there at once.
    mPuck->StartReplay(250);
    EXPECT_EQ(mPuck->mReplayIndex, 2u);
    EXPECT_EQ(mPuck->mPos, GVec3<float>(6, 7, 1));
    EXPECT_EQ(static_cast<CStubPuckBody*>(mPuck->GetBody())->mPos, GVec3<float>(6, 7, 1));
}

TEST_F(Puck, TheSceneObjectFollowsTheVisibleFlagAndTheStick)
{
    auto body = std::make_unique<CStubPuckBody>();
    CStubPuckBody* raw = body.get();
    mPuck->SetVisible(true);
    mPuck->SetBody(std::move(body));
    EXPECT_TRUE(raw->mEnabled);
    mPuck->SetVisible(false);
    EXPECT_FALSE(raw->mEnabled);
    mPuck->SetFollowPlayerStick(true);
    EXPECT_EQ(raw->mCarrier, &mCarrierBody);
    mPuck->SetFollowPlayerStick(false);
    EXPECT_EQ(raw->mCarrier, nullptr);
    EXPECT_EQ(raw->mRoot, mPuck->mRootInterp.GetRootController());
    EXPECT_NE(raw->mRoot, nullptr);
    EXPECT_EQ(raw->mLog, (std::vector<std::string>{"attach", "release"}));
}

} // namespace

} // namespace puck_test
