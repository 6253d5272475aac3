/*
 * Fills a caller's intersection report for a pair of geoms, either with the points of a contact
 * manifold or as a bare overlap. Both makers begin with Start, which wipes the report and then
 * sets entities, time and kind, so details must be written after it. ReportEntity picks the entity
 * that stands for each geom.
 */
#include "phy/world/IntersectionReport.h"

#include <algorithm>

#include "phy/world/CGeom.h"

namespace qor::phy {

// A geom on a rigid entity is reported as that entity, any other as itself.
phyEntity ReportEntity(CGeom* geom)
{
    if (geom->mParent && geom->mParent->GetEntityType() == eEntityRigid) return geom->mParent->GetEntityAPI();
    return geom->GetEntityAPI();
}

namespace {
void Start(phyIntersectionReport& r, CGeom* a, CGeom* b, phyIntersectionReport::EKind kind)
{
    // Assigning releases the handles the report held before.
    r = phyIntersectionReport{};
    r.mEntityA = ReportEntity(a);
    r.mEntityB = ReportEntity(b);
    r.mTime0 = -1.0f;
    r.mKind = kind;
}
} // namespace

void Make_phyMultiPointContactReport_G2G(phyIntersectionReport& r, CGeom* a, CGeom* b, const col::TContactManifold& m)
{
    Start(r, a, b, phyIntersectionReport::eMultiPointContact);
    phyMultiPointContactReport& out = r.mMultiPoint;
    const unsigned found = std::min(m.mNumPoints, col::TContactManifold::kMaxPoints);
    // The deepest points first when some must be left out.
    unsigned order[col::TContactManifold::kMaxPoints];
    // When all points fit, this keeps the manifold's order; the stable sort does so among equal
    // depths.
    for (unsigned i = 0; i < found; ++i) order[i] = i;
    if (found > phyMultiPointContactReport::kMaxPoints)
        std::stable_sort(order, order + found,
                         [&](unsigned x, unsigned y) { return m.mPoints[x].mDepth > m.mPoints[y].mDepth; });
    // Counts the points before the cut: with 6 found and room for 4, mNumFound is 6 and mCount 4.
    out.mNumFound = found;
    out.mCount = std::min(found, phyMultiPointContactReport::kMaxPoints);
    for (unsigned i = 0; i < out.mCount; ++i) {
        const col::TContactPoint& p = m.mPoints[order[i]];
        out.mPoints[i][0] = p.mPointA;
        out.mPoints[i][1] = p.mPointB;
        out.mNormals[i] = p.mNormal;
        out.mDepths[i] = p.mDepth;
    }
    out.mNormal = m.mNormal;
    out.mDepth = m.mDepth;
}

void Make_phyOverlapReport_G2G(phyIntersectionReport& r, CGeom* a, CGeom* b)
{
    Start(r, a, b, phyIntersectionReport::eOverlap);
}

} // namespace qor::phy
