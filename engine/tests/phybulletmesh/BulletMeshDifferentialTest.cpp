// Mesh contacts against Bullet's on seeded poses. Spheres, capsules and
// boxes over cooked grids and ramps, placed so that they touch inside one
// flat region: normals agree within 1e-3 and the deepest depths within
// 1e-3. Touching 32-vertex hulls: depths agree within 1 % of the smaller
// outer radius.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bullet_pair.h"
#include "cooked_mesh.h"
#include "dtl/vector.h"
#include "phy/col/BoxVoronoi.h"
#include "phy/col/ColVec.h"
#include "phy/col/TestContactConvex.h"
#include "phy/col/TestContactTriMesh.h"
#include "phy/col/TestOverlapConvex.h"
#include "phy_fixture.h"

namespace {

using namespace qor;
using namespace qor::phy;
using namespace qor::phy::col;
using namespace qor::phy::col::vec;
namespace cook = qor::tools::phycook;
using qortest::Bt;
using qortest::BtPose;
using qortest::Qv;
using qortest::Rng;

float Deepest(const TContactManifold& m)
{
    float d = 0;
    for (unsigned i = 0; i < m.mNumPoints; ++i) d = std::max(d, m.mPoints[i].mDepth);
    return d;
}

// A frame whose Y axis is u (capsules run along Y in both kits).
GMat3x4<float> AlongY(const V3& c, const V3& u)
{
    const V3 z = AnyPerpendicular(u);
    const V3 x = Cross(u, z);
    return GMat3x4<float>{{x.x, u.x, z.x, c.x, x.y, u.y, z.y, c.y, x.z, u.z, z.z, c.z}};
}

// Whether every point lies inside one face, at least `margin` from its
// edges (seen along the face's normal).
bool InsideOneFace(const CTriMesh_Descriptor& d, const V3* points, unsigned n, float margin)
{
    for (unsigned f = 0; f < d.mNumFaces; ++f) {
        bool all = true;
        for (unsigned i = 0; i < n && all; ++i)
            for (unsigned e = 0; e < 3 && all; ++e) {
                const V3 a = d.FaceCorner(f, e), b = d.FaceCorner(f, (e + 1) % 3);
                V3 in = Cross(d.mFaces[f].Normal(), b - a);
                in = in * (1.0f / Length(in));
                all = Dot(in, points[i] - a) >= margin;
            }
        if (all) return true;
    }
    return false;
}

// The part of a box below a plane: its corners under the plane and where
// its edges cross it.
unsigned PartBelow(const GMat3x4<float>& pose, const V3& h, const V3& n, const V3& o, V3* out)
{
    V3 c[8];
    ComputeBoxVertices(pose, h, c);
    unsigned k = 0;
    for (unsigned i = 0; i < 8; ++i) {
        const float si = Dot(n, c[i] - o);
        if (si < 0) out[k++] = c[i];
        for (unsigned j = i + 1; j < 8; ++j) {
            const unsigned diff = i ^ j;
            if (diff != 1 && diff != 2 && diff != 4) continue;
            const float sj = Dot(n, c[j] - o);
            if ((si < 0) != (sj < 0)) out[k++] = c[i] + (si / (si - sj)) * (c[j] - c[i]);
        }
    }
    return k;
}

struct TGround {
    const char* mName;
    cook::TTriangleList mList;
    V3 mNormal;  // of the flat region the shapes are placed over
    V3 mOrigin;  // a point of that region
    V3 mU, mV;   // two unit directions spanning it
    float mSpan; // how far along each the shapes may be placed
};

TEST(BulletMeshDifferential, PrimitivesOnGridsAndRamps)
{
    const float slope = 0.6f;
    const V3 rampN = V3{0, -slope, 1} * (1.0f / std::sqrt(1 + slope * slope));
    TGround grounds[] = {
        {"grid", cook::MakeGrid(10, 10, 1.0f), {0, 0, 1}, {2, 2, 0}, {1, 0, 0}, {0, 1, 0}, 6},
        // The rising half of a ramp, away from its fold.
        {"ramp",
         cook::MakeRamp(10, 20, 1.0f, slope),
         rampN,
         {2, 12, 1.2f},
         {1, 0, 0},
         V3{0, 1, slope} * (1.0f / std::sqrt(1 + slope * slope)),
         6},
    };
    qortest::TBulletWorld world;
    Rng rng(31);
    for (TGround& g : grounds) {
        SCOPED_TRACE(g.mName);
        qortest::TCookedMesh mesh(g.mList);
        qortest::TBulletMesh peer(g.mList);
        int compared = 0;
        for (int i = 0; i < 120; ++i) {
            const V3 at = g.mOrigin + rng.Uniform(0, g.mSpan) * g.mU + rng.Uniform(0, g.mSpan) * g.mV;
            const float depth = rng.Uniform(0.02f, 0.2f);
            TContactManifold m{};
            dtl::vector<unsigned short> faces;
            btCollisionObject obj;
            std::unique_ptr<btCollisionShape> shape;
            bool ours = false;
            switch (i % 3) {
            case 0: {
                const float r = rng.Uniform(0.2f, 0.8f);
                const V3 c = at + (r - depth) * g.mNormal;
                (void)mesh.mDesc.mTree.HitSph(c, r, &faces);
                ours = ContactSphereVsGlobalSubMesh(c, r, mesh.mDesc, faces.data(), faces.size(), m);
                shape = std::make_unique<btSphereShape>(r);
                obj.setWorldTransform(btTransform(btQuaternion::getIdentity(), Bt(c)));
                break;
            }
            case 1: {
                // Tilted so that one end reaches down.
                const float r = rng.Uniform(0.2f, 0.5f), L = rng.Uniform(0.3f, 1.5f);
                V3 u = g.mNormal + rng.Uniform(-1.5f, 1.5f) * g.mU + rng.Uniform(-1.5f, 1.5f) * g.mV;
                u = u * (1.0f / Length(u));
                const float reach = r + 0.5f * L * std::fabs(Dot(u, g.mNormal));
                const V3 c = at + (reach - depth) * g.mNormal;
                (void)mesh.mDesc.mTree.HitCap(c, u, r, L, &faces);
                ours = ContactCapsuleVsGlobalSubMesh(c, u, r, L, mesh.mDesc, faces.data(), faces.size(), m);
                shape = std::make_unique<btCapsuleShape>(r, L);
                obj.setWorldTransform(BtPose(AlongY(c, u)));
                break;
            }
            default: {
                // A box poking a corner or an edge into one face, so that
                // each triangle alone sees the same penetration.
                const V3 h = rng.Vec(0.15f, 0.4f);
                const float dip = 0.4f * depth;
                GMat3x4<float> pose{};
                bool placed = false;
                for (int tries = 0; tries < 2000 && !placed; ++tries) {
                    pose = rng.PoseAt({0, 0, 0});
                    const V3 spot = g.mOrigin + rng.Uniform(0, g.mSpan) * g.mU + rng.Uniform(0, g.mSpan) * g.mV;
                    float reach = 0;
                    for (int k = 0; k < 3; ++k) reach += Comp(h, k) * std::fabs(Dot(Axis(pose, k), g.mNormal));
                    const V3 c = spot + (reach - dip) * g.mNormal;
                    pose(0, 3) = c.x;
                    pose(1, 3) = c.y;
                    pose(2, 3) = c.z;
                    V3 below[20];
                    const unsigned nb = PartBelow(pose, h, g.mNormal, g.mOrigin, below);
                    placed = nb > 0 && InsideOneFace(mesh.mDesc, below, nb, 0.05f);
                }
                ASSERT_TRUE(placed) << i;
                (void)mesh.mDesc.mTree.HitBox(pose, h, &faces);
                ours = ContactBoxVsGlobalSubMesh(pose, h, mesh.mDesc, faces.data(), faces.size(), m);
                auto box = std::make_unique<btBoxShape>(Bt(h));
                box->setMargin(0);
                shape = std::move(box);
                obj.setWorldTransform(BtPose(pose));
                break;
            }
            }
            obj.setCollisionShape(shape.get());
            const qortest::TBulletDeepest theirs = world.Pair(obj, peer.mObject);
            ASSERT_TRUE(ours) << i;
            ASSERT_TRUE(theirs.mHit) << i;
            EXPECT_LE(Length(m.mNormal - g.mNormal), 1e-3f) << i;
            EXPECT_LE(Length(Qv(theirs.mNormal) - g.mNormal), 1e-3f) << i;
            EXPECT_NEAR(Deepest(m), -theirs.mDistance, 1e-3f) << i << " shape " << i % 3;
            ++compared;
        }
        EXPECT_EQ(compared, 120);
    }
}

TEST(BulletMeshDifferential, TouchingHulls)
{
    const auto points = cook::SpherePoints(32, 1.0f);
    qortest::TCookedMesh hull(cook::MakeHull(points));
    ASSERT_TRUE(hull.mDesc.mIsConvex);
    qortest::TBulletHull a(points), b(points);
    qortest::TBulletWorld world;
    Rng rng(37);
    int compared = 0;
    for (int i = 0; i < 100; ++i) {
        GMat3x4<float> pa = rng.PoseAt({0, 0, 0}), pb = rng.PoseAt({0, 0, 0});
        const V3 dir = rng.UnitVec();
        // Slide B along dir until the hulls just overlap, then push in.
        float lo = 0, hi = 4;
        for (int k = 0; k < 16; ++k) {
            const float mid = 0.5f * (lo + hi);
            pb(0, 3) = mid * dir.x;
            pb(1, 3) = mid * dir.y;
            pb(2, 3) = mid * dir.z;
            (OverlapConvexTriMeshVsConvexTriMesh(pa, hull.mDesc, pb, hull.mDesc, nullptr) ? lo : hi) = mid;
        }
        const float s = lo - rng.Uniform(0.01f, 0.1f);
        pb(0, 3) = s * dir.x;
        pb(1, 3) = s * dir.y;
        pb(2, 3) = s * dir.z;
        TContactManifold m{};
        if (!ContactConvexTriMeshVsConvexTriMesh(pa, hull.mDesc, pb, hull.mDesc, m, nullptr)) continue;
        a.mObject.setWorldTransform(BtPose(pa));
        b.mObject.setWorldTransform(BtPose(pb));
        const qortest::TBulletDeepest theirs = world.Pair(a.mObject, b.mObject);
        if (!theirs.mHit) continue;
        EXPECT_NEAR(Deepest(m), -theirs.mDistance, 0.01f * hull.mDesc.mOuterRadiusCCD) << i;
        ++compared;
    }
    EXPECT_GT(compared, 75);
}

} // namespace
