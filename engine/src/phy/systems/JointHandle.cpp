// The joint handle: every operation finds the joint on its system's list
// first and does nothing when it is gone.
#include "phy/systems/JointHandle.h"

#include <algorithm>

#include "phy/constraints/Joint.h"
#include "phy/systems/CRS.h"
#include "vyn/ptable/CPropTable.h"

namespace qor {

using phy::CJoint;

// Without a block the joint pointer is dropped as well, as there would be no system to check it
// against.
phyJoint::phyJoint(phy::GWeakObj<phy::CConstrainedRigidSystem>* block, phy::CJoint* joint)
    : mBlock(block), mJoint(block ? joint : nullptr)
{}

// Gives the joint only while the block still has a system and that system lists it. The stored
// pointer is not read here before HasJoint confirms it, so the other methods must go through this
// one.
CJoint* phyJoint::Find() const
{
    if (!mBlock || !mBlock->mObject || !mJoint) return nullptr;
    return mBlock->mObject->HasJoint(mJoint) ? mJoint : nullptr;
}

bool phyJoint::Destroy()
{
    CJoint* j = Find();
    if (!j) return false;
    // The system is reached through the block, so the joint is removed before the block is let go.
    // Afterwards this handle is empty, and a second Destroy returns false.
    mBlock->mObject->RemoveJoint(j);
    mBlock.reset();
    mJoint = nullptr;
    return true;
}

// Gives an empty handle once the joint is gone, even if its system still exists.
phyCRS phyJoint::GetCRS() const { return Find() ? phyCRS(mBlock.get()) : phyCRS(); }

void* phyJoint::GetUserData() const
{
    const CJoint* j = Find();
    // Null can mean a joint without user data or no joint at all.
    return j ? j->mUserData : nullptr;
}

void phyJoint::SetUserData(void* data) const
{
    if (CJoint* j = Find()) j->mUserData = data;
}

void phyJoint::SetFlags(int flags) const
{
    if (CJoint* j = Find()) j->SetFlags(flags);
}

int phyJoint::GetFlags() const
{
    const CJoint* j = Find();
    return j ? static_cast<int>(j->mFlags) : 0;
}

bool phyJoint::HasFlags(int mask) const
{
    const CJoint* j = Find();
    // True when any bit of the mask is set, not all of them: flags 4 with mask 6 match. A mask of
    // 0 never matches.
    return j && (j->mFlags & static_cast<std::uint32_t>(mask)) != 0;
}

bool phyJoint::IsBroken(std::uint32_t mask) const
{
    const CJoint* j = Find();
    // A joint that is gone reads as not broken, so callers that care must check for its existence
    // separately.
    return j && (j->mBrokenMask & mask) != 0;
}

void phyJoint::SyncFlags(int flags) const
{
    if (CJoint* j = Find()) j->SyncFlags(static_cast<std::uint32_t>(flags));
}

std::uint32_t phyJoint::GetDOF() const
{
    const CJoint* j = Find();
    // Zero stands for no joint here and in GetNumDOF.
    return j ? j->GetDOF() : 0u;
}

unsigned phyJoint::GetNumDOF() const
{
    const CJoint* j = Find();
    return j ? j->GetNumDOF() : 0u;
}

// Like the other setters, it returns nothing, so a call on a joint that is gone is dropped without
// notice.
void phyJoint::SetPosLimits(std::uint32_t axes, float min, float max) const
{
    if (CJoint* j = Find()) j->SetPosLimits(axes, min, max);
}

void phyJoint::SetRotLimits(std::uint32_t axes, float min, float max) const
{
    if (CJoint* j = Find()) j->SetRotLimits(axes, min, max);
}

void phyJoint::SetForceLimits(const GVec3<float>& force, const GVec3<float>& torque) const
{
    if (CJoint* j = Find()) j->SetForceLimits(force, torque);
}

void phyJoint::SetImpulseLimits(const GVec3<float>& linear, const GVec3<float>& angular) const
{
    if (CJoint* j = Find()) j->SetImpulseLimits(linear, angular);
}

void phyJoint::SetDamping(const GVec3<float>& linear, const GVec3<float>& angular) const
{
    if (CJoint* j = Find()) j->SetDamping(linear, angular);
}

void phyJoint::SetElasticity(const GVec3<float>& linear, const GVec3<float>& angular) const
{
    if (CJoint* j = Find()) j->SetElasticity(linear, angular);
}

void phyJoint::SetTargetFramePQ(const GPosQuat<float>& pose) const
{
    if (CJoint* j = Find()) j->SetTargetFramePQ(pose);
}

void phyJoint::SetTargetFrameVel(const GVec3<float>& linear, const GVec3<float>& angular) const
{
    if (CJoint* j = Find()) j->SetTargetFrameVel(linear, angular);
}

void phyJoint::SetMotorForceLimits(const GVec3<float>& force, const GVec3<float>& torque) const
{
    if (CJoint* j = Find()) j->SetMotorForceLimits(force, torque);
}

void phyJoint::SetBreakForce(float force, float torque) const
{
    if (CJoint* j = Find()) j->SetBreakForce(force, torque);
}

void phyJoint::SetBreakImpulse(float linear, float angular) const
{
    if (CJoint* j = Find()) j->SetBreakImpulse(linear, angular);
}

float phyJoint::GetBreakForce() const
{
    const CJoint* j = Find();
    // A zero may come from a missing joint, so it is no proof of a limit of zero.
    return j ? j->GetBreakForce() : 0.0f;
}

float phyJoint::GetBreakTorque() const
{
    const CJoint* j = Find();
    return j ? j->GetBreakTorque() : 0.0f;
}

GPosQuat<float> phyJoint::GetFramePQ() const
{
    const CJoint* j = Find();
    // The fallback is the identity pose, which is usable as a transform where a zero quaternion
    // would not be.
    return j ? j->GetFramePQ() : GPosQuat<float>{{0, 0, 0}, {0, 0, 0, 1}};
}

void phyJoint::SetFramePQ(const GPosQuat<float>& frame) const
{
    if (CJoint* j = Find()) j->SetFramePQ(frame);
}

void phyJoint::SetFramePQ(const GPosQuat<numeric::TFixedPoint<15u, int>>& f) const
{
    // Only converts the seven components and forwards to the float version, which does the lookup.
    // The quaternion is not normalised on the way.
    SetFramePQ(GPosQuat<float>{{f.p.x.ToFloat(), f.p.y.ToFloat(), f.p.z.ToFloat()},
                               {f.q.x.ToFloat(), f.q.y.ToFloat(), f.q.z.ToFloat(), f.q.w.ToFloat()}});
}

bool phyJoint::ExportTweaks(CPropTable& table) const
{
    const CJoint* j = Find();
    // On false the table has not been touched.
    if (!j) return false;
    j->Export(table);
    return true;
}

bool phyJoint::SyncTweaks(CPropTable& table) const
{
    CJoint* j = Find();
    if (!j) return false;
    j->Sync(table);
    // The marks are cleared after Sync, so it still sees which entries changed. When the joint is
    // gone they stay set.
    table.ClearAllModified();
    return true;
}

} // namespace qor
