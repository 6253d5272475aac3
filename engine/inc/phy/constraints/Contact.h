#pragma once
// The contact constraint between a rigid body and another rigid body or a
// world geom: up to ten points matched from step to step, solved with
// accumulated normal impulses, friction bounded on both sides by the
// friction coefficients, restitution for new points and a position pass.

#include <cstdint>
#include <vector>

#include "phy/col/ContactManifold.h"
#include "phy/constraints/Constraint.h"

namespace qor::vyn::dbg {
class IGuiDebugObj;
}

namespace qor::phy {

class CGeom;
class CRigid;

enum EFrictionModel : int { eFrictionCone = 0, eFrictionPyramid = 1 };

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
    // 1 all at once, 2 normal first then friction from the predicted
    // velocity, 3 a normal pass then a friction pass; others: no main pass.
    int mVelSolveOrder = 2;
    int mFrictionModel = eFrictionPyramid;
    // 1 per-point and 2 averaged velocity bias, 3 push only, 4 and 5
    // averaged correction along the manifold or body-fixed normal, 6 and 7
    // per-point correction along the point or body-fixed normals; others:
    // the deep push alone.
    int mPenetrationMethod = 7;
    // Share of a correction the higher-layer body takes: (1 + b) / 2.
    float mLayerBias = 0.5f;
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

// What PreSolveVel prepares of a point for the default pass, in rows of
// four lanes (the fourth 0) so the pass works on whole rows. By component
// (lane k is direction k: the normal, then the tangents): the directions
// and each body's lever arm crossed with them, r x d, which give the three
// relative speeds at once. By direction (lane c is component c): the turn
// a unit impulse along each gives each body, I^-1 (r x d), which give the
// bodies' changes. Rebuilt every step, so they live apart from the points
// the contact keeps: the rigid system lays them out in one array in the
// order it solves, and the iterations read them front to back.
struct alignas(16) TContactPointRows {
    float mDir[3][4] = {};
    float mArmA[3][4] = {};
    float mArmB[3][4] = {};
    float mTurnA[3][4] = {};
    float mTurnB[3][4] = {};
};

struct TContactPointState {
    // First and together, what the velocity iterations read and write, so
    // a point's pass touches as few cache lines as it can.
    GVec3<float> mNormal{0, 0, 1}; // from B towards A
    GVec3<float> mTangent1{0, 0, 0};
    GVec3<float> mTangent2{0, 0, 0};
    float mVelN = 0.0f, mVelT1 = 0.0f, mVelT2 = 0.0f;
    float mMassN = 0.0f, mMassT1 = 0.0f, mMassT2 = 0.0f;
    float mImpulseN = 0.0f, mImpulseT1 = 0.0f, mImpulseT2 = 0.0f;
    float mRestitutionBias = 0.0f;
    std::uint32_t mAge = 0;
    // Set by PreSolveVel for the pyramid pass, along the normal and the two
    // tangents: each tangent's coupling with the normal, t^T K n, and the
    // velocity at the point of B when it is a world geom.
    float mCouplingTN[2] = {0, 0};
    GVec3<float> mGeomVelB{0, 0, 0};
    GVec3<float> mLocalA{0, 0, 0}; // on A, in A's frame
    GVec3<float> mLocalB{0, 0, 0}; // on B, in B's frame (world frame for a world geom)
    GVec3<float> mPointA{0, 0, 0};
    GVec3<float> mPointB{0, 0, 0};
    GVec3<float> mMid{0, 0, 0};
    GVec3<float> mLocalNormalA{0, 0, 1}; // the normal in A's frame
    GVec3<float> mLocalNormalB{0, 0, 1}; // the normal in B's frame
    float mDepth = 0.0f;
    GVec3<float> mFrictionImpulse{0, 0, 0};             // cone friction, applied as is
    float mK[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}; // collision matrix at the midpoint
    float mPosImpulse = 0.0f;
};

// The rules on one point. Each returns the impulse to apply to A (B takes
// its opposite) and updates the point's accumulated values. The normal rule
// needs mVelN; friction is bounded by the bound coefficient times the
// current normal impulse and slides by the increment coefficient.
GVec3<float> ComputeCPR_Normal(TContactPointState& p, float, float, float);
GVec3<float> ComputeCPR_FrictionPyramid2(TContactPointState& p, float increment, float bound);
GVec3<float> ComputeCPR_FrictionCone(TContactPointState& p, float increment, float bound);

class CContact : public IConstraint {
public:
    static constexpr unsigned kMaxPoints = 10;
    enum EPairKind : std::uint32_t { eRigidRigid = 1, eRigidGeom = 2 };

    // Pair kind 1: B is a rigid body; pair kind 2: B is a world geom.
    CContact(const TContactSettings* settings, CRigid* a, CRigid* rigidB, CGeom* geomB);

    // Takes the manifold's points through the persistent point set (the
    // deepest, then the most spread, when it has too many), dropping every
    // cache.
    void Reset(const col::TContactManifold& m);
    // Matches the manifold's points to the kept ones through the persistent
    // point set: a kept point whose normal stays within `normalTolerance`
    // and that has a manifold point within `distance` keeps its caches.
    void Persist(const col::TContactManifold& m, float distance, float normalTolerance);
    unsigned GetNumPoints() const { return mNumPoints; }
    const TContactPointState& GetPoint(unsigned i) const { return mPoints[i]; }

    void ResetCachedImpulses(bool normal, bool friction);
    void ApplyCachedImpulses_Normal();
    void ApplyCachedImpulses_Normal_Friction();
    // Continuous collision found the pair about to pass through each other
    // at `toi` (seconds into the step) with A's geom at `predictedA`: both
    // bodies may move no further than that, and a pair closing within the
    // tunnel time loses most of its approach speed.
    void PreventTunnelingVel(float fixedStep, float toi, const GVec3<float>& predictedA,
                             const GVec3<float>& predictedB);

    void PreSolveVel() override;
    void SolveVel() override;
    // SolveVel under the default pass (normal first, friction from the
    // predicted velocity, pyramid) with no velocity bias: the rigid system
    // reads those settings once a step instead of every contact per pass.
    void SolveVelDefaultPass();
    // Whether the settings make SolveVel the default pass alone.
    static bool IsDefaultPass(const TContactSettings& s)
    {
        return s.mVelSolveOrder == 2 && s.mFrictionModel == eFrictionPyramid && s.mPenetrationMethod != 1 &&
               s.mPenetrationMethod != 2;
    }
    void SolveShock() override;
    void PreSolvePos() override;
    void SolvePos() override;
    void Propagate() override;
    void Disconnect(std::uint32_t layer) override;
    unsigned GetHint_NumSubIter() const override { return mNumPoints; }
    // Where the next PreSolveVel writes its points' rows, room for
    // GetNumPoints() of them, kept until then (null: the contact's own).
    void UseRows(TContactPointRows* rows) { mPoolRows = rows; }

    // 1 / (v^T K v) for the collision matrix at the point; 0 when neither
    // body can be moved by an impulse.
    float InvEffectiveMass(const GVec3<float>& p, const GVec3<float>& v) const;
    float Compute_Inv_vKv(const GVec3<float>& pointA, const GVec3<float>& pointB, const GVec3<float>& v) const;
    // The position pass's cheap stand-in for 1 / (v^T K v): shares a and b
    // of the two bodies, linear factor c and angular factor d.
    float Compute_Inv_vKv_Variation(const GVec3<float>& pointA, const GVec3<float>& pointB, const GVec3<float>& v,
                                    float a, float b, float c, float d) const;
    // The shares of a position correction taken by A and by B.
    void PositionShares(float& wA, float& wB) const;

    // The friction rule on one direction: the candidate is kept while
    // within the static bound on either side, else the impulse slides at
    // the dynamic bound in the candidate's direction.
    static float ClampFriction(float candidate, float normalImpulse, float staticFriction, float dynamicFriction);

    const GVec3<float>& GetManifoldNormal() const { return mManifoldNormal; }
    // The points, aged ones larger, and each point's position correction.
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug) const;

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
    void TakeManifold(const col::TContactManifold& m);
    GVec3<float> VelB(const GVec3<float>& p) const;
    GVec3<float> VelRel(const GVec3<float>& p) const;
    GVec3<float> LinVelB() const;
    GVec3<float> KTimes(const TContactPointState& p, const GVec3<float>& v) const;
    void Apply(const GVec3<float>& impulse, const GVec3<float>& p);
    bool Movable() const;
    void SolveVelMain();
    void SolveVelPyramidPredicted();
    template <bool kRigidB> void SolvePyramidPoints();
    void SolveVelBias();
    void PushDeep(float wA, float wB);
    void CorrectAlong(const GVec3<float>& worldA, const GVec3<float>& worldB, const GVec3<float>& nu, float error,
                      float& accumulator, float wA, float wB);

    TContactPointRows* Rows();

    TContactPointState mPoints[kMaxPoints];
    unsigned mNumPoints = 0;
    TContactPointRows* mPoolRows = nullptr;
    // A contact solved on its own, outside a rigid system.
    std::vector<TContactPointRows> mOwnRows;
    GVec3<float> mManifoldNormal{0, 0, 1};
    float mManifoldDepth = 0.0f;
    // The manifold normal in each body's frame.
    GVec3<float> mLocalNormalA{0, 0, 1};
    GVec3<float> mLocalNormalB{0, 0, 1};
    // Means of the points in each body's frame.
    GVec3<float> mCentroidA{0, 0, 0};
    GVec3<float> mCentroidB{0, 0, 0};
    bool mAveragedBiasDone = false;
};

} // namespace qor::phy
