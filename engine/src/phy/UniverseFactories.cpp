// The world handle's geom factories and broad-phase refit.
#include "phy/BP/BroadPhase.h"
#include "phy/CPSHandle.h"
#include "phy/CUniverse.h"
#include "phy/PhyAPI.h"
#include "phy/res/TriMeshDescriptor.h"
#include "res/CResRef.h"

namespace qor {

namespace {

// Wraps a geom in the handle type the caller names; a null geom becomes an empty handle. The
// geom's real type is not checked, so THandle must match the factory that made it.
template <class THandle>
THandle Typed(phy::CGeom* g)
{
    return g ? THandle(g->mWeak) : THandle();
}

// Registers the resource's mesh; a missing or malformed mesh is given back
// at once (one use and its release free it) rather than made into a geom.
phy::TShapeId RegisterMesh(const res::CResRef& ref)
{
    // Not tested for null here: both callers return early when the manager is missing.
    phy::CShapeManager* shapes = gPhy_ShapeManager;
    const phy::TShapeId id = phyAPI::GetShapeManager().RegisterShape(ref, false, nullptr);
    const phy::CTriMesh_Descriptor* mesh = shapes->AsTriMesh(id);
    if (mesh && mesh->mIsValid)
        return id;
    // The release is skipped when UseShape gives kNoShape, so no release runs without a use to
    // match it.
    if (shapes->UseShape(id) != phy::kNoShape)
        shapes->ReleaseShape(id);
    return phy::kNoShape;
}

} // namespace

phyGeomSphere phyUniverse::CreateGeomSphere(float radius, const GPosQuat<float>& pose, const GPosQuat<float>& s2p,
                                            int flags) const
{
    // A dead handle and a null geom from the world both end as an empty handle, so the caller
    // cannot tell the two apart.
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

phyGeomPlane phyUniverse::CreateGeomPlane(const GVec3<float>& point, const GVec3<float>& normal, bool halfSpace) const
{
    return IsOk() ? Typed<phyGeomPlane>(Get()->CreateGeomPlane(point, normal, halfSpace)) : phyGeomPlane();
}

phyGeomConvexTriMesh phyUniverse::CreateGeomConvexTriMesh(phy::TShapeId id, const GPosQuat<float>& pose,
                                                          const GPosQuat<float>& s2p, int flags) const
{
    // The manager is null before phyAPI::Init and again after Shutdown, so a live world alone is
    // not enough.
    if (!IsOk() || !gPhy_ShapeManager)
        return phyGeomConvexTriMesh();
    // Unlike the overload by resource, this one leaves judging the id to the world's
    // CreateGeomCTM.
    return Typed<phyGeomConvexTriMesh>(Get()->CreateGeomCTM(gPhy_ShapeManager, id, pose, s2p, flags));
}

phyGeomConvexTriMesh phyUniverse::CreateGeomConvexTriMesh(const res::CResRef& ref, const GPosQuat<float>& pose,
                                                          const GPosQuat<float>& s2p, int flags) const
{
    if (!IsOk() || !gPhy_ShapeManager)
        return phyGeomConvexTriMesh();
    const phy::TShapeId id = RegisterMesh(ref);
    return id == phy::kNoShape ? phyGeomConvexTriMesh() : CreateGeomConvexTriMesh(id, pose, s2p, flags);
}

phyGeomGroundTriMesh phyUniverse::CreateGeomGroundTriMesh(phy::TShapeId id) const
{
    if (!IsOk() || !gPhy_ShapeManager)
        return phyGeomGroundTriMesh();
    return Typed<phyGeomGroundTriMesh>(Get()->CreateGeomGTM(gPhy_ShapeManager, id));
}

phyGeomGroundTriMesh phyUniverse::CreateGeomGroundTriMesh(const res::CResRef& ref) const
{
    if (!IsOk() || !gPhy_ShapeManager)
        return phyGeomGroundTriMesh();
    const phy::TShapeId id = RegisterMesh(ref);
    return id == phy::kNoShape ? phyGeomGroundTriMesh() : CreateGeomGroundTriMesh(id);
}

phyGeomGroundTriMesh phyUniverse::GetGeomGround(unsigned i) const
{
    // With 2 ground geoms, 0 and 1 pass and 2 gives an empty handle. IsOk comes first because the
    // size is read through Get().
    if (!IsOk() || i >= Get()->GetGroundGeoms().size())
        return phyGeomGroundTriMesh();
    return Typed<phyGeomGroundTriMesh>(Get()->GetGroundGeoms()[i]);
}

phyCPS phyUniverse::CreateCPS(const res::CResRef& ref) const
{
    // The lock is a local, so it outlives the nested call that reads the dictionary. The world is
    // not tested until that call.
    const res::CResLock root(ref);
    return CreateCPS(root(res::CResLock::HStrNS("phyCPS_Descriptor")));
}

phyCPS phyUniverse::CreateCPS(const res::CResLock& dict) const
{
    // A dead handle and a failed Create both leave s null.
    phy::CConstrainedParticleSystem* s = IsOk() ? phy::CConstrainedParticleSystem::Create(Get(), dict) : nullptr;
    return s ? phyCPS(s->mWeak) : phyCPS();
}

phyCPS phyUniverse::GetFirstCPS() const
{
    if (!IsOk())
        return phyCPS();
    // mCPSs is searched before mDisabledCPSs, so a system from the second list is returned only
    // when the first is empty. The loop holds pointers to the lists, so neither is copied.
    for (auto* list : {&Get()->mCPSs, &Get()->mDisabledCPSs})
        if (!list->empty())
            return phyCPS(static_cast<phy::CConstrainedParticleSystem*>(list->front())->mWeak);
    return phyCPS();
}

void phyUniverse::Optimize(float fraction, int) const
{
    // The unnamed int is ignored and 3 is passed in its place; a world without a broad phase is
    // left alone.
    if (IsOk() && Get()->mBP)
        Get()->mBP->Optimize(fraction, 3);
}

} // namespace qor
