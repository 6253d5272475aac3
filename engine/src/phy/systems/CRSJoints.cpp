// The rigid system's joints: creation through the factory, removal that
// wakes the bodies, and the handle's creators for the three body kinds.
#include <algorithm>

#include "phy/constraints/JointFactory.h"
#include "phy/systems/CRS.h"

namespace qor::phy {

// The new joint has no bodies yet; SortConstraintsByCGL passes over it until they are set. It
// points at the system's own joint settings rather than holding a copy, so later changes to them
// reach existing joints. Returns null when the factory makes no joint for the two types.
CJoint* CConstrainedRigidSystem::CreateJoint(std::uint32_t posType, std::uint32_t rotType)
{
    CJoint* j = CJointFactory::Create(posType, rotType);
    if (!j) return nullptr;
    j->mCRS = this;
    j->mParams = &mJointSettings;
    mJoints.push_back(j);
    mStructureChanged = true;
    ++mStructureStamp;
    return j;
}

// A joint that is not in this system's list is ignored. The joint is disconnected while it still
// exists, then unlisted, then destroyed. The changed flag is essential: it makes the next sort
// rebuild mSorted, which would otherwise still hold the destroyed joint.
void CConstrainedRigidSystem::RemoveJoint(CJoint* j)
{
    const auto it = std::find(mJoints.begin(), mJoints.end(), j);
    if (it == mJoints.end()) return;
    j->Disconnect(mLayerCount - 1);
    mJoints.erase(it);
    CJointFactory::Destroy(j);
    mStructureChanged = true;
    ++mStructureStamp;
}

// Taking joints from the back means that no erase has to shift the others.
void CConstrainedRigidSystem::ClearJoints()
{
    while (!mJoints.empty()) RemoveJoint(mJoints.back());
}

bool CConstrainedRigidSystem::HasJoint(const CJoint* j) const
{
    return std::find(mJoints.begin(), mJoints.end(), j) != mJoints.end();
}

void CConstrainedRigidSystem::RemoveJointsOf(const CRigid* r)
{
    // RemoveJoint erases from the list being walked. Going backwards, an erase shifts just the
    // entries already visited, so none is skipped.
    for (std::size_t i = mJoints.size(); i-- > 0;) {
        CJoint* j = mJoints[i];
        // mBody1 is compared for the two-body kind alone, where it is a rigid body; the other
        // kinds have their body in mBody2.
        if (j->mBody2 == r || (j->mKind == eJointTwoRigids && j->mBody1 == r)) RemoveJoint(j);
    }
}

} // namespace qor::phy

namespace qor {

using phy::CJoint;
using phy::CRigid;

namespace {
// The bodies are set before the frame, and the joint propagates once both are known. The handle
// carries the system's weak block beside the joint pointer.
phyJoint Finish(phy::CConstrainedRigidSystem* s, std::uint32_t pos, std::uint32_t rot, std::int32_t kind, CRigid* first,
                phy::GWeakObj<phy::CGeom>* geom, CRigid* second, const GPosQuat<float>& frame)
{
    CJoint* j = s->CreateJoint(pos, rot);
    if (!j) return phyJoint();
    j->SetBodies(kind, first, geom, second);
    j->SetFramePQ(frame);
    j->Propagate();
    return phyJoint(s->mWeak, j);
}
// Also refuses a null body. Ownership matters because the position pass and freezing index
// per-system arrays by mIndex, which they assign to the system's own bodies alone.
bool Mine(const phy::CConstrainedRigidSystem* s, const CRigid* r) { return r && r->mOwner == s; }
} // namespace

phyJoint phyCRS::CreateJoint(std::uint32_t pos, std::uint32_t rot, const GPosQuat<float>& frame,
                             const phyRigid& rigid) const
{
    if (!IsOk() || !Mine(Get(), rigid.Get())) return phyJoint();
    return Finish(Get(), pos, rot, phy::eJointWorldRigid, nullptr, nullptr, rigid.Get(), frame);
}

// The geom is passed by its weak block, so it may vanish before the joint does; sorting then
// leaves the joint out.
phyJoint phyCRS::CreateJoint(std::uint32_t pos, std::uint32_t rot, const GPosQuat<float>& frame, const phyGeom& geom,
                             const phyRigid& rigid) const
{
    if (!IsOk() || !geom.IsOk() || !Mine(Get(), rigid.Get())) return phyJoint();
    return Finish(Get(), pos, rot, phy::eJointGeomRigid, nullptr, geom.GetBlock(), rigid.Get(), frame);
}

phyJoint phyCRS::CreateJoint(std::uint32_t pos, std::uint32_t rot, const GPosQuat<float>& frame, const phyRigid& first,
                             const phyRigid& second) const
{
    // A body cannot be joined to itself.
    if (!IsOk() || !Mine(Get(), first.Get()) || !Mine(Get(), second.Get()) || first.Get() == second.Get())
        return phyJoint();
    return Finish(Get(), pos, rot, phy::eJointTwoRigids, first.Get(), nullptr, second.Get(), frame);
}

} // namespace qor
