#pragma once
// The handle of a joint: its rigid system's weak-reference block and the
// joint. Every operation first looks the joint up on its system's joint
// list, so a handle whose joint or system is gone does nothing and answers
// empty results.

#include <cstdint>

#include "dtl/refcount.h"
#include "numeric/fixedpoint.h"
#include "numeric/posquat.h"
#include "phy/base/Entity.h"

namespace qor {

class phyCRS;
class CPropTable;

namespace phy {
class CConstrainedRigidSystem;
class CJoint;
} // namespace phy

class phyJoint {
public:
    enum EPosJointType : std::uint32_t { ePosFree = 0, ePosLock = 1, ePosFull = 2 };
    enum ERotJointType : std::uint32_t {
        eRotFree = 0,
        eRotLock = 1,
        eRotFull = 2,
        eRotFreeSwingFreeTwist = 3,
        eRotFreeSwingLockTwist = 4,
        eRotFreeSwingLimitTwist = 5,
        eRotLockSwingFreeTwist = 6,
        eRotLockSwingLockTwist = 7,
        eRotLockSwingLimitTwist = 8,
        eRotConeSwingFreeTwist = 9,
        eRotConeSwingLockTwist = 10,
        eRotConeSwingLimitTwist = 11,
    };

    phyJoint() = default;
    phyJoint(phy::GWeakObj<phy::CConstrainedRigidSystem>* block, phy::CJoint* joint);

    bool IsOk() const { return Find() != nullptr; }
    // Removes the joint from its system; true when it did.
    bool Destroy();
    // The joint itself, or null.
    phy::CJoint* GetUID() const { return Find(); }
    phyCRS GetCRS() const;
    void* GetUserData() const;
    void SetUserData(void* data) const;
    void SetFlags(int flags) const;
    int GetFlags() const;
    bool HasFlags(int mask) const;
    bool IsBroken(std::uint32_t mask) const;
    // New feature flags taken as a settings table gives them: with every
    // breaking bit off a broken joint mends.
    void SyncFlags(int flags) const;
    std::uint32_t GetDOF() const;
    unsigned GetNumDOF() const;
    void SetPosLimits(std::uint32_t axes, float min, float max) const;
    void SetRotLimits(std::uint32_t axes, float min, float max) const;
    void SetForceLimits(const GVec3<float>& force, const GVec3<float>& torque) const;
    void SetImpulseLimits(const GVec3<float>& linear, const GVec3<float>& angular) const;
    void SetDamping(const GVec3<float>& linear, const GVec3<float>& angular) const;
    void SetElasticity(const GVec3<float>& linear, const GVec3<float>& angular) const;
    void SetTargetFramePQ(const GPosQuat<float>& pose) const;
    void SetTargetFrameVel(const GVec3<float>& linear, const GVec3<float>& angular) const;
    void SetMotorForceLimits(const GVec3<float>& force, const GVec3<float>& torque) const;
    void SetBreakForce(float force, float torque) const;
    void SetBreakImpulse(float linear, float angular) const;
    // 0 while breaking is off or the handle is not valid.
    float GetBreakForce() const;
    float GetBreakTorque() const;
    // Frame 1 from the first body's current pose; identity when not valid.
    GPosQuat<float> GetFramePQ() const;
    void SetFramePQ(const GPosQuat<float>& frame) const;
    void SetFramePQ(const GPosQuat<numeric::TFixedPoint<15u, int>>& frame) const;
    // The joint's settings into a tweak table; false when not valid.
    bool ExportTweaks(CPropTable& table) const;
    // The joint takes the table's modified entries and writes the others;
    // afterwards no entry is marked. False when not valid.
    bool SyncTweaks(CPropTable& table) const;

private:
    phy::CJoint* Find() const;

    dtl::CRefPtr<phy::GWeakObj<phy::CConstrainedRigidSystem>> mBlock;
    phy::CJoint* mJoint = nullptr;
};

} // namespace qor
