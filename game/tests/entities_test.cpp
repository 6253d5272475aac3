// The entity base and the path follower: flags, pose setters through the
// rink clamp, turning in the entity's own axes, collision at the radii, and
// the start point and interpolation of a path.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/Playfield.h"
#include "game/WaveRecords.h"
#include "game/entities/Entity.h"
#include "game/entities/PathFollower.h"
#include "play_fixture.h"

namespace {

using qor::GVec3;
using qor::TQuatF;

// Records the virtual calls the base makes, so an override is seen taking part.
class CTestEntity : public qor::IEntity {
public:
    void Update(const qor::TStepRecord&) override {}
    HStrNS GetType() const override { return HStrNS("CPuck"); }
    void SetVisible(bool v) override
    {
        mCalls += "vis;";
        IEntity::SetVisible(v);
    }
    void SetPos(GVec3<float> p) override
    {
        mCalls += "pos;";
        IEntity::SetPos(p);
    }
    void SetRot(TQuatF q) override
    {
        mCalls += "rot;";
        IEntity::SetRot(q);
    }
    void SetPaused(bool p) override
    {
        mCalls += "pause;";
        IEntity::SetPaused(p);
    }
    std::string mCalls;
};

TQuatF RotZ(float radians) { return {0.0f, 0.0f, std::sin(radians * 0.5f), std::cos(radians * 0.5f)}; }

class Entities : public playtest::CPlayTest {};

TEST_F(Entities, ConstructionFlagsAndDisablingHides)
{
    CTestEntity e;
    EXPECT_TRUE(e.mEnabled);
    EXPECT_FALSE(e.mVisible);
    EXPECT_FALSE(e.mPaused);
    EXPECT_EQ(e.mPlayfield, nullptr);
    EXPECT_EQ(e.mTime, 0u);
    e.SetVisible(true);
    e.mCalls.clear();
    e.SetEnabled(false);
    EXPECT_FALSE(e.mEnabled);
    EXPECT_FALSE(e.mVisible);
    EXPECT_EQ(e.mCalls, "vis;");
    e.SetEnabled(true);
    EXPECT_TRUE(e.mEnabled);
    EXPECT_FALSE(e.mVisible); // enabling does not show
}

TEST_F(Entities, PositionClampedOnlyWithARink)
{
    CTestEntity e;
    e.mRadius = 0.5f;
    e.SetPos({-5.0f, 50.0f, 1.0f});
    EXPECT_EQ(e.mPos, GVec3<float>(-5.0f, 50.0f, 1.0f));
    qor::TPlayfieldConfig config; // 20 x 100
    qor::CPlayfield rink(config, nullptr);
    e.mPlayfield = &rink;
    e.SetPos({-5.0f, 50.0f, 1.0f});
    EXPECT_EQ(e.mPos, GVec3<float>(0.5f, 50.0f, 1.0f));
    e.SetPos({25.0f, 150.0f, 1.0f});
    EXPECT_EQ(e.mPos, rink.ClampPositionToLimits({25.0f, 150.0f, 1.0f}, 0.5f));
}

TEST_F(Entities, RestartGoesBackThroughTheVirtualSetters)
{
    CTestEntity e;
    e.SetInitialPos({1.0f, 2.0f, 0.0f});
    e.SetInitialRot(RotZ(0.3f));
    EXPECT_EQ(e.mCalls, "pos;rot;");
    e.mTime = 500;
    e.mLastRecordTime = 450;
    e.SetPaused(true);
    e.SetPos({7.0f, 7.0f, 0.0f});
    e.SetRot(RotZ(1.0f));
    e.mCalls.clear();
    e.Restart();
    EXPECT_EQ(e.mCalls, "pause;pos;rot;");
    EXPECT_EQ(e.mTime, 0u);
    EXPECT_EQ(e.mLastRecordTime, 0u);
    EXPECT_FALSE(e.mPaused);
    EXPECT_EQ(e.mPos, GVec3<float>(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(e.mRot, RotZ(0.3f));
}

TEST_F(Entities, IncreaseRotMultipliesOnTheRightWithoutNormalising)
{
    CTestEntity e;
    const TQuatF a = RotZ(0.4f);
    e.mCalls.clear();
    e.IncreaseRot(a);
    EXPECT_EQ(e.mRot, a); // identity · a is exactly a
    e.IncreaseRot(a);
    const TQuatF twice = RotZ(0.8f);
    EXPECT_NEAR(e.mRot.z, twice.z, 1e-6f);
    EXPECT_NEAR(e.mRot.w, twice.w, 1e-6f);
    EXPECT_EQ(e.mCalls, ""); // SetRot is not called
    // The order shows with rotations about different axes: mRot · q.
    const TQuatF x{std::sin(0.5f), 0.0f, 0.0f, std::cos(0.5f)};
    e.mRot = a;
    e.IncreaseRot(x);
    EXPECT_EQ(e.mRot, qor::QuatMul(a, x));
    EXPECT_NE(e.mRot, qor::QuatMul(x, a));
    // A quaternion that is not unit stays as the product made it.
    e.mRot = {0.0f, 0.0f, 0.0f, 2.0f};
    e.IncreaseRot({0.0f, 0.0f, 0.0f, 3.0f});
    EXPECT_EQ(e.mRot, TQuatF(0.0f, 0.0f, 0.0f, 6.0f));
}

TEST_F(Entities, IncreasePosMovesInTheOwnAxes)
{
    CTestEntity e;
    e.mRot = RotZ(static_cast<float>(M_PI) * 0.5f); // local +x now points to +y
    e.IncreasePos({1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(e.mPos.x, 0.0f, 1e-6f);
    EXPECT_NEAR(e.mPos.y, 1.0f, 1e-6f);
}

TEST_F(Entities, CollidesWithAtExactlyTheSumOfRadii)
{
    CTestEntity a, b;
    a.mRadius = 1.5f;
    b.mRadius = 2.5f;
    const struct {
        GVec3<float> pos;
        bool collides;
    } cases[] = {
        {{4.0f, 0.0f, 0.0f}, true}, // exactly 4 apart
        {{0.0f, 0.0f, 4.0f}, true}, // height counts too
        {{4.001f, 0.0f, 0.0f}, false}, {{0.0f, 0.0f, 4.001f}, false},
        {{2.4f, 3.2f, 0.0f}, true}, // 4 apart in the plane
    };
    for (const auto& c : cases) {
        b.mPos = c.pos;
        EXPECT_EQ(a.CollidesWith(&b), c.collides) << c.pos.x << " " << c.pos.z;
        EXPECT_EQ(b.CollidesWith(&a), c.collides);
    }
}

TEST_F(Entities, SetPathStartsAtTheFirstNearestPointWithinReach)
{
    qor::TPolyline path;
    for (const GVec3<float>& p :
         {GVec3<float>(0, 0, 0), GVec3<float>(10, 0, 0), GVec3<float>(20, 0, 0), GVec3<float>(10, 20, 0)})
        ASSERT_NE(path.mPoints.push_back(p), nullptr);
    const struct {
        GVec3<float> from;
        float index;
    } cases[] = {
        {{11.0f, 0.0f, 50.0f}, 1.0f},                                  // height is ignored
        {{15.0f, 0.0f, 0.0f}, 1.0f},                                   // equally near 1 and 2: the first listed
        {{10.0f, 10.0f, 0.0f}, 1.0f},                                  // equally near 1 and 3
        {{19.0f, 1.0f, 0.0f}, 2.0f},   {{500.0f, 500.0f, 0.0f}, 0.0f}, // nothing within 100: point 0
        {{10.0f, 120.0f, 0.0f}, 0.0f},                                 // point 3 exactly 100 away does not beat the cap
        {{10.0f, 119.0f, 0.0f}, 3.0f},
    };
    for (const auto& c : cases) {
        qor::IPathFollower f;
        f.SetPath(&path, c.from);
        EXPECT_EQ(f.mPath, &path);
        EXPECT_EQ(f.mPathIndex, c.index) << c.from.x << "," << c.from.y;
    }
    qor::IPathFollower f;
    f.mPathIndex = 3.0f;
    f.SetPath(nullptr, {0, 0, 0});
    EXPECT_EQ(f.mPathIndex, 0.0f);
    qor::TPolyline empty;
    f.mPathIndex = 3.0f;
    f.SetPath(&empty, {0, 0, 0});
    EXPECT_EQ(f.mPathIndex, 0.0f);
}

TEST_F(Entities, InterpolatedPointWithAndWithoutLoop)
{
    qor::TPolyline path;
    for (const GVec3<float>& p : {GVec3<float>(0, 0, 0), GVec3<float>(4, 0, 0), GVec3<float>(4, 8, 2)})
        ASSERT_NE(path.mPoints.push_back(p), nullptr);
    qor::IPathFollower f;
    f.SetPath(&path, {0, 0, 0});
    const struct {
        float t;
        bool loop;
        GVec3<float> want;
    } cases[] = {
        {0.0f, false, {0, 0, 0}}, {0.25f, false, {1, 0, 0}}, {1.5f, false, {4, 4, 1}}, {2.5f, false, {4, 8, 2}},
        {7.0f, false, {4, 8, 2}}, {2.5f, true, {2, 4, 1}},   {3.5f, true, {2, 0, 0}},  {1.5f, true, {4, 4, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.GetPathInterpolatedPoint(c.t, c.loop), c.want) << c.t << (c.loop ? " loop" : "");
}

} // namespace
