// Re-parenting a subtree moves it with its new parent: with no move after,
// the index's next refresh must still give its objects their new volumes, on
// every way a frame changes parent (through the frames, within a group and
// across groups, a whole group under another, and the nodes directly).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gfx/api/gfxWorld.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "ObjectFixture.h"

namespace {
namespace relink_volume_test {

using namespace qor;
using namespace qor::gfx;
using HStr = THStr;

namespace {

TAffinef Fresh(const CHierarchyNode* n)
{
    const TAffinef local{QuatToMatrix(n->GetLocalRot()), n->GetLocalPos()};
    return n->GetParent() ? Compose(Fresh(n->GetParent()), local) : local;
}

// The box of corners lo..hi as six planes facing in.
TFrustum Box(GVec3<float> lo, GVec3<float> hi)
{
    TFrustum box;
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (unsigned a = 0; a < 3; ++a) {
        const float ex = a == 0, ey = a == 1, ez = a == 2;
        box.mPlanes[2 * a] = {ex, ey, ez, -l[a]};
        box.mPlanes[2 * a + 1] = {-ex, -ey, -ez, h[a]};
    }
    return box;
}

class RelinkVolume : public qortest::CObjectTest {
protected:
    void TearDown() override
    {
        mHolds.clear();
        mOne.Reset();
        mTwo.Reset();
        mScene.Reset();
        qortest::CObjectTest::TearDown();
    }
    // Two groups in one scene: "one" holds the marker "far" 50 units along
    // x and the object "obj" at its origin, "two" holds the marker "high" 50
    // units up y and the object "o2" at its origin.
    void Build()
    {
        const std::string quad = " .Visuals { .a " + Ref(mQuad) + " } ";
        mScene = gfxWorld(mWorld).CreateScene(HStr("s"));
        mOne = gfxScnGrp(mWorld->CreateGroup(
            HStr("one"),
            Doc("{ .Scene { .Childs { .far { .Type 'Primitive' .Properties { .Position [ 50 0 0 ] } } "
                ".obj { .Type 'Object' " +
                quad + " } } } }"),
            nullptr, false));
        mTwo = gfxScnGrp(mWorld->CreateGroup(
            HStr("two"),
            Doc("{ .Scene { .Childs { .high { .Type 'Primitive' .Properties { .Position [ 0 50 0 ] } } "
                ".o2 { .Type 'Object' " +
                quad + " } } } }"),
            nullptr, false));
        ASSERT_TRUE(mScene.IsOk() && mOne.IsOk() && mTwo.IsOk());
        mScene.AddGroup(mOne);
        mScene.AddGroup(mTwo);
        mObj = Find(mOne, "obj");
        mO2 = Find(mTwo, "o2");
        mFar = Find(mOne, "far");
        mHigh = Find(mTwo, "high");
        ASSERT_TRUE(mObj && mO2 && mFar && mHigh);
        ASSERT_EQ(mObj->GetType(), eFrameType_Object);
        ASSERT_EQ(mO2->GetType(), eFrameType_Object);
        // An unlink lets go of what only its link held.
        mHolds = {dtl::CRefPtr<CScnFrame>(mObj), dtl::CRefPtr<CScnFrame>(mO2)};
    }
    CScnFrame* Find(gfxScnGrp& g, const char* name) { return g.Get()->FindChild(HStr(name), true); }

    // The objects a box query finds, against those a scan of the registered
    // objects' freshly composed world boxes finds (the quad's box is
    // -1..1, -2..2, -3..3 and nothing turns).
    void ExpectQueryIsScan(GVec3<float> lo, GVec3<float> hi, const char* what)
    {
        CSpatialMgr* mgr = mScene.Get()->GetSpatialMgr();
        const CSpatialMgr::TQueryInfo all[eFrameType_Count] = {};
        dtl::vector<const ISpatialFrame*> out;
        ASSERT_TRUE(mgr->Query(all, out, Box(lo, hi)));
        std::set<const CScnFrame*> got, want;
        for (const ISpatialFrame* f : out)
            for (const CScnFrame* o : {mObj, mO2})
                if (f == o) got.insert(o);
        for (const CScnFrame* o : {mObj, mO2}) {
            if (!o->GetSpatialNode()) continue;
            const TVec3f p = Fresh(o->GetNode()).mPos;
            if (p.x + 1 >= lo.x && p.x - 1 <= hi.x && p.y + 2 >= lo.y && p.y - 2 <= hi.y && p.z + 3 >= lo.z &&
                p.z - 3 <= hi.z)
                want.insert(o);
        }
        EXPECT_EQ(got, want) << what;
    }

public:
    // Read by the table's re-parentings.
    gfxScene mScene;
    gfxScnGrp mOne, mTwo;
    CScnFrame *mObj = nullptr, *mO2 = nullptr, *mFar = nullptr, *mHigh = nullptr;
    std::vector<dtl::CRefPtr<CScnFrame>> mHolds;
};

} // namespace

TEST_F(RelinkVolume, ARelinkedSubtreeIsFoundAtItsNewPlaceWithNoMove)
{
    struct TCase {
        const char* name;
        // Re-parents; gives the object that went and where it is now.
        std::function<CScnFrame*(RelinkVolume&)> relink;
        GVec3<float> now;
    };
    const TCase cases[] = {
        {"a frame under another of its group",
         [](RelinkVolume& t) { return t.mFar->Link(t.mObj) ? t.mObj : nullptr; },
         {50, 0, 0}},
        {"a frame under one of another group",
         [](RelinkVolume& t) { return t.mHigh->Link(t.mObj) ? t.mObj : nullptr; },
         {0, 50, 0}},
        {"a frame unlinked, then under another of its group",
         [](RelinkVolume& t) {
             t.mObj->UnLink();
             return t.mFar->Link(t.mObj) ? t.mObj : nullptr;
         },
         {50, 0, 0}},
        {"a whole group under a frame of another",
         [](RelinkVolume& t) { return t.mFar->Link(t.mTwo.Get()) ? t.mO2 : nullptr; },
         {50, 0, 0}},
        {"a node linked under another directly",
         [](RelinkVolume& t) {
             t.mObj->GetNode()->UnLink();
             return t.mFar->GetNode()->Link(t.mObj->GetNode()) ? t.mObj : nullptr;
         },
         {50, 0, 0}},
        {"a node linked under one of another group directly",
         [](RelinkVolume& t) {
             t.mObj->GetNode()->UnLink();
             return t.mHigh->GetNode()->Link(t.mObj->GetNode()) ? t.mObj : nullptr;
         },
         {0, 50, 0}},
        {"a group's node linked under a node of another directly",
         [](RelinkVolume& t) { return t.mFar->GetNode()->Link(t.mTwo.Get()->GetNode()) ? t.mO2 : nullptr; },
         {50, 0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(mScene.Get()->GetSpatialMgr()->Update());
        CScnFrame* moved = c.relink(*this);
        ASSERT_NE(moved, nullptr);
        ASSERT_NE(moved->GetSpatialNode(), nullptr);
        ASSERT_TRUE(mScene.Get()->GetSpatialMgr()->Update());
        const GVec3<float> d{5, 5, 5};
        const auto lo = [&](GVec3<float> p) { return GVec3<float>{p.x - d.x, p.y - d.y, p.z - d.z}; };
        const auto hi = [&](GVec3<float> p) { return GVec3<float>{p.x + d.x, p.y + d.y, p.z + d.z}; };
        const GVec3<float> was{0, 0, 0};
        ExpectQueryIsScan(lo(c.now), hi(c.now), "at the new place");
        ExpectQueryIsScan(lo(was), hi(was), "at the old place");
        // The frame that went, found at its new place only.
        CSpatialMgr* mgr = mScene.Get()->GetSpatialMgr();
        const CSpatialMgr::TQueryInfo all[eFrameType_Count] = {};
        dtl::vector<const ISpatialFrame*> there, here;
        ASSERT_TRUE(mgr->Query(all, there, Box(lo(c.now), hi(c.now))));
        ASSERT_TRUE(mgr->Query(all, here, Box(lo(was), hi(was))));
        EXPECT_EQ(std::count(there.begin(), there.end(), moved), 1);
        EXPECT_EQ(std::count(here.begin(), here.end(), moved), 0);
        // A group linked under another is set loose before both go.
        if (mTwo.Get()->GetNode()->GetParent()) mTwo.Get()->GetNode()->UnLink();
        mHolds.clear();
        mOne.Reset();
        mTwo.Reset();
        mScene.Reset();
    }
}

} // namespace relink_volume_test
} // namespace
