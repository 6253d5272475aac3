// Ground and boundary queries over a world's ground meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "cooked_mesh.h"
#include "phy/world/CUniverse.h"
#include "phy/world/Physics.h"
#include "phy/helpers/GroundQueries.h"
#include "phy/col/ColVec.h"

namespace {
namespace ground_query_test {

using namespace qor;
using namespace qor::phy;
using namespace qor::phy::col::vec;
namespace cook = qor::tools::phycook;
using V3 = GVec3<float>;

bool Near(const V3& a, const V3& b, float tol = 1e-5f)
{
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

struct GroundQueryTest : ::testing::Test {
    // Declared so the world goes first, then the meshes it shares.
    std::vector<std::unique_ptr<qortest::TCookedMesh>> mMeshes;
    CShapeManager mShapes;
    CPhysics mPhysics;
    CUniverse mWorld{mPhysics, CUniverse::TParams{}};

    const TShapeGroundTriMesh* AddGround(const cook::TTriangleList& list)
    {
        mMeshes.push_back(std::make_unique<qortest::TCookedMesh>(list));
        const TShapeId id = mShapes.RegisterShape(res::CResLock(&mMeshes.back()->mRes), false, nullptr);
        CGeom* g = mWorld.CreateGeomGTM(&mShapes, id);
        return &static_cast<CGeomGroundTriMesh*>(g)->mOwnShape;
    }
};

TEST_F(GroundQueryTest, TheNearestGroundBelowWinsWhateverTheOrder)
{
    phyQueryGroundReport r;
    EXPECT_FALSE(QueryGround(mWorld, r, {1, 1, 5}, 10, 3));
    EXPECT_EQ(r.mFlags, 3); // stored even without ground

    const auto* raised = AddGround(cook::MakeGrid(4, 4, 1.0f, std::vector<float>(25, 1.0f)));
    const auto* flat = AddGround(cook::MakeGrid(4, 4, 1.0f));
    ASSERT_TRUE(QueryGround(mWorld, r, {1.25f, 1.5f, 5}, 10, 0));
    EXPECT_EQ(r.mMesh, raised); // nearer, though listed first
    EXPECT_TRUE(Near(r.mPoint, {1.25f, 1.5f, 1}));
    EXPECT_TRUE(Near(r.mNormal, {0, 0, 1}));
    // Only the lower one within reach from between them.
    ASSERT_TRUE(QueryGround(mWorld, r, {1.25f, 1.5f, 0.5f}, 10, 0));
    EXPECT_EQ(r.mMesh, flat);
    // Beyond reach: a miss clears the cached mesh and face.
    EXPECT_FALSE(QueryGround(mWorld, r, {1.25f, 1.5f, 5}, 2, 0));
    EXPECT_EQ(r.mMesh, nullptr);
    EXPECT_EQ(r.mFace, 0u);
    EXPECT_FALSE(QueryGround(mWorld, r, {9, 9, 5}, 10, 0)); // off the meshes
}

TEST_F(GroundQueryTest, ColourBlendsTheCornersAtTheHitPoint)
{
    AddGround(cook::MakeGrid(1, 1, 1.0f));
    phyQueryGroundReport r;
    ASSERT_TRUE(QueryGround(mWorld, r, {0.01f, 0.01f, 1}, 5,
                            phyQueryGroundReport::eWantColor | phyQueryGroundReport::eWantMaterial));
    EXPECT_EQ(r.mMaterial, 0);
    // Next to a corner: that corner's colour dominates, the sum stays 1.
    const float sum = r.mColor.x + r.mColor.y + r.mColor.z;
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    EXPECT_GT(std::fmax(r.mColor.x, std::fmax(r.mColor.y, r.mColor.z)), 0.45f);
}

TEST_F(GroundQueryTest, TheNearestCornerGivesTheColourItsChannel)
{
    // Without vertex colours corner k of the hit face is channel k.
    const CTriMesh_Descriptor& d = *AddGround(cook::MakeGrid(1, 1, 1.0f))->mDescriptor;
    for (unsigned f = 0; f < d.mNumFaces; ++f) {
        const V3 centre = (d.FaceCorner(f, 0) + d.FaceCorner(f, 1) + d.FaceCorner(f, 2)) * (1.0f / 3);
        for (unsigned k = 0; k < 3; ++k) {
            const V3 nearCorner = d.FaceCorner(f, k) + (centre - d.FaceCorner(f, k)) * 0.1f;
            phyQueryGroundReport r;
            ASSERT_TRUE(QueryGround(mWorld, r, nearCorner + V3{0, 0, 1}, 5, phyQueryGroundReport::eWantColor));
            ASSERT_EQ(r.mFace, f);
            const float c[3] = {r.mColor.x, r.mColor.y, r.mColor.z};
            EXPECT_GT(c[k], c[(k + 1) % 3]) << f << " corner " << k;
            EXPECT_GT(c[k], c[(k + 2) % 3]) << f << " corner " << k;
        }
    }
}

TEST_F(GroundQueryTest, BoundaryEdgesTouchedBySphere)
{
    AddGround(cook::MakeGrid(4, 4, 1.0f));
    phyQueryGroundReport ground;
    phyMultiPointContactReport c;
    struct TCase {
        const char* what;
        V3 centre;
        float radius;
        unsigned count, found;
    };
    const TCase cases[] = {
        {"well inside", {2, 2, 0}, 0.5f, 0, 0},
        {"near the x = 0 border", {0.2f, 2.5f, 0}, 0.5f, 1, 1},
        {"in a corner", {0.2f, 0.2f, 0}, 0.5f, 2, 2},
        {"over every border edge: ten kept", {2, 2, 0}, 10.0f, 10, 16},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(QueryGround(mWorld, ground, {k.centre.x, k.centre.y, 1}, 5, 0));
        const bool hit = QueryBoundary(mWorld, c, k.centre, k.radius, ground, nullptr);
        EXPECT_EQ(hit, k.count > 0);
        EXPECT_EQ(c.mCount, k.count);
        EXPECT_EQ(c.mNumFound, k.found);
        for (unsigned i = 0; i < c.mCount; ++i) EXPECT_GT(c.mDepths[i], 0.0f);
        if (k.count == 1) {
            EXPECT_TRUE(Near(c.mNormal, {1, 0, 0})); // into the ground, away from the edge
            EXPECT_NEAR(c.mDepth, 0.3f, 1e-5f);
        }
    }
    // After a ground query that missed there is no face to walk from.
    EXPECT_FALSE(QueryGround(mWorld, ground, {9, 9, 1}, 5, 0));
    EXPECT_FALSE(QueryBoundary(mWorld, c, {0.2f, 0.2f, 0}, 0.5f, ground, nullptr));
}

} // namespace ground_query_test
} // namespace
