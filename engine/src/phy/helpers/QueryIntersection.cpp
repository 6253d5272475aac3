/*
 * Runs intersection queries in two stages. A query refreshes the world's proxies and broad phase
 * and fills the pair table of a results object; First and Next then run the exact tests lazily,
 * one pair at a time, and skip pairs that fail. The returned counts are therefore candidate pairs,
 * not confirmed hits. Settings such as the time step are stored in the results by Init and read
 * again during iteration. Sphere, box and capsule queries reuse geoms owned by the results object
 * and go through the single-geom query.
 */
#include "phy/helpers/QueryIntersection.h"

#include <algorithm>

#include "phy/BP/PersistentPairs.h"
#include "phy/BP/ProxyEntity.h"
#include "phy/constraints/Rigid.h"
#include "phy/helpers/QueryIntersectionCRS.h"
#include "phy/shapes/MeshShapes.h"
#include "phy/shapes/PairwiseTestDispatcher.h"
#include "phy/shapes/PrimitiveShapes.h"
#include "phy/world/CCDUtils.h"
#include "phy/world/CUniverse.h"
#include "phy/world/Physics.h"
#include "vyn/mem/memory.h"

namespace qor::phy {

namespace {

const TPosQuatPhy kIdentity{{0, 0, 0}, {0, 0, 0, 1}};

// A rigid body meets others through its geom.
CGeom* NarrowGeomOf(ICollidableEntity* e, int type)
{
    if (type == eEntityGeom) return static_cast<CGeom*>(e);
    // The result may be null for a rigid body too, so callers must check it.
    return type == eEntityRigid ? static_cast<CRigid*>(e)->mGeom : nullptr;
}

} // namespace

CQueryIntersectionResults::CQueryIntersectionResults(unsigned capacity)
    : mPairs(std::make_unique<bp::TPairTable>(static_cast<std::uint16_t>(std::min(capacity, 0xFFFFu)))),
      mSphere(std::make_unique<CGeomSphere>(kIdentity, 1.0f)),
      mCapsule(std::make_unique<CGeomCapsule>(kIdentity, 1.0f, 1.0f)),
      mBox(std::make_unique<CGeomBox>(kIdentity, GVec3<float>{1, 1, 1}))
{
    // The scratch geoms start without a world; ShapeQuery attaches them to the queried one before
    // use.
    for (CGeom* g :
         {static_cast<CGeom*>(mSphere.get()), static_cast<CGeom*>(mCapsule.get()), static_cast<CGeom*>(mBox.get())})
        g->Init(nullptr, kIdentity, 0);
}

// Defined here, where the included headers make the owned types complete, as unique_ptr needs in
// order to delete them.
CQueryIntersectionResults::~CQueryIntersectionResults() = default;

void CQueryIntersectionResults::Init(const CPairwiseTestDispatcher& dispatcher, int flags, float dt, float tolerance,
                                     float third)
{
    // Only the address is kept, so the dispatcher must stay alive for as long as the results are
    // iterated.
    mDispatcher = &dispatcher;
    mFlags = flags;
    mDT = dt;
    mTolerance = tolerance;
    mThird = third;
    ++mQueryCount;
    // Drops the pairs of the previous query, so one results object can be reused but holds only
    // the latest query.
    Clear();
}

void CQueryIntersectionResults::Clear()
{
    mPairs->Reset();
    mCursorPairs.clear();
    mCursor = 0;
}

// Counts broad-phase pairs, so it is an upper limit on the number of reports First and Next
// deliver.
unsigned CQueryIntersectionResults::GetNumPairs() const { return mPairs->GetNumPairs(); }

// Copies the pairs into a flat list and restarts the cursor, so iteration does not depend on the
// table's layout. Calling it again repeats the whole pass, exact tests included.
bool CQueryIntersectionResults::First(phyIntersectionReport& report)
{
    mCursorPairs.clear();
    mPairs->ForEach([&](bp::TPair& p) { mCursorPairs.push_back(p); });
    mCursor = 0;
    return Next(report);
}

bool CQueryIntersectionResults::Next(phyIntersectionReport& report)
{
    // Loops until a pair passes its exact test. A false return means the list is used up, not that
    // one pair failed.
    while (mCursor < mCursorPairs.size()) {
        const bp::TPair pair = mCursorPairs[mCursor++];
        if (ProcessPair(pair, report)) return true;
    }
    return false;
}

bool CQueryIntersectionResults::ProcessPair(const bp::TPair& pair, phyIntersectionReport& report)
{
    // Pairs with a missing proxy or a cleared alive mark are skipped before their entities are
    // looked up.
    if (!pair.mProxyA || !pair.mProxyB || !pair.mAliveA || !pair.mAliveB) return false;
    ICollidableEntity* a = proxies::EntityOf(pair.mProxyA);
    ICollidableEntity* b = proxies::EntityOf(pair.mProxyB);
    int ta = a->GetEntityType(), tb = b->GetEntityType();
    // A rigid body comes before a particle system, both before a geom.
    if ((ta == eEntityGeom && (tb == eEntityCPS || tb == eEntityRigid)) || (ta == eEntityCPS && tb == eEntityRigid)) {
        std::swap(a, b);
        std::swap(ta, tb);
    }
    // Rigid bodies and geoms mix freely here, since both come down to a geom. Any pair with a
    // particle system takes the overlap path below.
    const bool narrow = (ta == eEntityGeom || ta == eEntityRigid) && (tb == eEntityGeom || tb == eEntityRigid);
    if (narrow) {
        CGeom* ga = NarrowGeomOf(a, ta);
        CGeom* gb = NarrowGeomOf(b, tb);
        if (!ga || !gb) return false;
        // The continuous test needs a positive time step and at least one geom that asks for it. A
        // query with dt = 0 therefore always uses the current poses.
        if (mDT > 0.0f && ((ga->mFlags | gb->mFlags) & CGeom::eContinuous)) return ProcessPairCCD(ga, gb, report);
        return ProcessPairDCD(ga, gb, report);
    }
    // A system's pairs are overlaps of volumes: no narrow phase.
    report = phyIntersectionReport{};
    report.mEntityA = a->GetEntityAPI();
    report.mEntityB = b->GetEntityAPI();
    report.mKind = phyIntersectionReport::eOverlap;
    // A continuous test gives times from 0 upwards, so -1 shows that no time of contact was
    // computed.
    report.mTime0 = -1.0f;
    return true;
}

// Tests the geoms at their current transforms. The parameters of both decide whether a full
// contact manifold is built or a plain overlap test is enough. The report is filled only on a hit.
bool CQueryIntersectionResults::ProcessPairDCD(CGeom* a, CGeom* b, phyIntersectionReport& report)
{
    if (TCollidableObjectParams::WantsContactReport(a->mCOP, b->mCOP)) {
        col::TContactManifold m{};
        if (!mDispatcher->Contact(a->mShape, a->GetTransformS2W(), b->mShape, b->GetTransformS2W(), m, nullptr))
            return false;
        Make_phyMultiPointContactReport_G2G(report, a, b, m);
        return true;
    }
    if (!mDispatcher->Overlap(a->mShape, a->GetTransformS2W(), b->mShape, b->GetTransformS2W(), nullptr)) return false;
    Make_phyOverlapReport_G2G(report, a, b);
    return true;
}

// Finds when the geoms meet within the step, then builds the report at that time. The interval
// starts as 0 to mDT and is narrowed twice: first by bounding volumes, then by the time-of-impact
// search.
bool CQueryIntersectionResults::ProcessPairCCD(CGeom* a, CGeom* b, phyIntersectionReport& report)
{
    // The mesh routines expect the mesh second. The swap also affects the report, where the mesh
    // then appears as B.
    if (a->mShape->GetType() == IShape::eGroundTriMesh && b->mShape->GetType() != IShape::eGroundTriMesh)
        std::swap(a, b);
    const bool mesh = b->mShape->GetType() == IShape::eGroundTriMesh;
    col::TIntervalMinMax interval{0.0f, mDT};
    unsigned iterations = 0;
    dtl::vector<unsigned short>& faces = mFaces;
    faces.clear();
    if (mesh) {
        // The order matters: the bounding-volume pass narrows the interval and collects the
        // candidate faces that the second pass and the later contact test use. If it finds
        // nothing, the costlier search is skipped.
        if (!CCD_ComputeOverlapTimeIntervalBV_GeomVsTriMesh(a, 0.0f, b, 0.0f, interval, faces) ||
            !CCD_ComputeOverlapTOI_GeomVsTriMesh(a, 0.0f, b, 0.0f, interval, faces, mTolerance, iterations))
            return false;
    } else if (!CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(a, 0.0f, b, 0.0f, interval) ||
               !CCD_ComputeOverlapTOI_GeomVsGeom(*mDispatcher, a, 0.0f, b, 0.0f, interval, mTolerance, iterations,
                                                 nullptr)) {
        return false;
    }
    // Contacts are taken at the end of the narrowed interval, the same moment as the poses stored
    // in the report, so that points and poses agree.
    const GMat3x4<float> pa = a->PredictTransformS2W(interval.mMax);
    const GMat3x4<float> pb = b->PredictTransformS2W(interval.mMax);
    if (TCollidableObjectParams::WantsContactReport(a->mCOP, b->mCOP)) {
        col::TContactManifold m{};
        const bool hit =
            mesh ? a->mShape->TestVsTriMesh(pa, static_cast<const TShapeGroundTriMesh*>(b->mShape), pb, faces.data(),
                                            static_cast<unsigned>(faces.size()), nullptr, &m, nullptr)
                 : mDispatcher->Contact(a->mShape, pa, b->mShape, pb, m, nullptr);
        // The contact test can still find nothing at that pose, and the pair is then dropped.
        if (!hit) return false;
        Make_phyMultiPointContactReport_G2G(report, a, b, m);
    } else {
        Make_phyOverlapReport_G2G(report, a, b);
    }
    // The two times bracket the meeting, measured from the start of the step.
    report.mTime0 = interval.mMin;
    report.mTime1 = interval.mMax;
    report.mPoseA = a->PredictPQ(interval.mMax);
    report.mPoseB = b->PredictPQ(interval.mMax);
    return true;
}

} // namespace qor::phy

namespace qor {

phyQueryIntersectionResults::phyQueryIntersectionResults(unsigned capacity)
    : mImp(vyn::mem::New<phy::CQueryIntersectionResults>(capacity))
{}

namespace {

using phy::CGeom;
using phy::CUniverse;

// The world's proxies refreshed, its systems' volumes reaching as far as
// their predicted bodies, and its broad phase updated.
void RefreshWorld(CUniverse& w, float dt)
{
    // The order counts: widening has to follow the proxy refresh, and the broad phase must be
    // updated last so that it sees both changes.
    w.UpdateProxiesBP();
    phy::QueryWidenSystemVolumes(w, dt);
    w.mBP->Update();
}

unsigned CollectWorld(CUniverse& w, phy::CQueryIntersectionResults& r)
{
    // Systems are prepared for the time step before the proxies are refreshed.
    phy::QueryPrepareSystems(w, r.mDT);
    RefreshWorld(w, r.mDT);
    (void)w.mBP->TestAll(r.mPairs.get(), &phy::TCollidableObjectParams::DefaultIntersectionPFCB,
                         phy::bp::eTestDynamicDynamic | phy::bp::eTestStaticDynamic);
    // Refining comes before the pairs between systems are added, so it works only on what the
    // broad phase found.
    phy::QueryRefineGeomSystemPairs(*r.mPairs);
    phy::QueryCollectSystemPairs(w, *r.mPairs);
    // Read from the table at the end, so the count reflects both the refinement and the added
    // system pairs.
    return r.GetNumPairs();
}

} // namespace

unsigned phyUniverse::QueryIntersectionCCD(const phyQueryIntersectionResults& results, int flags, float dt,
                                           float tolerance, float third) const
{
    phy::CQueryIntersectionResults* r = results.Get();
    // With a missing part the query returns 0 before Init, so the results object still holds the
    // pairs of its previous query.
    if (!IsOk() || !r || !Get()->mBP) return 0;
    r->Init(Get()->GetPhysics().GetDispatcher(), flags, dt, tolerance, third);
    return CollectWorld(*Get(), *r);
}

// A zero time step turns the continuous query into one at the current poses; the tolerance then
// plays no part in the exact tests.
unsigned phyUniverse::QueryIntersection(const phyQueryIntersectionResults& results, int flags) const
{
    return QueryIntersectionCCD(results, flags, 0.0f, 0.001f, 0.01f);
}

unsigned phyUniverse::QueryGeomIntersectionCCD(const phyQueryIntersectionResults& results, int flags,
                                               const phyGeom& geom, float dt, float tolerance, float third) const
{
    phy::CQueryIntersectionResults* r = results.Get();
    CGeom* g = geom.Get();
    if (!IsOk() || !r || !g || !Get()->mBP) return 0;
    // The proxy is kept in the results object rather than on the stack, because First and Next
    // look up entities through the pairs' proxies after this call has returned.
    r->mQueryProxy = phy::bp::TProxy{};
    // The cast fixes which base-class address is stored, as it can differ from the address of the
    // CGeom itself.
    r->mQueryProxy.mObject = static_cast<phy::ICollidableEntity*>(g);
    r->mQueryProxy.mFlags = 2;
    r->Init(Get()->GetPhysics().GetDispatcher(), flags, dt, tolerance, third);
    CUniverse& w = *Get();
    phy::QueryPrepareSystems(w, dt);
    RefreshWorld(w, dt);
    (void)w.mBP->TestSingle(&r->mQueryProxy, g->GetBV(), r->mPairs.get(),
                            &phy::TCollidableObjectParams::DefaultIntersectionPFCB,
                            phy::bp::eTestDynamicDynamic | phy::bp::eTestStaticStatic);
    // Only pairs with the queried geom are wanted, so the step that collects pairs between systems
    // is left out.
    phy::QueryRefineGeomSystemPairs(*r->mPairs);
    return r->GetNumPairs();
}

unsigned phyUniverse::QueryGeomIntersection(const phyQueryIntersectionResults& results, int flags,
                                            const phyGeom& geom) const
{
    return QueryGeomIntersectionCCD(results, flags, geom, 0.0f, 0.001f, 0.01f);
}

namespace {

// Places a scratch geom in the world, gives it the caller's filter values and queries with it. The
// next query with the same shape type overwrites that geom, so read the reports of one before
// starting another.
unsigned ShapeQuery(const phyUniverse& world, const phyQueryIntersectionResults& results, int flags, CGeom* g,
                    const GPosQuat<float>& pose, unsigned group, unsigned cls, unsigned filter, unsigned reportType)
{
    g->Init(world.Get(), pose, 0);
    // The caller has just changed the shape's size, so the bounding volume must be rebuilt before
    // the broad-phase test reads it.
    g->mDirtyBV = true;
    g->mCOP.mIntersectionGroup = group;
    g->mCOP.mIntersectionClass = cls;
    g->mCOP.mIntersectionClassFilter = filter;
    g->mCOP.mIntersectionClassReportType = reportType;
    return world.QueryGeomIntersectionCCD(results, flags, phyGeom(g->mWeak), 0.0f, 0.001f, 0.01f);
}

} // namespace

unsigned phyUniverse::QuerySphereIntersection(const phyQueryIntersectionResults& results, int flags,
                                              const GVec3<float>& centre, float radius, unsigned group, unsigned cls,
                                              unsigned filter, unsigned reportType) const
{
    phy::CQueryIntersectionResults* r = results.Get();
    if (!IsOk() || !r) return 0;
    r->mSphere->mOwnShape.mRadius = radius;
    // The squared radius is stored separately and must be changed together with the radius, or
    // tests using one would disagree with tests using the other.
    r->mSphere->mOwnShape.mRadiusSq = radius * radius;
    // Marks the shape as changed, so that data derived from the old radius is not reused.
    r->mSphere->mOwnShape.SetDirty();
    return ShapeQuery(*this, results, flags, r->mSphere.get(), {centre, {0, 0, 0, 1}}, group, cls, filter, reportType);
}

unsigned phyUniverse::QueryBoxIntersection(const phyQueryIntersectionResults& results, int flags,
                                           const GPosQuat<float>& pose, const GVec3<float>& halfSizes, unsigned group,
                                           unsigned cls, unsigned filter, unsigned reportType) const
{
    phy::CQueryIntersectionResults* r = results.Get();
    if (!IsOk() || !r) return 0;
    // These are half extents: {1, 2, 3} describes a box of 2 by 4 by 6.
    r->mBox->mOwnShape.mHalfSizes = halfSizes;
    r->mBox->mOwnShape.SetDirty();
    return ShapeQuery(*this, results, flags, r->mBox.get(), pose, group, cls, filter, reportType);
}

unsigned phyUniverse::QueryCapsuleIntersection(const phyQueryIntersectionResults& results, int flags,
                                               const GPosQuat<float>& pose, float radius, float length, unsigned group,
                                               unsigned cls, unsigned filter, unsigned reportType) const
{
    phy::CQueryIntersectionResults* r = results.Get();
    // Checked here as well as in the inner query, because the scratch capsule is changed before
    // that query runs.
    if (!IsOk() || !r) return 0;
    r->mCapsule->mOwnShape.mRadius = radius;
    r->mCapsule->mOwnShape.mRadiusSq = radius * radius;
    r->mCapsule->mOwnShape.mHeight = length;
    r->mCapsule->mOwnShape.SetDirty();
    return ShapeQuery(*this, results, flags, r->mCapsule.get(), pose, group, cls, filter, reportType);
}

} // namespace qor
