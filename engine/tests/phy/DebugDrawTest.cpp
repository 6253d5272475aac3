// What the collision kit draws on the registered debug object.
#include <gtest/gtest.h>

#include <vector>

#include "NullGuiDebugObj.h"
#include "phy/col/SimpleBV.h"
#include "tri_soup.h"

namespace {
namespace debug_draw_test {

using namespace qor;
using namespace qor::phy::col;
using namespace qortest;

namespace {

// Test double that turns drawing calls into counts and values. It can be registered globally, as
// in the tree test, or handed straight to the draw function, as in the volume test.
class CRecorder : public CNullGuiDebugObj {
public:
    std::vector<Vec4> mLineColours;
    int mSpheres = 0, mBoxes = 0, mCapsules = 0, mSubdiv = 0;
    // Holds the height of the latest capsule only; each call overwrites it.
    float mCapsuleHeight = 0;
    void DrawLine(const Vec3&, const Vec3&, const Vec4& c) override { mLineColours.push_back(c); }
    void DrawSphere(const Vec3&, float, int u, int, const Vec4&, const Vec4&) override
    {
        ++mSpheres;
        mSubdiv = u;
    }
    void DrawAABB(const Vec3&, const Vec3&, const Vec4&, const Vec4&) override { ++mBoxes; }
    void DrawCapsule(const Mat3x4&, float, float h, int, int, const Vec4&, const Vec4&) override
    {
        ++mCapsules;
        mCapsuleHeight = h;
    }
};

} // namespace

TEST(DebugDraw, TreeDrawsTheRootInBlackAndTheFirstLeaf)
{
    CSoupTree t;
    Grid(t, 8, 1.0f, 0.5f);
    ASSERT_TRUE(t._rebuild(4, 1.5f, true));
    t.DrawDebug(); // nothing registered: nothing to draw on
    CRecorder rec;
    vyn::dbg::AddGuiDebug(&rec);
    t.DrawDebug();
    // The registry was given the address of a local, so it must be taken out before the recorder
    // goes out of scope.
    vyn::dbg::RemoveGuiDebug(&rec);
    ASSERT_FALSE(rec.mLineColours.empty());
    EXPECT_EQ(rec.mLineColours.front(), (GVec4<float>{0, 0, 0, 0.5f})) << "node 0: h = 0";
    bool leaf = false;
    // The alpha tells the leaf apart: the root's 0.5 cannot satisfy this test.
    for (const auto& c : rec.mLineColours) leaf = leaf || c.w == 0.6f;
    EXPECT_TRUE(leaf) << "the first leaf is drawn too";
}

TEST(DebugDraw, SimpleVolumesByKind)
{
    CRecorder rec;
    const GVec4<float> colour{1, 0, 0, 1};
    DrawSimpleBV(&rec, TSimpleBV3(GSphere<3u>{{0, 0, 0}, 1}), colour, 1.0f);
    EXPECT_EQ(rec.mSpheres, 1);
    EXPECT_EQ(rec.mSubdiv, 10) << "detail 1 gives 6 + 4 segments";
    DrawSimpleBV(&rec, TSimpleBV3(GAABB<3u>{{0, 0, 0}, {1, 1, 1}}), colour, 0.0f);
    EXPECT_EQ(rec.mBoxes, 1);
    // The height is the distance between the sweep's end points, 3 here. Counting the two caps of
    // radius 0.5 would give 4.
    DrawSimpleBV(&rec, TSimpleBV3(TSweptSphere3{{0, 0, 0}, {0, 3, 0}, 0.5f}), colour, 0.0f);
    EXPECT_EQ(rec.mCapsules, 1);
    EXPECT_FLOAT_EQ(rec.mCapsuleHeight, 3.0f);
    DrawSimpleBV(&rec, TSimpleBV3(TInfiniteBV{}), colour, 0.0f);
    DrawSimpleBV(&rec, TSimpleBV3(), colour, 0.0f);
    // The counters run on through the test, so 3 is one sphere, one box and one capsule from the
    // calls above.
    EXPECT_EQ(rec.mSpheres + rec.mBoxes + rec.mCapsules, 3) << "unbounded and empty draw nothing";
}

} // namespace debug_draw_test
} // namespace
