#pragma once
// The description of one constrained particle system (a rope or a piece of
// cloth): counts, mass, drag and radius, one rest pose per particle, the
// sets of distance constraints, iteration counts, the collision method, and
// the layout the geometry deformer follows with the names of its bones.
// Read once from a resource dictionary; the record arrays stay in the
// resource, which the descriptor keeps locked. Every count, array length and
// index the system will use is checked when loaded: a dictionary that fails
// leaves a refused descriptor (IsValid false, GetError says why).

#include <cstdint>
#include <vector>

#include "res/CResLock.h"

namespace qor::phy {

// One particle's rest record, 44 bytes as stored.
struct TParticleData {
    std::uint32_t mReserved0;
    float mFreedom; // the pull towards the target is scaled by 1 - freedom
    std::uint32_t mReserved1;
    std::uint32_t mReserved2;
    float mPos[3];  // rest position (record 0: the initial root position)
    float mQuat[4]; // rest orientation x, y, z, w
};
static_assert(sizeof(TParticleData) == 44, "stored particle record is 44 bytes");

// One distance constraint, 12 bytes as stored.
struct TDistanceConstraint {
    std::int16_t mA;
    std::int16_t mB;
    float mRestLength;
    float mWeight; // share of each correction that moves particle a
};
static_assert(sizeof(TDistanceConstraint) == 12, "stored constraint record is 12 bytes");

struct TDistanceConstraintSet {
    float mIntensity = 0.0f;
    std::int32_t mCount = 0;
    const TDistanceConstraint* mConstraints = nullptr;
};

enum ECPSTopology : std::int32_t { eTopologySurface = 1, eTopologyCurve = 3 };

class CCPS_Descriptor {
public:
    using HStrNS = res::CResLock::HStrNS;
    // Iteration counts above this are refused: a step stays bounded.
    static constexpr std::int32_t kMaxIterations = 1024;
    static constexpr std::int32_t kMaxParticles = 32768;
    // Lengths and rest positions past this are refused: squared, they stay finite.
    static constexpr float kMaxLength = 1e6f;

    CCPS_Descriptor() = default;
    CCPS_Descriptor(const CCPS_Descriptor&) = delete;
    CCPS_Descriptor& operator=(const CCPS_Descriptor&) = delete;

    // Reads and checks the dictionary; true when the system can be built.
    [[nodiscard]] bool Init(const res::CResLock& lock);
    bool IsValid() const { return mValid; }
    const char* GetError() const { return mError; }
    // A new reference to name i; the null name past the list.
    HStrNS GetBoneName(int i) const;
    int GetNumBoneNames() const { return static_cast<int>(mBoneNames.size()); }

    res::CResLock mLock;
    bool mOk = false;
    std::int32_t mNumericProfile = 0;
    std::int32_t mNumParticles = 0;
    std::int32_t mNumKP = 0;
    std::int32_t mNumDP = 0;
    float mTotalMass = 0.0f;
    float mAirDragCoeff = 0.0f;
    float mRigidity = 0.0f;
    float mParticleRadius = 0.0f;
    const TParticleData* mParticleData = nullptr;
    std::uint32_t mParticleDataCount = 0;
    const std::int16_t* mParticleIdxE2I = nullptr;
    std::uint32_t mParticleIdxE2ICount = 0;
    std::int32_t mTopologyType = 0;
    std::int32_t mNumDCS = 0;
    std::vector<TDistanceConstraintSet> mDCS;
    std::int32_t mCRIter = 0;
    std::int32_t mCDIter = 0;
    std::int32_t mCDMethod = 0;
    std::int32_t mNumBones = 0;
    std::vector<HStrNS> mBoneNames;
    const void* mBone2Particle = nullptr;
    std::int32_t mNumBranches = 0;
    std::int32_t mNumBonesPerBranch = 0;

private:
    bool Read(const res::CResLock& lock);
    bool Check();
    bool Refuse(const char* reason);

    bool mValid = false;
    const char* mError = nullptr;
};

} // namespace qor::phy
