// Occluders: the outline, the observer's shadow volume, the occlusion tests
// on every shape, merging, and building them from group documents.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gfx/api/CScene.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnOccluder.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gfx/spatial/CSpatialNode.h"
#include "NoticeRecorder.h"
#include "SceneDoc.h"
#include "VynScope.h"
#include "vyn/mem/memory.h"

namespace {
namespace occluder_test {

using namespace qor;
using namespace qor::gfx;

using V3 = GVec3<float>;

// The wall of the examples: outline (0, 10) (4, 10) (4, 12) (0, 12), base 0,
// height 3, seen from (2, 0, 1.5).
const V3 kWall[] = {{0, 10, 0}, {4, 10, 0}, {4, 12, 0}, {0, 12, 0}};
const V3 kEye{2, 0, 1.5f};

// Shared set-up for the occluder tests. Tests work with raw pointers while the handles kept here
// own the frames, so a pointer from Make stays valid until TearDown. mWorld has to be declared
// before mWorldHandle, because members are initialised in that order and the handle is built from
// the pointer.
struct OccluderTest : qortest::CVynTest {
    void SetUp() override
    {
        qortest::CVynTest::SetUp();
        mNotices = std::make_unique<qortest::CNoticeRecorder>();
    }
    void TearDown() override
    {
        // Every handle that can keep a frame alive has to go before the live count is read, and
        // the count has to be read before the world handle is dropped. A test that leaves a frame
        // held elsewhere fails here.
        mGroup.Reset();
        mScene.Reset();
        mHeld.clear();
        EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u);
        mWorldHandle.Reset();
        mNotices.reset();
        qortest::CVynTest::TearDown();
    }
    // A world occluder with this outline, held by the fixture.
    CScnOccluder* Make(const V3* points, unsigned count, float height)
    {
        // An empty resource lock gives an occluder without an outline; SetUp below supplies it.
        CScnOccluder* o = mWorld->CreateOccluder(THStr("o"), res::CResLock(), nullptr, false);
        EXPECT_NE(o, nullptr);
        if (!o) return nullptr;
        // The handle is stored before SetUp is checked, so the occluder is released in TearDown
        // even when the outline is refused. The vector may move its handles as it grows, but the
        // occluder itself stays where it is.
        mHeld.emplace_back(o);
        EXPECT_TRUE(o->SetUp(points, count, height));
        return o;
    }
    res::CResLock Doc(const std::string& text)
    {
        // The document has to outlive the lock handed out, so the fixture keeps it. Holding it
        // through a pointer keeps its address fixed when the vector grows.
        mDocs.emplace_back(std::make_unique<qortest::CSceneDoc>(text));
        return mDocs.back()->Root();
    }
    CScnGrp* Group(const std::string& text)
    {
        CScnGrp* g = mWorld->CreateGroup(THStr("level"), Doc(text), nullptr, false);
        // A refused group gives null and leaves mGroup alone. A successful one is owned by mGroup,
        // and the raw pointer returned is good for as long as that handle holds it.
        if (g) mGroup = gfxScnGrp(g);
        return g;
    }

    std::unique_ptr<qortest::CNoticeRecorder> mNotices;
    CWorld* mWorld = vyn::mem::New<CWorld>();
    gfxWorld mWorldHandle{mWorld};
    gfxScene mScene;
    gfxScnGrp mGroup;
    std::vector<gfxScnOccluder> mHeld;
    std::vector<std::unique_ptr<qortest::CSceneDoc>> mDocs;
};

TEST_F(OccluderTest, SetUpKeepsTheOutlineAndTheLowestPoint)
{
    // Made without the helper Make, because the state before the first SetUp is part of the test.
    CScnOccluder* o = mWorld->CreateOccluder(THStr("o"), res::CResLock(), nullptr, false);
    ASSERT_NE(o, nullptr);
    gfxScnOccluder hold(o);
    EXPECT_EQ(o->GetFlags(), 0x109u);

    // One point spans no edge. Two are the fewest that are accepted, as the walls of the merge
    // tests show.
    const V3 one[] = {{1, 2, 3}};
    EXPECT_FALSE(o->SetUp(one, 1, 2.f));
    EXPECT_EQ(o->GetPointCount(), 0u);
    EXPECT_FALSE(o->UpdateObserver(kEye)); // no outline, no observer
    EXPECT_EQ(o->GetFlags(), 0x109u);

    // The heights differ so that the base must come from a search: the lowest is 0.2 at the second
    // point, while taking the first point would give 0.5.
    const V3 pts[] = {{0, 0, 0.5f}, {1, 0, 0.2f}, {1, 1, 0.7f}, {0, 1, 0.3f}};
    ASSERT_TRUE(o->SetUp(pts, 4, 2.f));
    EXPECT_EQ(o->GetPointCount(), 4u);
    EXPECT_FLOAT_EQ(o->GetBaseHeight(), 0.2f);
    EXPECT_FLOAT_EQ(o->GetHeight(), 2.f);
    EXPECT_EQ(o->GetPoint(2).x, 1.f);
    EXPECT_EQ(o->GetPoint(2).y, 1.f);
    // Compared with 0x109 only the bit 0x8 is gone. An accepted outline takes away the cullable
    // flag that a new frame starts with.
    EXPECT_EQ(o->GetFlags(), 0x101u); // visible and enabled, so that the cull finds it

    // A refused SetUp empties what was there.
    EXPECT_FALSE(o->SetUp(one, 1, 2.f));
    EXPECT_EQ(o->GetPointCount(), 0u);
}

TEST_F(OccluderTest, ObserverFindsTheTangentPointsOrIsRefused)
{
    CScnOccluder* wall = Make(kWall, 4, 3.f);
    ASSERT_NE(wall, nullptr);
    struct Case {
        const char* what;
        V3 eye;
        bool accepted;
        int left, right;
    };
    // Left and right are meant as the observer sees them. From (2, 0) the points lie at x / y of
    // -0.2, 0.2, 0.167 and -0.167, so 0 and 1 are the outermost. From behind, at (2, 20), left and
    // right swap and the far edge is now the nearer one, which gives 2 and 3.
    const Case cases[] = {
        {"in front", kEye, true, 0, 1},
        {"behind", {2, 20, 1.5f}, true, 2, 3},
        {"to the right", {10, 11, 0}, true, 1, 2},
        {"to the left", {-10, 11, 0}, true, 3, 0},
        // (0, 10) and (4, 10) lie on one ray from a point on the line of
        // that edge: the lower index wins the tie.
        {"along the near edge", {-2, 10, 0}, true, 3, 0},
        {"inside the outline", {2, 11, 1}, false, -1, -1},
    };
    // One wall serves all cases in turn. The last case therefore also shows that a refused
    // observer resets the indices to -1 and does not keep the 3 and 0 found just before.
    for (const Case& c : cases) {
        EXPECT_EQ(wall->UpdateObserver(c.eye), c.accepted) << c.what;
        EXPECT_EQ(wall->GetLeftIndex(), c.left) << c.what;
        EXPECT_EQ(wall->GetRightIndex(), c.right) << c.what;
    }
}

TEST_F(OccluderTest, ShadowVolumeOfTheWall)
{
    CScnOccluder* wall = Make(kWall, 4, 3.f);
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(wall->UpdateObserver(kEye));
    // The distances are squared and measured in the ground plane: 2 * 2 + 10 * 10 = 104. Including
    // the eye's height of 1.5 would add 2.25. The nearest distance belongs to an outline point, as
    // the middle of the near edge would give 100.
    EXPECT_FLOAT_EQ(wall->GetLeftDistance(), 104.f);
    EXPECT_FLOAT_EQ(wall->GetRightDistance(), 104.f);
    EXPECT_FLOAT_EQ(wall->GetNearestDistance(), 104.f);
    EXPECT_EQ(wall->GetObserver(), kEye);
    // Corner 0 is the left tangent point at the base, corner 2 the right one at the top, where z =
    // base 0 + height 3.
    EXPECT_EQ(wall->GetCorner(0), (V3{0, 10, 0}));
    EXPECT_EQ(wall->GetCorner(2), (V3{4, 10, 3}));
    // The front plane runs along the near edge with its normal pointing away from the eye, and mD
    // is the value of normal * point on the plane, here y = 10.
    const TOccluderPlane& front = wall->GetPlane(CScnOccluder::ePlane_Front);
    EXPECT_EQ(front.mNormal, (V3{0, 1, 0}));
    EXPECT_FLOAT_EQ(front.mD, 10.f);
    // Every plane has a unit normal and the eye on it (the front one aside).
    for (unsigned p = 0; p < CScnOccluder::ePlane_Front; ++p) {
        const TOccluderPlane& pl = wall->GetPlane(static_cast<CScnOccluder::EPlane>(p));
        EXPECT_NEAR(std::sqrt(pl.mNormal.x * pl.mNormal.x + pl.mNormal.y * pl.mNormal.y + pl.mNormal.z * pl.mNormal.z),
                    1.f, 1e-6f)
            << p;
        EXPECT_NEAR(pl.Distance(kEye), 0.f, 1e-5f) << p;
    }

    struct Point {
        const char* what;
        V3 p;
        bool hidden;
    };
    // At y = 20 the shadow is twice as wide and high as at the wall: x from -2 to 6 and z from
    // -1.5 to 4.5. That puts x = 10, z = 10 and z = -5 outside. A point exactly on the front plane
    // counts as hidden.
    const Point points[] = {
        {"straight behind", {2, 20, 1.5f}, true},      {"inside the wall, behind its front", {2, 11, 1.5f}, true},
        {"in front of the wall", {2, 5, 1.5f}, false}, {"beside the shadow", {10, 20, 1.5f}, false},
        {"above the shadow", {2, 20, 10}, false},      {"below the shadow", {2, 20, -5}, false},
        {"on the front plane", {2, 10, 1.5f}, true},
    };
    for (const Point& c : points) {
        // A sphere of radius 0 is a point, so both forms have to agree, including on the front
        // plane.
        EXPECT_EQ(wall->IsOccluded(&c.p, 1), c.hidden) << c.what;
        EXPECT_EQ(wall->IsOccluded(c.p, 0.f), c.hidden) << c.what;
    }
    EXPECT_TRUE(wall->IsOccluded(static_cast<const V3*>(nullptr), 0));
    EXPECT_TRUE(wall->IsOccluded(&points[2].p, 0)); // no points: nothing to show
    // One visible point is enough to make the whole set visible, even though the other one is
    // hidden.
    const V3 both[] = {points[0].p, points[2].p};
    EXPECT_FALSE(wall->IsOccluded(both, 2));
}

TEST_F(OccluderTest, SpheresBoxesAndVolumesBehindTheWall)
{
    CScnOccluder* wall = Make(kWall, 4, 3.f);
    ASSERT_NE(wall, nullptr);
    ASSERT_TRUE(wall->UpdateObserver(kEye));
    const V3 c{2, 20, 1.5f};
    // The centre lies about 2.97 inside the bottom and top planes.
    EXPECT_TRUE(wall->IsOccluded(c, 2.9f));
    EXPECT_FALSE(wall->IsOccluded(c, 3.0f));

    struct Box {
        const char* what;
        V3 centre, half;
        bool hidden;
    };
    // Apart from the first and last, each box breaks a different limit. At its near face, y = 19,
    // the shadow covers about z -1.35 to 4.35 and x -1.8 to 5.8; the tall box spans z -3.5 to 6.5,
    // the wide one x -7 to 11. The third starts at y = 7, before the wall. The last has no height
    // at all, which must not upset the test.
    const Box boxes[] = {
        {"small box behind", c, {1, 1, 1}, true},
        {"tall box behind", c, {1, 1, 5}, false},
        {"wide box behind", c, {9, 1, 1}, false},
        {"box reaching in front", {2, 9, 1.5f}, {0.5f, 2, 0.5f}, false},
        {"flat box behind", {2, 30, 1.5f}, {2, 2, 0}, true},
    };
    // Every box is asked about in four forms: centre and half size, two corners, a fixed volume
    // and eight points. All must give the same answer, so a change to one overload cannot drift
    // from the others.
    for (const Box& b : boxes) {
        EXPECT_EQ(wall->IsOccludedAABB(b.centre, b.half), b.hidden) << b.what;
        const V3 lo{b.centre.x - b.half.x, b.centre.y - b.half.y, b.centre.z - b.half.z};
        const V3 hi{b.centre.x + b.half.x, b.centre.y + b.half.y, b.centre.z + b.half.z};
        EXPECT_EQ(wall->IsOccluded(lo, hi), b.hidden) << b.what;
        // A fixed volume is read as its axis-aligned box; the diagonal slabs
        // (left empty-looking on purpose) are not consulted.
        phy::col::FixedVol<float> vol = phy::col::FixedVol<float>::Empty();
        vol[0] = {lo.x, hi.x};
        vol[1] = {lo.y, hi.y};
        vol[2] = {lo.z, hi.z};
        EXPECT_EQ(wall->IsOccluded(vol), b.hidden) << b.what;
        // The shadow is an intersection of half spaces and therefore convex, so a box lies inside
        // it exactly when its eight corners do. This makes the point test a reference for the box
        // tests.
        const V3 corners[] = {lo,
                              hi,
                              {lo.x, hi.y, lo.z},
                              {hi.x, lo.y, hi.z},
                              {lo.x, lo.y, hi.z},
                              {hi.x, hi.y, lo.z},
                              {lo.x, hi.y, hi.z},
                              {hi.x, lo.y, lo.z}};
        EXPECT_EQ(wall->IsOccluded(corners, 8), b.hidden) << b.what;
    }
    // An empty volume has nothing to show and counts as hidden, as the empty list of points does.
    EXPECT_TRUE(wall->IsOccluded(phy::col::FixedVol<float>::Empty()));
}

TEST_F(OccluderTest, DegenerateOutlineHidesNothing)
{
    // Both points on one ray from the eye: the planes are not numbers, and
    // such an occluder must not make everything vanish.
    const V3 pole[] = {{0, 10, 0}, {0, 20, 0}};
    CScnOccluder* o = Make(pole, 2, 5.f);
    ASSERT_NE(o, nullptr);
    // The observer is accepted here, so the tests for occlusion themselves must cope. Comparisons
    // with NaN are false, which means that "hidden" has to follow from comparisons that succeed
    // and not from the absence of one that fails.
    ASSERT_TRUE(o->UpdateObserver({0, 0, 1}));
    const V3 p{0, 30, 1};
    EXPECT_FALSE(o->IsOccluded(&p, 1));
    EXPECT_FALSE(o->IsOccluded(p, 0.f));
    EXPECT_FALSE(o->IsOccludedAABB(p, {0.1f, 0.1f, 0.1f}));
}

TEST_F(OccluderTest, MergeWidensTheFartherShadow)
{
    const V3 eye{0, 0, 1};
    struct Case {
        const char* what;
        std::vector<V3> nearer, farther;
        float nearHeight, farHeight;
        bool merged, leftMoved, rightMoved;
    };
    // A merge needs overlapping spans and a farther wall that stays below the nearer one's shadow.
    // In "spans apart" the x / y ranges are -0.4 to -0.2 and 0.1 to 0.3. In "farther pokes above"
    // the nearer shadow, seen from height 1 over a top of 3 at y = 10, reaches 5 at y = 20, while
    // the farther top is at 8.5. The last case swaps the walls of the first, and the merge only
    // works from near to far.
    const Case cases[] = {
        {"nearer reaches further left",
         {{-4, 10, 0}, {2, 10, 0}},
         {{-1, 20, 0.5f}, {3, 20, 0.5f}},
         3,
         1,
         true,
         true,
         false},
        {"nearer reaches further right",
         {{-2, 10, 0}, {4, 10, 0}},
         {{-3, 20, 0.5f}, {1, 20, 0.5f}},
         3,
         1,
         true,
         false,
         true},
        {"nearer covers both sides",
         {{-4, 10, 0}, {4, 10, 0}},
         {{-1, 20, 0.5f}, {1, 20, 0.5f}},
         3,
         1,
         true,
         true,
         true},
        {"spans apart", {{-4, 10, 0}, {-2, 10, 0}}, {{2, 20, 0.5f}, {6, 20, 0.5f}}, 3, 1, false, false, false},
        {"farther pokes above", {{-4, 10, 0}, {2, 10, 0}}, {{-1, 20, 0.5f}, {3, 20, 0.5f}}, 3, 8, false, false, false},
        {"nearer is the farther one",
         {{-1, 20, 0.5f}, {3, 20, 0.5f}},
         {{-4, 10, 0}, {2, 10, 0}},
         1,
         3,
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        CScnOccluder* n = Make(c.nearer.data(), 2, c.nearHeight);
        CScnOccluder* f = Make(c.farther.data(), 2, c.farHeight);
        ASSERT_TRUE(n && f);
        // Both occluders need an observer update from the same eye first, since MergeTo works on
        // the planes that it leaves behind.
        ASSERT_TRUE(n->UpdateObserver(eye)) << c.what;
        ASSERT_TRUE(f->UpdateObserver(eye)) << c.what;
        // These are copies, not references, because MergeTo may replace the planes inside f and
        // the old values are needed for comparison.
        const TOccluderPlane left = f->GetPlane(CScnOccluder::ePlane_Left);
        const TOccluderPlane right = f->GetPlane(CScnOccluder::ePlane_Right);
        EXPECT_EQ(n->MergeTo(eye, f), c.merged) << c.what;
        EXPECT_EQ(f->IsMerged(), c.leftMoved || c.rightMoved) << c.what;
        const TOccluderPlane& fl = f->GetPlane(CScnOccluder::ePlane_Left);
        const TOccluderPlane& fr = f->GetPlane(CScnOccluder::ePlane_Right);
        const TOccluderPlane& nl = n->GetPlane(CScnOccluder::ePlane_Left);
        const TOccluderPlane& nr = n->GetPlane(CScnOccluder::ePlane_Right);
        // A moved side takes over the nearer occluder's plane unchanged, so exact comparison is
        // right. Both planes pass through the same eye, which is why one can stand in for the
        // other.
        EXPECT_EQ(fl.mNormal == nl.mNormal && fl.mD == nl.mD, c.leftMoved) << c.what;
        EXPECT_EQ(fr.mNormal == nr.mNormal && fr.mD == nr.mD, c.rightMoved) << c.what;
        if (!c.leftMoved) EXPECT_TRUE(fl.mNormal == left.mNormal && fl.mD == left.mD) << c.what;
        if (!c.rightMoved) EXPECT_TRUE(fr.mNormal == right.mNormal && fr.mD == right.mD) << c.what;
        // The next observer update starts afresh.
        ASSERT_TRUE(f->UpdateObserver(eye));
        EXPECT_FALSE(f->IsMerged()) << c.what;
    }
    CScnOccluder* o = Make(kWall, 4, 3.f);
    // A missing target is refused before anything else matters; this occluder has not even been
    // given an observer.
    EXPECT_FALSE(o->MergeTo(eye, nullptr));
}

TEST_F(OccluderTest, MergedShadowHidesWhatOnlyTheNearerHid)
{
    // Behind the farther wall but left of its own shadow, inside the nearer's.
    const V3 eye{0, 0, 1};
    const V3 nearer[] = {{-4, 10, 0}, {2, 10, 0}};
    const V3 farther[] = {{-1, 20, 0.5f}, {3, 20, 0.5f}};
    CScnOccluder* n = Make(nearer, 2, 3.f);
    CScnOccluder* f = Make(farther, 2, 1.f);
    ASSERT_TRUE(n->UpdateObserver(eye) && f->UpdateObserver(eye));
    // The point lies at x / y = -2.5 / 30, about -0.083. The farther wall begins at -0.05 and
    // misses it, the nearer one begins at -0.4 and covers it. In height it fits the farther
    // shadow, which runs from 0.25 to 1.75 at y = 30.
    const V3 p{-2.5f, 30, 1};
    EXPECT_FALSE(f->IsOccluded(&p, 1));
    ASSERT_TRUE(n->MergeTo(eye, f));
    EXPECT_TRUE(f->IsOccluded(&p, 1));
}

TEST_F(OccluderTest, DocumentsBuildOccludersOrLeaveNothing)
{
    // Only the first entry is complete. The others lack the height, lack the silhouette or have an
    // empty one, and that is no error: they are built as occluders without an outline.
    CScnGrp* g = Group(R"({ .Scene { .Childs {
        .wall { .Type 'Occluder' .height 3 .silhouette [ [ 0 10 0 ] [ 4 10 0 ] [ 4 12 0 ] [ 0 12 0 ] ] }
        .bare { .Type 'Occluder' .silhouette [ [ 0 10 0 ] [ 4 10 0 ] ] }
        .flat { .Type 'Occluder' .height 2 }
        .none { .Type 'Occluder' .height 2 .silhouette [ ] } } } })");
    ASSERT_NE(g, nullptr);
    gfxScnOccluder wall = mGroup.FindOccluder(THStr("wall"), false);
    ASSERT_TRUE(wall.IsOk());
    EXPECT_EQ(wall.GetName(), THStr("wall"));
    EXPECT_EQ(wall.Get()->GetPointCount(), 4u);
    EXPECT_FLOAT_EQ(wall.Get()->GetHeight(), 3.f);
    EXPECT_EQ(wall.Get()->GetFlags(), 0x101u);
    ASSERT_TRUE(wall.Get()->UpdateObserver(kEye));
    EXPECT_EQ(wall.Get()->GetLeftIndex(), 0);
    // Without an outline the flags stay at the default 0x109 and no observer is accepted, just as
    // for an occluder whose SetUp was never called.
    for (const char* name : {"bare", "flat", "none"}) {
        CScnOccluder* o = g->FindOccluder(THStr(name), true);
        ASSERT_NE(o, nullptr) << name;
        EXPECT_EQ(o->GetPointCount(), 0u) << name;
        EXPECT_EQ(o->GetFlags(), 0x109u) << name;
        EXPECT_FALSE(o->UpdateObserver(kEye)) << name;
    }
    EXPECT_EQ(g->FindOccluder(THStr("nothing"), true), nullptr);
    EXPECT_EQ(g->FindReflector(THStr("wall"), true), nullptr); // of another kind

    // The handle: visible flag alone, and SetUp.
    wall.SetVisible(false);
    EXPECT_EQ(wall.Get()->GetFlags(), 0x100u);
    wall.SetVisible(true);
    EXPECT_EQ(wall.Get()->GetFlags(), 0x101u);
    // An empty handle answers with neutral values, and SetVisible on it has to pass without
    // effect.
    gfxScnOccluder empty;
    EXPECT_EQ(empty.GetName(), THStr());
    EXPECT_FALSE(empty.SetUp(kWall, 4, 1.f));
    EXPECT_FALSE(empty.GetFrame().IsOk());
    empty.SetVisible(true);

    // Released by name: the handle keeps it alive off the tree.
    gfxScnOccluder released = mGroup.ReleaseOccluder(THStr("bare"));
    ASSERT_TRUE(released.IsOk());
    EXPECT_EQ(g->FindOccluder(THStr("bare"), true), nullptr);
    // The released occluder can be put back, and the lookup then finds the same object and not a
    // copy.
    EXPECT_TRUE(mGroup.AddOccluder(released));
    EXPECT_EQ(g->FindOccluder(THStr("bare"), false), released.Get());
    // The handle returned here is a temporary, but wall still holds the occluder, so comparing the
    // two pointers is valid.
    EXPECT_EQ(mGroup.ReleaseOccluder(THStr("wall")).Get(), wall.Get());
    EXPECT_FALSE(mGroup.ReleaseOccluder(THStr("nothing")).IsOk());
}

// A key that is missing or empty merely gives an occluder without an outline, as the test above
// shows; a key that is present but malformed is an error. The cases are a single point, a height
// that is text, a point with two coordinates, points that are text and a silhouette that is no
// list.
TEST_F(OccluderTest, RefusedOutlinesLeaveNothing)
{
    // Refused outlines take the whole group down and leave no frame behind.
    const char* refused[] = {
        ".height 3 .silhouette [ [ 0 10 0 ] ]",
        ".height 'tall' .silhouette [ [ 0 10 0 ] [ 4 10 0 ] ]",
        ".height 3 .silhouette [ [ 0 10 ] [ 4 10 0 ] ]",
        ".height 3 .silhouette [ 'a' 'b' ]",
        ".height 3 .silhouette 5",
    };
    for (const char* keys : refused) {
        // The counter is static and runs on from case to case, so only its growth is checked. More
        // than one notice per refusal is allowed.
        const auto notices = qortest::CNoticeRecorder::sCount;
        const std::string text =
            std::string("{ .Scene { .Childs { .ok { .Type 'Primitive' } .o { .Type 'Occluder' ") + keys + " } } } }";
        EXPECT_EQ(mWorld->CreateGroup(THStr("g"), Doc(text), nullptr, false), nullptr) << keys;
        EXPECT_GT(qortest::CNoticeRecorder::sCount, notices) << keys;
        // The primitive "ok" stands before the refused occluder in the document, so a count of
        // zero shows that the sibling is taken down as well.
        EXPECT_EQ(mWorld->GetLiveFrameCount(), 0u) << keys;
    }
}

TEST_F(OccluderTest, VolumeIsTheExtrudedOutline)
{
    mScene = mWorldHandle.CreateScene(THStr("Default"));
    ASSERT_TRUE(mScene.IsOk());
    CScnGrp* g = Group(R"({ .Scene { .Childs {
        .wall { .Type 'Occluder' .height 3 .silhouette [ [ 0 10 1 ] [ 4 10 1 ] [ 4 12 2 ] ]
                .Properties { .Position [ 100 100 100 ] } }
        .flat { .Type 'Occluder' } } } })");
    ASSERT_NE(g, nullptr);
    mScene.AddGroup(mGroup);
    // The volumes are read only after this update, with the group already in the scene, because
    // the spatial nodes belong to the scene's manager.
    ASSERT_TRUE(mScene.Get()->GetSpatialMgr()->Update());
    CSpatialNode* wall = g->FindOccluder(THStr("wall"), false)->GetSpatialNode();
    ASSERT_NE(wall, nullptr);
    // World coordinates: the frame's position does not move the outline.
    EXPECT_FLOAT_EQ(wall->mVol[0].mMin, 0.f);
    EXPECT_FLOAT_EQ(wall->mVol[0].mMax, 4.f);
    EXPECT_FLOAT_EQ(wall->mVol[1].mMin, 10.f);
    EXPECT_FLOAT_EQ(wall->mVol[1].mMax, 12.f);
    // The height counts from the lowest outline point: 1 + 3 = 4. Adding it to the highest point,
    // z = 2, would give 5.
    EXPECT_FLOAT_EQ(wall->mVol[2].mMin, 1.f);
    EXPECT_FLOAT_EQ(wall->mVol[2].mMax, 4.f);
    // Slab 3 is the diagonal along x + y, scaled by sqrt(0.5) to unit length. Its maximum comes
    // from the point (4, 12), whose sum is 16.
    EXPECT_FLOAT_EQ(wall->mVol[3].mMax, 16.f * std::sqrt(0.5f));
    CSpatialNode* flat = g->FindOccluder(THStr("flat"), false)->GetSpatialNode();
    ASSERT_NE(flat, nullptr);
    // Without an outline all nine slabs are inverted, with a minimum of 1 above a maximum of 0,
    // which marks the volume as empty.
    for (unsigned k = 0; k < 9; ++k) {
        EXPECT_EQ(flat->mVol[k].mMin, 1.f) << k;
        EXPECT_EQ(flat->mVol[k].mMax, 0.f) << k;
    }
    EXPECT_TRUE(mScene.RemoveGroup(mGroup));
}

} // namespace occluder_test
} // namespace

namespace {
namespace occluder_test {
// A box straddling two walls' shadows is hidden only by their merge.
// Seen from the eye, the nearer wall spans x / y in [-0.4, 0.1], the farther
// [-0.05, 0.2], the box [-0.1, 0.167]: a view culled to x / y >= 0.12 keeps
// the farther wall and the box, drops the nearer wall, and with it the
// merge that hid the box.
TEST_F(OccluderTest, AStraddlingBoxHiddenOnlyByTheMerge)
{
    const V3 eye{0, 0, 1};
    const V3 nearer[] = {{-4, 10, 0}, {1, 10, 0}};
    const V3 farther[] = {{-1, 20, 0.5f}, {4, 20, 0.5f}};
    CScnOccluder* n = Make(nearer, 2, 3.f);
    CScnOccluder* f = Make(farther, 2, 1.f);
    ASSERT_TRUE(n->UpdateObserver(eye) && f->UpdateObserver(eye));
    // The box is thin in y and z, so only its width decides. The nearer wall alone fails at the
    // right, 0.167 against 0.1, and the farther alone at the left, -0.1 against -0.05. After the
    // merge the farther shadow runs from the nearer's -0.4 to its own 0.2 and covers both ends.
    const V3 lo{-3, 29.9f, 0.9f}, hi{5, 30.1f, 1.1f};
    EXPECT_FALSE(n->IsOccluded(lo, hi)) << "the nearer alone";
    EXPECT_FALSE(f->IsOccluded(lo, hi)) << "the farther alone";
    ASSERT_TRUE(n->MergeTo(eye, f));
    EXPECT_TRUE(f->IsOccluded(lo, hi)) << "merged";
}
} // namespace occluder_test
} // namespace
