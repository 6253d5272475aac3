// Geom handles: typed shape setters, pose from fixed point, owner, the
// world's iteration through Next, and read access to a ground mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cooked_mesh.h"
#include "phy/world/CUniverse.h"
#include "phy/world/Physics.h"
#include "phy/helpers/RayCastOnTriMesh.h"
#include "phy/col/TriMeshDescriptor.h"

namespace {
namespace geom_handle_test {

using namespace qor;
using namespace qor::phy;
namespace cook = qor::tools::phycook;
using V3 = GVec3<float>;

// Drives geoms through their handles and compares the answers with the shape, volume and pose
// behind them. Each test builds geoms in the fixture's world, wraps them in handles, and turns
// these into typed handles where a shape's own calls are needed. Writes go in through the handle
// and are read back both through it and from the geom, so a setter that updates one and not the
// other shows up. Empty handles, wrong types and indices out of range are part of the contract:
// they give empty handles, zeros or negative results.
const TPosQuatPhy kIdentity{{0, 0, 0}, {0, 0, 0, 1}};
TPosQuatPhy At(const V3& p) { return {p, {0, 0, 0, 1}}; }

// Each axis is compared by itself and a difference equal to tol still passes. A NaN on either side
// fails, since its comparison is false.
bool Near(const V3& a, const V3& b, float tol = 1e-5f)
{
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// Members are destroyed in reverse order: the world with its geoms goes first, then the physics,
// the shape manager and last the meshes. A ground geom refers to a mesh resource held here, so
// mMeshes has to stay declared ahead of the world.
struct GeomHandleTest : ::testing::Test {
    std::vector<std::unique_ptr<qortest::TCookedMesh>> mMeshes;
    CShapeManager mShapes;
    CPhysics mPhysics;
    CUniverse mWorld{mPhysics, CUniverse::TParams{}};

    // A failed creation becomes an empty handle, which the IsOk checks in the tests then catch.
    static phyGeom Handle(CGeom* g) { return g ? phyGeom(g->mWeak) : phyGeom(); }
    // The top of the cached volume, whichever kind it is.
    static float BoundTopZ(const phyGeom& h)
    {
        const col::TSimpleBV3& bv = h.Get()->GetBV();
        if (bv.GetKind() == col::TSimpleBV3::eSphere) return bv.Sphere().mCenter.z + bv.Sphere().mRadius;
        EXPECT_EQ(bv.GetKind(), col::TSimpleBV3::eAABB);
        return bv.Box().mMax.z;
    }
};

TEST_F(GeomHandleTest, TypedSettersChangeTheShapeAndItsVolume)
{
    const phyGeom sphere = Handle(mWorld.CreateGeomSphere(0.5f, kIdentity, kIdentity, 0));
    const phyGeom capsule = Handle(mWorld.CreateGeomCapsule(0.5f, 2.0f, At({5, 0, 0}), kIdentity, 0));
    const phyGeom box = Handle(mWorld.CreateGeomBox({1, 1, 1}, At({-5, 0, 0}), kIdentity, 0));
    // Read the volumes once so a setter that forgets to dirty them shows.
    const float sphereTop = BoundTopZ(sphere), capsuleTop = BoundTopZ(capsule), boxTop = BoundTopZ(box);

    const phyGeomSphere s = sphere.AsSphere();
    ASSERT_TRUE(s.IsOk());
    EXPECT_FLOAT_EQ(s.GetRadius(), 0.5f);
    s.SetRadius(2.0f);
    EXPECT_FLOAT_EQ(s.GetRadius(), 2.0f);
    // The shape stores the squared radius beside the radius, so the setter has to renew both: 0.25
    // becomes 4.
    EXPECT_FLOAT_EQ(static_cast<TShapeSphere*>(s.Get()->mShape)->mRadiusSq, 4.0f);
    // The radius grows by 1.5, so a renewed volume rises by more than 1 even if it isn't fitted
    // tightly, while a stale one doesn't rise at all.
    EXPECT_GT(BoundTopZ(s), sphereTop + 1.0f);

    const phyGeomCapsule c = capsule.AsCapsule();
    ASSERT_TRUE(c.IsOk());
    c.SetRadius(1.0f);
    c.SetHeight(6.0f);
    EXPECT_FLOAT_EQ(c.GetRadius(), 1.0f);
    EXPECT_FLOAT_EQ(c.GetHeight(), 6.0f);
    // SetHeight ran after SetRadius and must leave the radius and its square as they were.
    EXPECT_FLOAT_EQ(static_cast<TShapeCapsule*>(c.Get()->mShape)->mRadiusSq, 1.0f);
    EXPECT_NE(BoundTopZ(c), capsuleTop);

    const phyGeomBox b = box.AsBox();
    ASSERT_TRUE(b.IsOk());
    b.SetHalfSizes({1, 1, 3});
    EXPECT_TRUE(Near(b.GetHalfSizes(), {1, 1, 3}));
    // Half the height goes from 1 to 3 about an unmoved centre, so the top rises by 2. Measuring
    // from the earlier top cancels any fixed margin in the volume.
    EXPECT_FLOAT_EQ(BoundTopZ(b), boxTop + 2.0f);

    // The wrong type answers an empty handle, whose calls do nothing.
    struct TCase {
        const char* what;
        bool ok;
    } cases[] = {
        {"sphere as box", sphere.AsBox().IsOk()},
        {"sphere as capsule", sphere.AsCapsule().IsOk()},
        {"box as sphere", box.AsSphere().IsOk()},
        {"box as plane", box.AsPlane().IsOk()},
        {"capsule as ground", capsule.AsGroundTriMesh().IsOk()},
        {"capsule as convex", capsule.AsConvexTriMesh().IsOk()},
    };
    for (const TCase& t : cases) EXPECT_FALSE(t.ok) << t.what;
    box.AsSphere().SetRadius(9.0f);
    EXPECT_TRUE(Near(b.GetHalfSizes(), {1, 1, 3}));
    EXPECT_FLOAT_EQ(box.AsSphere().GetRadius(), 0.0f);
}

TEST_F(GeomHandleTest, PlaneEquationRoundTripsThroughTheShapeFrame)
{
    const phyGeomPlane plane = Handle(mWorld.CreateGeomPlane({0, 0, 2}, {0, 0, 1}, true)).AsPlane();
    ASSERT_TRUE(plane.IsOk());
    EXPECT_TRUE(plane.IsHalfSpace());
    // The equation is n.p + w = 0, so a plane through z = 2 facing up has w = -2.
    GVec4<float> e = plane.GetEquation();
    EXPECT_TRUE(Near({e.x, e.y, e.z}, {0, 0, 1}));
    EXPECT_NEAR(e.w, -2.0f, 1e-5f);

    // The normal is scaled to unit length but d is taken as given: {0, 3, 0} with 1.5 reads back
    // as {0, 1, 0} with 1.5, not 0.5. All cases go through the same plane, so each starts from the
    // frame the one before left.
    struct TCase {
        V3 normal;
        float d;
        V3 unit;
    } cases[] = {
        {{0, 3, 0}, 1.5f, {0, 1, 0}},
        {{0, 0, -2}, -4.0f, {0, 0, -1}}, // the half turn
        {{1, 1, 0}, 0.0f, {0.70710678f, 0.70710678f, 0}},
    };
    for (const TCase& t : cases) {
        plane.SetEquation(t.normal, t.d);
        e = plane.GetEquation();
        EXPECT_TRUE(Near({e.x, e.y, e.z}, t.unit)) << t.unit.x << "," << t.unit.y << "," << t.unit.z;
        EXPECT_FLOAT_EQ(e.w, t.d);
        // A point on the plane lies at distance zero from the shape.
        const V3 onPlane{t.unit.x * -t.d, t.unit.y * -t.d, t.unit.z * -t.d};
        const GMat3x4<float> s2w = plane.Get()->GetTransformS2W();
        // The plane's normal is the z axis of the shape frame, the third column of the matrix. In
        // the first case the point is {0, -1.5, 0}, so n.p = -1.5 and adding w = 1.5 gives zero.
        const V3 n{s2w(0, 2), s2w(1, 2), s2w(2, 2)};
        EXPECT_NEAR(n.x * onPlane.x + n.y * onPlane.y + n.z * onPlane.z + e.w, 0.0f, 1e-5f);
    }
    plane.SetEquation({0, 0, 0}, 7.0f); // ignored
    // The last case left d at 0, so a zero normal that got through would show here as 7.
    EXPECT_FLOAT_EQ(plane.GetEquation().w, 0.0f);
}

TEST_F(GeomHandleTest, FixedPointPoseOwnerAndUserData)
{
    const phyGeom g = Handle(mWorld.CreateGeomSphere(0.5f, kIdentity, At({0, 0, 1}), 0));
    // Starts a move, so that the velocity check further down has something to find cleared.
    g.MovePQ(At({3, 0, 0}), 1.0f);
    using TFix = numeric::TFixedPoint<15u, int>;
    // With 15 fraction bits a raw value stands for raw / 32768: 49152 gives 1.5 and 8192 gives
    // 0.25.
    const auto fix = [](int raw) { return TFix::FromRaw(raw); };
    // 1.5, -2, 0.25 and a quarter turn about z (sin = cos = 23170 / 32768).
    g.SetPQ(GPosQuat<TFix>{{fix(49152), fix(-65536), fix(8192)}, {fix(0), fix(0), fix(23170), fix(23170)}});
    const GPosQuat<float> pq = g.GetPQ();
    EXPECT_TRUE(Near(pq.p, {1.5f, -2.0f, 0.25f}));
    EXPECT_NEAR(pq.q.z, 23170.0f / 32768.0f, 1e-7f);
    EXPECT_NEAR(pq.q.w, 23170.0f / 32768.0f, 1e-7f);
    EXPECT_TRUE(Near(g.Get()->ComputeVel(), {0, 0, 0})); // a teleport ends the move
    // Setting the pose leaves the shape's own offset from creation in place.
    EXPECT_TRUE(Near(g.GetS2P().p, {0, 0, 1}));

    EXPECT_EQ(g.GetOwner().GetType(), eEntityUniverse);
    int tag = 0;
    g.SetUserData(&tag);
    EXPECT_EQ(g.GetUserData(), &tag);
    EXPECT_FALSE(phyGeom().GetOwner().IsOk());
}

TEST_F(GeomHandleTest, NextWalksMovingThenStaticThenDisabledGeoms)
{
    // The static geom is created between the two others, so a walk in plain creation order would
    // not give the groupings expected below.
    CGeom* moving = mWorld.CreateGeomSphere(0.5f, kIdentity, kIdentity, 0);
    CGeom* fixed = mWorld.CreateGeomBox({1, 1, 1}, At({4, 0, 0}), kIdentity, CGeom::eStatic);
    CGeom* later = mWorld.CreateGeomSphere(0.5f, At({8, 0, 0}), kIdentity, 0);
    const phyGeom laterHandle = Handle(later);
    laterHandle.SetEnabled(false);
    EXPECT_FALSE(laterHandle.IsEnabled());

    // Walks afresh on each call, from the world's first geom until Next answers an empty handle.
    const auto order = [&] {
        std::vector<CGeom*> seen;
        for (phyGeom h = Handle(mWorld.GetFirstGeom()); h.IsOk(); h = h.Next()) seen.push_back(h.Get());
        return seen;
    };
    EXPECT_EQ(order(), (std::vector<CGeom*>{moving, fixed, later}));
    laterHandle.SetEnabled(true);
    EXPECT_TRUE(laterHandle.IsEnabled());
    // Enabled again, it returns to the moving group, ahead of the static geom although that one
    // was created earlier.
    EXPECT_EQ(order(), (std::vector<CGeom*>{moving, later, fixed}));
    Handle(moving).SetEnabled(false);
    // Disabling the first geom also changes where the walk begins: GetFirstGeom now answers the
    // other moving one.
    EXPECT_EQ(order(), (std::vector<CGeom*>{later, fixed, moving}));
    EXPECT_FALSE(phyGeom().Next().IsOk());
}

TEST_F(GeomHandleTest, GroundMeshReadsItsDescriptorAndStartsAWalk)
{
    // Two cells of two triangles give 4 faces, on 3 x 2 = 6 vertices. The mesh is held by pointer,
    // so the address of mRes stays put if the vector grows.
    mMeshes.push_back(std::make_unique<qortest::TCookedMesh>(cook::MakeGrid(2, 1, 1.0f)));
    const TShapeId id = mShapes.RegisterShape(res::CResLock(&mMeshes.back()->mRes), false, nullptr);
    const phyGeomGroundTriMesh ground = Handle(mWorld.CreateGeomGTM(&mShapes, id)).AsGroundTriMesh();
    ASSERT_TRUE(ground.IsOk());
    const CTriMesh_Descriptor* mesh = ground.GetDescriptor();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(ground.GetNumFaces(), 4u);
    EXPECT_EQ(ground.GetNumVertices(), 6u);

    unsigned open = 0;
    for (unsigned f = 0; f < ground.GetNumFaces(); ++f) {
        std::uint16_t v[3], n[3];
        ground.GetFaceVertices(f, v[0], v[1], v[2]);
        ground.GetFaceNeighbours(f, n[0], n[1], n[2]);
        V3 p[3];
        ground.GetFacePoints(f, p[0], p[1], p[2]);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(Near(p[i], ground.GetVertexPoint(v[i]))) << f;
            EXPECT_TRUE(Near(p[i], mesh->FaceCorner(f, i))) << f;
            // A side without a neighbour is on the border. The 2 x 1 grid has 2 * (2 + 1) = 6 such
            // unit edges.
            if (n[i] == kNoFace)
                ++open;
            else // neighbours name each other
                EXPECT_LT(n[i], ground.GetNumFaces());
        }
        EXPECT_TRUE(Near(ground.GetFaceNormal(f), {0, 0, 1}));
    }
    EXPECT_EQ(open, 6u); // the grid's outline
    EXPECT_FALSE(ground.HasVertexColors());
    EXPECT_TRUE(Near(ground.GetVertexColor(0), {0, 0, 0}));

    // Out of range: zeros, never a read past the arrays.
    std::uint16_t a = 7, b = 7, c = 7;
    // Valid faces are 0 to 3, so 4 is the first one past the end, as 6 is for vertices. Starting
    // from 7 shows that the outputs are really written, and the sum of unsigned values is zero
    // only if all three are.
    ground.GetFaceVertices(4, a, b, c);
    EXPECT_EQ(a + b + c, 0);
    EXPECT_TRUE(Near(ground.GetVertexPoint(6), {0, 0, 0}));
    EXPECT_TRUE(Near(ground.GetFaceNormal(99), {0, 0, 0}));
    EXPECT_EQ(ground.GetFaceMaterial(99), 0);

    // The walk starts on this mesh from above it, and not from beside it.
    phyQueryRayCastOnTriMeshResults walk;
    // A result of zero or more means the walk began, a negative one that it didn't. The grid
    // covers x 0 to 2 and y 0 to 1, so {5, 5} has no face below it.
    EXPECT_GE(ground.QueryRayCastOnTriMesh(walk, 0, {0.5f, 0.5f, 1}, {1, 0, 0}, 1.0f, nullptr), 0);
    EXPECT_LT(ground.QueryRayCastOnTriMesh(walk, 0, {5, 5, 1}, {1, 0, 0}, 1.0f, nullptr), 0);
    EXPECT_LT(phyGeomGroundTriMesh().QueryRayCastOnTriMesh(walk, 0, {0.5f, 0.5f, 1}, {1, 0, 0}, 1.0f, nullptr), 0);
}

} // namespace geom_handle_test
} // namespace
