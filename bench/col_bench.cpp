// Collision kit against Bullet (Debian libbullet-dev, single precision):
// box-box, sphere-box and capsule-capsule contacts on seeded touching poses
// against Bullet's box-box detector, its sphere-box algorithm and GJK with
// EPA for the capsules; the triangle tree built over 20,000 triangles and
// cast 10,000 rays against Bullet's triangle BVH; spheres, capsules and boxes
// on a cooked 20,000-triangle ground against Bullet's BVH triangle-mesh shape
// (a collision world's pair test), and touching 32-vertex hulls against its
// convex-hull pair (GJK with EPA, then polyhedral clipping).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchRequire.h"
#include "PhyCook.h"
#include "dtl/vector.h"
#include "phy/col/TestContactConvex.h"
#include "phy/col/TestContactTriMesh.h"
#include "phy/col/TriMeshDescriptor.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "phy/col/BoxVoronoi.h"
#include "phy_fixture.h"
#include "phy/col/ColVec.h"
#include "phy/col/TestContact.h"
#include "phy/col/TestOverlap.h"
#include "phy/col/TriTree.h"

#ifdef QOR_HAVE_BULLET
#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "bullet_pair.h"
#endif

using namespace qor;
using namespace qor::phy::col;
using namespace qor::phy::col::vec;

namespace {

// Builds seeded scenes of slightly overlapping shapes, then times the engine's collision functions
// on them and, when QOR_HAVE_BULLET is defined, Bullet on the same data. Poses, Mesh, Ground and
// Hulls hold the scenes as function-local statics, built on first use before a timed loop starts
// and then only read, so both sides see identical input. Free pairs are placed by bisection with
// Touching, ground shapes by casting a ray down to the surface. Each benchmark counts hits and
// requires at least one after its loop.
constexpr unsigned kPairs = 1024;

using qortest::Rng;

// Moves along dir to just inside the distance where the pair starts to touch.
template <class F> float Touching(F&& touches)
{
    // The bisection needs a pair that touches at 0 and is clear at 8. A pair that never touches
    // would end at 0, one that always touches near 7.84. Convex shapes that start on a common
    // centre stop overlapping once along a direction, so there is a single border to find.
    float lo = 0.0f, hi = 8.0f;
    // 24 halvings shrink the bracket of 8 to about 5e-7, close to what a float can resolve at
    // these distances.
    for (int k = 0; k < 24; ++k) {
        const float mid = 0.5f * (lo + hi);
        (touches(mid) ? lo : hi) = mid;
    }
    // lo is the last distance known to touch. Pulling it in by 2% gives a shallow but definite
    // overlap: a border at 1.5 places the shape at 1.47.
    return lo * 0.98f;
}

// ha and hb are half extents, the form btBoxShape also takes.
struct TBoxPair {
    TPose a, b;
    V3 ha, hb;
};
struct TSphereBox {
    V3 c;
    float r;
    TPose box;
    V3 h;
};
// For each capsule: centre c, unit axis u, radius r and L, the full length between the cap
// centres, not half of it. Bullet's capsule height has the same meaning, so the values pass over
// unchanged.
struct TCapsules {
    V3 cA, uA, cB, uB;
    float rA, LA, rB, LB;
};

struct TPoses {
    std::vector<TBoxPair> boxes;
    std::vector<TSphereBox> sphereBoxes;
    std::vector<TCapsules> capsules;
    TPoses()
    {
        // All poses come from one generator in sequence. Adding or removing a draw changes every
        // pose after it, and so the figures of both sides.
        Rng rng(7);
        for (unsigned i = 0; i < kPairs; ++i) {
            // Elements of a braced list are evaluated left to right, which fixes the order of the
            // draws. As plain function arguments their order would be left to the compiler.
            TBoxPair p{rng.PoseAt({0, 0, 0}), rng.PoseAt({0, 0, 0}), rng.Vec(0.2f, 1.0f), rng.Vec(0.2f, 1.0f)};
            const V3 dir = rng.UnitVec();
            // Writes only the translation column, so box b keeps its rotation while it slides
            // along dir. Box a stays at the origin.
            auto place = [&](float s) {
                p.b(0, 3) = s * dir.x;
                p.b(1, 3) = s * dir.y;
                p.b(2, 3) = s * dir.z;
            };
            // Each probe moves p.b, which leaves it at the last distance tried. The outer place
            // call then sets it to the distance Touching returned.
            place(Touching([&](float s) {
                place(s);
                return OverlapBoxVsBox(p.a, p.ha, p.b, p.hb, nullptr);
            }));
            boxes.push_back(p);

            TSphereBox sb{{0, 0, 0}, rng.Uniform(0.1f, 0.8f), rng.PoseAt({0, 0, 0}), rng.Vec(0.2f, 1.0f)};
            const V3 d2 = rng.UnitVec();
            // Here the sphere moves and the box stays at the origin. The probes pass the centre as
            // an argument, so nothing has to be put back afterwards.
            sb.c = Touching([&](float s) { return OverlapSphereVsBox(s * d2, sb.r, sb.box, sb.h); }) * d2;
            sphereBoxes.push_back(sb);

            TCapsules cc{{0, 0, 0},
                         rng.UnitVec(),
                         {0, 0, 0},
                         rng.UnitVec(),
                         rng.Uniform(0.1f, 0.6f),
                         rng.Uniform(0.2f, 2.0f),
                         rng.Uniform(0.1f, 0.6f),
                         rng.Uniform(0.2f, 2.0f)};
            const V3 d3 = rng.UnitVec();
            cc.cB = Touching([&](float s) {
                        return OverlapCapsuleVsCapsule(cc.cA, cc.uA, cc.rA, cc.LA, s * d3, cc.uB, cc.rB, cc.LB);
                    }) *
                    d3;
            capsules.push_back(cc);
        }
    }
};

const TPoses& Poses()
{
    static const TPoses poses;
    return poses;
}

void BM_BoxBox_Engine(benchmark::State& state)
{
    const auto& p = Poses().boxes;
    TContactManifold m;
    unsigned hits = 0;
    for (auto _ : state)
        for (const TBoxPair& b : p) hits += ContactBoxVsBox(b.a, b.ha, b.b, b.hb, m, nullptr) ? 1 : 0;
    // Guards the figure: if no pair touched, the loop would have timed nothing but rejections.
    BenchRequire(hits > 0, "box pairs touch");
    state.SetItemsProcessed(state.iterations() * p.size());
}
BENCHMARK(BM_BoxBox_Engine);

void BM_SphereBox_Engine(benchmark::State& state)
{
    const auto& p = Poses().sphereBoxes;
    TContactManifold m;
    unsigned hits = 0;
    for (auto _ : state)
        for (const TSphereBox& s : p) hits += ContactSphereVsBox(s.c, s.r, s.box, s.h, m, nullptr) ? 1 : 0;
    BenchRequire(hits > 0, "sphere-box pairs touch");
    state.SetItemsProcessed(state.iterations() * p.size());
}
BENCHMARK(BM_SphereBox_Engine);

void BM_CapsuleCapsule_Engine(benchmark::State& state)
{
    const auto& p = Poses().capsules;
    TContactManifold m;
    unsigned hits = 0;
    for (auto _ : state)
        for (const TCapsules& c : p)
            hits += ContactCapsuleVsCapsule(c.cA, c.uA, c.rA, c.LA, c.cB, c.uB, c.rB, c.LB, m) ? 1 : 0;
    BenchRequire(hits > 0, "capsule pairs touch");
    state.SetItemsProcessed(state.iterations() * p.size());
}
BENCHMARK(BM_CapsuleCapsule_Engine);

// 20,000 triangles of a bumpy grid and 10,000 rays cast down onto it.
struct TMesh {
    std::vector<V3> verts;
    std::vector<int> idx;
    std::vector<V3> from, to;
    TMesh()
    {
        const int n = 100; // 100 x 100 cells, two triangles each
        // 101 x 101 vertices, with j running fastest, so vertex (i, j) has index i * 101 + j.
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j)
                verts.push_back({float(i), float(j), 0.7f * std::sin(0.3f * float(i)) * std::cos(0.2f * float(j))});
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // a is the cell's corner and b the same corner one row of i further. Cell (2, 3)
                // has a = 205 and b = 306, giving triangles 205, 306, 307 and 205, 307, 206. Both
                // wind counter-clockwise seen from above, so they face the rays that come down;
                // Bullet's callback drops back faces and depends on this.
                const int a = i * (n + 1) + j, b = a + n + 1;
                idx.insert(idx.end(), {a, b, b + 1, a, b + 1, a + 1});
            }
        Rng rng(9);
        for (int r = 0; r < 10000; ++r) {
            from.push_back({rng.Uniform(0, float(n)), rng.Uniform(0, float(n)), 5.0f});
            // The rays run from z = 5 to z = -5, right through the surface, which stays within 0.7
            // of zero. They lean up to 3 units sideways, so some near the rim can pass outside the
            // grid and miss.
            to.push_back(from.back() + V3{rng.Uniform(-3, 3), rng.Uniform(-3, 3), -10.0f});
        }
    }
};

const TMesh& Mesh()
{
    static const TMesh mesh;
    return mesh;
}

// Lets the engine's tree read its triangles straight from a TMesh. It keeps only a reference, so
// the mesh must outlive the tree; the static from Mesh() does.
class CMeshTree : public TriTree {
public:
    const TMesh& mMesh;
    explicit CMeshTree(const TMesh& m) : mMesh(m) {}
    unsigned NumFaces() const override { return unsigned(mMesh.idx.size() / 3); }
    V3 GetNormal(unsigned) const override { return {0, 0, 1}; }
    void GetFace(unsigned f, V3& a, V3& b, V3& c) const override
    {
        // Face f owns the three indices from 3 * f on: face 1 reads idx[3] to idx[5].
        a = mMesh.verts[mMesh.idx[3 * f]];
        b = mMesh.verts[mMesh.idx[3 * f + 1]];
        c = mMesh.verts[mMesh.idx[3 * f + 2]];
    }
};

void BM_TreeBuildAndRays_Engine(benchmark::State& state)
{
    const TMesh& mesh = Mesh();
    int hits = 0;
    for (auto _ : state) {
        // The tree is built anew in each iteration, so the figure covers one build plus 10,000
        // rays, as on the Bullet side.
        CMeshTree tree(mesh);
        BenchRequire(tree._rebuild(4, 1.5f, true), "tree build");
        for (size_t r = 0; r < mesh.from.size(); ++r) {
            float t;
            // The direction is the whole unnormalised segment and the range is 0 to 1, so the ray
            // ends exactly at its to point. A negative result means no face was hit.
            hits += tree.HitRay({mesh.from[r], mesh.to[r] - mesh.from[r], 0.0f, 1.0f}, -1, t) >= 0 ? 1 : 0;
        }
    }
    BenchRequire(hits > 0, "rays hit");
}
BENCHMARK(BM_TreeBuildAndRays_Engine)->Unit(benchmark::kMillisecond);

// A bumpy cooked ground of 100 x 100 cells (20,000 triangles) and 1,024
// spheres, capsules and boxes each resting 0.05 into it at seeded spots.
namespace cook = qor::tools::phycook;

struct TGroundScene {
    cook::TTriangleList list;
    // Declared before desc, so it is destroyed after it, and whatever desc refers to in the
    // resource lives long enough.
    qor::res::CUnmanagedRes res;
    qor::phy::CTriMesh_Descriptor desc;
    std::vector<V3> sphereAt;
    std::vector<float> radius;
    std::vector<TPose> capsule, box;
    std::vector<V3> halves;
    TGroundScene()
    {
        std::vector<float> heights;
        // 101 samples a side for 100 cells, with i running fastest, the reverse of TMesh's loops.
        for (int j = 0; j <= 100; ++j)
            for (int i = 0; i <= 100; ++i)
                heights.push_back(0.7f * std::sin(0.3f * float(i)) * std::cos(0.2f * float(j)));
        list = cook::MakeGrid(100, 100, 1.0f, heights);
        std::string error;
        // Cooking fills res, which desc.Init then reads, and the ground lambda casts into
        // desc.mTree, so these steps must keep their order.
        BenchRequire(cook::CookResource(list, {}, res, error), "ground cooks");
        BenchRequire(desc.Init(qor::res::CResLock(&res)(qor::res::CResLock::HStrNS("phyMesh_Descriptor")), nullptr),
                     "ground loads");
        Rng rng(11);
        // Height of the surface at (x, y). The ray starts at z = 10 with a unit direction, so t is
        // a distance: t = 9.4 means height 0.6. A miss counts as height 0.
        auto ground = [&](float x, float y) {
            float t = 20.0f;
            const int f = desc.mTree.HitRay({{x, y, 10.0f}, {0, 0, -1}, 0.0f, 20.0f}, -1, t);
            return f >= 0 ? 10.0f - t : 0.0f;
        };
        for (unsigned i = 0; i < kPairs; ++i) {
            const float x = rng.Uniform(5, 95), y = rng.Uniform(5, 95);
            const float r = rng.Uniform(0.2f, 0.6f);
            radius.push_back(r);
            // With radius 0.4 over height 0.2 the centre lies at 0.55 and the lowest point at
            // 0.15, 0.05 under the surface. The height is sampled only below the centre, so on a
            // slope the true depth differs a little.
            sphereAt.push_back({x, y, ground(x, y) + r - 0.05f});
            // Posed at z = 0 first, because the lift depends on the rotation just drawn.
            TPose c = rng.PoseAt({x, y, 0});
            const V3 u = Axis(c, 1);
            // The capsule reaches down by its radius 0.3 plus the vertical share of its half
            // length 0.4. Upright, its centre sits 0.65 above the ground; lying flat, 0.25. The
            // radius 0.3 and length 0.8 are repeated in both ground capsule benchmarks and must
            // change together with this line.
            c(2, 3) = ground(x, y) + 0.3f + 0.4f * std::fabs(u.z) - 0.05f;
            capsule.push_back(c);
            const V3 h = rng.Vec(0.2f, 0.5f);
            TPose b = rng.PoseAt({x, y, 0});
            // The third row of the rotation holds the vertical part of each box axis. Weighted by
            // the half extents, these add up to the distance from the centre to the lowest corner.
            // An unrotated box with h.z = 0.3 gets its centre 0.25 above the ground.
            b(2, 3) =
                ground(x, y) + std::fabs(b(2, 0)) * h.x + std::fabs(b(2, 1)) * h.y + std::fabs(b(2, 2)) * h.z - 0.05f;
            box.push_back(b);
            halves.push_back(h);
        }
    }
};

const TGroundScene& Ground()
{
    static const TGroundScene scene;
    return scene;
}

void BM_GroundSphere_Engine(benchmark::State& state)
{
    const TGroundScene& g = Ground();
    TContactManifold m;
    // Face numbers are 16 bits wide, enough for the 20,000 triangles here; a ground beyond 65,536
    // would not fit.
    dtl::vector<unsigned short> faces;
    unsigned hits = 0;
    for (auto _ : state)
        for (unsigned i = 0; i < kPairs; ++i) {
            // The list is shared by all spheres. It is emptied before each tree query so that the
            // contact test sees only faces gathered for this sphere. Query and contact test are
            // timed together, since Bullet's pair test also does both.
            faces.clear();
            (void)g.desc.mTree.HitSph(g.sphereAt[i], g.radius[i], &faces);
            hits += ContactSphereVsGlobalSubMesh(g.sphereAt[i], g.radius[i], g.desc, faces.data(), faces.size(), m);
        }
    BenchRequire(hits > 0, "spheres touch the ground");
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_GroundSphere_Engine);

void BM_GroundCapsule_Engine(benchmark::State& state)
{
    const TGroundScene& g = Ground();
    TContactManifold m;
    dtl::vector<unsigned short> faces;
    unsigned hits = 0;
    for (auto _ : state)
        for (unsigned i = 0; i < kPairs; ++i) {
            // Column 3 of the pose is the centre and column 1, the local Y axis, is the capsule's
            // axis. Bullet's capsule also lies along Y, so both sides can use the same pose.
            const V3 c = Axis(g.capsule[i], 3), u = Axis(g.capsule[i], 1);
            faces.clear();
            (void)g.desc.mTree.HitCap(c, u, 0.3f, 0.8f, &faces);
            hits += ContactCapsuleVsGlobalSubMesh(c, u, 0.3f, 0.8f, g.desc, faces.data(), faces.size(), m);
        }
    BenchRequire(hits > 0, "capsules touch the ground");
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_GroundCapsule_Engine);

void BM_GroundBox_Engine(benchmark::State& state)
{
    const TGroundScene& g = Ground();
    TContactManifold m;
    dtl::vector<unsigned short> faces;
    unsigned hits = 0;
    for (auto _ : state)
        for (unsigned i = 0; i < kPairs; ++i) {
            faces.clear();
            (void)g.desc.mTree.HitBox(g.box[i], g.halves[i], &faces);
            hits += ContactBoxVsGlobalSubMesh(g.box[i], g.halves[i], g.desc, faces.data(), faces.size(), m);
        }
    BenchRequire(hits > 0, "boxes touch the ground");
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_GroundBox_Engine);

// 1,024 pairs of one 32-vertex hull, each pair pushed 0.02 into contact.
struct THullScene {
    // Kept after cooking because the Bullet benchmark builds its hulls from these same points.
    std::vector<V3> points = cook::SpherePoints(32, 1.0f);
    qor::res::CUnmanagedRes res;
    qor::phy::CTriMesh_Descriptor desc;
    std::vector<TPose> a, b;
    THullScene()
    {
        std::string error;
        BenchRequire(cook::CookResource(cook::MakeHull(points), {}, res, error), "hull cooks");
        BenchRequire(desc.Init(qor::res::CResLock(&res)(qor::res::CResLock::HStrNS("phyMesh_Descriptor")), nullptr),
                     "hull loads");
        Rng rng(13);
        for (unsigned i = 0; i < kPairs; ++i) {
            const TPose pa = rng.PoseAt({0, 0, 0});
            TPose pb = rng.PoseAt({0, 0, 0});
            const V3 dir = rng.UnitVec();
            auto place = [&](float s) {
                pb(0, 3) = s * dir.x;
                pb(1, 3) = s * dir.y;
                pb(2, 3) = s * dir.z;
            };
            // Probes with the very contact test that is timed later, so the engine itself agrees
            // that the placed pair touches. The manifold of each probe is thrown away.
            place(Touching([&](float s) {
                place(s);
                TContactManifold m;
                return ContactConvexTriMeshVsConvexTriMesh(pa, desc, pb, desc, m, nullptr);
            }));
            a.push_back(pa);
            b.push_back(pb);
        }
    }
};

const THullScene& Hulls()
{
    static const THullScene scene;
    return scene;
}

void BM_HullHull_Engine(benchmark::State& state)
{
    const THullScene& h = Hulls();
    TContactManifold m;
    unsigned hits = 0;
    for (auto _ : state)
        for (unsigned i = 0; i < kPairs; ++i)
            hits += ContactConvexTriMeshVsConvexTriMesh(h.a[i], h.desc, h.b[i], h.desc, m, nullptr);
    BenchRequire(hits > 0, "hulls touch");
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_HullHull_Engine);

#ifdef QOR_HAVE_BULLET

btVector3 Bt(const V3& v) { return {v.x, v.y, v.z}; }
// Both matrices are given row by row, so the rotation copies over without a transpose, and the
// translation comes from column 3.
btTransform BtPose(const TPose& p)
{
    return btTransform(btMatrix3x3(p(0, 0), p(0, 1), p(0, 2), p(1, 0), p(1, 1), p(1, 2), p(2, 0), p(2, 1), p(2, 2)),
                       btVector3(p(0, 3), p(1, 3), p(2, 3)));
}
// Builds a pose centred at c whose Y axis is u, because Bullet's capsule lies along its local Y.
// Taking x as u cross z keeps the frame right-handed: u = (0, 1, 0) with z = (0, 0, 1) gives x =
// (1, 0, 0), the identity rotation. Swapping the operands would mirror it.
TPose AlongY(const V3& c, const V3& u)
{
    const V3 z = AnyPerpendicular(u);
    const V3 x = Cross(u, z);
    return TPose{{x.x, u.x, z.x, c.x, x.y, u.y, z.y, c.y, x.z, u.z, z.z, c.z}};
}

// Counts contact points whose depth is negative, Bullet's sign for overlap, so points reported
// across a gap are left out. One pair can add several points, so the total is not comparable with
// the engine's count of pairs.
struct TCount : btDiscreteCollisionDetectorInterface::Result {
    unsigned mPoints = 0;
    void setShapeIdentifiersA(int, int) override {}
    void setShapeIdentifiersB(int, int) override {}
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override { mPoints += depth < 0 ? 1 : 0; }
};

void BM_BoxBox_Bullet(benchmark::State& state)
{
    const auto& p = Poses().boxes;
    std::vector<btBoxShape> shapesA, shapesB;
    std::vector<btTransform> ta, tb;
    for (const TBoxPair& b : p) {
        shapesA.emplace_back(Bt(b.ha));
        shapesB.emplace_back(Bt(b.hb));
        ta.push_back(BtPose(b.a));
        tb.push_back(BtPose(b.b));
    }
    // Bullet shapes carry a default collision margin. At zero the core box has the full half
    // extents, matching the engine's plain box.
    for (auto& s : shapesA) s.setMargin(0);
    for (auto& s : shapesB) s.setMargin(0);
    TCount out;
    for (auto _ : state)
        for (size_t i = 0; i < p.size(); ++i) {
            btBoxBoxDetector det(&shapesA[i], &shapesB[i]);
            btDiscreteCollisionDetectorInterface::ClosestPointInput in;
            in.m_transformA = ta[i];
            in.m_transformB = tb[i];
            det.getClosestPoints(in, out, nullptr);
        }
    BenchRequire(out.mPoints > 0, "Bullet box pairs touch");
    state.SetItemsProcessed(state.iterations() * p.size());
}
BENCHMARK(BM_BoxBox_Bullet);

void BM_SphereBox_Bullet(benchmark::State& state)
{
    const auto& p = Poses().sphereBoxes;
    std::vector<btSphereShape> spheres;
    std::vector<btBoxShape> boxes;
    std::vector<btTransform> tBox;
    for (const TSphereBox& s : p) {
        spheres.emplace_back(s.r);
        boxes.emplace_back(Bt(s.h));
        tBox.push_back(BtPose(s.box));
    }
    for (auto& b : boxes) b.setMargin(0);
    // These objects only fill a slot in the wrappers below, which carry the shape and transform
    // themselves.
    btCollisionObject sphereObj, boxObj;
    btPersistentManifold manifold;
    unsigned hits = 0;
    for (auto _ : state)
        for (size_t i = 0; i < p.size(); ++i) {
            const btTransform ts(btMatrix3x3::getIdentity(), Bt(p[i].c));
            btCollisionObjectWrapper sw(nullptr, &spheres[i], &sphereObj, ts, -1, -1);
            btCollisionObjectWrapper bw(nullptr, &boxes[i], &boxObj, tBox[i], -1, -1);
            btCollisionAlgorithmConstructionInfo ci;
            // Handing over a manifold keeps the constructor from asking the dispatcher for one,
            // and ci has no dispatcher set.
            btSphereBoxCollisionAlgorithm alg(&manifold, ci, &sw, &bw, false);
            btVector3 onBox, normal;
            btScalar depth;
            // Calls the distance routine directly, without Bullet's contact bookkeeping. The final
            // 0 is the largest gap accepted, so only touching pairs count.
            hits += alg.getSphereDistance(&bw, onBox, normal, depth, Bt(p[i].c), p[i].r, 0) ? 1 : 0;
        }
    BenchRequire(hits > 0, "Bullet sphere-box pairs touch");
    state.SetItemsProcessed(state.iterations() * p.size());
}
BENCHMARK(BM_SphereBox_Bullet);

void BM_CapsuleCapsule_Bullet(benchmark::State& state)
{
    const auto& p = Poses().capsules;
    std::vector<btCapsuleShape> shapesA, shapesB;
    std::vector<btTransform> ta, tb;
    for (const TCapsules& c : p) {
        shapesA.emplace_back(c.rA, c.LA);
        shapesB.emplace_back(c.rB, c.LB);
        ta.push_back(BtPose(AlongY(c.cA, c.uA)));
        tb.push_back(BtPose(AlongY(c.cB, c.uB)));
    }
    // The detectors borrow both solvers, so one of each serves all pairs. GJK alone yields no
    // depth once the cores overlap; the EPA solver supplies it.
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    TCount out;
    for (auto _ : state)
        for (size_t i = 0; i < p.size(); ++i) {
            btGjkPairDetector gjk(&shapesA[i], &shapesB[i], &simplex, &epa);
            btDiscreteCollisionDetectorInterface::ClosestPointInput in;
            in.m_transformA = ta[i];
            in.m_transformB = tb[i];
            gjk.getClosestPoints(in, out, nullptr);
        }
    BenchRequire(out.mPoints > 0, "Bullet capsule pairs touch");
    state.SetItemsProcessed(state.iterations() * p.size());
}
BENCHMARK(BM_CapsuleCapsule_Bullet);

// Keeps the nearest face along a ray, or -1 on a miss. Bullet takes the returned fraction as its
// new limit, so a later triangle is reported only if it lies closer, and the last report wins.
struct TFirstHit : btTriangleRaycastCallback {
    int mFace = -1;
    TFirstHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to, kF_FilterBackfaces) {}
    btScalar reportHit(const btVector3&, btScalar fraction, int, int triangle) override
    {
        mFace = triangle;
        return fraction;
    }
};

void BM_TreeBuildAndRays_Bullet(benchmark::State& state)
{
    const TMesh& mesh = Mesh();
    int hits = 0;
    for (auto _ : state) {
        // The array refers to the mesh's memory without copying, so the mesh must outlive it. The
        // strides are three ints per triangle and one V3 per vertex. The const_cast only satisfies
        // Bullet's non-const pointer parameters.
        btTriangleIndexVertexArray array(int(mesh.idx.size() / 3), const_cast<int*>(mesh.idx.data()), 3 * sizeof(int),
                                         int(mesh.verts.size()), const_cast<float*>(&mesh.verts[0].x), sizeof(V3));
        // The constructor builds the BVH, which puts the build inside the timed loop just as
        // _rebuild is on the engine side.
        btBvhTriangleMeshShape bvh(&array, true);
        for (size_t r = 0; r < mesh.from.size(); ++r) {
            // Each ray needs a fresh callback, since a hit shortens the limit stored in it.
            TFirstHit cb(Bt(mesh.from[r]), Bt(mesh.to[r]));
            bvh.performRaycast(&cb, Bt(mesh.from[r]), Bt(mesh.to[r]));
            hits += cb.mFace >= 0 ? 1 : 0;
        }
    }
    BenchRequire(hits > 0, "Bullet rays hit");
}
BENCHMARK(BM_TreeBuildAndRays_Bullet)->Unit(benchmark::kMillisecond);

// Shared body of the three ground benchmarks. make(i, pose) returns shape i and must also fill in
// pose, which arrives uninitialised.
template <class MakeShape> void GroundPeer(benchmark::State& state, MakeShape&& make)
{
    const TGroundScene& g = Ground();
    qortest::TBulletMesh mesh(g.list);
    qortest::TBulletWorld world;
    // Collision objects hold plain pointers to their shapes. The shapes are therefore owned here,
    // at addresses that stay put as the vector grows, and declared first so that they outlive the
    // objects.
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (unsigned i = 0; i < kPairs; ++i) {
        btTransform pose;
        shapes.push_back(make(i, pose));
        objects.push_back(std::make_unique<btCollisionObject>());
        objects.back()->setCollisionShape(shapes.back().get());
        objects.back()->setWorldTransform(pose);
    }
    unsigned hits = 0;
    for (auto _ : state)
        for (unsigned i = 0; i < kPairs; ++i) hits += world.Pair(*objects[i], mesh.mObject).mHit;
    BenchRequire(hits > 0, "Bullet's shapes touch the ground");
    state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_GroundSphere_Bullet(benchmark::State& state)
{
    const TGroundScene& g = Ground();
    GroundPeer(state, [&](unsigned i, btTransform& pose) {
        pose = btTransform(btQuaternion::getIdentity(), Bt(g.sphereAt[i]));
        return std::make_unique<btSphereShape>(g.radius[i]);
    });
}
BENCHMARK(BM_GroundSphere_Bullet);

void BM_GroundCapsule_Bullet(benchmark::State& state)
{
    const TGroundScene& g = Ground();
    GroundPeer(state, [&](unsigned i, btTransform& pose) {
        pose = BtPose(g.capsule[i]);
        return std::make_unique<btCapsuleShape>(0.3f, 0.8f);
    });
}
BENCHMARK(BM_GroundCapsule_Bullet);

void BM_GroundBox_Bullet(benchmark::State& state)
{
    const TGroundScene& g = Ground();
    GroundPeer(state, [&](unsigned i, btTransform& pose) {
        pose = BtPose(g.box[i]);
        auto box = std::make_unique<btBoxShape>(Bt(g.halves[i]));
        // Zero margin again gives the plain box, as in the box-box benchmark.
        box->setMargin(0);
        return box;
    });
}
BENCHMARK(BM_GroundBox_Bullet);

void BM_HullHull_Bullet(benchmark::State& state)
{
    const THullScene& h = Hulls();
    // Two objects from the same points, because each carries its own transform during a pair test.
    qortest::TBulletHull a(h.points), b(h.points);
    qortest::TBulletWorld world;
    std::vector<btTransform> ta, tb;
    for (unsigned i = 0; i < kPairs; ++i) {
        ta.push_back(BtPose(h.a[i]));
        tb.push_back(BtPose(h.b[i]));
    }
    unsigned hits = 0;
    for (auto _ : state)
        for (unsigned i = 0; i < kPairs; ++i) {
            // The two objects are reused for all pairs, so the poses are set inside the timed loop
            // and add a little to this figure.
            a.mObject.setWorldTransform(ta[i]);
            b.mObject.setWorldTransform(tb[i]);
            hits += world.Pair(a.mObject, b.mObject).mHit;
        }
    BenchRequire(hits > 0, "Bullet's hulls touch");
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_HullHull_Bullet);

#endif

} // namespace

// The library may call a benchmark function several times to settle its iteration count. The
// static scenes are still built only once, and a filtered run builds only those it uses.
BENCHMARK_MAIN();
