// The rigid system's collision detection: its broad phase follows its
// bodies and the world geoms its volume touches, and every reported pair is
// tested exactly; touching pairs keep one contact, which the contact-response
// delegate may veto or shape when it starts, persists or ends.
#include <algorithm>
#include <cmath>

#include "phy/BP/PersistentPairs.h"
#include "phy/base/Materials.h"
#include "phy/col/ColVec.h"
#include "phy/shapes/MeshShapes.h"
#include "phy/shapes/PairwiseTestDispatcher.h"
#include "phy/systems/CRS.h"
#include "phy/world/CCDUtils.h"
#include "phy/world/Physics.h"
#include "vyn/mem/memory.h"

namespace qor::phy {

using namespace col::vec;

namespace {

bool PairFilter(void* a, void* userA, void* b, void* userB)
{
    // World geoms meet bodies only; the world tests geoms among themselves.
    if (userA && userB) return false;
    return TCollidableObjectParams::DefaultCollisionPFCB(a, userA, b, userB);
}

// A geom's material in the module's table (null: none there).
const TMaterial* MaterialOf(const CMaterialManager* materials, const CGeom* g)
{
    return materials ? materials->GetMaterial(g->mMaterial) : nullptr;
}

void Average(const CMaterialManager* materials, CContact& c, const CGeom* a, const CGeom* b)
{
    const TMaterial none;
    const TMaterial* ma = MaterialOf(materials, a);
    const TMaterial* mb = MaterialOf(materials, b);
    if (!ma) ma = &none;
    if (!mb) mb = &none;
    c.mRestitution = (ma->mRestitutionCoeff + mb->mRestitutionCoeff) * 0.5f;
    c.mDynamicFriction = (ma->mDynamicFrictionCoeff + mb->mDynamicFrictionCoeff) * 0.5f;
    c.mStaticFriction = (ma->mStaticFrictionCoeff + mb->mStaticFrictionCoeff) * 0.5f;
}

void SetNormals(col::TContactManifold& m, const GVec3<float>& n)
{
    m.mNormal = n;
    for (unsigned i = 0; i < m.mNumPoints; ++i) m.mPoints[i].mNormal = n;
}

CGeom* GeomOfB(const CConstrainedRigidSystem::TPairMP& p) { return p.mRigidB ? p.mRigidB->mGeom : p.mGeomB; }

bool MovesContinuously(const CGeom* g)
{
    if (g->mFlags & CGeom::eContinuous) return true;
    return g->mParent && g->mParent->GetEntityType() == eEntityRigid &&
           (static_cast<const CRigid*>(g->mParent)->mFlags & CRigid::eContinuous);
}

const TShapeGroundTriMesh* GroundMesh(const CGeom* g)
{
    return g->mShape->GetType() == IShape::eGroundTriMesh ? static_cast<const TShapeGroundTriMesh*>(g->mShape)
                                                          : nullptr;
}

// How far apart in time the search may leave the last free and the first
// overlapping pose. The system's share of the step alone would let a fast
// body sink past the first touch by its speed times that time, through a
// wall thinner than that; so the time is also bounded by a quarter of the
// thinner shape's inner radius over the pair's closing distance.
float ImpactTolerance(const CGeom* a, float ta, const CGeom* b, float tb, float step, float share)
{
    const GVec3<float> move =
        (a->PredictPos(ta + step) - a->PredictPos(ta)) - (b->PredictPos(tb + step) - b->PredictPos(tb));
    const float dist = Length(move);
    float tol = share * step;
    const float radius = std::fmin(a->mShape->mInnerRadius, b->mShape->mInnerRadius);
    const float depth = 0.25f * std::fmax(radius, 0.004f);
    if (dist > 0.0f && std::isfinite(dist)) tol = std::fmin(tol, step * depth / dist);
    // Never below what halving a float interval can reach.
    return std::fmax(tol, step * 1e-5f);
}

} // namespace

const CPairwiseTestDispatcher& CConstrainedRigidSystem::Dispatcher() const
{
    return mWorld->GetPhysics().GetDispatcher();
}

void CConstrainedRigidSystem::UpdateProxiesBP()
{
    for (CRigid* r : mRigids) {
        if (!r->mGeom || !r->mProxy) continue;
        col::GAABB<3u> b;
        r->mGeom->mShape->ComputeAABB(r->mGeom->GetTransformS2W(), b);
        if (mContinuous && (r->mFlags & CRigid::eContinuous)) {
            const GVec3<float> move = r->mVel * mFixedStep;
            b.mMin = {std::fmin(b.mMin.x, b.mMin.x + move.x), std::fmin(b.mMin.y, b.mMin.y + move.y),
                      std::fmin(b.mMin.z, b.mMin.z + move.z)};
            b.mMax = {std::fmax(b.mMax.x, b.mMax.x + move.x), std::fmax(b.mMax.y, b.mMax.y + move.y),
                      std::fmax(b.mMax.z, b.mMax.z + move.z)};
        }
        mBP->Set(r->mProxy, b);
    }
    RefreshWorldProxies();
}

void CConstrainedRigidSystem::RefreshWorldProxies()
{
    if (!mContinuous) {
        for (std::size_t i = 0; i < mWorldGeoms.size(); ++i) mBP->Set(mWorldProxies[i], mWorldGeoms[i]->GetBV());
        return;
    }
    // The system may run several steps between two moves of the world's
    // geoms: each step meets only the stretch of a geom's move it covers.
    for (std::size_t i = 0; i < mWorldGeoms.size(); ++i) {
        const float t = mWorldExts[i]->mStepValue;
        mBP->Set(mWorldProxies[i], mWorldGeoms[i]->PredictBV(t, t + mFixedStep));
    }
}

void CConstrainedRigidSystem::AdvanceWorldGeomTime()
{
    for (TGeomExt* e : mWorldExts) e->mStepValue += mFixedStep;
}

int CConstrainedRigidSystem::Consult(const TContactStatus& status, CGeom* a, CGeom* b, const col::TContactManifold* m)
{
    if (mDelegate.empty()) return 0;
    if (m) {
        Make_phyMultiPointContactReport_G2G(mReport, a, b, *m);
    } else {
        mReport = phyIntersectionReport{};
        mReport.mEntityA = ReportEntity(a);
        mReport.mEntityB = ReportEntity(b);
    }
    return mDelegate(status, mReport, mResponse);
}

void CConstrainedRigidSystem::EndContact(TPairMP& p, bool tell)
{
    if (!p.mContact) return;
    if (tell && p.mA) {
        TContactStatus status;
        status.mStatus = TContactStatus::eEnds;
        status.mTimeInContact = static_cast<float>(p.mContact->mStepsInContact) * mFixedStep;
        (void)Consult(status, p.mA->mGeom, GeomOfB(p), nullptr);
    }
    p.mContact->Disconnect(mLayerCount - 1);
    DeleteContact(p.mContact);
    p.mContact = nullptr;
}

void CConstrainedRigidSystem::TestPair(TPairMP& p, float tb)
{
    CRigid* a = p.mA;
    CGeom* gb = GeomOfB(p);
    const bool bResting = p.mRigidB ? p.mRigidB->mFrozen : gb->IsFrozen();
    p.mInterval = {0.0f, -1.0f};
    if (a->mFrozen && bResting) return; // nothing moved: the contact stays as it was
    col::TContactManifold m;
    m.mNumPoints = 0;
    m.mDepth = 0.0f;
    m.mNormal = {0, 0, 1};
    const bool found = TestPairR2X(a->mGeom, 0.0f, gb, tb, p, m) && m.mNumPoints > 0;
    if (!found) {
        EndContact(p, true);
        return;
    }
    TContactStatus status;
    if (p.mContact) {
        status.mStatus = TContactStatus::ePersists;
        status.mTimeInContact = static_cast<float>(p.mContact->mStepsInContact) * mFixedStep;
    }
    const int flags = Consult(status, a->mGeom, gb, &m);
    if (flags & eResponseOwnNormal) SetNormals(m, mResponse.mNormal);
    if (p.mContact) {
        ++p.mContact->mStepsInContact;
        if (mSettings.mPersistentContacts)
            p.mContact->Persist(m, mSettings.mPersistDistance, mSettings.mPersistNormalTolerance);
        else
            p.mContact->Reset(m);
        return;
    }
    if (flags & eResponseNoContact) return;
    if ((flags & eResponseFirstKinematic) && !a->IsKinematic())
        a->SetKinematic(true);
    else if ((flags & eResponseFirstDynamic) && a->IsKinematic())
        a->SetKinematic(false);
    if (p.mRigidB) {
        if ((flags & eResponseSecondKinematic) && !p.mRigidB->IsKinematic())
            p.mRigidB->SetKinematic(true);
        else if ((flags & eResponseSecondDynamic) && p.mRigidB->IsKinematic())
            p.mRigidB->SetKinematic(false);
    }
    // Changing a body's kind drops its pairs' records; this one too.
    if (!p.mA) return;
    const bool aFixed = a->IsKinematic();
    const bool bFixed = !p.mRigidB || p.mRigidB->IsKinematic();
    if (aFixed && bFixed) return;
    if (aFixed) {
        // The moving body goes first.
        std::swap(p.mA, p.mRigidB);
        a = p.mA;
        m.Reverse();
    }
    CContact* c = NewContact(a, p.mRigidB, p.mRigidB ? nullptr : gb);
    p.mContact = c;
    if (flags & eResponseStopFirst) a->mVel = a->mVelRot = {0, 0, 0};
    if ((flags & eResponseStopSecond) && p.mRigidB) p.mRigidB->mVel = p.mRigidB->mVelRot = {0, 0, 0};
    if (flags & eResponseOwnMaterial) {
        c->mRestitution = mResponse.mRestitution;
        c->mDynamicFriction = mResponse.mDynamicFriction;
        c->mStaticFriction = mResponse.mStaticFriction;
    } else {
        Average(mWorld->GetPhysics().GetMaterials(), *c, a->mGeom, GeomOfB(p));
    }
    c->Reset(m);
    c->Propagate();
}

bool CConstrainedRigidSystem::TestPairR2X(CGeom* a, float ta, CGeom* b, float tb, TPairMP& rec,
                                          col::TContactManifold& m)
{
    rec.mInterval = {0.0f, -1.0f};
    if (mContinuous && (MovesContinuously(a) || MovesContinuously(b))) return TestPairR2X_CCD(a, ta, b, tb, rec, m);
    return TestPairR2X_DCD(a, ta, b, tb, rec, m);
}

bool CConstrainedRigidSystem::TestPairR2X_DCD(CGeom* a, float ta, CGeom* b, float tb, TPairMP& rec,
                                              col::TContactManifold& m)
{
    return Dispatcher().Contact(a->mShape, a->PredictTransformS2W(ta), b->mShape, b->PredictTransformS2W(tb), m,
                                &rec.mCache);
}

bool CConstrainedRigidSystem::TestPairR2X_CCD(CGeom* a, float ta, CGeom* b, float tb, TPairMP& rec,
                                              col::TContactManifold& m)
{
    rec.mInterval = {0.0f, mFixedStep};
    const float tol = ImpactTolerance(a, ta, b, tb, mFixedStep, mTOITolerance);
    unsigned iterations = 0;
    const TShapeGroundTriMesh* mesh = GroundMesh(b);
    if (mesh) {
        if (!CCD_ComputeOverlapTimeIntervalBV_GeomVsTriMesh(a, ta, b, tb, rec.mInterval, mImpactFaces)) return false;
        if (!CCD_ComputeOverlapTOI_GeomVsTriMesh(a, ta, b, tb, rec.mInterval, mImpactFaces, tol, iterations))
            return false;
    } else {
        if (!CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(a, ta, b, tb, rec.mInterval)) return false;
        if (!CCD_ComputeOverlapTOI_GeomVsGeom(Dispatcher(), a, ta, b, tb, rec.mInterval, tol, iterations, &rec.mCache))
            return false;
    }
    float t = rec.mInterval.mMax;
    GMat3x4<float> ma, mb;
    auto contactAt = [&](float at) {
        ma = a->PredictTransformS2W(ta + at);
        mb = b->PredictTransformS2W(tb + at);
        m.mNumPoints = 0;
        const bool hit =
            mesh ? a->mShape->TestVsTriMesh(ma, mesh, mb, mImpactFaces.data(),
                                            static_cast<unsigned>(mImpactFaces.size()), nullptr, &m, nullptr)
                 : Dispatcher().Contact(a->mShape, ma, b->mShape, mb, m, &rec.mCache);
        return hit && m.mNumPoints > 0;
    };
    if (!contactAt(t)) {
        // A cast ends the search at the exact touch, where the contact test
        // may see nothing; a tolerance later the shapes overlap.
        const float later = std::fmin(t + tol, mFixedStep);
        if (!(later > t) || !contactAt(later)) return false;
        t = rec.mInterval.mMax = later;
    }
    rec.mImpactGeomA = a;
    rec.mImpactGeomB = b;
    rec.mImpactS2WA = ma;
    rec.mImpactS2WB = mb;
    rec.mImpactPosA = a->PredictPos(ta + t);
    rec.mImpactPosB = b->PredictPos(tb + t);
    return true;
}

void CConstrainedRigidSystem::FreePair(TPairMP* pair)
{
    if (pair->mContact) EndContact(*pair, pair->mA != nullptr);
    mPairList.erase(std::find(mPairList.begin(), mPairList.end(), pair));
    vyn::mem::Delete(pair);
}

void CConstrainedRigidSystem::DetectCollisions()
{
    mPairs->AgePairs();
    mBP->Update();
    (void)mBP->TestAll(mPairs, &PairFilter, bp::eTestDynamicDynamic | bp::eTestStaticDynamic | bp::eTestPersistent);
    mPairs->ForEach([&](bp::TPair& tp) {
        auto* rec = reinterpret_cast<TPairMP*>(tp.mUserData);
        if (tp.mState == bp::ePairVanished) {
            if (rec) FreePair(rec);
            tp.mUserData = 0;
            return;
        }
        if (rec && !rec->mA) {
            FreePair(rec);
            rec = nullptr;
            tp.mUserData = 0;
        }
        if (!rec) {
            if (!tp.mAliveA || !tp.mAliveB) return;
            rec = vyn::mem::New<TPairMP>();
            auto* oa = static_cast<ICollidableEntity*>(tp.mProxyA->mObject);
            auto* ob = static_cast<ICollidableEntity*>(tp.mProxyB->mObject);
            if (tp.mProxyA->mUserData) {
                rec->mGeomB = static_cast<CGeom*>(oa);
                rec->mA = static_cast<CRigid*>(ob);
            } else if (tp.mProxyB->mUserData) {
                rec->mGeomB = static_cast<CGeom*>(ob);
                rec->mA = static_cast<CRigid*>(oa);
            } else {
                rec->mA = static_cast<CRigid*>(oa);
                rec->mRigidB = static_cast<CRigid*>(ob);
            }
            mPairList.push_back(rec);
            tp.mUserData = reinterpret_cast<std::uintptr_t>(rec);
        }
        // A world geom is as far into its move as the steps this system ran
        // since the world last moved it.
        float tb = 0.0f;
        if (rec->mGeomB) {
            const void* ext = tp.mProxyA->mUserData ? tp.mProxyA->mUserData : tp.mProxyB->mUserData;
            tb = static_cast<const TGeomExt*>(ext)->mStepValue;
        }
        TestPair(*rec, tb);
    });
}

} // namespace qor::phy
