// The rigid system's step: forces, collision detection, layers from the
// ground up, the sequential-impulse solver over the layer-sorted
// constraints, continuous collision of fast bodies, the position pass with
// its energy guard, and freezing. UpdateStep runs whole fixed steps.
#include <algorithm>
#include <cmath>

#include "phy/col/ColVec.h"
#include "phy/constraints/Joint.h"
#include "phy/shapes/PairwiseTestDispatcher.h"
#include "phy/systems/CRS.h"
#include "phy/systems/FixedStep.h"

namespace qor::phy {

using namespace col::vec;

void CConstrainedRigidSystem::PropagateAll()
{
    for (unsigned pass = 0; pass < mSettings.mVelIterations; ++pass) {
        for (CContact* c : mContacts) c->Propagate();
        for (CJoint* j : mJoints) j->Propagate();
    }
}

void CConstrainedRigidSystem::SortConstraintsByCGL()
{
    if (!mStructureChanged) return;
    // Joints without bodies (or whose geom is gone) are never stepped.
    unsigned active = 0;
    for (const CJoint* j : mJoints) active += j->HasBodies() ? 1u : 0u;
    const auto n = static_cast<unsigned>(mContacts.size()) + active;
    if (mSorted.size() < n) {
        mSorted.resize(2 * n, nullptr);
        mSortedContacts.resize(2 * n, nullptr);
    }
    // Every layer a constraint names is counted, whatever the layer count.
    std::uint32_t highest = 0;
    for (const CContact* c : mContacts) highest = std::max(highest, c->mLayer);
    for (const CJoint* j : mJoints)
        if (j->HasBodies()) highest = std::max(highest, j->mLayer);
    if (mLayerCounts.size() < static_cast<std::size_t>(highest) + 1)
        mLayerCounts.resize(2 * (static_cast<std::size_t>(highest) + 1), 0u);
    std::fill(mLayerCounts.begin(), mLayerCounts.end(), 0u);
    for (const CContact* c : mContacts) ++mLayerCounts[c->mLayer];
    for (const CJoint* j : mJoints)
        if (j->HasBodies()) ++mLayerCounts[j->mLayer];
    std::uint32_t sum = 0;
    for (std::uint32_t l = 0; l <= highest; ++l) {
        const std::uint32_t k = mLayerCounts[l];
        mLayerCounts[l] = sum;
        sum += k;
    }
    for (CContact* c : mContacts) {
        const std::uint32_t at = mLayerCounts[c->mLayer]++;
        mSorted[at] = c;
        mSortedContacts[at] = c;
    }
    for (CJoint* j : mJoints) {
        if (!j->HasBodies()) continue;
        const std::uint32_t at = mLayerCounts[j->mLayer]++;
        mSorted[at] = j;
        mSortedContacts[at] = nullptr;
    }
    mNumSorted = n;
    mHighestLayer = highest;
    mStructureChanged = false;
}

void CConstrainedRigidSystem::PreSolveVelConstraints()
{
    // The awake contacts' rows one after another as the iterations visit
    // them; a sleeping contact keeps none.
    std::size_t rows = 0;
    for (unsigned i = 0; i < mNumSorted; ++i) {
        const CContact* c = mSortedContacts[i];
        if (c && !c->mFrozen) rows += c->GetNumPoints();
    }
    if (mContactRows.size() < rows) mContactRows.resize(rows + rows / 2);
    rows = 0;
    for (unsigned i = 0; i < mNumSorted; ++i) {
        CContact* c = mSortedContacts[i];
        if (!c) continue;
        if (c->mFrozen) {
            c->UseRows(nullptr);
            continue;
        }
        c->UseRows(mContactRows.data() + rows);
        rows += c->GetNumPoints();
    }
    for (unsigned i = 0; i < mNumSorted; ++i)
        if (!mSorted[i]->mFrozen) mSorted[i]->PreSolveVel();
}

void CConstrainedRigidSystem::SolveVelConstraints_CGL_SI(unsigned iterations, unsigned maxSub, unsigned shock)
{
    for (CContact* c : mContacts) {
        if (!mSettings.mPersistentContacts) {
            c->ResetCachedImpulses(true, true);
            continue;
        }
        if (c->mFrozen) continue;
        if (!mSettings.mKeepFrictionImpulses) c->ResetCachedImpulses(false, true);
        c->ApplyCachedImpulses_Normal();
    }
    const unsigned n = mNumSorted;
    const bool defaultPass = CContact::IsDefaultPass(mSettings);
    for (unsigned j = 0; j < iterations; ++j) {
        const bool backwards = mSettings.mAlternateDirection && (j & 1u);
        for (unsigned k = 0; k < n; ++k) {
            const unsigned at = backwards ? n - 1 - k : k;
            IConstraint* c = mSorted[at];
            if (c->mFrozen) continue;
            if (CContact* contact = mSortedContacts[at]) {
                const unsigned m = std::min(contact->CContact::GetHint_NumSubIter(), maxSub);
                if (defaultPass)
                    for (unsigned s = 0; s < m; ++s) contact->SolveVelDefaultPass();
                else
                    for (unsigned s = 0; s < m; ++s) contact->CContact::SolveVel();
                continue;
            }
            const unsigned m = std::min(c->GetHint_NumSubIter(), maxSub);
            for (unsigned s = 0; s < m; ++s) c->SolveVel();
        }
    }
    for (unsigned s = 0; s < shock; ++s)
        for (unsigned i = 0; i < n; ++i)
            if (!mSorted[i]->mFrozen) mSorted[i]->SolveShock();
}

void CConstrainedRigidSystem::SolvePosConstraints_CGL(unsigned iterations)
{
    if (iterations == 0) return;
    for (unsigned i = 0; i < mNumSorted; ++i)
        if (!mSorted[i]->mFrozen) mSorted[i]->PreSolvePos();
    for (unsigned j = 0; j < iterations; ++j)
        for (unsigned i = 0; i < mNumSorted; ++i)
            if (!mSorted[i]->mFrozen) mSorted[i]->SolvePos();
    // A jointed body swings on its joints: lifting it back onto its anchor
    // restores the path it follows, and charging that height to its speed
    // would damp every pendulum.
    std::vector<std::uint8_t>& jointed = mJointedScratch;
    jointed.assign(mRigids.size(), 0);
    if (!mJoints.empty()) {
        for (std::size_t i = 0; i < mRigids.size(); ++i) mRigids[i]->mIndex = static_cast<std::uint32_t>(i);
        for (const CJoint* j : mJoints) {
            if (!j->HasBodies() || (j->PosBroken() && j->RotBroken())) continue;
            jointed[j->mBody2->mIndex] = 1;
            if (j->mKind == eJointTwoRigids) jointed[static_cast<const CRigid*>(j->mBody1)->mIndex] = 1;
        }
    }
    for (std::size_t i = 0; i < mRigids.size(); ++i) {
        CRigid* r = mRigids[i];
        if (r->mFrozen) continue;
        const float e0 = r->ComputePotentialEnergy(mGravity);
        r->ApplyCorrections();
        if (!mSettings.mEnergyGuard || r->IsKinematic() || jointed[i]) continue;
        // A correction that lifts a body against gravity must not add
        // energy: the body pays for the height with its speed.
        const float s2 = LengthSq(r->mVel);
        const float added = r->ComputePotentialEnergy(mGravity) - e0;
        if (!(s2 > 0.0f) || !(added > 0.0f)) continue;
        const float s = 1.0f - 2.0f * added / (r->mMass * s2);
        r->mVel = s > 0.0f ? r->mVel * std::sqrt(s) : GVec3<float>{0, 0, 0};
    }
}

void CConstrainedRigidSystem::PreventTunneling()
{
    for (CRigid* r : mRigids) r->mStepTime = r->mFallbackTime = mFixedStep;
    // Every pair the continuous test found meeting inside the step holds
    // its bodies back to the time of impact.
    for (TPairMP* p : mPairList) {
        if (!p->mContact || !p->HasImpact()) continue;
        // A kinematic first body swaps the contact's sides.
        const bool same = p->mContact->mBodyA->mGeom == p->mImpactGeomA;
        p->mContact->PreventTunnelingVel(mFixedStep, p->mInterval.mMax, same ? p->mImpactPosA : p->mImpactPosB,
                                         same ? p->mImpactPosB : p->mImpactPosA);
    }
}

void CConstrainedRigidSystem::PredictGeom(float dt)
{
    for (CRigid* r : mRigids) {
        if (!r->mFrozen)
            r->PredictGeom(dt);
        else if (r->mGeom && r->mGeom->mMoveTime > 0.0f) {
            r->mGeom->mMoveTime = 0.0f;
            r->mGeom->mDirtyBV = true;
        }
    }
}

void CConstrainedRigidSystem::Step()
{
    if (mContinuous) {
        StepCCD();
        return;
    }
    mSimulatedTime += mFixedStep;
    for (CRigid* r : mRigids) r->IntegrateVel(mFixedStep, mGravity, mLinearDrag, mAngularDrag);
    if (mPredictGeoms) PredictGeom(mFixedStep);
    UpdateProxiesBP();
    DetectCollisions();
    PropagateAll();
    SortConstraintsByCGL();
    PreSolveVelConstraints();
    SolveVelConstraints_CGL_SI(mSettings.mVelIterations, mSettings.mVelSubIterations, mSettings.mShockIterations);
    for (CRigid* r : mRigids) {
        if (r->mFrozen) continue;
        r->ClampVelocities(mMaxLinSpeedSq, mMaxAngSpeedSq);
        r->IntegratePos(mFixedStep);
    }
    EndStep();
}

void CConstrainedRigidSystem::StepCCD()
{
    mSimulatedTime += mFixedStep;
    for (CRigid* r : mRigids) {
        r->IntegrateVel(mFixedStep, mGravity, mLinearDrag, mAngularDrag);
        if (!r->mFrozen) r->ClampVelocities(mMaxLinSpeedSq, mMaxAngSpeedSq);
    }
    // Every geom sweeps its step, whatever mPredictGeoms says: the
    // time-of-impact search follows the predicted motion.
    PredictGeom(mFixedStep);
    UpdateProxiesBP();
    DetectCollisions();
    PreventTunneling();
    // Bodies move first, each no further than its first impact; the solver
    // then sets the velocities the next step starts from.
    for (CRigid* r : mRigids) r->IntegratePosCCD(mFixedStep);
    PropagateAll();
    SortConstraintsByCGL();
    PreSolveVelConstraints();
    SolveVelConstraints_CGL_SI(mSettings.mVelIterations, mSettings.mVelSubIterations, mSettings.mShockIterations);
    EndStep();
    AdvanceWorldGeomTime();
}

void CConstrainedRigidSystem::EndStep()
{
    SolvePosConstraints_CGL(mSettings.mPosIterations);
    if (mFreezing) FreezeResting();
    for (CRigid* r : mRigids) {
        r->SyncAll();
        r->mGeom->mLastDt = mFixedStep;
    }
    if (!mRigids.empty()) {
        mDirtyBV = true;
        if (mWorld) mWorld->NotifyEntityDirtyBV(this);
    }
}

namespace {
std::size_t Root(std::vector<std::size_t>& parent, std::size_t i)
{
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}
} // namespace

void CConstrainedRigidSystem::FreezeResting()
{
    const unsigned steps = StepsToFreeze();
    const std::size_t n = mRigids.size();
    for (CRigid* r : mRigids) r->CountRest(mFreezeThreshold, steps);
    // Touching awake bodies freeze together or not at all: a body frozen
    // under or over a moving one would hold it like the ground.
    std::vector<std::size_t>& parent = mFreezeScratch;
    parent.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        parent[i] = i;
        mRigids[i]->mIndex = static_cast<std::uint32_t>(i);
    }
    for (const CContact* c : mContacts) {
        const CRigid* b = c->mRigidB;
        if (!b || c->mBodyA->IsImmovable() || b->IsImmovable()) continue;
        parent[Root(parent, c->mBodyA->mIndex)] = Root(parent, b->mIndex);
    }
    // Jointed bodies rest together too.
    for (const CJoint* j : mJoints) {
        if (j->mKind != eJointTwoRigids || !j->mBody2) continue;
        const auto* a = static_cast<const CRigid*>(j->mBody1);
        if (a->IsImmovable() || j->mBody2->IsImmovable()) continue;
        parent[Root(parent, a->mIndex)] = Root(parent, j->mBody2->mIndex);
    }
    std::vector<std::uint32_t>& least = mFreezeRest;
    least.assign(n, steps);
    for (std::size_t i = 0; i < n; ++i) {
        const CRigid* r = mRigids[i];
        if (r->IsImmovable()) continue;
        std::uint32_t& m = least[Root(parent, i)];
        m = std::min<std::uint32_t>(m, r->mRestSteps);
    }
    for (std::size_t i = 0; i < n; ++i) {
        CRigid* r = mRigids[i];
        if (!r->IsImmovable() && least[Root(parent, i)] >= steps) r->Freeze();
    }
}

void CConstrainedRigidSystem::SingleStep()
{
    if (mEnabled) Step();
}

void CConstrainedRigidSystem::BeginFrame(float dt)
{
    mFrameTime = mEnabled ? PlanFixedSteps(mRemainder, dt, mFixedStep).mStepped : 0.0f;
}

void CConstrainedRigidSystem::UpdateStep(float dt)
{
    mFrameTime = 0.0f;
    if (!mEnabled) return;
    const TFixedSteps steps = PlanFixedSteps(mRemainder, dt, mFixedStep);
    mRemainder = steps.mRemainder;
    for (unsigned n = steps.mCount; n > 0; --n) Step();
}

void CConstrainedRigidSystem::SyncMoved(float) {}

} // namespace qor::phy
