// Random scenes against a brute-force oracle: seeded boxes and spheres go
// through random inserts, moves, removals and flag changes; after each round
// a few dozen random frusta and polytopes query the index.
//
// A query is conservative, so the oracle gives two bounds for each query:
// every frame that passes the flag filter, lies inside no plane's outer side
// and meets the query's bounding volume must be returned; no frame may be
// returned that fails the filter, or that is tested (its test flags set) and
// lies wholly outside a plane. Nothing is returned twice. After each round's
// first query the tree's invariants hold.

#include "gfx/math/utils.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "numeric/vecmath.h"
#include "phy/col/FixedVolGeometry.h"
#include "TestFrame.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {
namespace spatial_property_test {

using namespace qor;
using namespace qor::gfx;
using qortest::CTestFrame;
using V3 = GVec3<float>;
using Frames = dtl::vector<const ISpatialFrame*>;
using phy::col::FixedVol;

namespace {

// Tests only the box corner farthest along the plane's normal: if that is on the negative side,
// the whole box is. For plane (1, 0, 0, -2) and x from 0 to 1 the value is 1 - 2 = -1, so outside.
// A box that just touches the plane gives 0 and is not outside.
bool Outside(const FixedVol<float>& v, const GVec4<float>& p)
{
    const float xp = std::signbit(p.x) ? v[0].mMin : v[0].mMax;
    const float yp = std::signbit(p.y) ? v[1].mMin : v[1].mMax;
    const float zp = std::signbit(p.z) ? v[2].mMin : v[2].mMax;
    return p.x * xp + p.y * yp + p.z * zp + p.w < 0;
}

// Owns the frames and the group flags they point to, so a scene must stay in place while its
// frames live. Frames are held by pointer, which keeps their addresses valid when mFrames grows.
class CScene {
public:
    explicit CScene(unsigned seed) : mRng(seed) {}

    float U(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(mRng); }
    // Draws from 0 to n - 1, so n must not be 0. As a condition, N(10) holds nine times in ten.
    unsigned N(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(mRng); }
    V3 P(float r) { return {U(-r, r), U(-r, r), U(-r, r)}; }

    void Shape(CTestFrame& f)
    {
        // One shape in twenty is large. A box is deliberately lopsided about c: with size 10 and
        // factors 0.5 and 0.3 it spans -10 to 3 in x, -5 to 10 in y and -10 to 10 in z.
        const float size = N(20) == 0 ? U(20, 80) : U(0.2f, 12);
        const V3 c = P(220);
        if (N(2))
            f.SetSphere(c, size);
        else
            f.SetBox(numeric::Sub(c, V3{size, U(0.1f, 1) * size, size}),
                     numeric::Add(c, V3{U(0.1f, 1) * size, size, size}));
    }
    unsigned RandomFlags()
    {
        unsigned f = N(10) ? kFrameEnabled : 0;
        for (unsigned bit : {kFrameVisible, kFrameShadowCaster, kFrameCullable})
            if (N(3)) f |= bit;
        return f;
    }
    // Leaves registration to the caller; mFrames keeps ownership of the returned frame.
    CTestFrame* NewFrame()
    {
        auto f = std::make_unique<CTestFrame>(N(9), RandomFlags(), &mGroups[N(3)]); // type 8: beyond the table
        Shape(*f);
        mFrames.push_back(std::move(f));
        return mFrames.back().get();
    }

    TFrustum RandomFrustum()
    {
        GMat4x4<float> proj, view;
        const V3 eye = P(250);
        V3 target = P(150);
        // An eye and target almost in the same place give no usable view direction, so the target
        // is then set ten units down z.
        if (numeric::Length(numeric::Sub(target, eye)) < 1) target = numeric::Add(eye, V3{0, 0, -10});
        SetLookAt(eye, target, view);
        if (N(4)) {
            const float n = U(0.1f, 5);
            math::SetToPerspectiveFovY(U(0.3f, 2.0f), U(0.5f, 2), n, n + U(50, 600), eCoordSystem_RightHanded, proj);
        } else {
            // The near distance may be negative here, putting the near plane behind the eye, which
            // the perspective case must avoid.
            const float w = U(10, 200), h = U(10, 200), n = U(-50, 50);
            math::SetToProjectionOrthoOffCenter(-w, w * U(0.2f, 1), -h, h, n, n + U(20, 400), eCoordSystem_RightHanded,
                                                proj);
        }
        return TFrustum(Multiply(proj, view));
    }

    phy::col::CConvexPolytope RandomPolytope()
    {
        phy::col::CConvexPolytope poly;
        if (N(3) == 0) {
            // The shadow phase's kind: a volume swept along a direction.
            auto vol = FixedVol<float>::Empty();
            const V3 c = P(150);
            const float s = U(5, 80);
            float sums[9] = {};
            phy::col::FixedDir::AddToRanges(c, s, vol.mRanges, sums);
            // Raises the lower ends of the ranges after x, y and z, so that opposite sides of the
            // volume differ.
            for (unsigned k = 3; k < 9; ++k) vol[k].mMin += U(0, 0.25f) * s;
            const V3 dir = numeric::Normalize(P(1));
            // EXPECT, since ASSERT cannot return from a function with a result; the test's
            // HasFailure check after the query stops the run.
            EXPECT_TRUE(phy::col::CreatePolytope(poly, vol, dir, 9));
            return poly;
        }
        const V3 c = P(150);
        // Each plane has c on its inner side at distance r, at least 10, so the planes always
        // share some space around c. They need not close it off, and the caller handles an
        // unbounded result.
        const unsigned count = 4 + N(20);
        for (unsigned i = 0; i < count; ++i) {
            const V3 n = numeric::Normalize(P(1)); // inward normal
            const float r = U(10, 120);
            (void)poly.AddPlane({n.x, n.y, n.z, r - numeric::Dot(n, c)});
        }
        return poly;
    }

    static void SetLookAt(const V3& eye, const V3& target, GMat4x4<float>& view)
    {
        const V3 d = numeric::Normalize(numeric::Sub(target, eye));
        // Within about 26 degrees of the y axis, y would be nearly parallel to the view direction
        // and could not serve as up.
        const V3 up = std::fabs(d.y) > 0.9f ? V3{1, 0, 0} : V3{0, 1, 0};
        math::SetToLookAt(eye, target, up, eCoordSystem_RightHanded, view);
    }

    void RandomInfo(CSpatialMgr::TQueryInfo* info)
    {
        const unsigned bits[4] = {kFrameVisible, kFrameShadowCaster, kFrameCullable, kFrameEnabled};
        for (unsigned t = 0; t < 8; ++t) {
            info[t] = {0, 0, 0};
            for (unsigned b : bits) {
                // A single draw decides both masks, so no bit is both required and excluded. The
                // enabled flag is never excluded: only enabled frames can be returned, so that
                // type would have no results.
                const unsigned r = N(6);
                if (r == 0)
                    info[t].mRequiredFlags |= b;
                else if (r == 1 && b != kFrameEnabled)
                    info[t].mExcludedFlags |= b;
                // Drawn apart from the filter, so a mask can stay 0, which makes every frame of
                // the type tested.
                if (N(3) == 0) info[t].mTestFlags |= b;
            }
        }
    }

    // Checks one query's result against the oracle's two bounds.
    void Check(const CSpatialMgr::TQueryInfo* info, const Frames& got, const GVec4<float>* planes, unsigned planeCount,
               const FixedVol<float>& queryVol, const char* what)
    {
        std::set<const ISpatialFrame*> result(got.begin(), got.end());
        ASSERT_EQ(result.size(), got.size()) << what << ": a frame returned twice";
        unsigned mustCount = 0;
        for (const auto& f : mFrames) {
            if (!f->mNode) continue;
            const auto fi = f->GetSpatialInfo();
            // The type check must come before the table lookups, because type 8 would read past
            // the eight entries.
            const bool pass = (fi.mFlags & kFrameEnabled) && (fi.mGroupFlags & kFrameEnabled) && fi.mType < 8 &&
                              (fi.mFlags & info[fi.mType].mRequiredFlags) == info[fi.mType].mRequiredFlags &&
                              (fi.mFlags & info[fi.mType].mExcludedFlags) == 0;
            const FixedVol<float> vol = f->GetVol();
            bool planesOk = true;
            for (unsigned j = 0; j < planeCount && planesOk; ++j) planesOk = !Outside(vol, planes[j]);
            // Type 8 borrows entry 0 just to keep the read in bounds; pass is already false for
            // it.
            const bool tested = (fi.mFlags & info[fi.mType < 8 ? fi.mType : 0].mTestFlags) ==
                                info[fi.mType < 8 ? fi.mType : 0].mTestFlags;
            // An untested frame may come along with its tree node even when it lies outside a
            // plane, so only the filter binds it.
            const bool may = pass && (!tested || planesOk);
            // A frame inside the planes that misses the query's bounding volume is allowed but not
            // demanded.
            const bool must = pass && planesOk && phy::col::Overlaps(vol, queryVol);
            const bool returned = result.count(f.get()) != 0;
            mustCount += must;
            if (returned && !may)
                ADD_FAILURE() << what << ": returned a frame that fails the filter or lies outside a plane";
            if (must && !returned) ADD_FAILURE() << what << ": missed a frame that meets the query";
            // Stops at the first failure instead of reporting one for each remaining frame.
            if (::testing::Test::HasFailure()) return;
        }
        mFound += mustCount;
    }

    std::mt19937 mRng;
    unsigned mGroups[3] = {kFrameEnabled, kFrameEnabled, kFrameEnabled};
    std::vector<std::unique_ptr<CTestFrame>> mFrames;
    unsigned mFound = 0;
};

} // namespace

TEST(SpatialMgrProperty, QueriesAgreeWithTheBruteForceOracle)
{
    for (const unsigned seed : {101u, 202u}) {
        SCOPED_TRACE(seed);
        CScene s(seed);
        // Declared after the scene, so it is destroyed before the frames registered with it.
        CSpatialMgr mgr;
        ASSERT_TRUE(mgr.IsReady());
        for (unsigned i = 0; i < 3000; ++i) ASSERT_TRUE(mgr.RegisterFrame(s.NewFrame()));
        unsigned queries = 0;
        for (unsigned round = 0; round < 8; ++round) {
            SCOPED_TRACE(round);
            if (round > 0) {
                for (unsigned op = 0; op < 600; ++op) {
                    CTestFrame& f = *s.mFrames[s.N(static_cast<unsigned>(s.mFrames.size()))];
                    const unsigned r = s.N(10);
                    if (r < 5) { // move
                        s.Shape(f);
                        // Without this the index would keep the old volume. An unregistered frame
                        // has no node to queue.
                        if (f.mNode) ASSERT_TRUE(f.mNode->SetDirty());
                    } else if (r < 7) { // remove or insert again
                        if (f.mNode)
                            mgr.UnregisterFrame(&f);
                        else
                            ASSERT_TRUE(mgr.RegisterFrame(&f));
                    } else if (r < 9) {
                        // Nothing is queued for a flag change, yet Check reads the new flags at
                        // once, so queries must see them too.
                        f.mFlags = s.RandomFlags();
                    } else {
                        ASSERT_TRUE(mgr.RegisterFrame(s.NewFrame()));
                    }
                }
                // Flips one group for all frames pointing to it, again without telling the index.
                s.mGroups[s.N(3)] ^= kFrameEnabled;
            }
            for (unsigned q = 0; q < 20; ++q) {
                CSpatialMgr::TQueryInfo info[8];
                s.RandomInfo(info);
                Frames out;
                const TFrustum fr = s.RandomFrustum();
                ASSERT_TRUE(mgr.Query(info, out, fr));
                // Checked after the query because the query is what applies the queued moves to
                // the tree.
                if (q == 0) ASSERT_TRUE(mgr.Validate());
                s.Check(info, out, fr.mPlanes, 6, CSpatialMgr::GetQueryVol(fr), "frustum");
                // A failed ASSERT inside Check leaves only Check, so the test has to stop itself
                // here.
                ASSERT_FALSE(HasFailure());

                const phy::col::CConvexPolytope poly = s.RandomPolytope();
                // Query appends, so the frustum's results must be cleared first.
                ASSERT_TRUE(out.resize(0));
                ASSERT_TRUE(mgr.Query(info, out, poly));
                FixedVol<float> qv;
                if (poly.IsBounded()) {
                    qv = poly.GetFixedVol();
                } else {
                    // With no finite bounds the ranges cover everything, so the planes alone
                    // decide what must be found.
                    for (auto& r : qv.mRanges) r = {-FLT_MAX, FLT_MAX};
                }
                s.Check(info, out, poly.mPlanes, poly.mCount, qv, "polytope");
                ASSERT_FALSE(HasFailure());
                queries += 2;
            }
        }
        // For each seed, 8 rounds of 20 frustum and polytope pairs make 320.
        EXPECT_EQ(queries, 320u);
        // Guards against passing on queries that demanded almost nothing.
        EXPECT_GT(s.mFound, 1000u); // the queries do find things
    }
}

} // namespace spatial_property_test
} // namespace
