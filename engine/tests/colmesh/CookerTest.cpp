// What the cooker derives from a triangle list and how the descriptor reads
// it back: codes from dihedral angles, neighbours, each vertex's face,
// closed and convex data against closed forms; lists that cannot be a mesh
// are refused with a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cooked_mesh.h"
#include "phy/col/ColVec.h"

namespace {

using namespace qor;
using namespace qor::phy;
using namespace qor::phy::col::vec;
namespace cook = qor::tools::phycook;

unsigned CountEdges(const CTriMesh_Descriptor& d, unsigned code)
{
    unsigned n = 0;
    for (unsigned f = 0; f < d.mNumFaces; ++f)
        for (unsigned e = 0; e < 3; ++e) n += d.mFaces[f].EdgeCode(e) == code;
    return n;
}

TEST(Cooker, BoxClosedDataAndCodes)
{
    // Box of full sizes 2, 4, 6: volume 48, inertia m (b^2 + c^2) / 12 with
    // the full edge lengths, m = volume at unit density.
    qortest::TCookedMesh box(cook::MakeBox({1, 2, 3}));
    const CTriMesh_Descriptor& d = box.mDesc;
    ASSERT_TRUE(d.mIsValid);
    EXPECT_TRUE(d.mIsClosed);
    EXPECT_TRUE(d.mIsConvex);
    EXPECT_TRUE(d.mIsConnected);
    EXPECT_NEAR(d.mVolume, 48.0f, 1e-4f);
    for (float c : d.mLocalCoM) EXPECT_NEAR(c, 0.0f, 1e-5f);
    const float expect[9] = {48.0f * (16 + 36) / 12, 0, 0, 0, 48.0f * (4 + 36) / 12, 0, 0, 0, 48.0f * (4 + 16) / 12};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(d.mNormalizedLocalInertia[i], expect[i], 1e-3f) << i;
    // The 6 face diagonals are flat seen from both sides; the 12 box edges
    // convex seen from both sides; every corner convex.
    EXPECT_EQ(CountEdges(d, eFeatFlat), 12u);
    EXPECT_EQ(CountEdges(d, eFeatConvex), 24u);
    for (unsigned v = 0; v < 8; ++v) EXPECT_EQ(d.mVertices[v].Code(), eFeatConvex);
    // Face depth: the box's extent behind each face; radii about the centre.
    for (unsigned f = 0; f < 12; ++f) {
        const float n = std::fabs(d.mFaces[f].mNormal[0]) * 2 + std::fabs(d.mFaces[f].mNormal[1]) * 4 +
                        std::fabs(d.mFaces[f].mNormal[2]) * 6;
        EXPECT_NEAR(d.mFaceDepth[f], n, 1e-5f);
    }
    EXPECT_NEAR(d.mOuterRadiusCCD, std::sqrt(14.0f), 1e-5f);
    EXPECT_NEAR(d.mInnerRadiusCCD, 1.0f, 1e-5f);
    EXPECT_TRUE(d.IsPointInside_Convex({0.9f, -1.9f, 2.9f}));
    EXPECT_FALSE(d.IsPointInside_Convex({1.1f, 0, 0}));
}

// A box moved off the origin keeps its inertia about its own centre.
TEST(Cooker, InertiaIsAboutTheCentreOfMass)
{
    cook::TTriangleList list = cook::MakeBox({1, 1, 1});
    for (auto& p : list.mPositions) p = p + V3{5, -2, 7};
    qortest::TCookedMesh box(list);
    EXPECT_NEAR(box.mDesc.mLocalCoM[0], 5.0f, 1e-5f);
    EXPECT_NEAR(box.mDesc.mLocalCoM[2], 7.0f, 1e-5f);
    EXPECT_NEAR(box.mDesc.mNormalizedLocalInertia[0], 16.0f / 3, 1e-3f);
    EXPECT_NEAR(box.mDesc.mNormalizedLocalInertia[1], 0.0f, 1e-3f);
}

TEST(Cooker, GroundCodesNeighboursAndVertexFaces)
{
    qortest::TCookedMesh grid(cook::MakeGrid(3, 2, 1.0f));
    const CTriMesh_Descriptor& d = grid.mDesc;
    ASSERT_TRUE(d.mIsValid);
    EXPECT_FALSE(d.mIsClosed);
    EXPECT_FALSE(d.mIsConvex);
    EXPECT_TRUE(d.mIsConnected);
    EXPECT_EQ(d.mNumFaces, 12u);
    // The border (10 unit edges) is a ridge; every inner edge is flat.
    EXPECT_EQ(CountEdges(d, eFeatConvex), 10u);
    EXPECT_EQ(CountEdges(d, eFeatConcave), 0u);
    for (unsigned f = 0; f < d.mNumFaces; ++f)
        for (unsigned e = 0; e < 3; ++e) {
            const unsigned nb = d.mFaces[f].mNeighbour[e];
            EXPECT_EQ(nb == kNoFace, d.mFaces[f].EdgeCode(e) == eFeatConvex);
            if (nb == kNoFace) continue;
            // The neighbour holds the same edge the other way round.
            const unsigned a = d.mFaces[f].mV[e], b = d.mFaces[f].mV[(e + 1) % 3];
            bool found = false;
            for (unsigned k = 0; k < 3; ++k)
                found |=
                    d.mFaces[nb].mV[k] == b && d.mFaces[nb].mV[(k + 1) % 3] == a && d.mFaces[nb].mNeighbour[k] == f;
            EXPECT_TRUE(found) << f << " " << e;
        }
    // Inner grid points are flat, border points ridges; a vertex's face uses
    // it, and on the border its edge leaving the vertex is the border.
    for (unsigned v = 0; v < d.mNumVertices; ++v) {
        const V3 p = d.VertexPos(v);
        const bool inner = p.x > 0 && p.x < 3 && p.y > 0 && p.y < 2;
        EXPECT_EQ(d.mVertices[v].Code(), inner ? eFeatFlat : eFeatConvex) << v;
        const TTriMeshFace& f = d.mFaces[d.mVertices[v].mFace];
        int k = -1;
        for (int j = 0; j < 3; ++j)
            if (f.mV[j] == v) k = j;
        ASSERT_GE(k, 0);
        if (!inner) EXPECT_EQ(f.mNeighbour[k], kNoFace) << v;
    }
    EXPECT_EQ(d.mAabbMax[0], 3.0f);
    EXPECT_EQ(d.mAabbMax[1], 2.0f);
}

TEST(Cooker, RampFoldIsConcave)
{
    qortest::TCookedMesh ramp(cook::MakeRamp(2, 4, 1.0f, 0.5f));
    const CTriMesh_Descriptor& d = ramp.mDesc;
    ASSERT_TRUE(d.mIsValid);
    // The fold line y = 2 has two unit edges, each seen from both faces.
    EXPECT_EQ(CountEdges(d, eFeatConcave), 4u);
    for (unsigned v = 0; v < d.mNumVertices; ++v) {
        const V3 p = d.VertexPos(v);
        if (p.y == 2.0f) EXPECT_EQ(d.mVertices[v].Code(), p.x == 1.0f ? eFeatConcave : eFeatOther) << v;
    }
    EXPECT_NEAR(d.mAabbMax[2], 1.0f, 1e-6f);
}

TEST(Cooker, HullOfSpherePoints)
{
    qortest::TCookedMesh hull(cook::MakeHull(cook::SpherePoints(32, 1.0f)));
    const CTriMesh_Descriptor& d = hull.mDesc;
    ASSERT_TRUE(d.mIsValid);
    EXPECT_EQ(d.mNumVertices, 32u);
    EXPECT_EQ(d.mNumFaces, 60u); // 2V - 4 for a triangulated hull
    EXPECT_TRUE(d.mIsConvex);
    EXPECT_EQ(CountEdges(d, eFeatConcave), 0u);
    const float sphere = 4.0f / 3 * 3.14159265f;
    EXPECT_LT(d.mVolume, sphere);
    EXPECT_GT(d.mVolume, 0.8f * sphere);
    EXPECT_NEAR(d.mOuterRadiusCCD, 1.0f, 0.05f);
    EXPECT_GT(d.mInnerRadiusCCD, 0.7f);
    EXPECT_LT(d.mInnerRadiusCCD, 1.0f);
    // Coplanar hull points have no single triangulation: no hull.
    EXPECT_TRUE(cook::MakeHull(cook::MakeBox({1, 1, 1}).mPositions).mTriangles.empty());
}

TEST(Cooker, RefusesListsThatAreNoMesh)
{
    cook::TTriangleList inward = cook::MakeBox({1, 1, 1});
    for (auto& t : inward.mTriangles) std::swap(t[1], t[2]);
    cook::TTriangleList past = cook::MakeGrid(1, 1, 1.0f);
    past.mTriangles[1][2] = 9;
    cook::TTriangleList flat = cook::MakeGrid(1, 1, 1.0f);
    flat.mPositions[3] = flat.mPositions[1];
    cook::TTriangleList nan = cook::MakeGrid(1, 1, 1.0f);
    nan.mPositions[0].z = std::nanf("");
    cook::TTriangleList palette = cook::MakeGrid(1, 1, 1.0f);
    palette.mPalette = {"ice"};
    palette.mFaceMtl = {0, 1};
    const struct {
        const char* what;
        cook::TTriangleList list;
    } cases[] = {{"empty", {}},     {"inward", inward}, {"past", past},
                 {"no area", flat}, {"nan", nan},       {"palette", palette}};
    for (const auto& k : cases) {
        cook::TCooked out;
        std::string error;
        EXPECT_FALSE(cook::Cook(k.list, {}, out, error)) << k.what;
        EXPECT_FALSE(error.empty()) << k.what;
    }
}

TEST(Cooker, PaletteReachesTheDescriptor)
{
    cook::TTriangleList list = cook::MakeGrid(1, 1, 1.0f);
    list.mPalette = {"ice", "boards"};
    list.mFaceMtl = {1, 0};
    qortest::TCookedMesh grid(list);
    ASSERT_TRUE(grid.mDesc.mIsValid);
    EXPECT_EQ(grid.mDesc.GetPaletteCount(), 2u);
    ASSERT_NE(grid.mDesc.mFaceLocalMtl, nullptr);
    EXPECT_EQ(grid.mDesc.mFaceLocalMtl[0], 1u);
}

} // namespace
