// Rigid bodies on convex meshes of the module's shape manager, by shape id
// or from a mesh resource, and the broad phase's optimisation on request.
#include "phy/BP/BroadPhase.h"
#include "phy/CRS.h"
#include "phy/PhyAPI.h"

namespace qor {

phyRigid phyCRS::CreateRigidConvex(phy::TShapeId id, const GPosQuat<float>& pose, const GPosQuat<float>& s2p) const
{
    phy::CShapeManager* shapes = phyShapeManager::GetImp(phyAPI::GetShapeManager());
    if (!IsOk() || !shapes)
        return phyRigid();
    phy::CRigid* r = Get()->CreateRigidCTM(shapes, id, pose, s2p);
    return r ? phyRigid(r->mWeak) : phyRigid();
}

phyRigid phyCRS::CreateRigidConvex(const res::CResRef& mesh, const GPosQuat<float>& pose,
                                   const GPosQuat<float>& s2p) const
{
    const phyShapeManager manager = phyAPI::GetShapeManager();
    phy::CShapeManager* shapes = phyShapeManager::GetImp(manager);
    if (!IsOk() || !shapes)
        return phyRigid();
    const phy::TShapeId id = manager.RegisterShape(mesh, false, nullptr);
    if (id == phy::kNoShape)
        return phyRigid();
    phyRigid made = CreateRigidConvex(id, pose, s2p);
    // A mesh no body took is given back: one use and its release free it.
    if (!made.IsOk() && shapes->UseShape(id) != phy::kNoShape)
        (void)shapes->ReleaseShape(id);
    return made;
}

void phyCRS::Optimize(float quality, int) const
{
    if (IsOk())
        Get()->Optimize(quality);
}

namespace phy {

void CConstrainedRigidSystem::Optimize(float quality)
{
    if (mBP)
        mBP->Optimize(quality, 3);
}

} // namespace phy

} // namespace qor
