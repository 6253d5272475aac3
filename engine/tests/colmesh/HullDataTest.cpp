// The hull data a descriptor keeps from its load answers as data built for
// each query: the same edges, arcs and inner ball, and through the pair
// search the same contacts bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "cooked_mesh.h"
#include "phy/col/ColVec.h"
#include "phy/col/ConvexHullData.h"
#include "phy/col/ConvexPairScratch.h"
#include "phy/col/TestContact.h"
#include "phy/col/TestContactConvex.h"

namespace {

using namespace qor;
using namespace qor::phy;
using namespace qor::phy::col;
using namespace qor::phy::col::vec;
namespace cook = qor::tools::phycook;

// Checks the hull data kept by a descriptor against the same data worked out anew, first the
// edges, arcs and inner ball, then the contacts of the whole pair search. Vectors are compared by
// their bytes, so even 0 and -0 count as different: both routes must do the same arithmetic in the
// same order, not just come close. The three hulls from Hulls() feed all the tests, and an open
// grid and an unloaded descriptor stand for the meshes that keep no such data.
bool Same(const V3& a, const V3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A round hull with many faces, a box whose face diagonals are flat edges, and a tetrahedron, the
// smallest closed hull, lying off-centre from its origin. Holding them by pointer keeps each
// descriptor's address fixed while the vector grows.
std::vector<std::unique_ptr<qortest::TCookedMesh>> Hulls()
{
    std::vector<std::unique_ptr<qortest::TCookedMesh>> hulls;
    hulls.push_back(std::make_unique<qortest::TCookedMesh>(cook::MakeHull(cook::SpherePoints(32, 1.0f))));
    hulls.push_back(std::make_unique<qortest::TCookedMesh>(cook::MakeBox({0.8f, 0.3f, 0.5f})));
    hulls.push_back(
        std::make_unique<qortest::TCookedMesh>(cook::MakeHull({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2f, 0.3f, 0.9f}})));
    return hulls;
}

TEST(HullData, KeptOnlyForClosedConvexMeshes)
{
    for (const auto& h : Hulls()) EXPECT_NE(h->mDesc.GetHullData(), nullptr);
    const qortest::TCookedMesh ground(cook::MakeGrid(4, 4, 1.0f));
    EXPECT_FALSE(ground.mDesc.mIsClosed);
    EXPECT_EQ(ground.mDesc.GetHullData(), nullptr);
    const CTriMesh_Descriptor unloaded;
    EXPECT_EQ(unloaded.GetHullData(), nullptr);
}

TEST(HullData, EdgesAndBallMatchTheDescriptorsOwn)
{
    const GMat3x4<float> M = qortest::AxisAnglePose({0.3f, -1.1f, 0.7f}, {0.5f, 0.25f, -2.0f});
    for (const auto& h : Hulls()) {
        const CTriMesh_Descriptor& D = h->mDesc;
        // Relies on each hull having kept data, which the test above checks; a null here would be
        // dereferenced.
        const detail::THullData& kept = *D.GetHullData();
        V3 centre;
        float radius;
        detail::InnerBall(D, centre, radius);
        EXPECT_TRUE(Same(kept.mCentre, centre));
        EXPECT_EQ(kept.mRadius, radius);
        EXPECT_GT(radius, 0.0f);
        // Every frame, both signs, with and without slabs that cut some
        // edges away.
        detail::TSlabs slabs;
        // The slab values are indexed by vertex, so they are pushed in vertex order, x as g and y
        // as h. With these limits the box's edges at x = -0.8 lie wholly below -0.1.
        for (unsigned v = 0; v < D.mNumVertices; ++v) {
            slabs.mG.push_back(D.VertexPos(v).x);
            slabs.mH.push_back(D.VertexPos(v).y);
        }
        slabs.mGLo = -0.1f;
        slabs.mGHi = 0.4f;
        // An infinite limit leaves this side open, so one slab is bounded on both sides and the
        // other just from above.
        slabs.mHLo = -INFINITY;
        slabs.mHHi = 0.2f;
        // Two poses, two signs and two slab choices make 8 loads per hull. The casts are needed
        // because a braced list in a range-for must have elements of one type, which a bare
        // nullptr would break.
        for (const GMat3x4<float>* pose : {static_cast<const GMat3x4<float>*>(nullptr), &M})
            for (const bool negate : {false, true})
                for (const detail::TSlabs* s :
                     {static_cast<const detail::TSlabs*>(nullptr), static_cast<const detail::TSlabs*>(&slabs)}) {
                    detail::TSoAArcs fromKept, fromDesc;
                    fromKept.Load(kept.mEdges, pose, negate, s);
                    fromDesc.Load(D, pose, negate, s);
                    // Stops the test on a mismatch, since the loop below indexes both lists by the
                    // same i. The edges must therefore also come in the same order.
                    ASSERT_EQ(fromKept.mEdges.size(), fromDesc.mEdges.size());
                    // Without this, slabs that cut away every edge would let the comparison pass
                    // on two empty lists.
                    EXPECT_FALSE(fromKept.mEdges.empty());
                    for (std::size_t i = 0; i < fromKept.mEdges.size(); ++i) {
                        const detail::TEdgeAxis &a = fromKept.mEdges[i], &b = fromDesc.mEdges[i];
                        EXPECT_EQ(a.mFace, b.mFace);
                        EXPECT_EQ(a.mEdge, b.mEdge);
                        EXPECT_EQ(a.mOpen, b.mOpen);
                        EXPECT_TRUE(Same(a.mStart, b.mStart) && Same(a.mDir, b.mDir) &&
                                    Same(a.mArc.mFirst, b.mArc.mFirst) && Same(a.mArc.mSecond, b.mArc.mSecond) &&
                                    Same(a.mArc.mCross, b.mArc.mCross))
                            << "edge " << i;
                    }
                    EXPECT_EQ(fromKept.mCx, fromDesc.mCx);
                    EXPECT_EQ(fromKept.mOpen, fromDesc.mOpen);
                }
    }
}

TEST(HullData, PairSearchAnswersAsWithDataBuiltPerQuery)
{
    const auto hulls = Hulls();
    // A fixed seed makes the run repeatable. The generator is shared by all the loops, so changing
    // the hulls or the pose count shifts the poses of later pairs.
    std::mt19937 rng(77);
    qortest::TPosePairs poses(0.2f, 2.5f);
    unsigned hits = 0;
    // Both orders of a pair are tried, and each hull against itself: 3 * 3 * 200 = 1800 poses.
    for (std::size_t a = 0; a < hulls.size(); ++a)
        for (std::size_t b = 0; b < hulls.size(); ++b)
            for (unsigned k = 0; k < 200; ++k) {
                const CTriMesh_Descriptor& A = hulls[a]->mDesc;
                const CTriMesh_Descriptor& B = hulls[b]->mDesc;
                GMat3x4<float> MA, MB;
                poses.Next(rng, {0, 0, 0}, MA, MB);
                // Cleared for each pose, so nothing left from an earlier contact can enter the
                // comparison.
                TContactManifold kept{}, fresh{};
                const bool hitKept = ContactConvexTriMeshVsConvexTriMesh(MA, A, MB, B, kept, nullptr);
                const bool hitFresh = detail::ContactConvexTriMeshVsConvexTriMesh_Fresh(MA, A, MB, B, fresh, nullptr);
                const std::string where =
                    "hulls " + std::to_string(a) + "," + std::to_string(b) + " pose " + std::to_string(k);
                ASSERT_EQ(hitKept, hitFresh) << where;
                // On a miss the two answers already agree, and the manifolds are not compared.
                if (!hitKept) continue;
                ++hits;
                EXPECT_TRUE(Same(kept.mNormal, fresh.mNormal)) << where;
                EXPECT_EQ(kept.mDepth, fresh.mDepth) << where;
                ASSERT_EQ(kept.mNumPoints, fresh.mNumPoints) << where;
                for (unsigned i = 0; i < kept.mNumPoints; ++i)
                    EXPECT_TRUE(Same(kept.mPoints[i].mPointA, fresh.mPoints[i].mPointA) &&
                                Same(kept.mPoints[i].mPointB, fresh.mPoints[i].mPointB))
                        << where << " point " << i;
            }
    // Guards against a run that compares mostly misses: more than 300 of the 1800 poses, a sixth,
    // must touch.
    EXPECT_GT(hits, 300u);
}

} // namespace
