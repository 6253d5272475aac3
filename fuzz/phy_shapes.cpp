// libFuzzer target: shared physics meshes from untrusted binary resources,
// registered with the shape manager, made into ground and convex geoms of a
// world with primitives, stepped, and queried (ground, boundary, contacts
// through the pair table), reading only inside the document.
//
// Not reached here: the shapes' DrawDebug, which needs the debug drawing of
// a running program.
//
// Coverage: engine/src/phy/res/ShapeManager.cpp engine/src/phy/res/TriMeshDescriptorLoad.cpp
// Coverage: engine/src/phy/shapes/ShapeConvexTriMesh.cpp engine/src/phy/shapes/ShapeGroundTriMesh.cpp
// Coverage: engine/src/phy/shapes/ContactSubMeshGeneric.cpp engine/src/phy/shapes/ShapePairsGround.cpp
// Coverage: engine/src/phy/shapes/ShapeConvexWitness.cpp
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzDoc.h"
#include "phy/base/Materials.h"
#include "phy/col/ColVec.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/helpers/GroundQueries.h"
#include "phy/helpers/RayCastOnTriMesh.h"
#include "phy/res/ShapeManager.h"
#include "phy/shapes/MeshShapes.h"
#include "phy/shapes/PairwiseTestDispatcher.h"
#include "phy/world/CUniverse.h"
#include "phy/world/Physics.h"
#include "res/CResLock.h"

namespace {

using namespace qor;
using namespace qor::phy;
using qorfuzz::Check;
using V3 = GVec3<float>;
using col::vec::operator+;

constexpr std::size_t kMaxInput = 1u << 18;
// Large meshes are registered but not stepped, so a run stays short.
constexpr unsigned kMaxFaces = 512;

TPosQuatPhy At(const V3& p) { return {p, {0, 0, 0, 1}}; }

// What the world asks of a shape: its sphere, volume and inertia, a ray,
// spheres pushed out of it, and (a solid) contact with the ground mesh's
// first faces.
void Ask(const CGeom* g, const CGeom* ground, const V3& c, unsigned faces)
{
    const IShape* s = g->mShape;
    const GMat3x4<float> pose = g->GetTransformS2W();
    V3 centre;
    float radius = 0;
    s->ComputeBoundingSphere(pose, centre, radius);
    (void)s->ComputeVolume();
    (void)s->ComputeLocalInertia(1.0f);
    col::TRayCollisionData ray{};
    (void)s->TestRay(pose, c + V3{0, 0, 5}, V3{0.1f, 0, -1}, 10.0f, 0.1f, ray);
    const V3 centres[2] = {c, c + V3{0.2f, 0, 0.1f}};
    const float radii[1] = {0.5f};
    col::TProjectionData pushed[2]{};
    (void)s->ProjectSphereSet(pose, 2, centres, 1, radii, pushed);
    if (g == ground) return;
    std::uint16_t list[8];
    const unsigned n = faces < 8 ? faces : 8;
    for (unsigned i = 0; i < n; ++i) list[i] = static_cast<std::uint16_t>(i);
    col::TContactManifold m{};
    (void)s->TestVsTriMesh(pose, static_cast<const TShapeGroundTriMesh*>(ground->mShape), ground->GetTransformS2W(),
                           list, n, nullptr, &m, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInput) return 0;
    qorfuzz::CRawDoc doc;
    if (!qorfuzz::LoadWithDigest(data, size, doc)) return 0;
    CMaterialManager materials;
    CShapeManager shapes(&materials);
    CPhysics physics;
    const TShapeId id = shapes.RegisterShape(res::CResLock(&doc), false, nullptr);
    Check(id != kNoShape && shapes.GetNumShapes() == 1);
    const CTriMesh_Descriptor* d = shapes.AsTriMesh(id);
    Check(d != nullptr);
    if (!d->mIsValid || d->mNumFaces == 0 || d->mNumFaces > kMaxFaces) {
        Check(shapes.ReleaseShape(id) && shapes.GetNumShapes() == 0);
        return 0;
    }
    const V3 c{(d->mAabbMin[0] + d->mAabbMax[0]) * 0.5f, (d->mAabbMin[1] + d->mAabbMax[1]) * 0.5f, d->mAabbMax[2]};
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return 0;
    {
        CUniverse world(physics, CUniverse::TParams{});
        CGeom* ground = world.CreateGeomGTM(&shapes, id);
        Check(ground != nullptr && world.GetGroundGeoms().size() == 1);
        CGeom* solids[4] = {world.CreateGeomSphere(0.7f, At(c), At({}), 0),
                            world.CreateGeomBox({0.5f, 0.4f, 0.3f}, At(c + V3{0.3f, 0, 0}), At({}), 0),
                            world.CreateGeomCapsule(0.3f, 0.8f, At(c + V3{0, 0.3f, 0}), At({}), 0), nullptr};
        if (d->mIsConvex) solids[3] = world.CreateGeomCTM(&shapes, id, At(c + V3{0.1f, 0.1f, 0.5f}), At({}), 0);
        for (int step = 0; step < 3; ++step) {
            solids[0]->MovePQ(At(c + V3{0.2f * step, 0, -0.3f}), 0.02f);
            world.UpdateStep(0.02f);
            for (CGeom* s : solids) {
                if (!s) continue;
                col::TContactManifold m{};
                if (physics.GetDispatcher().Contact(s->mShape, s->GetTransformS2W(), ground->mShape,
                                                    ground->GetTransformS2W(), m, nullptr))
                    Check(m.mNumPoints > 0 && m.mNumPoints <= col::TContactManifold::kMaxPoints);
                (void)physics.GetDispatcher().Overlap(s->mShape, s->GetTransformS2W(), ground->mShape,
                                                      ground->GetTransformS2W(), nullptr);
            }
        }
        Ask(ground, ground, c, d->mNumFaces);
        for (CGeom* s : solids)
            if (s) Ask(s, ground, c, d->mNumFaces);
        phyQueryGroundReport report;
        for (const V3& p : {c + V3{0, 0, 5}, c + V3{0.25f, -0.4f, 1}, c + V3{50, 50, 5}}) {
            if (QueryGround(world, report, p, 20, 3)) {
                Check(report.mFace < d->mNumFaces);
                phyMultiPointContactReport contacts;
                if (QueryBoundary(world, contacts, report.mPoint, 0.75f, report, &materials))
                    Check(contacts.mCount > 0 && contacts.mCount <= phyMultiPointContactReport::kMaxPoints &&
                          contacts.mNumFound >= contacts.mCount);
            }
        }
        // Read the mesh through its handle, one past the end included, and
        // start a walk on it.
        const phyGeomGroundTriMesh handle = phyGeom(ground->mWeak).AsGroundTriMesh();
        Check(handle.GetNumFaces() == d->mNumFaces);
        for (unsigned f = 0; f <= handle.GetNumFaces() && f < 64; ++f) {
            std::uint16_t a, b, e;
            handle.GetFaceVertices(f, a, b, e);
            handle.GetFaceNeighbours(f, a, b, e);
            V3 p0, p1, p2;
            handle.GetFacePoints(f, p0, p1, p2);
            (void)handle.GetFaceNormal(f);
            (void)handle.GetFaceMaterial(f);
            (void)handle.GetVertexColor(a);
            (void)handle.GetVertexPoint(f);
        }
        phyQueryRayCastOnTriMeshResults walk;
        if (handle.QueryRayCastOnTriMesh(walk, 0, c + V3{0, 0, 1}, {1, 0.5f, 0}, 2.0f, nullptr) >= 0) {
            phyRayOnTriMeshHitReport hit;
            for (int i = 0; i < 16 && (i == 0 ? walk->First(hit) : walk->Next(hit)); ++i) {}
        }
    }
    // The world gave its uses back: an unkept shape goes with its last.
    Check(shapes.GetNumShapes() == 0);
    // Through the handle the physics module hands out, kept, then cleared.
    const phyShapeManager handle(&shapes);
    if (handle.RegisterShape(res::CResRef(res::CResLock(&doc)), true, nullptr) != kNoShape)
        Check(shapes.Clear() == 0 && shapes.GetNumShapes() == 0);
    return 0;
}
