// Spheres, capsules and boxes against the faces of cooked ground meshes: on
// a flat grid every test answers what the equivalent half-space answers,
// whichever faces, edges and corners lie under the shape; at the grid's
// border the ridge gives the contact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "cooked_mesh.h"
#include "dtl/vector.h"
#include "phy/col/ColVec.h"
#include "phy/col/TestContact.h"
#include "phy/col/TestContactTriMesh.h"

namespace {
namespace mesh_contact_test {

using namespace qor;
using namespace qor::phy::col;
using namespace qor::phy::col::vec;
namespace cook = qor::tools::phycook;

constexpr auto Pose = qortest::AxisAnglePose;

bool Near(const V3& a, const V3& b, float tol) { return Length(a - b) <= tol; }

// The distinct points of a manifold (shared edges may repeat one).
std::vector<TContactPoint> Distinct(const TContactManifold& m)
{
    std::vector<TContactPoint> out;
    for (unsigned i = 0; i < m.mNumPoints; ++i) {
        const TContactPoint& p = m.mPoints[i];
        if (std::none_of(out.begin(), out.end(), [&](const TContactPoint& q) {
                return Near(p.mPointA, q.mPointA, 1e-4f) && std::fabs(p.mDepth - q.mDepth) < 1e-4f;
            }))
            out.push_back(p);
    }
    return out;
}

void ExpectSameContact(const TContactManifold& mesh, const TContactManifold& plane)
{
    EXPECT_TRUE(Near(mesh.mNormal, plane.mNormal, 1e-5f));
    EXPECT_NEAR(mesh.mDepth, plane.mDepth, 1e-5f);
    const auto a = Distinct(mesh), b = Distinct(plane);
    ASSERT_EQ(a.size(), b.size());
    for (const TContactPoint& p : b)
        EXPECT_TRUE(std::any_of(a.begin(), a.end(),
                                [&](const TContactPoint& q) {
                                    return Near(p.mPointA, q.mPointA, 1e-4f) && Near(p.mPointB, q.mPointB, 1e-4f) &&
                                           std::fabs(p.mDepth - q.mDepth) < 1e-5f &&
                                           Near(q.mNormal, V3{0, 0, 1}, 1e-5f);
                                }))
            << "plane point " << p.mPointA.x << "," << p.mPointA.y << "," << p.mPointA.z;
}

struct TGrid : qortest::TCookedMesh {
    TGrid() : TCookedMesh(cook::MakeGrid(8, 8, 1.0f)) {}
};

const V3 kUp{0, 0, 1};

TEST(MeshContact, ShapesOnAFlatGridAnswerTheHalfSpace)
{
    TGrid grid;
    ASSERT_TRUE(grid.mDesc.mIsValid);
    // Over a face's interior, a shared diagonal, a shared grid line and a
    // vertex where six faces meet.
    const V3 spots[] = {{2.3f, 4.6f, 0}, {3.5f, 3.5f, 0}, {5.0f, 2.4f, 0}, {4.0f, 4.0f, 0}};
    for (const V3& spot : spots) {
        SCOPED_TRACE(testing::Message() << "at " << spot.x << "," << spot.y);
        dtl::vector<unsigned short> faces;
        {
            const V3 c = spot + V3{0, 0, 0.4f};
            faces.clear();
            ASSERT_TRUE(grid.mDesc.mTree.HitSph(c, 0.5f, &faces));
            TContactManifold mesh{}, plane{};
            ASSERT_TRUE(ContactSphereVsGlobalSubMesh(c, 0.5f, grid.mDesc, faces.data(), faces.size(), mesh));
            ASSERT_TRUE(ContactSphereVsHalfspace(c, 0.5f, kUp, 0.0f, plane));
            ExpectSameContact(mesh, plane);
        }
        for (const V3& axis : {V3{1, 0, 0}, V3{0.6f, 0.8f, 0}, V3{0.6f, 0, 0.8f}}) {
            const V3 c = spot + V3{0, 0, 0.3f + 0.6f * axis.z};
            faces.clear();
            ASSERT_TRUE(grid.mDesc.mTree.HitCap(c, axis, 0.4f, 1.5f, &faces));
            TContactManifold mesh{}, plane{};
            ASSERT_TRUE(
                ContactCapsuleVsGlobalSubMesh(c, axis, 0.4f, 1.5f, grid.mDesc, faces.data(), faces.size(), mesh));
            ASSERT_TRUE(ContactCapsuleVsHalfspace(c, axis, 0.4f, 1.5f, kUp, 0.0f, plane));
            ExpectSameContact(mesh, plane);
        }
        // Level, turned about the up axis, tilted onto an edge.
        for (const V3& turn : {V3{0, 0, 0}, V3{0, 0, 0.5f}, V3{0.3f, 0.2f, 0}}) {
            const V3 h{0.7f, 0.4f, 0.3f};
            const GMat3x4<float> box = Pose(turn, spot + V3{0, 0, turn.z == 0 && turn.x != 0 ? 0.35f : 0.25f});
            faces.clear();
            ASSERT_TRUE(grid.mDesc.mTree.HitBox(box, h, &faces));
            TContactManifold mesh{}, plane{};
            ASSERT_TRUE(ContactBoxVsGlobalSubMesh(box, h, grid.mDesc, faces.data(), faces.size(), mesh));
            ASSERT_TRUE(ContactBoxVsHalfspace(box, h, kUp, 0.0f, plane));
            ExpectSameContact(mesh, plane);
        }
    }
}

TEST(MeshContact, SphereOnTheBorderRidgeOrCornerOfAGround)
{
    TGrid grid;
    const struct {
        V3 centre;
        V3 normal;
        float depth;
    } cases[] = {
        {{-0.3f, 2.5f, 0.0f}, {-1, 0, 0}, 0.2f}, // beside the border edge
        {{2.5f, -0.3f, -0.1f}, V3{0, -3, -1} * (1 / std::sqrt(10.0f)), 0.5f - std::sqrt(0.1f)}, // below it
        {{-0.3f, -0.3f, 0.0f}, V3{-1, -1, 0} * (1 / std::sqrt(2.0f)), 0.5f - std::sqrt(0.18f)}, // at the corner
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "centre " << k.centre.x << "," << k.centre.y << "," << k.centre.z);
        dtl::vector<unsigned short> faces;
        ASSERT_TRUE(grid.mDesc.mTree.HitSph(k.centre, 0.5f, &faces));
        TContactManifold m{};
        ASSERT_TRUE(ContactSphereVsGlobalSubMesh(k.centre, 0.5f, grid.mDesc, faces.data(), faces.size(), m));
        ASSERT_GT(m.mNumPoints, 0u);
        EXPECT_TRUE(Near(m.mNormal, k.normal, 1e-4f));
        EXPECT_NEAR(m.mDepth, k.depth, 1e-4f);
    }
}

// Two faces facing each other 0.2 apart with a sphere between them: the
// pushes cancel and the test gives no contact rather than a contact
// without points.
TEST(MeshContact, CancellingNormalsGiveNoContact)
{
    cook::TTriangleList list;
    list.mPositions = {{-3, -3, 0}, {3, -3, 0}, {0, 3, 0}, {-3, -3, 0.2f}, {3, -3, 0.2f}, {0, 3, 0.2f}};
    list.mTriangles = {{0, 1, 2}, {3, 5, 4}};
    qortest::TCookedMesh mesh(list);
    const std::uint16_t faces[] = {0, 1};
    const V3 c{0, 0, 0.1f};
    TContactManifold m{};
    m.mNumPoints = 5;
    EXPECT_FALSE(ContactSphereVsGlobalSubMesh(c, 0.5f, mesh.mDesc, faces, 2, m));
    EXPECT_EQ(m.mNumPoints, 0u);
    EXPECT_FALSE(ContactCapsuleVsGlobalSubMesh(c, {1, 0, 0}, 0.5f, 0.5f, mesh.mDesc, faces, 2, m));
    EXPECT_EQ(m.mNumPoints, 0u);
}

// A box wider than a finely cut ground reaches no face with a corner, so the
// faces are merged by direction; more faces than any fixed bin holds still
// give the ground's plane.
TEST(MeshContact, BoxOverManySmallFacesMergesThemIntoOnePlane)
{
    qortest::TCookedMesh fine(cook::MakeGrid(8, 8, 0.1f));
    const V3 h{1, 1, 1};
    const GMat3x4<float> box = Pose({0, 0, 0}, {0.4f, 0.4f, 0.95f});
    dtl::vector<unsigned short> faces;
    ASSERT_TRUE(fine.mDesc.mTree.HitBox(box, h, &faces));
    ASSERT_EQ(faces.size(), 128u);
    TContactManifold m{};
    ASSERT_TRUE(ContactBoxVsGlobalSubMesh(box, h, fine.mDesc, faces.data(), faces.size(), m));
    EXPECT_TRUE(Near(m.mNormal, kUp, 1e-6f));
    EXPECT_NEAR(m.mDepth, 0.05f, 1e-5f);
    EXPECT_EQ(m.mNumPoints, 4u);
}

TEST(MeshContact, BoxVerticesInCornerOrder)
{
    V3 v[8];
    ComputeBoxVertices(Pose({0, 0, 0}, {1, 2, 3}), {0.5f, 1, 2}, v);
    EXPECT_TRUE(Near(v[0], {1.5f, 3, 5}, 0));
    EXPECT_TRUE(Near(v[1], {1.5f, 3, 1}, 0));
    EXPECT_TRUE(Near(v[2], {1.5f, 1, 5}, 0));
    EXPECT_TRUE(Near(v[4], {0.5f, 3, 5}, 0));
    EXPECT_TRUE(Near(v[7], {0.5f, 1, 1}, 0));
}

} // namespace mesh_contact_test
} // namespace
