#pragma once
// Contact points kept from one step to the next, so the impulses cached on a
// point can warm-start the next step. A set holds at most 10 points with the
// normal and depth of the last manifold and body-local copies of the
// geometry. Two policies fill it from a new manifold:
//  - CMatchedPointsPCPR matches manifold points to kept points by distance;
//  - CLargestTrianglePCPR keeps a large triangle of points plus the deepest.
// When a manifold offers more new points than the set has room for, the set
// takes the deepest first and then the points farthest from those taken, so a
// full manifold is never cut to whichever points came first.

#include <cstdint>

#include "numeric/vector.h"
#include "phy/base/PosQuatPhy.h"
#include "phy/col/ContactManifold.h"

namespace qor::phy {

struct TContactPointResponse {
    GVec3<float> mPosA;
    GVec3<float> mPosB;
    GVec3<float> mLocalPosA;
    GVec3<float> mLocalPosB;
    float mPosImpulse = 0;
    GVec3<float> mMidPoint;
    GVec3<float> mNormal;
    GVec3<float> mTangent1;
    GVec3<float> mTangent2;
    float mDepth = 0;
    float mDriftSq = 0;
    float mVelN = 0, mVelT1 = 0, mVelT2 = 0;
    float mRestitutionBias = 0;
    float mImpulseN = 0, mImpulseT1 = 0, mImpulseT2 = 0;
    float mMassN = 0, mMassT1 = 0, mMassT2 = 0;
    float mK[3][3] = {};
    GVec3<float> mFrictionImpulse;
    std::uint32_t mAge = 0;
};

class CBasePersistentCPR {
public:
    static constexpr unsigned kMaxPoints = 10;

    void ResetCM(const col::TContactManifold& m);
    // Slot of the deepest kept point, the first of equals; 0 below 2 points.
    unsigned Deepest() const;
    void RecomputeRelPos(const TPosQuatPhy& poseA, const TPosQuatPhy& poseB);

    std::uint32_t mNumPoints = 0;
    TContactPointResponse mPointArray[kMaxPoints];
    GVec3<float> mManifoldNormal{0, 0, 0};
    float mManifoldDepth = 0;
    GVec3<float> mLocalCentroidA{0, 0, 0};
    GVec3<float> mLocalCentroidB{0, 0, 0};
    GVec3<float> mLocalNormalA{0, 0, 0};
    GVec3<float> mLocalNormalB{0, 0, 0};

protected:
    // Fills a fresh point from manifold point i.
    void SetFromManifold(TContactPointResponse& p, const col::TContactManifold& m, unsigned i) const;
};

class CMatchedPointsPCPR : public CBasePersistentCPR {
public:
    void Reset(const col::TContactManifold& m, const TPosQuatPhy& poseA, const TPosQuatPhy& poseB, float distance);
    void Persist(const col::TContactManifold& m, const TPosQuatPhy& poseA, const TPosQuatPhy& poseB, float distance,
                 float normalTolerance);
};

class CLargestTrianglePCPR : public CBasePersistentCPR {
public:
    struct TCandidatePoint {
        std::int32_t mIndex; // manifold point index, or ~slot for a kept point
        GVec3<float> mMidPoint;
    };
    // Room for every kept point and every point of a full manifold.
    static constexpr unsigned kMaxCandidates = kMaxPoints + col::TContactManifold::kMaxPoints;

    void Reset(const col::TContactManifold& m, const TPosQuatPhy& poseA, const TPosQuatPhy& poseB, float distance);
    // The normal tolerance is not used by this policy.
    void Persist(const col::TContactManifold& m, const TPosQuatPhy& poseA, const TPosQuatPhy& poseB, float distance,
                 float normalTolerance);

    unsigned GatherNonRedundantCPR(const TPosQuatPhy& poseA, const TPosQuatPhy& poseB, float distance,
                                   TCandidatePoint* cand);
    unsigned GatherNonRedundantMP(const col::TContactManifold& m, float distance, TCandidatePoint* cand,
                                  unsigned& count);
    void FilterVanishedCPR(float distance, TCandidatePoint* cand, unsigned& nKept, unsigned& count) const;
    unsigned FindDeepestCP(const col::TContactManifold& m, const TCandidatePoint* cand, unsigned count) const;
    void ComputeLargestTriangle(const TCandidatePoint* cand, unsigned count, unsigned out[3]) const;
    unsigned ComputeFinalPoints(const col::TContactManifold& m, const TCandidatePoint* cand, unsigned nKept,
                                unsigned count, unsigned out[4]) const;

private:
    void Rebuild(const col::TContactManifold& m, const TCandidatePoint* cand, const unsigned* chosen, unsigned n,
                 const TPosQuatPhy& poseA, const TPosQuatPhy& poseB);
};

} // namespace qor::phy
