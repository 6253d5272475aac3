// libFuzzer target: physics meshes from untrusted binary resources.
//
// An input is a binary resource document without its digest (appended
// here, so mutations reach the descriptor's checks) holding
// "phyMesh_Descriptor". A refused descriptor stays empty; an accepted one,
// taken as a ground mesh and, when convex, as a convex mesh, answers the
// convex queries, the primitive contacts and overlaps, rays and a walk,
// reading only inside the document and answering only faces it has.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzDoc.h"
#include "dtl/vector.h"
#include "phy/base/Materials.h"
#include "phy/col/ColVec.h"
#include "phy/col/TestContactConvex.h"
#include "phy/col/TestContactTriMesh.h"
#include "phy/col/TestOverlapConvex.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/helpers/RayCastOnTriMesh.h"
#include "phy/shapes/MeshShapes.h"
#include "phy/shapes/PrimitiveShapes.h"
#include "res/CResLock.h"

namespace {

using namespace qor;
using namespace qor::phy;
using namespace qor::phy::col;
using namespace qor::phy::col::vec;
using qorfuzz::Check;

constexpr std::size_t kMaxInput = 1u << 18;
// Per-face work is capped so a large mesh stays within the run's time.
constexpr unsigned kMaxFaces = 256;

// Builds a pure translation: the zeroed matrix gets ones on its diagonal and p in its last column,
// so At({}) is the identity.
GMat3x4<float> At(const V3& p)
{
    GMat3x4<float> m{};
    m(0, 0) = m(1, 1) = m(2, 2) = 1.0f;
    m(0, 3) = p.x;
    m(1, 3) = p.y;
    m(2, 3) = p.z;
    return m;
}

// The contact call sits in this function's argument list and fills the same m. Since m is taken by
// reference, its count is read here only after that call has finished. Passing false for touched
// tests the upper limit alone.
void CheckManifold(const TContactManifold& m, bool touched)
{
    Check(m.mNumPoints <= TContactManifold::kMaxPoints);
    if (touched) Check(m.mNumPoints > 0);
}

void AsGround(const CTriMesh_Descriptor& d, const V3& c)
{
    // Only the leading faces are used, up to the fixed array's length: a mesh of 300 faces is
    // tested with faces 0 to 255, which also fit the 16-bit indices.
    const unsigned n = d.mNumFaces < kMaxFaces ? d.mNumFaces : kMaxFaces;
    std::uint16_t faces[kMaxFaces];
    for (unsigned i = 0; i < n; ++i) faces[i] = static_cast<std::uint16_t>(i);
    TContactManifold m{};
    CheckManifold(m, ContactSphereVsGlobalSubMesh(c, 1.0f, d, faces, n, m));
    CheckManifold(m, ContactCapsuleVsGlobalSubMesh(c, {0, 1, 0}, 0.5f, 2.0f, d, faces, n, m));
    CheckManifold(m, ContactBoxVsGlobalSubMesh(At(c), {1, 0.5f, 0.75f}, d, faces, n, m));
    const TShapeSphere sphere(0.8f);
    const TShapeCapsule capsule(0.4f, 1.0f);
    const TShapeBox box({0.6f, 0.4f, 0.5f});
    for (const IShape* s : {static_cast<const IShape*>(&sphere), static_cast<const IShape*>(&capsule),
                            static_cast<const IShape*>(&box)}) {
        // Points left by the calls above or by the preceding shape would count against the limit
        // tested in the loop, so each shape starts from zero.
        m.mNumPoints = 0;
        for (unsigned f = 0; f < n; ++f) {
            TContactWitness w{};
            // The witness query comes first in the condition, so it still runs for every face once
            // the manifold is full; only adding the point is skipped.
            if (s->ContactWitness(At(c), d, f, w) && m.mNumPoints < TContactManifold::kMaxPoints)
                s->AddContactFromWitness(At(c), d, w, m);
        }
        CheckManifold(m, false);
    }
    const TShapeGroundTriMesh ground(&d);
    TRayCollisionData ray;
    // The ray starts 10 above c and runs 20 downwards. With c.z at 3 it covers z from 13 to -7,
    // and a reported hit must lie within that length.
    if (ground.TestRay(At({}), c + V3{0, 0, 10}, {0, 0, -1}, 20, 0, ray)) Check(ray.mT >= 0.0f && ray.mT <= 20.0f);
    float t;
    V3 p, normal;
    unsigned face = 0;
    if (ground.TestRayWithCache(c + V3{0.1f, 0.2f, 10}, {0, 0, -1}, 20, t, p, normal, face)) Check(face < d.mNumFaces);
    const V3 centres[2] = {c, c + V3{0.5f, 0, 0}};
    const float radii[1] = {0.7f};
    TProjectionData proj[2] = {};
    (void)ground.ProjectSphereSet(At({}), 2, centres, 1, radii, proj);

    CQueryRayCastOnTriMeshResults walk;
    walk.SetReflectionCoeff(0.5f);
    // The walk goes on only when Init returns 0. Its direction is horizontal and of unit length,
    // as 0.36 + 0.64 = 1.
    if (walk.Init(CQueryRayCastOnTriMeshResults::eReflectAtBoundary, &d, c + V3{0, 0, 5}, {0.6f, 0.8f, 0}, 10.0f, 0.01f,
                  nullptr) == 0) {
        phyRayOnTriMeshHitReport r;
        // Stops after 64 reflections at most, so a walk that keeps bouncing between faces still
        // ends. The index is tested only when the report names a next feature.
        if (walk.First(r))
            for (int i = 0; i < 64 && walk.Reflect(r); ++i)
                Check(r.mNext.mType == TPointOnTriangleFeature::eNone ||
                      (r.mNext.mIndex >= 0 && static_cast<unsigned>(r.mNext.mIndex) < d.mNumFaces));
    }
}

void AsConvex(const CTriMesh_Descriptor& d, const V3& c)
{
    const GMat3x4<float> M = At({0.1f, -0.2f, 0.3f});
    TContactManifold m{};
    TPairCache cache;
    // The same query runs twice with one cache, so the second call meets whatever state the first
    // left there. The sphere, capsule and mesh pair caches are handed on to the matching overlap
    // queries below.
    CheckManifold(m, ContactSphereVsConvexTriMesh(c, 0.7f, M, d, m, &cache));
    CheckManifold(m, ContactSphereVsConvexTriMesh(c, 0.7f, M, d, m, &cache));
    // M raises the mesh by 0.3, so its bounding box reaches 0.3 above the height c.z used for this
    // plane.
    CheckManifold(m, ContactConvexTriMeshVsHalfspace(M, d, {0, 0, 1}, -c.z, m));
    CheckManifold(m, ContactConvexTriMeshVsPlane(M, d, {0, 0, 1}, -c.z, m));
    TPairCache boxCache, capCache, pairCache;
    CheckManifold(m, ContactBoxVsConvexTriMesh(At(c), {0.5f, 0.4f, 0.3f}, M, d, m, &boxCache));
    CheckManifold(m, ContactCapsuleVsConvexTriMesh(c, {1, 0, 0}, 0.3f, 0.8f, M, d, m, &capCache));
    if (d.mNumFaces <= kMaxFaces) CheckManifold(m, ContactConvexTriMeshVsConvexTriMesh(At(c), d, M, d, m, &pairCache));
    (void)OverlapSphereVsConvexTriMesh(c, 0.7f, M, d, &cache);
    (void)OverlapCapsuleVsConvexTriMesh(c, {1, 0, 0}, 0.3f, 0.8f, M, d, &capCache);
    (void)OverlapBoxVsConvexTriMesh(At(c), {0.5f, 0.4f, 0.3f}, M, d);
    (void)OverlapConvexTriMeshVsHalfspace(M, d, {0, 0, 1}, -c.z);
    (void)OverlapConvexTriMeshVsTriangle(M, d, c, c + V3{1, 0, 0}, c + V3{0, 1, 0}, {0, 0, 1}, -c.z);
    if (d.mNumFaces <= kMaxFaces) (void)OverlapConvexTriMeshVsConvexTriMesh(At(c), d, M, d, &pairCache);
    const TShapeConvexTriMesh shape(&d);
    // The mesh against its own faces taken as a ground.
    const unsigned n = d.mNumFaces < kMaxFaces ? d.mNumFaces : kMaxFaces;
    m.mNumPoints = 0;
    for (unsigned f = 0; f < n; ++f) {
        TContactWitness w{};
        if (shape.ContactWitness(At(c), d, f, w)) shape.AddContactFromWitness(At(c), d, w, m);
    }
    CheckManifold(m, false);
    TRayCollisionData ray;
    (void)shape.TestRay(M, c + V3{0, 0, 10}, {0, 0, -1}, 20, 0, ray);
    (void)shape.TestRay(M, c + V3{0, 0, 10}, {0, 0, -1}, 20, 0.2f, ray);
    const GMat3x3<float> inertia = shape.ComputeLocalInertia(2.0f);
    // A non-finite inertia is accepted only when the descriptor's own numbers give one. A volume
    // of 0 makes 2 / 0 infinite and passes, while a moment of 3 and a volume of 4 give 1.5, so the
    // result must be finite.
    Check(std::isfinite(inertia(0, 0)) || !std::isfinite(d.mNormalizedLocalInertia[0] * (2.0f / d.mVolume)));
    const float radii[1] = {0.5f};
    TProjectionData proj{};
    (void)shape.ProjectSphereSet(M, 1, &c, 1, radii, &proj);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadWithDigest(data, size, doc)) return 0;
    const res::CResLock node = res::CResLock(&doc)(res::CResLock::HStrNS("phyMesh_Descriptor"));
    CMaterialManager materials;
    // Declared last, so it is destroyed before the materials and the document it was initialised
    // from.
    CTriMesh_Descriptor d;
    if (!d.Init(node, &materials)) {
        Check(!d.mIsValid && d.mNumFaces == 0);
        return 0;
    }
    // The middle of the bounding box in x and y, at its top in z: bounds (0, 0, 0) to (4, 2, 3)
    // give (2, 1, 3).
    const V3 c{(d.mAabbMin[0] + d.mAabbMax[0]) * 0.5f, (d.mAabbMin[1] + d.mAabbMax[1]) * 0.5f, d.mAabbMax[2]};
    // Finite bounds can still overflow when added, so the sum is tested here, before any query
    // uses it.
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return 0;
    AsGround(d, c);
    if (d.mIsConvex) AsConvex(d, c);
    return 0;
}
