#pragma once
// The contact constraint between a rigid body and another rigid body or a
// world geom: up to ten points matched from step to step, solved with
// accumulated normal impulses, friction bounded on both sides by the
// friction coefficients, restitution for new points and a position pass.

#include <cstdint>

#include "phy/col/ContactManifold.h"
#include "phy/constraints/Constraint.h"

namespace qor::phy {

class CGeom;
class CRigid;

struct TContactSettings {
    float mPosLinearFactor = 0.5f;
    float mPosAngularFactor = 0.15f;
    float mPosCorrectionRate = 0.2f;
    float mShockFactor = 1.0f;
    float mVelBiasRate = 12.8f;
    float mPersistDistance = 0.03162f;
    float mPersistNormalTolerance = 0.001f;
    float mAllowedPenetration = 0.005f;
    float mRadiusMargin = 0.1f;
    float mTunnelTimeThreshold = 0.005f;
    unsigned mVelIterations = 10;
    unsigned mVelSubIterations = 3;
    unsigned mShockIterations = 0;
    unsigned mPosIterations = 1;
    bool mPersistentContacts = true;
    bool mKeepFrictionImpulses = false;
    bool mAlternateDirection = false;
    bool mEnergyGuard = true;
};

// Read by the joints through a pointer; the bias rate follows the step.
struct TJointSettings {
    float mJointLinearFactor = 0.1f;
    float mJointAngularFactor = 0.1f;
    float mJointCorrectionRate = 0.1f;
    float mJointVelBiasRate = 6.4f;
};

struct TContactPointState {
    GVec3<float> mLocalA{0, 0, 0}; // on A, in A's frame
    GVec3<float> mLocalB{0, 0, 0}; // on B, in B's frame (world frame for a world geom)
    GVec3<float> mPointA{0, 0, 0};
    GVec3<float> mPointB{0, 0, 0};
    GVec3<float> mMid{0, 0, 0};
    GVec3<float> mNormal{0, 0, 1}; // from B towards A
    float mDepth = 0.0f;
    GVec3<float> mTangent1{0, 0, 0};
    GVec3<float> mTangent2{0, 0, 0};
    float mMassN = 0.0f, mMassT1 = 0.0f, mMassT2 = 0.0f;
    float mImpulseN = 0.0f, mImpulseT1 = 0.0f, mImpulseT2 = 0.0f;
    float mRestitutionBias = 0.0f;
    float mPosImpulse = 0.0f;
    std::uint32_t mAge = 0;
};

class CContact : public IConstraint {
public:
    static constexpr unsigned kMaxPoints = 10;
    enum EPairKind : std::uint32_t { eRigidRigid = 1, eRigidGeom = 2 };

    // Pair kind 1: B is a rigid body; pair kind 2: B is a world geom.
    CContact(const TContactSettings* settings, CRigid* a, CRigid* rigidB, CGeom* geomB);

    // Takes the manifold's points (deepest first when it has too many),
    // dropping every cache.
    void Reset(const col::TContactManifold& m);
    // Takes the manifold's points, carrying the caches of points that stay
    // within `distance` of a point of the last step.
    void Persist(const col::TContactManifold& m, float distance);
    unsigned GetNumPoints() const { return mNumPoints; }
    const TContactPointState& GetPoint(unsigned i) const { return mPoints[i]; }

    void ResetCachedImpulses(bool normal, bool friction);
    void ApplyCachedImpulses_Normal();

    void PreSolveVel() override;
    void SolveVel() override;
    void SolveShock() override;
    void PreSolvePos() override;
    void SolvePos() override;
    void Propagate() override;
    void Disconnect(std::uint32_t layer) override;
    unsigned GetHint_NumSubIter() const override { return mNumPoints; }

    // 1 / (v^T K v) for the collision matrix at the point; 0 when neither
    // body can be moved by an impulse.
    float InvEffectiveMass(const GVec3<float>& p, const GVec3<float>& v) const;

    // The friction rule: the candidate is kept while within the static
    // bound on either side, else the accumulated impulse slides at the
    // dynamic bound in the candidate's direction.
    static float ClampFriction(float candidate, float normalImpulse, float staticFriction, float dynamicFriction);

    const TContactSettings* mSettings;
    CRigid* mBodyA;
    CRigid* mRigidB;
    CGeom* mGeomB;
    EPairKind mPairKind;
    float mRestitution = 0.0f;
    float mDynamicFriction = 0.0f;
    float mStaticFriction = 0.0f;
    unsigned mStepsInContact = 0;

private:
    void TakePoints(const col::TContactManifold& m, TContactPointState* out, unsigned& count) const;
    GVec3<float> VelB(const GVec3<float>& p) const;
    void Apply(const GVec3<float>& impulse, const GVec3<float>& p);
    bool Movable() const;

    TContactPointState mPoints[kMaxPoints];
    unsigned mNumPoints = 0;
};

} // namespace qor::phy
