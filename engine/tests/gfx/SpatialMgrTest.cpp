#include "gfx/math/utils.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "numeric/vecmath.h"
#include "phy/col/FixedVolGeometry.h"
#include "NullGuiDebugObj.h"
#include "TestFrame.h"
#include "vyn/GuiDebug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {
namespace spatial_mgr_test {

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

// Accept every enabled frame of every type with its tree node: no frame has
// the test flag.
constexpr unsigned kNeverSet = 0x8000;
const CSpatialMgr::TQueryInfo kByNode[8] = {{0, 0, kNeverSet}, {0, 0, kNeverSet}, {0, 0, kNeverSet}, {0, 0, kNeverSet},
                                            {0, 0, kNeverSet}, {0, 0, kNeverSet}, {0, 0, kNeverSet}, {0, 0, kNeverSet}};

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
    EXPECT_FALSE(mgr.RegisterFrame(&f)); // already has a node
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
    EXPECT_EQ(out.size(), 2u); // appended, never reset
    EXPECT_EQ(f.mUpdates, 1);  // nothing queued: no refresh

    ASSERT_TRUE(mgr.Update());
    EXPECT_EQ(mgr.GetUpdatedCount(), 0u);
    mgr.UnregisterFrame(&f);
    EXPECT_EQ(f.mNode, nullptr);
    mgr.UnregisterFrame(&f); // no node: nothing happens
    ASSERT_TRUE(out.resize(0));
    ASSERT_TRUE(mgr.Query(kAll, out, ClipCube()));
    EXPECT_TRUE(out.empty());
}

TEST(SpatialMgr, DirtyQueue)
{
    CSpatialMgr mgr;
    CTestFrame a(0, kOn, &gGroupOn), b(0, kOn, &gGroupOn), c(0, kOn, &gGroupOn), d(0, kOn, &gGroupOn);
    for (CTestFrame* f : {&a, &b, &c}) ASSERT_TRUE(mgr.RegisterFrame(f));
    ASSERT_EQ(mgr.GetDirtyNodes().size(), 3u);
    EXPECT_TRUE(a.mNode->SetDirty());
    EXPECT_EQ(mgr.GetDirtyNodes().size(), 3u); // queued once
    mgr.UnregisterFrame(&a);
    ASSERT_EQ(mgr.GetDirtyNodes().size(), 2u);
    EXPECT_EQ(mgr.GetDirtyNodes()[0], c.mNode); // the last moved into its slot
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
    EXPECT_EQ(mgr.GetUpdatedCount(), 1u); // counted when the pass began
}

TEST(SpatialMgr, FlagFiltering)
{
    CSpatialMgr mgr;
    CTestFrame on(eFrameType_Object, kOn | kFrameVisible, &gGroupOn), off(eFrameType_Object, kFrameVisible, &gGroupOn),
        groupOff(eFrameType_Object, kOn | kFrameVisible, &gGroupOff),
        outsideUntested(eFrameType_Object, kOn | kFrameVisible, &gGroupOn),
        outsideTested(eFrameType_Object, kOn | kFrameVisible | kFrameCullable, &gGroupOn),
        light(eFrameType_Light, kOn, &gGroupOn), badType(12, kOn, &gGroupOn);
    for (CTestFrame* f : {&on, &off, &groupOff, &light, &badType}) f->SetBox({0, 0, 0}, {0.5f, 0.5f, 0.5f});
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
    for (const GVec4<float>& p : ClipCube().mPlanes) ASSERT_TRUE(cube.AddPlane(p));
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
    EXPECT_EQ(f.mNode->GetSphere().mRadius, 0.0f); // no volume yet
    for (auto& r : f.mNode->mVol.mRanges) r = {0, 1};
    TBoundingSphere<float> s = f.mNode->GetSphere();
    EXPECT_EQ(s.mCenter, (V3{0.5f, 0.5f, 0.5f}));
    EXPECT_NEAR(s.mRadius, std::sqrt(3.0f) / 2, 1e-6); // half the box diagonal, not the sum of nine widths

    f.SetSphere({3, -2, 7}, 2);
    f.UpdateSpatial(true);
    s = f.mNode->GetSphere();
    GVec3<float> v[48];
    unsigned count = 0;
    ASSERT_TRUE(phy::col::GetVertices(f.mNode->mVol, v, count, 9));
    ASSERT_GT(count, 0u);
    for (unsigned i = 0; i < count; ++i) EXPECT_LE(numeric::Length(numeric::Sub(v[i], s.mCenter)), s.mRadius * 1.0001f);
    EXPECT_LT(s.mRadius, 2 * 2.0f); // and reasonably tight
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
        phy::col::FixedDir::AddToRanges(V3{(c & 4) ? 1.5f : -0.5f, (c & 2) ? 2.f : -2.f, (c & 1) ? 0.5f : 0.f},
                                        vol.mRanges);
    phy::col::CConvexPolytope prism;
    ASSERT_TRUE(phy::col::CreatePolytope(prism, vol, {0, 0, 1}, 9));
    ASSERT_FALSE(prism.IsBounded());
    Frames out;
    ASSERT_TRUE(mgr.Query(kAll, out, prism));
    std::set<const ISpatialFrame*> expect;
    for (const auto& f : frames)
        if (f->mLo.x == 0) expect.insert(f.get());
    EXPECT_EQ(expect.size(), 20u);
    EXPECT_EQ(AsSet(out), expect);
}

TEST(SpatialMgr, DebugDrawingByFlags)
{
    struct CDbg : qortest::CNullGuiDebugObj {
        void DrawLine(const Vec3&, const Vec3&, const Vec4& c) override
        {
            mBlue += c.z == 1 && c.y == 0 ? 1 : 0;
            mLines++;
        }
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
    mgr.DrawDebug(); // no debug object registered: nothing
    EXPECT_EQ(dbg.mLines, 0);
    vyn::dbg::AddGuiDebug(&dbg);
    mgr.DrawDebug();
    EXPECT_EQ(dbg.mLines, 2 * 36); // both items' volumes, in item blue
    EXPECT_EQ(dbg.mBlue, dbg.mLines);
    EXPECT_EQ(obj.mDrawnMode, -1);
    mgr.mDebugFlags = CSpatialMgr::kDrawObjVol | CSpatialMgr::kDrawObjSphere;
    mgr.DrawDebug();
    EXPECT_EQ(obj.mDrawnMode, 3);
    EXPECT_EQ(light.mDrawnMode, -1); // only objects draw themselves
    vyn::dbg::RemoveGuiDebug(&dbg);
}

namespace {

// Whether the x, y, z box of v lies wholly on the outer side of p.
bool OutsidePlane(const phy::col::FixedVol<float>& v, const GVec4<float>& p)
{
    const float x = p.x < 0 ? v[0].mMin : v[0].mMax, y = p.y < 0 ? v[1].mMin : v[1].mMax,
                z = p.z < 0 ? v[2].mMin : v[2].mMax;
    return p.x * x + p.y * y + p.z * z + p.w < 0;
}

bool MeetsVol(const phy::col::FixedVol<float>& a, const phy::col::FixedVol<float>& b)
{
    for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k)
        if (!(a[k].mMin <= b[k].mMax && b[k].mMin <= a[k].mMax)) return false;
    return true;
}

} // namespace

// Frames moved at random, most a little (refitted into their tree nodes),
// some far, between queries through turned boxes as frustums and as
// polytopes, checked against a plain scan of the frames, for the moved index
// and for one built anew from the same boxes: every frame whose volume meets
// the query's bounding volume and lies inside every plane is found, whether
// its box is tested or it is taken with its tree node (which only the tree
// nodes' volumes can lose), and no tested frame found lies outside a plane.
// A box over the part of each refitted frame past its node's old volume
// finds the frame: only the nodes above, widened, lead there.
TEST(SpatialMgrProperty, MovedFramesAreFoundAsByAFreshIndex)
{
    for (const unsigned seed : {5u, 6u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-80, 80), size(0.3f, 2.f), unit(0, 1), nudge(-0.3f, 0.3f);
        constexpr unsigned kFrames = 700;
        CSpatialMgr mgr;
        std::vector<std::unique_ptr<CTestFrame>> frames;
        auto place = [](CTestFrame& f, V3 c, float s) {
            f.SetBox({c.x - s, c.y - s, c.z - s}, {c.x + s, c.y + s, c.z + s});
        };
        for (unsigned i = 0; i < kFrames; ++i) {
            frames.push_back(std::make_unique<CTestFrame>(eFrameType_Object, kOn, &gGroupOn));
            place(*frames.back(), {pos(rng), pos(rng) * 0.3f, pos(rng)}, size(rng));
            ASSERT_TRUE(mgr.RegisterFrame(frames.back().get()));
        }
        unsigned refitted = 0;
        for (unsigned round = 0; round < 12; ++round) {
            struct TLeaving {
                CTestFrame* mFrame;
                const phy::col::VolTree::Node* mNode;
                phy::col::FixedVol<float> mNodeVol; // before the refresh
            };
            std::vector<TLeaving> leaving;
            if (round > 0)
                for (auto& f : frames) {
                    if (unit(rng) < 0.4f) continue;
                    const V3 c{(f->mLo.x + f->mHi.x) * 0.5f, (f->mLo.y + f->mHi.y) * 0.5f,
                               (f->mLo.z + f->mHi.z) * 0.5f};
                    const float s = (f->mHi.x - f->mLo.x) * 0.5f;
                    if (unit(rng) < 0.9f)
                        place(*f, {c.x + nudge(rng), c.y + nudge(rng), c.z + nudge(rng)}, s);
                    else
                        place(*f, {pos(rng), pos(rng) * 0.3f, pos(rng)}, s);
                    ASSERT_TRUE(f->mNode->SetDirty());
                    if (!phy::col::Contains(f->mNode->mNode->mVol, f->GetVol()))
                        leaving.push_back({f.get(), f->mNode->mNode, f->mNode->mNode->mVol});
                }
            ASSERT_TRUE(mgr.Update());
            ASSERT_TRUE(mgr.Validate());
            for (const TLeaving& l : leaving) {
                if (l.mFrame->mNode->mNode != l.mNode) continue;
                ++refitted;
                // A box over the part of the refitted frame past its node's
                // old volume: only the widened nodes above can lead to it.
                const V3 lo = l.mFrame->mLo, hi = l.mFrame->mHi;
                float blo[3] = {lo.x, lo.y, lo.z};
                const float bhi[3] = {hi.x, hi.y, hi.z};
                unsigned k = 0;
                while (k < 3 && !(bhi[k] > l.mNodeVol[k].mMax)) ++k;
                if (k == 3) continue;
                blo[k] = std::max(blo[k], l.mNodeVol[k].mMax + (bhi[k] - l.mNodeVol[k].mMax) * 0.5f);
                TFrustum box;
                for (unsigned a = 0; a < 3; ++a) {
                    const float ex = a == 0, ey = a == 1, ez = a == 2;
                    box.mPlanes[2 * a] = {ex, ey, ez, -blo[a]};
                    box.mPlanes[2 * a + 1] = {-ex, -ey, -ez, bhi[a]};
                }
                for (const CSpatialMgr::TQueryInfo* info : {kAll, kByNode}) {
                    Frames found;
                    ASSERT_TRUE(mgr.Query(info, found, box));
                    ASSERT_EQ(AsSet(found).count(l.mFrame), 1u)
                        << "round " << round << (info == kAll ? " tested" : " by node");
                }
            }

            CSpatialMgr fresh;
            std::vector<std::unique_ptr<CTestFrame>> twins;
            std::map<const ISpatialFrame*, unsigned> index;
            for (unsigned i = 0; i < kFrames; ++i) {
                twins.push_back(std::make_unique<CTestFrame>(*frames[i]));
                twins.back()->mNode = nullptr;
                ASSERT_TRUE(fresh.RegisterFrame(twins.back().get()));
                index[frames[i].get()] = i;
                index[twins.back().get()] = i;
            }
            for (unsigned q = 0; q < 8; ++q) {
                // A box of random size and turn as six planes facing in.
                const float a = unit(rng) * 6.2831853f, b = unit(rng) * 6.2831853f;
                const V3 u0{std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b)};
                const V3 u1{-std::sin(a), std::cos(a), 0};
                const V3 u2{u0.y * u1.z - u0.z * u1.y, u0.z * u1.x - u0.x * u1.z, u0.x * u1.y - u0.y * u1.x};
                const V3 c{pos(rng), pos(rng) * 0.3f, pos(rng)};
                TFrustum frustum;
                phy::col::CConvexPolytope poly;
                unsigned p = 0;
                for (const V3& u : {u0, u1, u2}) {
                    const float h = 2.f + 30.f * unit(rng), uc = u.x * c.x + u.y * c.y + u.z * c.z;
                    for (const float sign : {1.f, -1.f}) {
                        frustum.mPlanes[p] = {sign * u.x, sign * u.y, sign * u.z, h - sign * uc};
                        ASSERT_TRUE(poly.AddPlane(frustum.mPlanes[p]));
                        ++p;
                    }
                }
                ASSERT_TRUE(poly.IsBounded());
                for (const bool asFrustum : {true, false}) {
                    const phy::col::FixedVol<float> qv =
                        asFrustum ? CSpatialMgr::GetQueryVol(frustum) : poly.GetFixedVol();
                    std::set<unsigned> must, may;
                    for (unsigned i = 0; i < kFrames; ++i) {
                        const phy::col::FixedVol<float> v = frames[i]->GetVol();
                        bool out = false;
                        for (const GVec4<float>& pl : frustum.mPlanes) out = out || OutsidePlane(v, pl);
                        if (!out) may.insert(i);
                        if (!out && MeetsVol(v, qv)) must.insert(i);
                    }
                    for (CSpatialMgr* m : {&mgr, &fresh})
                        for (const CSpatialMgr::TQueryInfo* info : {kAll, kByNode}) {
                            Frames found;
                            ASSERT_TRUE(asFrustum ? m->Query(info, found, frustum) : m->Query(info, found, poly));
                            std::set<unsigned> got;
                            for (const ISpatialFrame* f : found) got.insert(index.at(f));
                            ASSERT_EQ(got.size(), found.size());
                            ASSERT_TRUE(std::includes(got.begin(), got.end(), must.begin(), must.end()))
                                << "round " << round << " query " << q << (m == &mgr ? " moved" : " fresh")
                                << (info == kAll ? " tested" : " by node");
                            if (info == kAll)
                                ASSERT_TRUE(std::includes(may.begin(), may.end(), got.begin(), got.end()))
                                    << "round " << round << " query " << q << (m == &mgr ? " moved" : " fresh");
                        }
                }
            }
            for (auto& t : twins) fresh.UnregisterFrame(t.get());
        }
        EXPECT_GT(refitted, 0u); // the refit path ran
    }
}

// A refit that no finished walk carried up the tree (as a stopped walk
// leaves it) is carried up by the next query, though no frame moved since.
TEST(SpatialMgr, QueryCarriesUpRefitsLeftWithoutMoves)
{
    CSpatialMgr mgr;
    std::vector<std::unique_ptr<CTestFrame>> frames;
    for (unsigned i = 0; i < 200; ++i) {
        frames.push_back(std::make_unique<CTestFrame>(eFrameType_Object, kOn, &gGroupOn));
        frames.back()->SetBox({float(i), float(i % 10), 0}, {float(i) + 0.5f, float(i % 10) + 0.5f, 1});
        ASSERT_TRUE(mgr.RegisterFrame(frames.back().get()));
    }
    ASSERT_TRUE(mgr.Update());
    ASSERT_NE(mgr.GetRoot()->mChild0, nullptr); // split: the frame's leaf lies below the root
    CTestFrame& f = *frames.back();
    const phy::col::VolTree::Node* leaf = f.mNode->mNode;
    ASSERT_NE(leaf, mgr.GetRoot());
    const float oldMax = mgr.GetRoot()->mVol[0].mMax;
    ASSERT_EQ(oldMax, f.mHi.x);
    // Half the leaf's slack past the whole scene along x.
    const float dx = (leaf->mLimit[0].mMax - leaf->mVol[0].mMax) * 0.5f;
    ASSERT_GT(dx, 0.f);
    f.SetBox({f.mLo.x + dx, f.mLo.y, f.mLo.z}, {f.mHi.x + dx, f.mHi.y, f.mHi.z});
    f.mNode->mVol = f.GetVol();
    EXPECT_FALSE(mgr.RefitItem(f.mNode));
    ASSERT_EQ(f.mNode->mNode, leaf);
    ASSERT_TRUE(mgr.HasRefits());
    ASSERT_TRUE(mgr.GetDirtyNodes().empty());
    // A box that meets only the moved part of the frame.
    const V3 lo{oldMax + dx * 0.25f, f.mLo.y, f.mLo.z}, hi{f.mHi.x, f.mHi.y, f.mHi.z};
    TFrustum box;
    box.mPlanes[0] = {1, 0, 0, -lo.x};
    box.mPlanes[1] = {-1, 0, 0, hi.x};
    box.mPlanes[2] = {0, 1, 0, -lo.y};
    box.mPlanes[3] = {0, -1, 0, hi.y};
    box.mPlanes[4] = {0, 0, 1, -lo.z};
    box.mPlanes[5] = {0, 0, -1, hi.z};
    for (const CSpatialMgr::TQueryInfo* info : {kAll, kByNode}) {
        Frames out;
        ASSERT_TRUE(mgr.Query(info, out, box));
        EXPECT_EQ(AsSet(out).count(&f), 1u);
        EXPECT_FALSE(mgr.HasRefits());
    }
    EXPECT_TRUE(mgr.Validate());
}

} // namespace spatial_mgr_test
} // namespace
