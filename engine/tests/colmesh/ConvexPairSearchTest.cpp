// The pruned mesh-against-mesh search answers as the exhaustive one does:
// over seeded poses of cooked hulls (round, boxy, stretched, a tetrahedron),
// from deep overlap through touching to apart, the same verdict, normal,
// depth and points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "cooked_mesh.h"
#include "phy/col/ColVec.h"
#include "phy/col/TestContact.h"
#include "phy/col/TestContactConvex.h"

namespace {

using namespace qor;
using namespace qor::phy;
using namespace qor::phy::col;
using namespace qor::phy::col::vec;
namespace cook = qor::tools::phycook;

// Points of a round hull stretched along the axes (no four on one plane
// stays true under the stretch).
std::vector<V3> Stretched(unsigned n, const V3& scale)
{
    // Scaling each axis by a nonzero factor keeps the hull's shape generic; a zero factor would
    // flatten all points onto one plane.
    std::vector<V3> out = cook::SpherePoints(n, 1.0f);
    for (V3& p : out) p = {p.x * scale.x, p.y * scale.y, p.z * scale.z};
    return out;
}

TEST(ConvexPairSearch, PrunedSearchMatchesTheExhaustiveOne)
{
    // The fixed seed repeats the same sequence on each run, so the hull and pose numbers in a
    // failure message lead back to the same case.
    std::mt19937 rng(2024);
    // Held by pointer, so a growing vector moves only the pointers and each mesh stays at its
    // address.
    std::vector<std::unique_ptr<qortest::TCookedMesh>> hulls;
    hulls.push_back(std::make_unique<qortest::TCookedMesh>(cook::MakeHull(cook::SpherePoints(32, 1.0f))));
    hulls.push_back(std::make_unique<qortest::TCookedMesh>(cook::MakeBox({0.8f, 0.3f, 0.5f})));
    hulls.push_back(std::make_unique<qortest::TCookedMesh>(cook::MakeHull(Stretched(24, {1.5f, 0.4f, 0.7f}))));
    hulls.push_back(
        std::make_unique<qortest::TCookedMesh>(cook::MakeHull({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2f, 0.3f, 0.9f}})));
    for (std::size_t i = 0; i < hulls.size(); ++i)
        ASSERT_TRUE(hulls[i]->mDesc.mIsConvex && hulls[i]->mDesc.mIsClosed) << "hull " << i;
    qortest::TPosePairs poses(0.2f, 3.0f);
    unsigned hits = 0, misses = 0;
    // Ordered pairs, so each hull takes both the A and the B side and also meets itself.
    for (std::size_t a = 0; a < hulls.size(); ++a)
        for (std::size_t b = 0; b < hulls.size(); ++b)
            for (unsigned k = 0; k < 300; ++k) {
                const CTriMesh_Descriptor& A = hulls[a]->mDesc;
                const CTriMesh_Descriptor& B = hulls[b]->mDesc;
                GMat3x4<float> MA, MB;
                // Drawn before the early continue below, so a miss does not shift the random
                // sequence for later poses.
                poses.Next(rng, {0.1f, -0.2f, 0.3f}, MA, MB);
                TContactManifold fast{}, plain{};
                const bool hitFast = ContactConvexTriMeshVsConvexTriMesh(MA, A, MB, B, fast, nullptr);
                const bool hitPlain =
                    detail::ContactConvexTriMeshVsConvexTriMesh_Exhaustive(MA, A, MB, B, plain, nullptr);
                const std::string where =
                    "hulls " + std::to_string(a) + "," + std::to_string(b) + " pose " + std::to_string(k);
                // Fatal, because from here on hitFast speaks for both searches and both manifolds
                // must be filled.
                ASSERT_EQ(hitFast, hitPlain) << where;
                if (!hitFast) {
                    ++misses;
                    continue;
                }
                ++hits;
                EXPECT_LE(Length(fast.mNormal - plain.mNormal), 1e-5f) << where;
                EXPECT_NEAR(fast.mDepth, plain.mDepth, 1e-5f) << where;
                // Fatal, since the loop indexes both point arrays by the fast count. Points are
                // compared by index, so their order must agree too.
                ASSERT_EQ(fast.mNumPoints, plain.mNumPoints) << where;
                for (unsigned i = 0; i < fast.mNumPoints; ++i) {
                    EXPECT_LE(Length(fast.mPoints[i].mPointA - plain.mPoints[i].mPointA), 1e-5f)
                        << where << " point " << i;
                    EXPECT_NEAR(fast.mPoints[i].mDepth, plain.mPoints[i].mDepth, 1e-5f) << where << " point " << i;
                }
            }
    // The poses cover both answers well.
    EXPECT_GT(hits, 1000u);
    // Out of 16 ordered pairs times 300 poses, 4800 in all; the two floors stop the test from
    // passing on poses that nearly all hit or all miss.
    EXPECT_GT(misses, 1000u);
}

// Two long boxes crossed edge to edge: every face axis overlaps, so only
// the pair of top and bottom edges tells apart from touching.
TEST(ConvexPairSearch, CrossedEdgesSeparateOrTouchAlongTheirCommonNormal)
{
    const qortest::TCookedMesh boxA(cook::MakeBox({2.0f, 0.5f, 0.5f})), boxB(cook::MakeBox({0.5f, 2.0f, 0.5f}));
    // Half the diagonal of the 1 by 1 cross-section, about 0.7071: how far an edge lies above or
    // below the centre once the box is rolled by 45 degrees.
    const float ridge = 0.5f * std::sqrt(2.0f);
    const struct {
        // Height of B's bottom edge over A's top edge; negative means they interpenetrate by that
        // much.
        float gap;
        bool touch;
    } cases[] = {{0.05f, false}, {0.01f, false}, {-0.01f, true}, {-0.05f, true}};
    for (const auto& c : cases) {
        const GMat3x4<float> MA = qortest::AxisAnglePose({0.785398f, 0, 0}, {0, 0, 0});
        // A's top edge runs along x at z = 0.7071 and B's bottom edge along y at 0.7071 + gap. The
        // small sideways shift keeps the crossing well inside both 4-long edges.
        const GMat3x4<float> MB = qortest::AxisAnglePose({0, 0.785398f, 0}, {0.1f, -0.2f, 2.0f * ridge + c.gap});
        TContactManifold fast{}, plain{};
        const bool hitFast = ContactConvexTriMeshVsConvexTriMesh(MA, boxA.mDesc, MB, boxB.mDesc, fast, nullptr);
        const bool hitPlain =
            detail::ContactConvexTriMeshVsConvexTriMesh_Exhaustive(MA, boxA.mDesc, MB, boxB.mDesc, plain, nullptr);
        // Each search is held to the known answer, so a mistake shared by both still shows.
        EXPECT_EQ(hitFast, c.touch) << c.gap;
        EXPECT_EQ(hitPlain, c.touch) << c.gap;
        if (!hitFast || !hitPlain) continue;
        // A gap of -0.05 must give a depth of 0.05; the face axes overlap by more than 1, so
        // choosing one would fail here.
        EXPECT_NEAR(fast.mDepth, -c.gap, 1e-4f) << c.gap;
        // The cross product of an x edge and a y edge is along z; the sign is left open here, and
        // the next check makes both searches agree on it.
        EXPECT_NEAR(std::fabs(fast.mNormal.z), 1.0f, 1e-4f) << c.gap;
        EXPECT_LE(Length(fast.mNormal - plain.mNormal), 1e-5f) << c.gap;
    }
}

} // namespace
