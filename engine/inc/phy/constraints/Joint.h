#pragma once
// A joint ties a rigid body (the second body) to another rigid body, to a
// geom or to the fixed world (the first body) of the same rigid system. The
// base keeps the two bodies and the joint frame fixed in each, the per-joint
// settings (feature flags, impulse limits, elasticity and damping towards a
// target pose, motor velocities, breaking thresholds) and the mechanics its
// position and rotation parts call. Relative quantities are the second
// body's minus the first body's; an impulse P goes as -P to the second body.

#include <cstdint>

#include "dtl/refcount.h"
#include "phy/base/Entity.h"
#include "phy/constraints/Constraint.h"
#include "phy/constraints/JointMath.h"

namespace qor {
class phyCRS;
class CPropTable;
} // namespace qor

namespace qor::vyn::dbg {
class IGuiDebugObj;
}

namespace qor::phy {

class IRigidOwner;
class CRigid;
class CGeom;
struct TJointSettings;

enum EJointKind : std::int32_t { eJointNoBody = 0, eJointTwoRigids = 1, eJointGeomRigid = 2, eJointWorldRigid = 3 };

// DOF bits: translation along X, Y, Z and rotation about X (twist), Y, Z (swing).
enum EJointDOF : std::uint32_t {
    eDOFPosX = 0x1,
    eDOFPosY = 0x2,
    eDOFPosZ = 0x4,
    eDOFPos = 0x7,
    eDOFRotX = 0x10000,
    eDOFRotY = 0x20000,
    eDOFRotZ = 0x40000,
    eDOFRot = 0x70000,
};

// First bit of each six-bit feature group (PosX, PosY, PosZ, RotX, RotY, RotZ).
enum EJointFeature : std::uint32_t {
    eFeatureLimit = 0,
    eFeatureElasticity = 6,
    eFeatureDamping = 12,
    eFeatureMotor = 18,
    eFeatureBreaking = 24,
};
inline constexpr std::uint32_t kJointDefaultFlags = 0x3F;
inline constexpr std::uint32_t FeatureBits(std::uint32_t group, std::uint32_t firstAxis, std::uint32_t axes)
{
    return ((1u << axes) - 1u) << (group + firstAxis);
}

class CJoint : public IConstraint, public IEntity {
public:
    using V3 = jnt::V3;

    CJoint() = default;
    ~CJoint() override = default;
    CJoint(const CJoint&) = delete;
    CJoint& operator=(const CJoint&) = delete;

    // IConstraint. The solve phases come from the joint class.
    void SolveShock() override {}
    void PreSolvePos() override {}
    void Propagate() override;
    void Disconnect(std::uint32_t layer) override;
    unsigned GetHint_NumSubIter() const override { return GetNumDOF(); }

    // IEntity.
    int GetEntityType() const override { return eEntityJoint; }
    phyEntity GetEntityAPI() override;
    std::uint32_t GetUID() const override;
    bool IsEnabled() const override { return true; }

    virtual void SetFlags(int flags) { mFlags = static_cast<std::uint32_t>(flags); }
    virtual std::uint32_t GetDOF() const = 0;
    virtual unsigned GetNumDOF() const = 0;
    virtual void SetPosLimits(std::uint32_t axes, float min, float max) = 0;
    virtual void SetRotLimits(std::uint32_t axes, float min, float max) = 0;

    // Takes new feature flags as a settings table does: with every breaking
    // bit off the joint mends and acts again.
    void SyncFlags(std::uint32_t flags);

    // The settings as tweak entries (keys added, or overwritten and marked
    // modified), laid out in groups by sequence tags.
    virtual void Export(CPropTable& table) const;
    // Each settings key the table holds with its type: a modified entry is
    // taken by the joint, any other gets the joint's value and is marked.
    // A "FeatureFlags" entry without breaking bits mends a broken joint.
    virtual void Sync(CPropTable& table);

    // The joint frame and the frame its second body carries, as axes, and a
    // line between their origins, white while whole and red once broken. A
    // joint without its bodies draws nothing.
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug) const;

    // False for a joint without bodies, or whose geom is gone: such a joint
    // is never stepped.
    bool HasBodies() const
    {
        return mKind != eJointNoBody && mBody2 != nullptr && (mKind != eJointGeomRigid || Geom1() != nullptr);
    }
    void SetBodies(std::int32_t kind, CRigid* first, GWeakObj<CGeom>* geom, CRigid* second);
    float Dt() const;
    void SetForceLimits(const V3& force, const V3& torque);
    void SetImpulseLimits(const V3& linear, const V3& angular);
    void SetDamping(const V3& linear, const V3& angular);
    void SetElasticity(const V3& linear, const V3& angular);
    void SetTargetFramePQ(const TPosQuatPhy& pose) { mTargetPQ = pose; }
    void SetMotorForceLimits(const V3& force, const V3& torque);
    void SetTargetFrameVel(const V3& linear, const V3& angular);
    void SetBreakForce(float force, float torque);
    void SetBreakImpulse(float linear, float angular);
    V3 GetForceLimit() const;
    V3 GetTorqueLimit() const;
    // 0 while breaking is off.
    float GetBreakForce() const;
    float GetBreakTorque() const;

    // Frames: one world pose stored in both bodies; frame 1 recomputed
    // from the first body (the world for a world joint).
    void SetFramePQ(const TPosQuatPhy& frame);
    void RecomputeGlobalPQ();
    TPosQuatPhy GetFramePQ() const;

    V3 ComputeVel21() const;
    V3 ComputeVelRot21() const;
    void ApplyJointImpulse(const V3& p);
    void ApplyJointTwist(const V3& l);
    void ApplyJointDisplacement(const V3& d);
    // Only the vector part is read: a rotation of frame 2 beyond frame 1.
    void ApplyJointRotation(const jnt::Q& q);
    void ApplyJointLinearElasticityAndDamping();
    void ApplyJointAngularElasticityAndDamping();

    // Effective-mass terms: of a point constraint at the two origins, and
    // of rotations (the inverse inertia of the movable bodies).
    void ComputeMatrixK(jnt::TMat33& k) const;
    void ComputeMatrixJ(jnt::TMat33& j) const;
    // r^T M s for a symmetric matrix.
    static float Project(const jnt::TMat33& m, const V3& r, const V3& s);

    bool PosBroken() const { return (mBrokenMask & eDOFPos) != 0; }
    bool RotBroken() const { return (mBrokenMask & eDOFRot) != 0; }

    IRigidOwner* mCRS = nullptr;
    const TJointSettings* mParams = nullptr;
    void* mUserData = nullptr;
    std::int32_t mKind = eJointNoBody;
    void* mBody1 = nullptr;
    CRigid* mBody2 = nullptr;
    // Keeps the geom's block alive, so a destroyed geom reads as gone.
    dtl::CRefPtr<GWeakObj<CGeom>> mGeomBlock;
    TPosQuatPhy mLocalFrame1{{0, 0, 0}, {0, 0, 0, 1}};
    TPosQuatPhy mLocalFrame2{{0, 0, 0}, {0, 0, 0, 1}};
    TPosQuatPhy mGlobalFrame1{{0, 0, 0}, {0, 0, 0, 1}};
    TPosQuatPhy mGlobalFrame2{{0, 0, 0}, {0, 0, 0, 1}};
    V3 mAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    std::uint32_t mFlags = kJointDefaultFlags;
    float mImpulseLimit[6] = {1000, 1000, 1000, 1000, 1000, 1000};
    float mDamping[6] = {0, 0, 0, 0, 0, 0};
    float mElasticity[6] = {0, 0, 0, 0, 0, 0};
    TPosQuatPhy mTargetPQ{{0, 0, 0}, {0, 0, 0, 1}};
    // Stored for the settings; no solve phase reads them.
    float mMotorImpulseLimit[6] = {100000, 100000, 100000, 100000, 100000, 100000};
    float mTargetVel[6] = {0, 0, 0, 0, 0, 0};
    std::uint32_t mBrokenMask = 0;
    float mBreakImpulseSq[2] = {-1.0f, -1.0f};

private:
    // With every breaking bit off, a broken joint acts again.
    void MendUnlessBreaking();
    CRigid* Rigid1() const { return mKind == eJointTwoRigids ? static_cast<CRigid*>(mBody1) : nullptr; }
    CGeom* Geom1() const { return mKind == eJointGeomRigid && mGeomBlock ? mGeomBlock->mObject : nullptr; }
    bool Body1Pose(TPosQuatPhy& pose) const;
};

} // namespace qor::phy
