// Reading a particle-system dictionary. Values are taken only from nodes of
// the expected kind (an integer node for a count, an inline float node for
// a float, a binary array for records); anything else gives the default.
// The checks afterwards make sure that every index the system, its deformer
// and its views will follow stays inside the records.
#include <cmath>
#include <cstdint>

#include "phy/res/CPSDescriptor.h"
#include "phy/res/DescriptorArrays.h"
#include "res/CResData.h"

namespace qor::phy {

namespace {

using HStrNS = CCPS_Descriptor::HStrNS;

// The count has to be 0 as well as the type matching, so an array of integers is not taken for a
// single integer.
bool Inline(const res::CResLock& n, res::EType type)
{
    return !n.IsEmpty() && n.GetType() == type && n.GetCount() == 0;
}

std::int32_t Int(const res::CResLock& dict, const char* key, std::int32_t def)
{
    const res::CResLock n = dict(HStrNS(key));
    return Inline(n, res::eInt) ? n.GetNode()->GetInt() : def;
}

// The deformer's integers: any inline number's word.
std::int32_t Word(const res::CResLock& dict, const char* key)
{
    const res::CResLock n = dict(HStrNS(key));
    return !n.IsEmpty() && n.GetNode()->IsNumber() && n.GetCount() == 0 ? n.GetNode()->GetInt() : 0;
}

float Float(const res::CResLock& dict, const char* key, float def)
{
    const res::CResLock n = dict(HStrNS(key));
    return Inline(n, res::eFloat) ? n.GetNode()->GetFloat() : def;
}

// Finite and at most `bound` in size, each component.
bool Bounded(const float* v, int n, float bound)
{
    // The comparison is negated so that NaN, which fails every comparison, is refused along with
    // values that are too large.
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(v[i]) <= bound)) return false;
    return true;
}

} // namespace

// Always returns false, so a failing check can record its reason and leave in one statement. Only
// the pointer is kept, so the reason must outlive the descriptor, as string literals do.
bool CCPS_Descriptor::Refuse(const char* reason)
{
    mValid = false;
    mError = reason;
    return false;
}

CCPS_Descriptor::HStrNS CCPS_Descriptor::GetBoneName(int i) const
{
    if (i < 0 || i >= GetNumBoneNames()) return HStrNS();
    return mBoneNames[static_cast<std::size_t>(i)];
}

// Read takes the values and Check judges them; mValid becomes true only at the end of Check. A
// reason recorded by Read is kept, and the general one is used only if there is none.
bool CCPS_Descriptor::Init(const res::CResLock& lock)
{
    mValid = false;
    mError = nullptr;
    if (!Read(lock)) return mError ? false : Refuse("not a particle-system dictionary");
    return Check();
}

// Particle, constraint and map records are used in place through pointers, not copied, so they are
// good only while the resource's data stays where it is. Success here says nothing about counts
// and indices, which Check goes through.
bool CCPS_Descriptor::Read(const res::CResLock& lock)
{
    mLock = lock;
    if (!lock.GetRes() || lock.IsEmpty()) {
        // mOk tells only whether there was a dictionary node to read. It stays true for the
        // refusals further down, where mValid is the one to ask.
        mOk = false;
        return Refuse("no particle-system dictionary");
    }
    mOk = true;
    if (lock.GetType() != res::eDict) return Refuse("the particle-system descriptor is not a dictionary");
    mNumParticles = 0;
    // An absent profile counts as 3 and passes; only a stored 0 is refused.
    mNumericProfile = Int(lock, "numeric_profile", 3);
    if (mNumericProfile == 0) return Refuse("numeric profile 0");
    mNumParticles = Int(lock, "num_particles", 0);
    mNumKP = Int(lock, "num_kp", 0);
    mNumDP = Int(lock, "num_dp", 0);
    mTotalMass = Float(lock, "total_mass", 0.0f);
    mAirDragCoeff = Float(lock, "air_drag_coeff", 0.0f);
    mRigidity = Float(lock, "rigidity", 0.0f);
    mParticleRadius = Float(lock, "particle_radius", 0.0f);
    const res::BinArray particles = descarrays::Binary(lock(HStrNS("vec_particle_data")));
    // The records are cast, not converted, so the stored element size has to equal the size of the
    // struct. Missing data is not refused here: it leaves a null pointer and a count of 0 for
    // Check to judge.
    if (particles.mData && particles.mElemSize != sizeof(TParticleData))
        return Refuse("particle records are not 44 bytes");
    mParticleData = static_cast<const TParticleData*>(particles.mData);
    mParticleDataCount = particles.mData ? particles.mCount : 0u;
    const res::BinArray e2i = descarrays::Binary(lock(HStrNS("map_particle_idx_e2i")));
    if (e2i.mData && e2i.mElemSize != 2) return Refuse("the element map is not 16-bit indices");
    if (e2i.mData && reinterpret_cast<std::uintptr_t>(e2i.mData) % 2u != 0)
        return Refuse("the element map is not aligned");
    mParticleIdxE2I = static_cast<const std::int16_t*>(e2i.mData);
    mParticleIdxE2ICount = e2i.mData ? e2i.mCount : 0u;
    mTopologyType = Int(lock, "topology_type", 0);

    const res::CResLock sets = lock(HStrNS("vec_dcs"));
    // Only an array of nodes is accepted, which is why the element size must be 0. Anything else
    // means no constraint sets, and that is a valid system.
    mNumDCS = sets.GetType() == res::eArray && sets.GetSize() == 0 ? static_cast<std::int32_t>(sets.GetCount()) : 0;
    mDCS.assign(static_cast<std::size_t>(mNumDCS), TDistanceConstraintSet{});
    for (std::int32_t i = 0; i < mNumDCS; ++i) {
        const res::CResLock set = sets.ArrayVal(static_cast<std::uint32_t>(i));
        TDistanceConstraintSet& s = mDCS[static_cast<std::size_t>(i)];
        s.mIntensity = Float(set, "intensity", 0.0f);
        const res::BinArray dc = descarrays::Binary(set(HStrNS("vec_dc")));
        if (dc.mData && dc.mElemSize != sizeof(TDistanceConstraint))
            return Refuse("constraint records are not 12 bytes");
        if (dc.mData && !descarrays::Aligned(dc.mData)) return Refuse("constraint records are not aligned");
        // A set without records gets a count of 0 and a null pointer, so the loop in Check never
        // follows the pointer.
        s.mCount = dc.mData ? static_cast<std::int32_t>(dc.mCount) : 0;
        s.mConstraints = static_cast<const TDistanceConstraint*>(dc.mData);
    }
    mCRIter = Int(lock, "cr_iter", 0);
    mCDIter = Int(lock, "cd_iter", 0);
    mCDMethod = Int(lock, "cd_method", 0);

    const res::CResLock gd = lock(HStrNS("GD_Descriptor"));
    // The deformer's dictionary is optional. Without it the topology type read above stands; with
    // it that value is replaced, by 0 if the dictionary has no inline number for it.
    if (gd.IsEmpty() || !gd.GetRes()) return true;
    mTopologyType = Word(gd, "topology_type");
    mNumBones = Word(gd, "num_bones");
    mBoneNames.clear();
    const res::CResLock ids = gd(HStrNS("array_bone_id"));
    if (ids.GetType() == res::eArray && ids.GetSize() == 0) {
        // Each entry of the array gets a name, empty if the entry is not an id, so that name i
        // still belongs to entry i.
        mBoneNames.assign(ids.GetCount(), HStrNS());
        for (std::uint32_t i = 0; i < ids.GetCount(); ++i) {
            const res::CResLock id = ids.ArrayVal(i);
            if (id.GetType() == res::eId) mBoneNames[i] = id.AsStrId(HStrNS());
        }
    }
    if (mTopologyType == eTopologySurface) {
        mNumBranches = Word(gd, "num_branches");
        mNumBonesPerBranch = Word(gd, "num_bones_per_branch");
    }
    if (mTopologyType == eTopologySurface || mTopologyType == eTopologyCurve) {
        const res::CResLock map = gd(HStrNS("map_bone2particle"));
        mBone2Particle = map.GetType() == res::eArray ? map.AsBinArray({}).mData : nullptr;
    }
    return true;
}

// The particle counts are settled first because the later loops and index checks use mNumParticles
// as their limit. The first failing check ends the work, and its reason is the one reported.
bool CCPS_Descriptor::Check()
{
    if (mNumKP < 0 || mNumDP < 1 || mNumParticles > kMaxParticles || mNumParticles != mNumKP + mNumDP)
        return Refuse("particle counts do not add up (num_kp + num_dp = num_particles, at least one dynamic)");
    // More records than particles are accepted and the surplus is ignored; fewer would let the
    // loop below run past the data.
    if (!mParticleData || mParticleDataCount < static_cast<std::uint32_t>(mNumParticles) ||
        !descarrays::Aligned(mParticleData))
        return Refuse("fewer particle records than particles");
    // Quaternion components may be up to 2 in size, so this keeps out NaN and wild values but does
    // not ask for unit length.
    for (std::int32_t i = 0; i < mNumParticles; ++i)
        if (!Bounded(mParticleData[i].mPos, 3, kMaxLength) || !Bounded(mParticleData[i].mQuat, 4, 2.0f) ||
            !std::isfinite(mParticleData[i].mFreedom))
            return Refuse("a particle record is not finite, or lies farther than 1e6");
    if (!std::isfinite(mTotalMass) || !std::isfinite(mAirDragCoeff) || !(mParticleRadius >= 0.0f) ||
        !(mParticleRadius <= kMaxLength))
        return Refuse("mass or drag is not finite, or the radius is not from 0 to 1e6");
    if (mCRIter < 0 || mCRIter > kMaxIterations || mCDIter < 0 || mCDIter > kMaxIterations)
        return Refuse("iteration counts outside 0 to 1024");
    for (const TDistanceConstraintSet& s : mDCS) {
        if (!std::isfinite(s.mIntensity)) return Refuse("a set's intensity is not finite");
        for (std::int32_t k = 0; k < s.mCount; ++k) {
            const TDistanceConstraint& c = s.mConstraints[k];
            if (c.mA < 0 || c.mA >= mNumParticles || c.mB < 0 || c.mB >= mNumParticles)
                return Refuse("a constraint names a particle past the count");
            // A rest length of 0 is refused, and the negated tests refuse NaN too, here as for the
            // weight and the particle radius.
            if (!(c.mRestLength > 0.0f) || !(c.mRestLength <= kMaxLength))
                return Refuse("a constraint's rest length is not above 0 and at most 1e6");
            if (!(c.mWeight >= 0.0f) || !(c.mWeight <= 1.0f))
                return Refuse("a constraint's weight is not a share from 0 to 1");
        }
    }
    if (mTopologyType == eTopologyCurve && (mNumBones < 0 || mNumBones > mNumParticles))
        return Refuse("a curve with more bones than particles");
    if (mTopologyType == eTopologySurface) {
        if (mNumBranches < 0 || mNumBonesPerBranch < 1 || mNumBranches > mNumParticles ||
            mNumBonesPerBranch > mNumParticles)
            return Refuse("a surface's branch counts are out of range");
        // Entry 0 of the map is not used by the branches, hence the extra 1: 3 branches of 4 bones
        // need 13 entries. The product is taken in 64 bits so that it cannot overflow before it is
        // compared.
        const std::uint64_t need = 1u + static_cast<std::uint64_t>(mNumBranches) * mNumBonesPerBranch;
        if (mNumBranches > 0 && (!mParticleIdxE2I || mParticleIdxE2ICount < need))
            return Refuse("the element map is shorter than the branches");
        // With no branches the limit is 1 and the loop does not run, which matters because the map
        // may then be null.
        for (std::uint64_t i = 1; i < (mNumBranches > 0 ? need : 1u); ++i)
            if (mParticleIdxE2I[i] < 0 || mParticleIdxE2I[i] >= mNumParticles)
                return Refuse("the element map names a particle past the count");
    }
    mValid = true;
    mError = nullptr;
    return true;
}

} // namespace qor::phy
