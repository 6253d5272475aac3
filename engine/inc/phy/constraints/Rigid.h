#pragma once
// A rigid body of a constrained rigid system: mass and inertia, its pose and
// velocities, the impulse and position-correction accumulators the
// constraints fill, its constraint-graph layer, and the resting timer that
// freezes it. It carries one geom, placed at the body's pose.

#include <cstdint>

#include "phy/base/PosQuatPhy.h"
#include "phy/col/ColVec.h"
#include "phy/world/CGeom.h"

namespace qor::phy {

class CRigid;

// What a body and the constraints on it ask of the system that steps them.
// The rigid system (phy/systems/CRS.h) fills it; the bodies and constraints
// below it know it only through this.
class IRigidOwner {
public:
    // The system's fixed step, in seconds.
    virtual float GetFixedStep() const = 0;
    // Steps of rest after which a body may freeze.
    virtual unsigned StepsToFreeze() const = 0;
    // Moves a body of the system between its kinematic and dynamic lists.
    virtual void MakeKinematic(CRigid* r) = 0;
    virtual void MakeDynamic(CRigid* r) = 0;
    // The block the system's handles share (a joint's handle rides on it).
    virtual TWeakBlock* GetOwnerBlock() const = 0;

protected:
    ~IRigidOwner() = default;
};

// A symmetric 3x3 matrix stored by rows.
struct TMat3 {
    float m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    static TMat3 Diagonal(float a, float b, float c);
    GVec3<float> operator*(const GVec3<float>& v) const
    {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    float Determinant() const;
};

// The inertia tensor of a shape carried into the frame its pose is given in:
// R I R^T plus the parallel-axis term m (|p|^2 E - p p^T) for its offset.
void TransformInertia(TMat3& out, const TMat3& inertia, const TPosQuatPhy& pose, float mass);

// The body frame is the centre-of-mass frame: mPos is where the centre of
// mass is and mQuat the body's rotation. Programs place a body by its pivot,
// the frame it was made at, which sits mPivotOffset (body axes) from the
// centre of mass and turns with the body.
class CRigid : public IGeomCarrier {
public:
    enum EFlags : std::uint32_t {
        eDynamic = 1,
        eKinematic = 2,
        eContinuous = 4 // takes part in continuous collision
    };

    explicit CRigid(IRigidOwner* owner);
    ~CRigid() override;
    CRigid(const CRigid&) = delete;
    CRigid& operator=(const CRigid&) = delete;

    int GetEntityType() const override { return eEntityRigid; }
    phyEntity GetEntityAPI() override;
    std::uint32_t GetUID() const override;
    bool IsEnabled() const override { return true; }
    const TCollidableObjectParams* GetCOP() const override { return mGeom ? &mGeom->mCOP : nullptr; }
    TCollidableObjectParams* GetCOP() override { return mGeom ? &mGeom->mCOP : nullptr; }
    bool IsFrozen() const override { return mFrozen; }
    GVec3<float> GetVel() const override { return mVel; }
    GVec3<float> GetVelRot() const override { return mVelRot; }

    // Refused (false, nothing changed) unless finite and above 0. With
    // `scaleInertia` the inertia keeps its shape and scales with the mass.
    [[nodiscard]] bool SetMass(float mass, bool scaleInertia);
    // Refused when singular or not finite.
    [[nodiscard]] bool SetLocalInertia(const TMat3& inertia);
    // Inertia of the geom's shape for the current mass about the centre of
    // mass, in body axes.
    void SetInertiaFromGeom();
    // Takes the geom placed at the pivot: the body frame moves onto the
    // shape's centre of mass (keeping the pivot's rotation) and the geom's
    // pivot with it, so the geom's pose is the body's from then on.
    void SetGeom(CGeom* geom);
    // Moves the centre of mass to `com`, given relative to the pivot; the
    // pivot stays where it is and the inertia follows the new centre.
    void ChangeCoM(const TPosQuatPhy& com);
    // The pivot pose, and the centre-of-mass pose that puts the pivot at `pivot`.
    TPosQuatPhy GetPivotPose() const;
    TPosQuatPhy CoMPoseForPivot(const TPosQuatPhy& pivot) const;
    void SetKinematic(bool kinematic);
    bool IsKinematic() const { return (mFlags & eKinematic) != 0; }
    // Kinematic and frozen bodies stand as the ground does: no impulse moves them.
    bool IsImmovable() const { return mFrozen || IsKinematic(); }
    float GetInvMass() const { return IsImmovable() ? 0.0f : mInvMass; }

    // Places the geom at the body's pose and refreshes the world inverse inertia.
    void SyncAll();
    void UpdateWorldInertia();
    void ResetAccumulators();

    void ApplyImpulseAt(const GVec3<float>& impulse, const GVec3<float>& point);
    void AccumulateImpulsesOnVel();
    // Both at once, straight into the velocities. Inline: the solver's
    // inner loop lives on these.
    void ApplyImpulseToVel(const GVec3<float>& impulse, const GVec3<float>& point)
    {
        using namespace col::vec;
        if (IsImmovable()) return;
        mVel = mVel + impulse * mInvMass;
        mVelRot = mVelRot + mWorldInvInertia * Cross(point - mPos, impulse);
    }
    GVec3<float> VelAt(const GVec3<float>& point) const
    {
        using namespace col::vec;
        return mVel + Cross(mVelRot, point - mPos);
    }
    GVec3<float> ApplyInvInertia(const GVec3<float>& v) const
    {
        return IsImmovable() ? GVec3<float>{0, 0, 0} : mWorldInvInertia * v;
    }
    // A move the position pass asks for, kept until ApplyCorrections.
    void ApplyVariation(const GVec3<float>& translation, const GVec3<float>& rotation);
    void ApplyCorrections();

    // By flag bits: 0x1 frames, 0x2 shape, 0x4 trail, 0x8 prediction,
    // 0x40 inertia box, 0x800 bounding volume.
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug, std::uint32_t flags, const GVec4<float>& colour) const;

    // Tells the geom where the body's velocities take it `dt` ahead, so its
    // bounding volume sweeps the step.
    void PredictGeom(float dt);

    void IntegrateVel(float dt, const GVec3<float>& gravity, float linearDrag, float angularDrag);
    void IntegratePos(float dt);
    // Continuous collision: moves by the step time when it is positive, else
    // by the fallback time; the argument is not read.
    void IntegratePosCCD(float);
    void ClampVelocities(float maxLinSq, float maxAngSq);

    // Resting measure: squared speed plus squared turn rate.
    float ComputeMotion() const;
    float ComputeKineticEnergy() const;
    float ComputePotentialEnergy(const GVec3<float>& gravity) const;

    // Counts the steps in a row the motion stayed under the threshold (at
    // most `cap`). The system freezes a group of touching bodies when every
    // one of them has rested more than the time to freeze.
    void CountRest(float threshold, unsigned cap);
    void Freeze();
    void Unfreeze();
    // Awake again but close to freezing: the sixth step of rest may freeze it.
    void UnfreezeSlightly(unsigned stepsToFreeze);
    // A frozen body touched by an awake one wakes slightly.
    void PropagateUnfreezingTo(CRigid& other, unsigned stepsToFreeze) const;

    IRigidOwner* mOwner;
    CGeom* mGeom = nullptr;
    void* mUserData = nullptr;
    std::uint32_t mFlags = eDynamic;
    float mMass = 1.0f;
    float mInvMass = 1.0f;
    TMat3 mLocalInertia = TMat3::Diagonal(1, 1, 1);
    TMat3 mLocalInvInertia = TMat3::Diagonal(1, 1, 1);
    TMat3 mWorldInvInertia = TMat3::Diagonal(1, 1, 1);
    GVec3<float> mPos{0, 0, 0};
    numeric::TQuaternion<float> mQuat{0, 0, 0, 1};
    GVec3<float> mPivotOffset{0, 0, 0};
    GVec3<float> mVel{0, 0, 0};
    GVec3<float> mVelRot{0, 0, 0};
    GVec3<float> mImpulse{0, 0, 0};
    GVec3<float> mTwist{0, 0, 0};
    GVec3<float> mPosCorrection{0, 0, 0};
    GVec3<float> mRotCorrection{0, 0, 0};
    std::uint32_t mLayer = 0;
    bool mFrozen = false;
    bool mCanFreeze = true;
    unsigned mRestSteps = 0;
    std::uint32_t mIndex = 0; // place in its system's list, refreshed when used
    // Time the body may move in a continuous step (seconds); contacts the
    // continuous test resolved lower it to their time of impact.
    float mStepTime = 1.0f;
    // Time used instead when the step time is not positive.
    float mFallbackTime = 1.0f;
    std::uintptr_t mProxy = 0;
    // Every handle on the body checks this block: it is cleared when the
    // body is removed, so all handles turn invalid together.
    GWeakObj<CRigid>* mWeak;
};

} // namespace qor::phy
