// Shapes on cooked meshes: ground bounds ignore the pose, its cached ray
// keeps the hit face, its sphere projection gives the plane's push; the
// face-by-face witnesses of spheres, capsules and boxes on a ground; the
// convex shape's rays share a record with other shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "cooked_mesh.h"
#include "phy/col/ColVec.h"
#include "phy/col/TestContact.h"
#include "phy/shapes/MeshShapes.h"
#include "phy/shapes/PrimitiveShapes.h"

namespace {
namespace mesh_shapes_test {

using namespace qor;
using namespace qor::phy;
using namespace qor::phy::col;
using namespace qor::phy::col::vec;
namespace cook = qor::tools::phycook;
constexpr auto Pose = qortest::AxisAnglePose;

bool Near(const V3& a, const V3& b, float tol = 1e-5f) { return Length(a - b) <= tol; }

TEST(GroundShape, BoundsRaysAndProjection)
{
    qortest::TCookedMesh grid(cook::MakeGrid(4, 2, 1.0f));
    const TShapeGroundTriMesh ground(&grid.mDesc);
    EXPECT_FLOAT_EQ(ground.mOuterRadius, std::sqrt(5.0f));
    GAABB<3u> box;
    ground.ComputeAABB(Pose({0.3f, 0, 0}, {50, 50, 50}), box);
    EXPECT_TRUE(Near(box.mMin, {0, 0, 0}));
    EXPECT_TRUE(Near(box.mMax, {4, 2, 0}));
    V3 c;
    float r;
    ground.ComputeBoundingSphere(Pose({}, {9, 9, 9}), c, r);
    EXPECT_TRUE(Near(c, {2, 1, 0}));

    float t;
    V3 p, n;
    unsigned face = 9999; // outside the mesh: no hint
    ASSERT_TRUE(ground.TestRayWithCache({3.2f, 0.5f, 5}, {0, 0, -1}, 10, t, p, n, face));
    EXPECT_FLOAT_EQ(t, 5.0f);
    EXPECT_TRUE(Near(p, {3.2f, 0.5f, 0}));
    EXPECT_TRUE(Near(n, {0, 0, 1}));
    ASSERT_LT(face, grid.mDesc.mNumFaces);
    const V3 a = grid.mDesc.FaceCorner(face, 0);
    EXPECT_TRUE(a.x >= 3.0f && a.x <= 4.0f);
    const unsigned kept = face;
    EXPECT_FALSE(ground.TestRayWithCache({3.2f, 0.5f, 5}, {0, 0, -1}, 4, t, p, n, face));
    EXPECT_EQ(face, kept);

    TRayCollisionData out;
    out.mNumHits = 4;
    EXPECT_FALSE(ground.TestRay(Pose({}, {}), {9, 9, 1}, {0, 0, -1}, 10, 0, out));
    EXPECT_EQ(out.mNumHits, 0u);

    const V3 centres[2] = {{1.5f, 1.2f, 0.3f}, {30, 30, 0}};
    const float radii[1] = {0.5f};
    TProjectionData proj[2] = {};
    ASSERT_TRUE(ground.ProjectSphereSet(Pose({}, {}), 2, centres, 1, radii, proj));
    EXPECT_EQ(proj[0].mCount, 1u);
    EXPECT_TRUE(Near(proj[0].mDisplacement, {0, 0, 0.2f}));
    EXPECT_EQ(proj[1].mCount, 0u);
    TProjectionData farOnly{};
    EXPECT_FALSE(ground.ProjectSphereSet(Pose({}, {}), 1, &centres[1], 1, radii, &farOnly));
}

// The witnesses found face by face, once per mesh feature, give the same
// contact as the sub-mesh tests on a flat ground.
TEST(GroundShape, WitnessesOfPrimitivesOnAGround)
{
    qortest::TCookedMesh grid(cook::MakeGrid(4, 4, 1.0f));
    const CTriMesh_Descriptor& d = grid.mDesc;
    const TShapeSphere sphere(0.5f);
    const TShapeCapsule capsule(0.2f, 0.3f);
    const TShapeBox box({0.7f, 0.4f, 0.3f});
    struct {
        const IShape* shape;
        GMat3x4<float> pose;
        TContactManifold plane;
    } cases[] = {
        {&sphere, Pose({}, {2.0f, 2.0f, 0.4f}), {}},                     // over a vertex
        {&sphere, Pose({}, {1.5f, 1.5f, 0.45f}), {}},                    // over a diagonal
        {&capsule, Pose({0, 0, -1.5707964f}, {2.7f, 2.25f, 0.15f}), {}}, // lying flat inside one face
        {&box, Pose({0, 0, 0.4f}, {2.1f, 1.9f, 0.25f}), {}},             // resting on several faces
    };
    ASSERT_TRUE(ContactSphereVsHalfspace({2, 2, 0.4f}, 0.5f, {0, 0, 1}, 0, cases[0].plane));
    ASSERT_TRUE(ContactSphereVsHalfspace({1.5f, 1.5f, 0.45f}, 0.5f, {0, 0, 1}, 0, cases[1].plane));
    ASSERT_TRUE(ContactCapsuleVsHalfspace(Axis(cases[2].pose, 3), Axis(cases[2].pose, 1), 0.2f, 0.3f, {0, 0, 1}, 0,
                                          cases[2].plane));
    ASSERT_TRUE(ContactBoxVsHalfspace(cases[3].pose, {0.7f, 0.4f, 0.3f}, {0, 0, 1}, 0, cases[3].plane));
    for (auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << k.shape->GetType());
        TContactManifold m{};
        unsigned witnesses = 0;
        TContactWitness kept[64];
        for (unsigned f = 0; f < d.mNumFaces; ++f) {
            TContactWitness w{};
            if (!k.shape->ContactWitness(k.pose, d, f, w)) continue;
            bool seen = false;
            for (unsigned i = 0; i < witnesses; ++i)
                seen |= kept[i].mFaceB == w.mFaceB && kept[i].mIndexB == w.mIndexB && w.mFaceB == kNoFace;
            if (!seen) kept[witnesses++] = w;
        }
        ASSERT_GT(witnesses, 0u);
        for (unsigned i = 0; i < witnesses; ++i) k.shape->AddContactFromWitness(k.pose, d, kept[i], m);
        ASSERT_GT(m.mNumPoints, 0u);
        float deepest = 0;
        for (unsigned i = 0; i < m.mNumPoints; ++i) {
            EXPECT_TRUE(Near(m.mPoints[i].mNormal, {0, 0, 1}, 1e-4f)) << i;
            deepest = std::fmax(deepest, m.mPoints[i].mDepth);
        }
        EXPECT_NEAR(deepest, k.plane.mDepth, 1e-4f);
    }
}

// A cooked box as a convex shape resting on a ground, face by face: every
// point pushes up, the deepest as deep as the box sinks, whether it rests
// level on several triangles or tipped onto one corner.
TEST(ConvexShape, WitnessesOnAGround)
{
    qortest::TCookedMesh grid(cook::MakeGrid(4, 4, 1.0f));
    qortest::TCookedMesh cube(cook::MakeBox({0.5f, 0.4f, 0.3f}));
    const TShapeConvexTriMesh shape(&cube.mDesc);
    struct {
        GMat3x4<float> pose;
        float depth;
    } const cases[] = {
        {Pose({0, 0, 0.3f}, {2.1f, 1.8f, 0.25f}), 0.05f},
        {Pose({0.5f, 0.4f, 0}, {2.3f, 1.6f, 0.5f}), 0.0f}, // depth from the lowest corner below
    };
    for (const auto& k : cases) {
        float expect = k.depth;
        if (expect == 0.0f) {
            V3 corners[8];
            TShapeBox({0.5f, 0.4f, 0.3f}).ComputeVertices(k.pose, corners);
            for (const V3& c : corners) expect = std::fmax(expect, -c.z);
        }
        ASSERT_GT(expect, 0.0f);
        TContactManifold m{};
        unsigned witnesses = 0;
        for (unsigned f = 0; f < grid.mDesc.mNumFaces; ++f) {
            TContactWitness w{};
            if (!shape.ContactWitness(k.pose, grid.mDesc, f, w)) continue;
            ++witnesses;
            shape.AddContactFromWitness(k.pose, grid.mDesc, w, m);
        }
        ASSERT_GT(witnesses, 0u);
        ASSERT_GT(m.mNumPoints, 0u);
        float deepest = 0;
        for (unsigned i = 0; i < m.mNumPoints; ++i) {
            EXPECT_TRUE(Near(m.mPoints[i].mNormal, {0, 0, 1}, 1e-4f)) << i;
            deepest = std::fmax(deepest, m.mPoints[i].mDepth);
        }
        EXPECT_NEAR(deepest, expect, 1e-4f);
    }
    // Lifted clear: no face sees it.
    TContactWitness w{};
    for (unsigned f = 0; f < grid.mDesc.mNumFaces; ++f)
        EXPECT_FALSE(shape.ContactWitness(Pose({}, {2, 2, 1}), grid.mDesc, f, w));
}

TEST(ConvexShape, MassBoundsAndRays)
{
    cook::TTriangleList list = cook::MakeBox({1, 1, 1});
    for (auto& p : list.mPositions) p = p + V3{3, 0, 0}; // wholly to one side of its origin
    qortest::TCookedMesh mesh(list);
    const TShapeConvexTriMesh shape(&mesh.mDesc);
    EXPECT_EQ(shape.GetType(), IShape::eConvexTriMesh);
    EXPECT_FLOAT_EQ(shape.ComputeVolume(), 8.0f);
    EXPECT_TRUE(Near(shape.ComputeLocalCoM(), {3, 0, 0}));
    EXPECT_NEAR(shape.ComputeLocalInertia(16.0f)(0, 0), 16.0f * (4 + 4) / 12, 1e-4f);
    GAABB<3u> b;
    shape.ComputeAABB(Pose({}, {0, 0, 0}), b);
    EXPECT_TRUE(Near(b.mMin, {0, -1, -1})); // the origin is inside the box
    EXPECT_TRUE(Near(b.mMax, {4, 1, 1}));

    // A shared record: a nearer sphere hit stays when the mesh is hit
    // farther, and a thin-ray miss leaves it alone.
    const TShapeSphere sphere(0.5f);
    TRayCollisionData out;
    ASSERT_TRUE(sphere.TestRay(Pose({}, {0, 0, 0}), {-5, 0, 0}, {1, 0, 0}, 20, 0, out));
    ASSERT_TRUE(shape.TestRay(Pose({}, {0, 0, 0}), {-5, 0, 0}, {1, 0, 0}, 20, 0, out));
    EXPECT_EQ(out.mNumHits, 2u);
    EXPECT_FLOAT_EQ(out.mT, 4.5f);
    EXPECT_FALSE(shape.TestRay(Pose({}, {0, 0, 0}), {-5, 5, 0}, {1, 0, 0}, 20, 0, out));
    EXPECT_EQ(out.mNumHits, 2u);
    EXPECT_FLOAT_EQ(out.mT, 4.5f);
    // Alone, the thin ray reports the face it enters, rotated by the pose
    // (the turned box spans y from 2 to 4).
    TRayCollisionData thin;
    ASSERT_TRUE(shape.TestRay(Pose({0, 0, 1.5707964f}, {0, 0, 0}), {0, -10, 0}, {0, 1, 0}, 20, 0, thin));
    EXPECT_NEAR(thin.mT, 12.0f, 1e-4f);
    EXPECT_TRUE(Near(thin.mNormal, {0, -1, 0}, 1e-4f));
    // The thick ray passes the bounding sphere grown by its radius.
    TRayCollisionData thick;
    const float R = shape.mOuterRadius;
    EXPECT_FALSE(shape.TestRay(Pose({}, {}), {-10, R + 0.2f, 0}, {1, 0, 0}, 20, 0.1f, thick));
    ASSERT_TRUE(shape.TestRay(Pose({}, {}), {-10, R + 0.05f, 0}, {1, 0, 0}, 20, 0.1f, thick));
    EXPECT_EQ(thick.mNumHits, 1u);
}

} // namespace mesh_shapes_test
} // namespace
