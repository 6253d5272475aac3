/*
 * Simulates particles tied by distance constraints, such as a strand or a sheet, with
 * position-based Verlet steps. Kinematic particles come first in the arrays and follow the root
 * pose; dynamic ones follow from index mNumKP. Advance splits time into fixed steps, and
 * UpdateStep integrates, relaxes the constraints, then pushes particles out of the listed geoms.
 * Velocity is stored only as the difference between mPosCur and mPosPrev, so code that moves one
 * and not the other also changes the speed. UpdateGD blends the two for output, and Notify marks
 * the bounds stale after a move.
 */
#include "phy/systems/CConstrainedParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "numeric/vecmath.h"
#include "phy/systems/FixedStep.h"
#include "vyn/mem/memory.h"

namespace qor::phy {

namespace {

using V3 = GVec3<float>;

float Len2(const V3& a) { return a.x * a.x + a.y * a.y + a.z * a.z; }

V3 RestPos(const TParticleData& r) { return {r.mPos[0], r.mPos[1], r.mPos[2]}; }

// -2 ln(0.01): the drag coefficient that leaves 1% of a velocity after a second.
constexpr float kDragLog = 9.2103405f;

} // namespace

// Returns null for a missing universe, a failed allocation or an invalid system. The universe is
// handed the system only after the validity check, so a rejected one can be deleted here without
// being removed first.
CConstrainedParticleSystem* CConstrainedParticleSystem::Create(CUniverse* universe, const res::CResLock& dict)
{
    if (!universe) return nullptr;
    auto* s = vyn::mem::New<CConstrainedParticleSystem>(universe, dict);
    if (!s) return nullptr;
    if (!s->IsValid()) {
        vyn::mem::Delete(s);
        return nullptr;
    }
    universe->AdoptSystem(s);
    return s;
}

CConstrainedParticleSystem::CConstrainedParticleSystem(CUniverse* universe, const res::CResLock& dict)
    : mUniverse(universe), mWeak(vyn::mem::New<GWeakObj<CConstrainedParticleSystem>>())
{
    // This reference is the system's own; the destructor clears the object and then gives the
    // reference back.
    mWeak->AddRef();
    mWeak->mObject = this;
    mWeak->mEntity = this;
    mCOP = TCollidableObjectParams::Defaults(mWeak->mUID);
    if (!mDesc.Init(dict)) {
        // A refused descriptor builds nothing: the system is never added.
        mEnabled = false;
        return;
    }
    mNumParticles = mDesc.mNumParticles;
    mNumKP = mDesc.mNumKP;
    mNumDP = mDesc.mNumDP;
    mTotalMass = mDesc.mTotalMass;
    mAirDragCoeff = mDesc.mAirDragCoeff;
    mParticleRadius = mDesc.mParticleRadius;
    mGravity = universe ? universe->mGravity : V3{0, 0, 0};
    // Called for mGravityDT2, which depends on mFixedDT as well as on the gravity just copied.
    SetGravity(mGravity);
    ComputeDamping();
    if (mDesc.mNumDCS > 0) {
        float longest = 0.0f;
        const TDistanceConstraintSet& s0 = mDesc.mDCS[0];
        for (int k = 0; k < s0.mCount; ++k) longest = std::max(longest, s0.mConstraints[k].mRestLength);
        // The limit is half the longest rest length in set 0, kept squared for SetRootPQ. A
        // longest length of 0.2 gives 0.1 * 0.1 = 0.01.
        mJumpThreshold2 = (0.5f * longest) * (0.5f * longest);
    }
    mNumSets = mDesc.mNumDCS;
    for (const TDistanceConstraintSet& s : mDesc.mDCS) mIntensities.push_back(s.mIntensity);
    mCRIter = mDesc.mCRIter;
    mCDIter = mDesc.mCDIter;
    mCDMethod = mDesc.mCDMethod;
    const auto n = static_cast<std::size_t>(mNumParticles);
    // One block holds four arrays of n positions. mPosPrev and mPosCur later trade places by
    // pointer swap, so don't assume which quarter either one points to, and don't resize the block
    // while these pointers are in use.
    mBlock.assign(4 * n, V3{0, 0, 0});
    mPosPrev = mBlock.data();
    mPosCur = mPosPrev + n;
    mPosTarget = mPosCur + n;
    mPosInterp = mPosTarget + n;
    const TParticleData& r0 = mDesc.mParticleData[0];
    // Needs the array pointers set above. Particle 0's rest data serves as the first root pose,
    // and the other particles' rest data is relative to it.
    Reset(TPosQuatPhy{RestPos(r0), {r0.mQuat[0], r0.mQuat[1], r0.mQuat[2], r0.mQuat[3]}});
    if (mCDMethod == 1) mProjection.assign(static_cast<std::size_t>(mNumDP), col::TProjectionData{});
    InitGD();
}

CConstrainedParticleSystem::~CConstrainedParticleSystem()
{
    mGeoms.clear();
    mWeak->Clear();
    mWeak->Release();
}

// Another topology leaves mDeformer empty, and UpdateGD then succeeds without writing a pose. The
// deformer is given a pointer to mDesc.
void CConstrainedParticleSystem::InitGD()
{
    mDeformer.reset();
    if (mDesc.mTopologyType == eTopologySurface)
        mDeformer = std::make_unique<CRectangularSurfaceGD>(&mDesc);
    else if (mDesc.mTopologyType == eTopologyCurve)
        mDeformer = std::make_unique<CCurveGD>(&mDesc);
}

// RecomputeBV clears mBVDirty but leaves mDirtyBV alone. A disabled system still marks itself but
// doesn't tell the universe.
void CConstrainedParticleSystem::Notify()
{
    mBVDirty = true;
    mDirtyBV = true;
    if (mUniverse && mEnabled) mUniverse->NotifyEntityDirtyBV(this);
}

void CConstrainedParticleSystem::Notify_NewExt(TGeomExt* ext)
{
    mGeoms.push_back(ext->mGeom);
    // The system keeps no broad phase of its own.
    ext->mProxySlot = -1;
}

void CConstrainedParticleSystem::Notify_VanishedExt(TGeomExt* ext)
{
    // Compared only: the geom may be gone already.
    const auto it = std::find(mGeoms.begin(), mGeoms.end(), ext->mGeom);
    if (it == mGeoms.end()) return;
    *it = mGeoms.back();
    // Filling the gap with the last entry avoids shifting the list, at the cost of its order. That
    // is harmless to Project, whose pushes are summed before they are applied.
    mGeoms.pop_back();
}

// Stores g * dt^2, the displacement gravity adds in a step. With dt = 0.02 and g.y = -9.81 that is
// about -0.0039.
void CConstrainedParticleSystem::SetGravity(const V3& g)
{
    mGravity = g;
    mGravityDT2 = {mFixedDT * (mFixedDT * g.x), mFixedDT * (mFixedDT * g.y), mFixedDT * (mFixedDT * g.z)};
}

void CConstrainedParticleSystem::ComputeDamping()
{
    const float k = mAirDragCoeff * (mFixedDT * kDragLog);
    // With a coefficient of 0.5 and dt = 0.02, k is about 0.092 and a step keeps 0.908 of the
    // velocity. The floor at zero stops strong drag or a long step from reversing the motion.
    mDamping = k < 1.0f ? 1.0f - k : 0.0f;
}

// Gravity and damping are cached per step, so both must be derived again when the step length
// changes.
void CConstrainedParticleSystem::SetFixedDT(float dt)
{
    mFixedDT = dt;
    SetGravity(mGravity);
    ComputeDamping();
}

void CConstrainedParticleSystem::SetAirDragCoeff(float c)
{
    mAirDragCoeff = c;
    ComputeDamping();
}

void CConstrainedParticleSystem::SetEnabled(bool enabled)
{
    if (enabled == mEnabled) return;
    // Leaving before the flag changes and joining after it lets RemoveEntity see the old state and
    // AddEntity the new one.
    if (mUniverse) mUniverse->RemoveEntity(this);
    mEnabled = enabled;
    if (!enabled) mGeoms.clear();
    if (mUniverse) mUniverse->AddEntity(this);
}

void CConstrainedParticleSystem::SetDirtyBV() { Notify(); }

// Returns the time actually simulated. What is left over is kept for the next call, and UpdateGD
// uses it as the blend position between the last two steps.
float CConstrainedParticleSystem::Advance(float dt)
{
    const TFixedSteps steps = PlanFixedSteps(mTimeRemainder, dt, mFixedDT);
    for (unsigned n = steps.mCount; n > 0; --n) UpdateStep();
    mTimeRemainder = steps.mRemainder;
    return steps.mStepped;
}

void CConstrainedParticleSystem::UpdateStep()
{
    // After the swap mPosPrev holds the present positions and mPosCur the older ones, which the
    // loop reads and overwrites in place.
    std::swap(mPosPrev, mPosCur);
    // Kinematic particles aren't integrated. Without this copy the swap would put them back where
    // they were a step earlier.
    for (int i = 0; i < mNumKP; ++i) mPosCur[i] = mPosPrev[i];
    for (int i = mNumKP; i < mNumParticles; ++i) {
        const V3 x = mPosPrev[i], x0 = mPosCur[i];
        // Verlet step: x = 1.0, x0 = 0.9 and damping 0.8 with no gravity give 1.08.
        mPosCur[i] = {x.x + (mDamping * (x.x - x0.x) + mGravityDT2.x), x.y + (mDamping * (x.y - x0.y) + mGravityDT2.y),
                      x.z + (mDamping * (x.z - x0.z) + mGravityDT2.z)};
    }
    ConstraintRelaxation(mCRIter);
    if (!mGeoms.empty()) CollisionResponse(mCDIter);
    // Must come last, since the final EndCollisionTreatment moves particles after the box was
    // computed.
    Notify();
}

// Each pass measures all geoms against the same positions and then applies the averaged push.
// Overlapping geoms may therefore need several passes to settle.
void CConstrainedParticleSystem::CollisionResponse(int n)
{
    if (mGeoms.empty()) return;
    for (int k = 0; k < n; ++k) {
        RecomputeBV();
        mInCollisionTreatment = true;
        if (mCDMethod == 1)
            for (const CGeom* g : mGeoms) (void)Project(g);
        EndCollisionTreatment();
    }
}

bool CConstrainedParticleSystem::Project(const CGeom* geom)
{
    if (mCDMethod != 1 || mNumDP <= 0) return false;
    // Skips the kinematic particles, so record i in mProjection belongs to particle mNumKP + i.
    // The count of 1 shares one radius among them.
    return geom->ProjectSphereSet(static_cast<unsigned>(mNumDP), mPosCur + mNumKP, 1, &mParticleRadius,
                                  mProjection.data());
}

// Opens a collision pass driven from outside: begin, call CollideWith for each geom, then end.
// Positions stay put until EndCollisionTreatment.
void CConstrainedParticleSystem::BeginCollisionTreatment()
{
    RecomputeBV();
    mInCollisionTreatment = true;
}

bool CConstrainedParticleSystem::CollideWith(const CGeom* geom) { return geom && Project(geom); }

void CConstrainedParticleSystem::EndCollisionTreatment()
{
    if (mCDMethod == 1) {
        for (int i = 0; i < mNumDP; ++i) {
            col::TProjectionData& p = mProjection[static_cast<std::size_t>(i)];
            if (p.mCount > 0) {
                // Pushes of (0.2, 0, 0) and (0, 0.4, 0) from two geoms move the particle by (0.1,
                // 0.2, 0). A contact counted without a push still enters the average.
                const float inv = 1.0f / static_cast<float>(p.mCount);
                V3& c = mPosCur[mNumKP + i];
                c = {c.x + p.mDisplacement.x * inv, c.y + p.mDisplacement.y * inv, c.z + p.mDisplacement.z * inv};
            }
        }
        // The records accumulate, so they must be cleared or the next pass would apply these
        // pushes again.
        ResetCollisionData();
    }
    mInCollisionTreatment = false;
}

void CConstrainedParticleSystem::ResetCollisionData()
{
    std::fill(mProjection.begin(), mProjection.end(), col::TProjectionData{});
}

// Corrects the constraints one after another in place, so later ones see the moves of earlier ones
// and their order affects the result. Set 1 only pushes particles apart; the others also pull.
void CConstrainedParticleSystem::RelaxSet(int set)
{
    const float intensity = mIntensities[static_cast<std::size_t>(set)];
    if (!(intensity > 0.0f)) return;
    const TDistanceConstraintSet& s = mDesc.mDCS[static_cast<std::size_t>(set)];
    const bool pushOnly = set == 1;
    for (int k = 0; k < s.mCount; ++k) {
        const TDistanceConstraint& c = s.mConstraints[k];
        V3& a = mPosCur[c.mA];
        V3& b = mPosCur[c.mB];
        const V3 d = numeric::Sub(b, a);
        const float len = c.mRestLength;
        // o = (|d|^2 + L^2) / 2L estimates |d| without a square root, exactly
        // at the rest length; t = I (1 - L / o) = I (1 - 2 L^2 / (|d|^2 + L^2))
        // takes one division on the chain from one constraint to the next,
        // and the sum is paired so that chain carries two additions, not four.
        const float sum = (d.x * d.x + d.y * d.y) + (d.z * d.z + len * len);
        const float twoL2 = 2.0f * len * len;
        if (pushOnly && !(twoL2 > sum)) continue; // closer than the rest length only
        // At full intensity, L = 1 and |d| = 1.2 give t = 1 - 2 / 2.44 = 0.18, which shortens the
        // distance to about 0.984. Repeated passes close the rest.
        const float t = intensity * (1.0f - twoL2 / sum);
        // mWeight is the share of the correction that particle a takes and b gets the remainder,
        // so a weight of 0 leaves a in place.
        const float u = c.mWeight * t;
        const float v = t - u;
        a = {a.x + d.x * u, a.y + d.y * u, a.z + d.z * u};
        b = {b.x - d.x * v, b.y - d.y * v, b.z - d.z * v};
    }
}

void CConstrainedParticleSystem::ConstraintRelaxation(int n)
{
    for (int it = 0; it < n; ++it)
        for (int set = mNumSets - 1; set >= 0; --set) RelaxSet(set);
}

// Moves the kinematic particles to a new root pose. If one would move further than the jump limit,
// the whole system is carried along and its velocity dropped, so a teleport doesn't fling the
// dynamic particles. With a limit of 0.1, a root move of 0.15 is a jump and 0.05 is not.
void CConstrainedParticleSystem::SetRootPQ(const TPosQuatPhy& pose)
{
    mPosTarget[0] = pose.p;
    float d2 = Len2(numeric::Sub(mRootPose.p, pose.p));
    for (int j = 1; j < mNumKP; ++j) {
        mPosTarget[j] = numeric::Add(pose.p, Rotate(pose.q, RestPos(mDesc.mParticleData[j])));
        d2 = std::max(d2, Len2(numeric::Sub(mPosTarget[j], mPosCur[j])));
    }
    mJumpDetected = d2 > mJumpThreshold2;
    if (mJumpDetected) {
        // Carry the whole system rigidly into the new root frame.
        for (int i = mNumKP; i < mNumParticles; ++i)
            mPosTarget[i] =
                numeric::Add(pose.p, Rotate(pose.q, RotateInv(mRootPose.q, numeric::Sub(mPosCur[i], mRootPose.p))));
        ResetToTargetConfiguration();
    } else {
        // mPosPrev is left alone here.
        for (int j = 0; j < mNumKP; ++j) mPosCur[j] = mPosTarget[j];
    }
    // Must wait until now, because the jump path needs the old root pose to express positions in
    // the old frame.
    mRootPose = pose;
    ConstraintRelaxation(1);
    Notify();
}

// Places all particles at rest around the pose, with no velocity and no leftover time.
void CConstrainedParticleSystem::Reset(const TPosQuatPhy& pose)
{
    mRootPose = pose;
    mPosTarget[0] = pose.p;
    for (int i = 1; i < mNumParticles; ++i)
        mPosTarget[i] = numeric::Add(pose.p, Rotate(pose.q, RestPos(mDesc.mParticleData[i])));
    ResetToTargetConfiguration();
    mTimeRemainder = 0.0f;
    Notify();
}

// Fails if the buffer is missing or too small. Otherwise it blends the last two steps: a remainder
// of 0.005 with dt = 0.02 gives alpha 0.25, a quarter of the way from mPosPrev to mPosCur. Though
// const, it writes the shared scratch array mPosInterp.
bool CConstrainedParticleSystem::UpdateGD(TPosQuatPhy* poses, int count) const
{
    if (!poses || count < GetNumPoses()) return false;
    if (!mDeformer) return true;
    float alpha = mFixedDT > 0.0f ? mTimeRemainder / mFixedDT : 0.0f;
    alpha = alpha > 0.0f ? (alpha < 1.0f ? alpha : 1.0f) : 0.0f;
    for (int i = 0; i < mNumParticles; ++i) {
        const V3& p = mPosPrev[i];
        const V3& c = mPosCur[i];
        mPosInterp[i] = {p.x + alpha * (c.x - p.x), p.y + alpha * (c.y - p.y), p.z + alpha * (c.z - p.z)};
    }
    mDeformer->ComputeGD(poses, mPosInterp);
    return true;
}

void CConstrainedParticleSystem::ComputeBV(col::TSimpleBV3& bv) const
{
    const float r = mParticleRadius;
    col::GAABB<3u> box{{0, 0, 0}, {0, 0, 0}};
    // Covers the dynamic particles only; without any, the box is a point at the origin.
    if (mNumDP > 0) {
        box.mMin = box.mMax = mPosCur[mNumKP];
        for (int i = mNumKP; i < mNumParticles; ++i) {
            const V3& p = mPosCur[i];
            box.mMin = {std::min(box.mMin.x, p.x - r), std::min(box.mMin.y, p.y - r), std::min(box.mMin.z, p.z - r)};
            box.mMax = {std::max(box.mMax.x, p.x + r), std::max(box.mMax.y, p.y + r), std::max(box.mMax.z, p.z + r)};
        }
    }
    bv = col::TSimpleBV3(box);
}

void CConstrainedParticleSystem::RecomputeBV()
{
    col::TSimpleBV3 bv;
    ComputeBV(bv);
    mBox = bv.Box();
    mBVDirty = false;
    // The sphere is built from mBox, so the box must be stored first.
    RecomputeBS();
}

void CConstrainedParticleSystem::RecomputeBS()
{
    mSphereCenter = {(mBox.mMin.x + mBox.mMax.x) * 0.5f, (mBox.mMin.y + mBox.mMax.y) * 0.5f,
                     (mBox.mMin.z + mBox.mMax.z) * 0.5f};
    // Half the longest side is only a starting radius, which can miss particles near the box
    // corners; UpdateBS widens it where needed.
    mSphereRadius = 0.5f * std::max({mBox.mMax.x - mBox.mMin.x, mBox.mMax.y - mBox.mMin.y, mBox.mMax.z - mBox.mMin.z});
    for (int i = mNumKP; i < mNumParticles; ++i) UpdateBS(i);
    mSphereRadius2 = mSphereRadius * mSphereRadius;
}

// Can only grow the box, so a particle that moved inwards needs RecomputeBV to tighten it.
void CConstrainedParticleSystem::UpdateAABB(int i)
{
    const float r = mParticleRadius;
    const V3& p = mPosCur[i];
    mBox.mMin = {std::min(mBox.mMin.x, p.x - r), std::min(mBox.mMin.y, p.y - r), std::min(mBox.mMin.z, p.z - r)};
    mBox.mMax = {std::max(mBox.mMax.x, p.x + r), std::max(mBox.mMax.y, p.y + r), std::max(mBox.mMax.z, p.z + r)};
}

void CConstrainedParticleSystem::UpdateBS(int i)
{
    const float r = mParticleRadius;
    const float inner = mSphereRadius - r;
    const float d2 = Len2(numeric::Sub(mPosCur[i], mSphereCenter));
    // The centre stays fixed while the radius grows: R = 1, r = 0.1 and a particle 0.95 away
    // exceed the inner limit of 0.9, so R becomes 1.05.
    if (d2 > inner * inner) mSphereRadius = r + std::sqrt(d2);
    mSphereRadius2 = mSphereRadius * mSphereRadius;
}

// Overwrites mPosPrev with displacements per step. Until it holds positions again, UpdateStep and
// UpdateGD would misread it.
void CConstrainedParticleSystem::SaveVelocities()
{
    for (int i = 0; i < mNumParticles; ++i) mPosPrev[i] = numeric::Sub(mPosCur[i], mPosPrev[i]);
}

void CConstrainedParticleSystem::ResetVelocities()
{
    for (int i = 0; i < mNumParticles; ++i) mPosPrev[i] = mPosCur[i];
}

void CConstrainedParticleSystem::ResetToTargetConfiguration()
{
    // Making all three positions equal also brings the velocity to zero.
    for (int i = 0; i < mNumParticles; ++i) mPosPrev[i] = mPosCur[i] = mPosTarget[i];
}

void CConstrainedParticleSystem::SetKPToTargetConfiguration()
{
    for (int i = 0; i < mNumKP; ++i) mPosCur[i] = mPosTarget[i];
}

// A negative a snaps all particles to their targets. Otherwise the pull shrinks with freedom: a =
// 0.5 and mFreedom = 0.2 move a particle 0.4 of the way, and a freedom of 1 leaves it where it is.
void CConstrainedParticleSystem::SetToTargetConfiguration(float a)
{
    for (int i = 0; i < mNumParticles; ++i) {
        if (a < 0.0f) {
            mPosCur[i] = mPosTarget[i];
            continue;
        }
        float f = a * (1.0f - mDesc.mParticleData[i].mFreedom);
        f = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
        const V3 d = numeric::Sub(mPosTarget[i], mPosCur[i]);
        mPosCur[i] = {mPosCur[i].x + f * d.x, mPosCur[i].y + f * d.y, mPosCur[i].z + f * d.z};
    }
}

bool CConstrainedParticleSystem::DetectKPDiscontinuity(float d) const
{
    for (int i = 0; i < mNumKP; ++i)
        if (Len2(numeric::Sub(mPosCur[i], mPosTarget[i])) > d * d) return true;
    return false;
}

// Sums the absolute length errors of set 0 with true square roots, unlike the estimate in
// RelaxSet. It isn't divided by the number of constraints, so longer systems tend to report more.
float CConstrainedParticleSystem::GetTotalConstraintError() const
{
    if (mNumSets <= 0) return 0.0f;
    float sum = 0.0f;
    const TDistanceConstraintSet& s = mDesc.mDCS[0];
    for (int k = 0; k < s.mCount; ++k) {
        const TDistanceConstraint& c = s.mConstraints[k];
        sum += std::fabs(std::sqrt(Len2(numeric::Sub(mPosCur[c.mB], mPosCur[c.mA]))) - c.mRestLength);
    }
    return sum;
}

} // namespace qor::phy
