// A cooked 12-triangle box as a convex mesh answers like the box primitive
// against spheres, capsules, boxes, half-spaces and another cooked box; a
// convex descriptor without faces touches nothing; the pair cache rejects a
// pair that stays apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cooked_mesh.h"
#include "phy/col/ColVec.h"
#include "phy/col/TestContact.h"
#include "phy/col/TestContactConvex.h"
#include "phy/shapes/MeshShapes.h"

namespace {
namespace convex_contact_test {

using namespace qor;
using namespace qor::phy;
using namespace qor::phy::col;
using namespace qor::phy::col::vec;
namespace cook = qor::tools::phycook;
constexpr auto Pose = qortest::AxisAnglePose;

bool Near(const V3& a, const V3& b, float tol) { return Length(a - b) <= tol; }

float Deepest(const TContactManifold& m)
{
    float d = 0;
    for (unsigned i = 0; i < m.mNumPoints; ++i) d = std::max(d, m.mPoints[i].mDepth);
    return d;
}

// Every point's B lies A + depth * normal.
void ExpectConsistentPoints(const TContactManifold& m)
{
    for (unsigned i = 0; i < m.mNumPoints; ++i) {
        const TContactPoint& p = m.mPoints[i];
        EXPECT_TRUE(Near(p.mPointB, p.mPointA + p.mDepth * p.mNormal, 1e-4f)) << i;
    }
}

struct TBoxes : testing::Test {
    const V3 h{1.0f, 0.5f, 0.75f};
    qortest::TCookedMesh mBox{cook::MakeBox(h)};
};

TEST_F(TBoxes, SphereAgainstTheCookedBox)
{
    const CTriMesh_Descriptor& d = mBox.mDesc;
    ASSERT_TRUE(d.mIsConvex);
    const GMat3x4<float> M = Pose({0.2f, -0.4f, 0.3f}, {1, 2, 3});
    // Over a face, an edge, a corner, and inside near a face.
    const V3 local[] = {{0.3f, 0.1f, 1.0f}, {1.2f, 0.1f, 0.9f}, {1.2f, 0.6f, 0.9f}, {0.2f, 0.35f, 0.1f}};
    for (const V3& l : local) {
        const V3 c = ToWorld(M, l);
        TContactManifold mesh{}, prim{};
        const bool a = ContactSphereVsConvexTriMesh(c, 0.4f, M, d, mesh, nullptr);
        ASSERT_EQ(a, ContactSphereVsBox(c, 0.4f, M, h, prim, nullptr)) << l.x << "," << l.y << "," << l.z;
        ASSERT_TRUE(a);
        EXPECT_TRUE(Near(mesh.mNormal, prim.mNormal, 1e-4f)) << l.x << "," << l.y << "," << l.z;
        EXPECT_NEAR(mesh.mDepth, prim.mDepth, 1e-4f);
        ExpectConsistentPoints(mesh);
    }
    TContactManifold m{};
    EXPECT_FALSE(ContactSphereVsConvexTriMesh(ToWorld(M, {0, 0, 1.5f}), 0.4f, M, d, m, nullptr));
}

TEST_F(TBoxes, BoxesCapsulesAndAnotherMeshAgainstTheCookedBox)
{
    const CTriMesh_Descriptor& d = mBox.mDesc;
    const GMat3x4<float> M = Pose({0, 0, 0.3f}, {0, 0, 0});
    struct {
        V3 turn, at;
    } const poses[] = {
        {{0, 0, 0.3f}, {0.2f, 0.1f, 1.2f}},   // resting level on the top face
        {{0, 0, 0.8f}, {-0.3f, 0.2f, 1.15f}}, // turned about the up axis
        {{0.25f, 0, 0.3f}, {0.1f, 0, 1.25f}}, // tipped onto an edge
    };
    const V3 hb{0.4f, 0.3f, 0.5f};
    const qortest::TCookedMesh other(cook::MakeBox(hb));
    for (const auto& k : poses) {
        SCOPED_TRACE(testing::Message() << "at " << k.at.z);
        const GMat3x4<float> B = Pose(k.turn, k.at);
        TContactManifold mesh{}, prim{};
        ASSERT_TRUE(ContactBoxVsBox(B, hb, M, h, prim, nullptr));
        ASSERT_TRUE(ContactBoxVsConvexTriMesh(B, hb, M, d, mesh, nullptr));
        EXPECT_TRUE(Near(mesh.mNormal, prim.mNormal, 2e-3f));
        EXPECT_NEAR(Deepest(mesh), Deepest(prim), 2e-3f);
        ExpectConsistentPoints(mesh);

        TContactManifold two{};
        ASSERT_TRUE(ContactConvexTriMeshVsConvexTriMesh(B, other.mDesc, M, d, two, nullptr));
        EXPECT_TRUE(Near(two.mNormal, prim.mNormal, 2e-3f));
        EXPECT_NEAR(Deepest(two), Deepest(prim), 2e-3f);
        ExpectConsistentPoints(two);

        // The capsule along the box's long axis.
        const V3 c = Axis(B, 3), a = Axis(B, 1);
        TContactManifold capMesh{}, capPrim{};
        const bool hit = ContactCapsuleVsBox(c, a, 0.3f, 0.6f, M, h, capPrim, nullptr);
        ASSERT_EQ(ContactCapsuleVsConvexTriMesh(c, a, 0.3f, 0.6f, M, d, capMesh, nullptr), hit);
        if (hit) {
            EXPECT_TRUE(Near(capMesh.mNormal, capPrim.mNormal, 2e-3f));
            EXPECT_NEAR(Deepest(capMesh), Deepest(capPrim), 2e-3f);
        }
    }
}

TEST_F(TBoxes, HalfSpaceAndPlane)
{
    const CTriMesh_Descriptor& d = mBox.mDesc;
    const GMat3x4<float> M = Pose({0.3f, 0.2f, 0}, {0, 0, 0.7f});
    const V3 n{0, 0, 1};
    TContactManifold mesh{}, prim{};
    ASSERT_TRUE(ContactBoxVsHalfspace(M, h, n, 0.0f, prim));
    ASSERT_TRUE(ContactConvexTriMeshVsHalfspace(M, d, n, 0.0f, mesh));
    EXPECT_TRUE(Near(mesh.mNormal, n, 1e-6f));
    EXPECT_NEAR(Deepest(mesh), Deepest(prim), 1e-5f);
    ExpectConsistentPoints(mesh);
    // Lifted clear of the surface: nothing.
    EXPECT_FALSE(ContactConvexTriMeshVsHalfspace(Pose({}, {0, 0, 2}), d, n, 0.0f, mesh));
    // A two-sided plane pushes the mesh out on the side of its centre.
    ASSERT_TRUE(ContactConvexTriMeshVsPlane(Pose({}, {0, 0, -0.5f}), d, n, 0.0f, mesh));
    EXPECT_TRUE(Near(mesh.mNormal, -n, 1e-6f));
    EXPECT_NEAR(mesh.mDepth, 0.25f, 1e-5f);
}

TEST_F(TBoxes, CacheRejectsAPairThatStaysApart)
{
    const CTriMesh_Descriptor& d = mBox.mDesc;
    const GMat3x4<float> M = Pose({}, {});
    TPairCache cache;
    TContactManifold m{};
    const GMat3x4<float> far = Pose({}, {3, 0, 0});
    EXPECT_FALSE(ContactBoxVsConvexTriMesh(far, {0.5f, 0.5f, 0.5f}, M, d, m, &cache));
    EXPECT_EQ(cache.mFlags, 3);
    EXPECT_EQ(cache.mWitness.mKind, 3);
    EXPECT_FALSE(ContactBoxVsConvexTriMesh(far, {0.5f, 0.5f, 0.5f}, M, d, m, &cache));
    // Moved into contact, the stale cache falls through to the full test.
    EXPECT_TRUE(ContactBoxVsConvexTriMesh(Pose({}, {1.4f, 0.1f, 0.05f}), {0.5f, 0.5f, 0.5f}, M, d, m, &cache));
    EXPECT_TRUE(Near(m.mNormal, {1, 0, 0}, 1e-4f));

    TPairCache pair;
    const qortest::TCookedMesh other(cook::MakeBox({0.5f, 0.5f, 0.5f}));
    EXPECT_FALSE(ContactConvexTriMeshVsConvexTriMesh(far, other.mDesc, M, d, m, &pair));
    EXPECT_EQ(pair.mFlags, 2);
    EXPECT_TRUE((pair.mFeatureA >= 0) != (pair.mFeatureB >= 0)) << "a face of one of them";

    TPairCache plane;
    EXPECT_FALSE(ContactSphereVsConvexTriMesh({0, 0, 3}, 0.5f, M, d, m, &plane));
    EXPECT_EQ(plane.mFlags, 1);
    EXPECT_TRUE(Near(plane.mPlaneNormal, {0, 0, 1}, 1e-6f));
}

// A convex descriptor that lost its faces (only possible when built by hand:
// the loader refuses it) makes no contact and no face index is read.
TEST(ConvexContact, NoFacesNoContact)
{
    CTriMesh_Descriptor empty;
    empty.mIsValid = true;
    empty.mIsConvex = true;
    const TTriMeshVertex v{};
    empty.mVertices = &v;
    empty.mNumVertices = 1;
    const GMat3x4<float> M = Pose({}, {});
    TContactManifold m{};
    EXPECT_FALSE(ContactSphereVsConvexTriMesh({0, 0, 0}, 1.0f, M, empty, m, nullptr));
    EXPECT_FALSE(ContactConvexTriMeshVsHalfspace(M, empty, {0, 0, 1}, 5.0f, m));
    EXPECT_FALSE(ContactBoxVsConvexTriMesh(M, {1, 1, 1}, M, empty, m, nullptr));
    EXPECT_FALSE(ContactCapsuleVsConvexTriMesh({0, 0, 0}, {0, 1, 0}, 1, 1, M, empty, m, nullptr));
    EXPECT_FALSE(ContactConvexTriMeshVsConvexTriMesh(M, empty, M, empty, m, nullptr));
    m.mNumPoints = 0;
    const V3 tri[3] = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    AddContactConvexTriMeshVsFace(M, empty, tri, 3, {0, 0, 1}, 0, m);
    EXPECT_EQ(m.mNumPoints, 0u);
    // No volume: the shape's inertia is the identity, never a division by 0.
    const TShapeConvexTriMesh shape(&empty);
    const GMat3x3<float> i = shape.ComputeLocalInertia(5.0f);
    EXPECT_EQ(i(0, 0), 1.0f);
    EXPECT_EQ(i(0, 1), 0.0f);
}

} // namespace convex_contact_test
} // namespace
