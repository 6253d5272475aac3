// Rigid bodies on convex meshes of the shape manager of the module the
// system's world was made from, by shape id or from a mesh resource, and the
// broad phase's optimisation on request.
#include "phy/BP/BroadPhase.h"
#include "phy/systems/CRS.h"
#include "phy/world/Physics.h"

namespace qor {

namespace {

// The shape manager of the module the system's world was made from; null
// while that module is not started.
phy::CShapeManager* ShapesOf(const phy::CConstrainedRigidSystem* s) { return s->mWorld->GetPhysics().GetShapes(); }

} // namespace

phyRigid phyCRS::CreateRigidConvex(phy::TShapeId id, const GPosQuat<float>& pose, const GPosQuat<float>& s2p) const
{
    phy::CShapeManager* shapes = IsOk() ? ShapesOf(Get()) : nullptr;
    if (!shapes) return phyRigid();
    phy::CRigid* r = Get()->CreateRigidCTM(shapes, id, pose, s2p);
    return r ? phyRigid(r->mWeak) : phyRigid();
}

phyRigid phyCRS::CreateRigidConvex(const res::CResRef& mesh, const GPosQuat<float>& pose,
                                   const GPosQuat<float>& s2p) const
{
    phy::CShapeManager* shapes = IsOk() ? ShapesOf(Get()) : nullptr;
    if (!shapes) return phyRigid();
    const phyShapeManager manager(shapes);
    const phy::TShapeId id = manager.RegisterShape(mesh, false, nullptr);
    if (id == phy::kNoShape) return phyRigid();
    phyRigid made = CreateRigidConvex(id, pose, s2p);
    // A mesh no body took is given back: one use and its release free it.
    if (!made.IsOk() && shapes->UseShape(id) != phy::kNoShape) (void)shapes->ReleaseShape(id);
    return made;
}

void phyCRS::Optimize(float quality, int) const
{
    if (IsOk()) Get()->Optimize(quality);
}

namespace phy {

void CConstrainedRigidSystem::Optimize(float quality)
{
    if (mBP) mBP->Optimize(quality, 3);
}

} // namespace phy

} // namespace qor
