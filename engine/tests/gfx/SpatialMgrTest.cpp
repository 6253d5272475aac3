#include "gfx/math/utils.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "numeric/vecmath.h"
#include "phy/col/FixedVolGeometry.h"
#include "NullGuiDebugObj.h"
#include "TestFrame.h"
#include "vyn/dbg/GuiDebug.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

using namespace qor;
using namespace qor::gfx;
using qortest::CTestFrame;
using V3 = GVec3<float>;
using Frames = dtl::vector<const ISpatialFrame*>;

namespace {

constexpr unsigned kOn = 0x100;
const unsigned gGroupOn = kOn;
const unsigned gGroupOff = 0;

// Accept every enabled frame of every type and test its box.
const CSpatialMgr::TQueryInfo kAll[8] = {};

TFrustum ClipCube() { return TFrustum(GMat4x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}); }

std::set<const ISpatialFrame*> AsSet(const Frames& f) { return std::set<const ISpatialFrame*>(f.begin(), f.end()); }

} // namespace

TEST(SpatialMgr, RegisteredFrameIsRefreshedByTheFirstQuery)
{
    CSpatialMgr mgr;
    ASSERT_TRUE(mgr.IsReady());
    CTestFrame f(eFrameType_Object, kOn, &gGroupOn);
    f.SetBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    ASSERT_TRUE(mgr.RegisterFrame(&f));
    EXPECT_FALSE(mgr.RegisterFrame(&f));  // already has a node
    ASSERT_NE(f.mNode, nullptr);
    EXPECT_TRUE(f.mNode->IsQueued());
    EXPECT_TRUE(f.mNode->mVol.IsEmpty());
    Frames out;
    ASSERT_TRUE(mgr.Query(kAll, out, ClipCube()));
    EXPECT_EQ(f.mUpdates, 1);
    EXPECT_EQ(mgr.GetUpdatedCount(), 1u);
    EXPECT_FALSE(f.mNode->IsQueued());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], &f);
    ASSERT_TRUE(mgr.Query(kAll, out, ClipCube()));
    EXPECT_EQ(out.size(), 2u);  // appended, never reset
    EXPECT_EQ(f.mUpdates, 1);   // nothing queued: no refresh

    ASSERT_TRUE(mgr.Update());
    EXPECT_EQ(mgr.GetUpdatedCount(), 0u);
    mgr.UnregisterFrame(&f);
    EXPECT_EQ(f.mNode, nullptr);
    mgr.UnregisterFrame(&f);  // no node: nothing happens
    ASSERT_TRUE(out.resize(0));
    ASSERT_TRUE(mgr.Query(kAll, out, ClipCube()));
    EXPECT_TRUE(out.empty());
}

TEST(SpatialMgr, DirtyQueue)
{
    CSpatialMgr mgr;
    CTestFrame a(0, kOn, &gGroupOn), b(0, kOn, &gGroupOn), c(0, kOn, &gGroupOn), d(0, kOn, &gGroupOn);
    for (CTestFrame* f : {&a, &b, &c})
        ASSERT_TRUE(mgr.RegisterFrame(f));
    ASSERT_EQ(mgr.GetDirtyNodes().size(), 3u);
    EXPECT_TRUE(a.mNode->SetDirty());
    EXPECT_EQ(mgr.GetDirtyNodes().size(), 3u);  // queued once
    mgr.UnregisterFrame(&a);
    ASSERT_EQ(mgr.GetDirtyNodes().size(), 2u);
    EXPECT_EQ(mgr.GetDirtyNodes()[0], c.mNode);  // the last moved into its slot
    EXPECT_EQ(mgr.GetDirtyNodes()[1], b.mNode);

    // A node queued while the queue is refreshed is refreshed in the same pass.
    ASSERT_TRUE(mgr.RegisterFrame(&d));
    ASSERT_TRUE(mgr.Update());
    b.mAlsoDirty = &d;
    EXPECT_TRUE(b.mNode->SetDirty());
    const int before = d.mUpdates;
    ASSERT_TRUE(mgr.Update());
    EXPECT_EQ(d.mUpdates, before + 1);
    EXPECT_TRUE(mgr.GetDirtyNodes().empty());
    EXPECT_EQ(mgr.GetUpdatedCount(), 1u);  // counted when the pass began
}

TEST(SpatialMgr, FlagFiltering)
{
    CSpatialMgr mgr;
    CTestFrame on(eFrameType_Object, kOn | kFrameVisible, &gGroupOn), off(eFrameType_Object, kFrameVisible, &gGroupOn),
        groupOff(eFrameType_Object, kOn | kFrameVisible, &gGroupOff),
        outsideUntested(eFrameType_Object, kOn | kFrameVisible, &gGroupOn),
        outsideTested(eFrameType_Object, kOn | kFrameVisible | kFrameCullable, &gGroupOn),
        light(eFrameType_Light, kOn, &gGroupOn), badType(12, kOn, &gGroupOn);
    for (CTestFrame* f : {&on, &off, &groupOff, &light, &badType})
        f->SetBox({0, 0, 0}, {0.5f, 0.5f, 0.5f});
    outsideUntested.SetBox({1.5f, 0, 0}, {1.6f, 0.1f, 0.1f});
    outsideTested.SetBox({1.5f, 0, 0}, {1.6f, 0.1f, 0.1f});
    for (CTestFrame* f : {&on, &off, &groupOff, &outsideUntested, &outsideTested, &light, &badType})
        ASSERT_TRUE(mgr.RegisterFrame(f));
    // The cull phase's table: objects need visible and enabled and are
    // tested when cullable; lights need visible.
    CSpatialMgr::TQueryInfo cull[8] = {};
    cull[eFrameType_Object] = {0x101, 0, kFrameCullable};
    cull[eFrameType_Light] = {0x1, 0, 0};
    Frames out;
    ASSERT_TRUE(mgr.Query(cull, out, ClipCube()));
    // All items share the root: the untested frame outside rides along.
    EXPECT_EQ(AsSet(out), (std::set<const ISpatialFrame*>{&on, &outsideUntested}));
    cull[eFrameType_Light] = {0, 0, 0};
    cull[eFrameType_Object].mExcludedFlags = kFrameCullable;
    ASSERT_TRUE(out.resize(0));
    ASSERT_TRUE(mgr.Query(cull, out, ClipCube()));
    EXPECT_EQ(AsSet(out), (std::set<const ISpatialFrame*>{&on, &outsideUntested, &light}));

    phy::col::CConvexPolytope cube;
    for (const GVec4<float>& p : ClipCube().mPlanes)
        ASSERT_TRUE(cube.AddPlane(p));
    ASSERT_TRUE(out.resize(0));
    ASSERT_TRUE(mgr.Query(kAll, out, cube));
    EXPECT_EQ(AsSet(out), (std::set<const ISpatialFrame*>{&on, &light}));

    // The plain query returns every registered frame, whatever its flags.
    ASSERT_TRUE(out.resize(0));
    ASSERT_TRUE(mgr.Query(nullptr, out));
    EXPECT_EQ(out.size(), 7u);
}

TEST(SpatialMgr, SphereOfANodeEnclosesItsVolume)
{
    CSpatialMgr mgr;
    CTestFrame f(0, kOn, &gGroupOn);
    ASSERT_TRUE(mgr.RegisterFrame(&f));
    EXPECT_EQ(f.mNode->GetSphere().mRadius, 0.0f);  // no volume yet
    for (auto& r : f.mNode->mVol.mRanges)
        r = {0, 1};
    TBoundingSphere<float> s = f.mNode->GetSphere();
    EXPECT_EQ(s.mCenter, (V3{0.5f, 0.5f, 0.5f}));
    EXPECT_NEAR(s.mRadius, std::sqrt(3.0f) / 2, 1e-6);  // half the box diagonal, not the sum of nine widths

    f.SetSphere({3, -2, 7}, 2);
    f.UpdateSpatial(true);
    s = f.mNode->GetSphere();
    GVec3<float> v[48];
    unsigned count = 0;
    ASSERT_TRUE(phy::col::GetVertices(f.mNode->mVol, v, count, 9));
    ASSERT_GT(count, 0u);
    for (unsigned i = 0; i < count; ++i)
        EXPECT_LE(numeric::Length(numeric::Sub(v[i], s.mCenter)), s.mRadius * 1.0001f);
    EXPECT_LT(s.mRadius, 2 * 2.0f);  // and reasonably tight
}

TEST(SpatialMgr, ExtrudedPolytopeFindsWhatLiesInThePrism)
{
    CSpatialMgr mgr;
    std::vector<std::unique_ptr<CTestFrame>> frames;
    // A column of boxes along z over a wide field: the prism of a box swept
    // along z holds the column and nothing else.
    for (int i = 0; i < 400; ++i) {
        auto f = std::make_unique<CTestFrame>(0, kOn | kFrameCullable, &gGroupOn);
        const float x = float(i % 20) * 10 - 100, z = float(i / 20) * 10 - 100;
        f->SetBox({x, -1, z}, {x + 1, 1, z + 1});
        ASSERT_TRUE(mgr.RegisterFrame(f.get()));
        frames.push_back(std::move(f));
    }
    auto vol = phy::col::FixedVol<float>::Empty();
    for (unsigned c = 0; c < 8; ++c)
        phy::col::FixedDir::AddToRanges(V3{(c & 4) ? 1.5f : -0.5f, (c & 2) ? 2.f : -2.f, (c & 1) ? 0.5f : 0.f}, vol.mRanges);
    phy::col::CConvexPolytope prism;
    ASSERT_TRUE(phy::col::CreatePolytope(prism, vol, {0, 0, 1}, 9));
    ASSERT_FALSE(prism.IsBounded());
    Frames out;
    ASSERT_TRUE(mgr.Query(kAll, out, prism));
    std::set<const ISpatialFrame*> expect;
    for (const auto& f : frames)
        if (f->mLo.x == 0)
            expect.insert(f.get());
    EXPECT_EQ(expect.size(), 20u);
    EXPECT_EQ(AsSet(out), expect);
}

TEST(SpatialMgr, DebugDrawingByFlags)
{
    struct CDbg : qortest::CNullGuiDebugObj {
        void DrawLine(const Vec3&, const Vec3&, const Vec4& c) override { mBlue += c.z == 1 && c.y == 0 ? 1 : 0; mLines++; }
        int mLines = 0, mBlue = 0;
    } dbg;
    CSpatialMgr mgr;
    CTestFrame obj(eFrameType_Object, kOn, &gGroupOn), light(eFrameType_Light, kOn, &gGroupOn);
    obj.SetBox({0, 0, 0}, {1, 1, 1});
    light.SetBox({0, 0, 0}, {1, 1, 1});
    ASSERT_TRUE(mgr.RegisterFrame(&obj));
    ASSERT_TRUE(mgr.RegisterFrame(&light));
    ASSERT_TRUE(mgr.Update());
    mgr.mDebugFlags = CSpatialMgr::kDrawItems;
    mgr.DrawDebug();  // no debug object registered: nothing
    EXPECT_EQ(dbg.mLines, 0);
    vyn::dbg::AddGuiDebug(&dbg);
    mgr.DrawDebug();
    EXPECT_EQ(dbg.mLines, 2 * 36);  // both items' volumes, in item blue
    EXPECT_EQ(dbg.mBlue, dbg.mLines);
    EXPECT_EQ(obj.mDrawnMode, -1);
    mgr.mDebugFlags = CSpatialMgr::kDrawObjVol | CSpatialMgr::kDrawObjSphere;
    mgr.DrawDebug();
    EXPECT_EQ(obj.mDrawnMode, 3);
    EXPECT_EQ(light.mDrawnMode, -1);  // only objects draw themselves
    vyn::dbg::RemoveGuiDebug(&dbg);
}
