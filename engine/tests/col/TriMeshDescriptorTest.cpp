// The stored records and the convex queries of the triangle-mesh descriptor,
// on a unit cube [-1, 1]^3 built in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "cube_mesh.h"
#include "phy/col/TriMeshDescriptor.h"

using qor::GVec3;
using qor::phy::CTriMesh_Descriptor;
using qor::phy::kNoFace;
using qor::phy::TTriMeshFace;
using qor::phy::TTriMeshVertex;

namespace {

// Fills the descriptor's fields by hand instead of through Init(), so the queries run without a
// resource and the tree stays unbuilt. mDesc points into the vectors of mRec: changing an element
// through mVerts or mFaces shows in the queries, but growing a vector could leave mDesc dangling.
struct CubeMesh {
    qortest::TCubeRecords mRec;
    std::vector<TTriMeshVertex>& mVerts = mRec.mVerts;
    std::vector<TTriMeshFace>& mFaces = mRec.mFaces;
    CTriMesh_Descriptor mDesc;

    CubeMesh()
    {
        mDesc.mVertices = mVerts.data();
        mDesc.mNumVertices = static_cast<std::uint32_t>(mVerts.size());
        mDesc.mFaces = mFaces.data();
        mDesc.mNumFaces = static_cast<std::uint32_t>(mFaces.size());
        mDesc.mIsConvex = true;
        mDesc.mOuterRadiusCCD = std::sqrt(3.0f);
    }
};

} // namespace

TEST(TriMeshDescriptor, RecordLayoutAndCodes)
{
    // In a face, three 16-bit neighbours run from byte 6 to 12, and the normal's three floats from
    // 16 put mD at 28, which closes the 32-byte element the loader test writes.
    EXPECT_EQ(offsetof(TTriMeshVertex, mPos), 4u);
    EXPECT_EQ(offsetof(TTriMeshVertex, mExtra), 16u);
    EXPECT_EQ(offsetof(TTriMeshFace, mNeighbour), 6u);
    EXPECT_EQ(offsetof(TTriMeshFace, mEdgeCodes), 12u);
    EXPECT_EQ(offsetof(TTriMeshFace, mNormal), 16u);
    EXPECT_EQ(offsetof(TTriMeshFace, mD), 28u);
    TTriMeshFace f{};
    // Each edge has three bits, and EdgeCode() returns the lower two. The extra 0x4 and 0x20 set
    // the third bit of edges 0 and 1, which must be masked away: edge 0 holds 5 and reads 1, edge
    // 1 holds 6 and reads 2.
    f.mEdgeCodes = static_cast<std::int16_t>(1 | (2 << 3) | (3 << 6) | 0x4 | 0x20);
    EXPECT_EQ(f.EdgeCode(0), 1u);
    EXPECT_EQ(f.EdgeCode(1), 2u);
    EXPECT_EQ(f.EdgeCode(2), 3u);
    TTriMeshVertex v{};
    v.mCode = static_cast<std::int16_t>(0x7FFE);
    EXPECT_EQ(v.Code(), 2u);
}

TEST(TriMeshDescriptor, EmptyDescriptorDefaults)
{
    CTriMesh_Descriptor d;
    EXPECT_FALSE(d.mIsValid);
    EXPECT_EQ(d.mNumFaces, 0u);
    EXPECT_EQ(d.mVertices, nullptr);
    EXPECT_EQ(d.mMaterialPalette, nullptr);
    EXPECT_EQ(d.mTree.NumFaces(), 0u);
    EXPECT_TRUE(d.IsPointInside_Convex({5.0f, 5.0f, 5.0f})); // no face rejects
    // Index 0 comes back even with no vertex to name, so callers must check mNumVertices before
    // using it.
    EXPECT_EQ(d.GetSupportVID({1.0f, 0.0f, 0.0f}), 0u);
}

TEST(TriMeshDescriptor, SupportAndExtremeVerticesWithTies)
{
    CubeMesh m;
    struct Case {
        GVec3<float> dir;
        unsigned minIdx, maxIdx;
    };
    // Bits 0, 1 and 2 of a vertex index choose the positive side of x, y and z. Toward +x the
    // corners 1, 3, 5 and 7 tie and 1 wins; on the far side 0 wins over 2, 4 and 6.
    const Case cases[] = {
        {{1.0f, 1.0f, 1.0f}, 0, 7},  {{-1.0f, -1.0f, -1.0f}, 7, 0},
        {{1.0f, 0.0f, 0.0f}, 0, 1}, // four vertices tie on each side: lowest index
        {{0.0f, 0.0f, -1.0f}, 4, 0}, {{1.0f, -1.0f, 0.0f}, 2, 1},
    };
    for (const auto& c : cases) {
        unsigned lo = 99, hi = 99;
        m.mDesc.GetExtremeVID(c.dir, lo, hi);
        EXPECT_EQ(lo, c.minIdx);
        EXPECT_EQ(hi, c.maxIdx);
        EXPECT_EQ(m.mDesc.GetSupportVID(c.dir), c.maxIdx);
    }
    m.mDesc.mNumVertices = 1; // one vertex: index 0 whatever the direction
    unsigned lo = 9, hi = 9;
    m.mDesc.GetExtremeVID({-1.0f, 0.0f, 0.0f}, lo, hi);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0u);
}

TEST(TriMeshDescriptor, ContainmentAndInteriorDepth)
{
    CubeMesh m;
    const auto& d = m.mDesc;
    EXPECT_TRUE(d.IsPointInside_Convex({0.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(d.IsPointInside_Convex({1.0f, 0.5f, -1.0f})); // on the planes
    EXPECT_FALSE(d.IsPointInside_Convex({1.001f, 0.0f, 0.0f}));
    EXPECT_FALSE(d.IsPointInside_Convex({0.0f, 0.0f, -1.5f}));

    struct Case {
        GVec3<float> p, dir;
        float depth;
    };
    // The depth is the distance along dir to the side it leaves through, divided by |dir|: from x
    // = 0.25 toward -x it is 1.25, while the centre is 1 away from y = 1, which a dir of length 2
    // halves to 0.5.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 1.0f},
        {{0.25f, 0.5f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 1.25f},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, 0.5f}, // in units of |dir|
        {{0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, -1.0f}, 1.5f},
    };
    for (const auto& c : cases) EXPECT_NEAR(d.ComputeInternalPointDepth_Convex(c.p, c.dir), c.depth, 1e-5f);
    m.mDesc.mOuterRadiusCCD = 0.0f; // without convex data no face qualifies
    EXPECT_EQ(m.mDesc.ComputeInternalPointDepth_Convex({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}), 0.0f);
}

TEST(TriMeshDescriptor, FaceAndEdgeVoronoiRegions)
{
    CubeMesh m;
    const auto& d = m.mDesc;
    // Face 0 is on z = -1 with corners 0, 2, 3 (triangle x <= y side of the quad).
    ASSERT_FLOAT_EQ(d.mFaces[0].mNormal[2], -1.0f);
    // The prism has no ends: z = 4 lies behind face 0, whose normal is -z, and still counts. The
    // Voronoi region adds the plane test, so z = -2 is in and z = 0 is out.
    EXPECT_TRUE(d.IsPointInsideFacePrism({-0.5f, 0.5f, 4.0f}, 0));
    EXPECT_FALSE(d.IsPointInsideFacePrism({0.5f, -0.5f, -4.0f}, 0));
    EXPECT_TRUE(d.IsPointInsideFaceVR_Convex({-0.5f, 0.5f, -2.0f}, 0));
    EXPECT_FALSE(d.IsPointInsideFaceVR_Convex({-0.5f, 0.5f, 0.0f}, 0)); // behind the plane

    // Edge 0 of face 0 runs from vertex 0 (-1,-1,-1) to vertex 2 (-1,1,-1), shared with face 9 on x = -1.
    EXPECT_NE(d.mFaces[0].mNeighbour[0], kNoFace);
    EXPECT_TRUE(d.IsPointInsideEdgeVR_Convex({-2.0f, 0.0f, -2.0f}, 0, 0));
    EXPECT_FALSE(d.IsPointInsideEdgeVR_Convex({-0.5f, 0.0f, -2.0f}, 0, 0)); // face region
    EXPECT_FALSE(d.IsPointInsideEdgeVR_Convex({-2.0f, 0.0f, -0.5f}, 0, 0)); // neighbour's region
    EXPECT_FALSE(d.IsPointInsideEdgeVR_Convex({-2.0f, 1.5f, -2.0f}, 0, 0)); // past the edge's end

    m.mFaces[0].mNeighbour[0] = kNoFace; // an open edge takes every point
    EXPECT_TRUE(d.IsPointInsideEdgeVR_Convex({0.0f, 0.0f, 0.0f}, 0, 0));
}

TEST(TriMeshDescriptor, TreeOverFaces)
{
    CubeMesh m;
    EXPECT_FALSE(m.mDesc.mTree.Init(nullptr, 4, 1.5f, true));
    ASSERT_TRUE(m.mDesc.mTree.Init(&m.mDesc, 4, 1.5f, true));
    EXPECT_EQ(m.mDesc.mTree.NumFaces(), 12u);
    qor::dtl::vector<unsigned short> hits;
    EXPECT_TRUE(m.mDesc.mTree.HitSph({0.0f, 0.0f, 1.2f}, 0.5f, &hits));
    bool top = false;
    // Only the top faces have a normal with z above 0.5; the sides have 0 and the bottom -1. The
    // sphere spans z from 0.7 to 1.7, so it must touch the top.
    for (unsigned short f : hits) top = top || m.mFaces[f].mNormal[2] > 0.5f;
    EXPECT_TRUE(top);
    EXPECT_FALSE(m.mDesc.mTree.HitSph({0.0f, 0.0f, 5.0f}, 0.5f, nullptr));
}
