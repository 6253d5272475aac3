// The world handle's geom factories and broad-phase refit.
#include "phy/BP/BroadPhase.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/world/CUniverse.h"
#include "phy/world/Physics.h"
#include "res/CResRef.h"

namespace qor {

namespace {

// Turns a failed creation into an empty handle, so the factories need no null test of their own.
template <class THandle> THandle Typed(phy::CGeom* g) { return g ? THandle(g->mWeak) : THandle(); }

// The shape manager of the module the world was made from; null while that
// module is not started.
phy::CShapeManager* ShapesOf(const phyUniverse& world) { return world.Get()->GetPhysics().GetShapes(); }

// Registers the resource's mesh; a missing or malformed mesh is given back
// at once (one use and its release free it) rather than made into a geom.
phy::TShapeId RegisterMesh(phy::CShapeManager* shapes, const res::CResRef& ref)
{
    const phy::TShapeId id = phyShapeManager(shapes).RegisterShape(ref, false, nullptr);
    const phy::CTriMesh_Descriptor* mesh = shapes->AsTriMesh(id);
    // On success the shape is returned without a use being taken on it here.
    if (mesh && mesh->mIsValid) return id;
    // The release is paired with a use that succeeded; when UseShape gives kNoShape there is
    // nothing to hand back.
    if (shapes->UseShape(id) != phy::kNoShape) shapes->ReleaseShape(id);
    return phy::kNoShape;
}

} // namespace

// An empty result can mean a dead world handle or a geom the world did not make; the caller sees
// no difference.
phyGeomSphere phyUniverse::CreateGeomSphere(float radius, const GPosQuat<float>& pose, const GPosQuat<float>& s2p,
                                            int flags) const
{
    return IsOk() ? Typed<phyGeomSphere>(Get()->CreateGeomSphere(radius, pose, s2p, flags)) : phyGeomSphere();
}

phyGeomCapsule phyUniverse::CreateGeomCapsule(float radius, float height, const GPosQuat<float>& pose,
                                              const GPosQuat<float>& s2p, int flags) const
{
    return IsOk() ? Typed<phyGeomCapsule>(Get()->CreateGeomCapsule(radius, height, pose, s2p, flags))
                  : phyGeomCapsule();
}

phyGeomBox phyUniverse::CreateGeomBox(const GVec3<float>& halfSizes, const GPosQuat<float>& pose,
                                      const GPosQuat<float>& s2p, int flags) const
{
    return IsOk() ? Typed<phyGeomBox>(Get()->CreateGeomBox(halfSizes, pose, s2p, flags)) : phyGeomBox();
}

// Takes a point and a normal in place of the two poses, and no flags.
phyGeomPlane phyUniverse::CreateGeomPlane(const GVec3<float>& point, const GVec3<float>& normal, bool halfSpace) const
{
    return IsOk() ? Typed<phyGeomPlane>(Get()->CreateGeomPlane(point, normal, halfSpace)) : phyGeomPlane();
}

phyGeomConvexTriMesh phyUniverse::CreateGeomConvexTriMesh(phy::TShapeId id, const GPosQuat<float>& pose,
                                                          const GPosQuat<float>& s2p, int flags) const
{
    // IsOk() has to be tested first, because ShapesOf goes through the world pointer unchecked.
    phy::CShapeManager* shapes = IsOk() ? ShapesOf(*this) : nullptr;
    if (!shapes) return phyGeomConvexTriMesh();
    return Typed<phyGeomConvexTriMesh>(Get()->CreateGeomCTM(shapes, id, pose, s2p, flags));
}

// Registers the mesh and then goes on through the overload that takes an id. A mesh that is
// missing or malformed stops here, before the world is asked for a geom.
phyGeomConvexTriMesh phyUniverse::CreateGeomConvexTriMesh(const res::CResRef& ref, const GPosQuat<float>& pose,
                                                          const GPosQuat<float>& s2p, int flags) const
{
    phy::CShapeManager* shapes = IsOk() ? ShapesOf(*this) : nullptr;
    if (!shapes) return phyGeomConvexTriMesh();
    const phy::TShapeId id = RegisterMesh(shapes, ref);
    return id == phy::kNoShape ? phyGeomConvexTriMesh() : CreateGeomConvexTriMesh(id, pose, s2p, flags);
}

// Ground meshes take neither pose nor flags, unlike the convex ones.
phyGeomGroundTriMesh phyUniverse::CreateGeomGroundTriMesh(phy::TShapeId id) const
{
    phy::CShapeManager* shapes = IsOk() ? ShapesOf(*this) : nullptr;
    if (!shapes) return phyGeomGroundTriMesh();
    return Typed<phyGeomGroundTriMesh>(Get()->CreateGeomGTM(shapes, id));
}

// The same two steps as the convex version: register, then create by id.
phyGeomGroundTriMesh phyUniverse::CreateGeomGroundTriMesh(const res::CResRef& ref) const
{
    phy::CShapeManager* shapes = IsOk() ? ShapesOf(*this) : nullptr;
    if (!shapes) return phyGeomGroundTriMesh();
    const phy::TShapeId id = RegisterMesh(shapes, ref);
    return id == phy::kNoShape ? phyGeomGroundTriMesh() : CreateGeomGroundTriMesh(id);
}

// An index at or past the end gives an empty handle, so a loop can count up from 0 until it meets
// one.
phyGeomGroundTriMesh phyUniverse::GetGeomGround(unsigned i) const
{
    if (!IsOk() || i >= Get()->GetGroundGeoms().size()) return phyGeomGroundTriMesh();
    return Typed<phyGeomGroundTriMesh>(Get()->GetGroundGeoms()[i]);
}

// Does nothing for a world without a broad phase. The second argument is ignored: the broad phase
// is passed 3 whatever the caller gives.
void phyUniverse::Optimize(float fraction, int) const
{
    if (IsOk() && Get()->mBP) Get()->mBP->Optimize(fraction, 3);
}

} // namespace qor
