// The rigid systems' steps of the world's intersection queries: systems
// predicted and refreshed, geom-system pairs looked into, pairs inside a
// system collected.
#include "phy/helpers/QueryIntersectionCRS.h"

#include <cmath>
#include <vector>

#include "phy/constraints/Rigid.h"
#include "phy/systems/CRS.h"
#include "phy/world/CUniverse.h"

namespace qor::phy {

namespace {

// Null and entities of another type both give null, so callers need a single pointer test. The
// static cast is reached only once the type tag says the entity is a rigid system.
CConstrainedRigidSystem* AsCRS(IWorldSystem* s)
{
    return s && s->GetEntityType() == eEntityCRS ? static_cast<CConstrainedRigidSystem*>(s) : nullptr;
}

ICollidableEntity* EntityOf(const bp::TProxy* p) { return static_cast<ICollidableEntity*>(p->mObject); }

col::GAABB<3u> Merge(const col::GAABB<3u>& a, const col::GAABB<3u>& b)
{
    return {{std::fmin(a.mMin.x, b.mMin.x), std::fmin(a.mMin.y, b.mMin.y), std::fmin(a.mMin.z, b.mMin.z)},
            {std::fmax(a.mMax.x, b.mMax.x), std::fmax(a.mMax.y, b.mMax.y), std::fmax(a.mMax.z, b.mMax.z)}};
}

// Where a body's geom is now and where it is predicted to be.
col::GAABB<3u> SweptBox(const CGeom& g)
{
    col::GAABB<3u> now, then;
    g.mShape->ComputeAABB(g.GetTransformS2W(), now);
    // A geom with no predicted move has the same box at both ends, so the second shape query is
    // left out.
    if (g.mMoveTime <= 0.0f) return now;
    g.mShape->ComputeAABB(g.PredictTransformS2W(g.mMoveTime), then);
    return Merge(now, then);
}

} // namespace

// For dt above 0 the order matters: geoms are predicted first, UpdateProxiesBP then refreshes the
// proxies, the swept boxes are written over those of moving bodies, and Update comes last so that
// it sees the final volumes. With dt at 0 or below the proxies are only refreshed. Systems without
// a broad phase are passed over.
void QueryPrepareSystems(CUniverse& world, float dt)
{
    for (IWorldSystem* s : world.mCRSs) {
        CConstrainedRigidSystem* crs = AsCRS(s);
        if (!crs || !crs->GetBroadPhase()) continue;
        if (dt > 0.0f) {
            crs->PredictGeom(dt);
            crs->mDirtyBV = true;
        }
        crs->UpdateProxiesBP();
        if (dt > 0.0f) {
            // This has to follow UpdateProxiesBP, so that the swept box is the last volume given
            // to the proxy before Update. A body with no geom, no proxy or no move time keeps what
            // the refresh gave it.
            for (CRigid* r : crs->mRigids)
                if (r->mGeom && r->mProxy && r->mGeom->mMoveTime > 0.0f)
                    crs->GetBroadPhase()->Set(r->mProxy, SweptBox(*r->mGeom));
        }
        crs->GetBroadPhase()->Update();
    }
}

void QueryWidenSystemVolumes(CUniverse& world, float dt)
{
    if (dt <= 0.0f || !world.mBP) return;
    for (IWorldSystem* s : world.mCRSs) {
        CConstrainedRigidSystem* crs = AsCRS(s);
        if (!crs || !crs->mWorldProxy) continue;
        bool any = false;
        col::GAABB<3u> box{{0, 0, 0}, {0, 0, 0}};
        for (CRigid* r : crs->mRigids) {
            if (!r->mGeom) continue;
            const col::GAABB<3u> b = SweptBox(*r->mGeom);
            // The first body's box replaces the zero box instead of merging with it, which would
            // stretch the result to the origin. A lone body spanning x from 5 to 6 thus gives 5 to
            // 6, not 0 to 6.
            box = any ? Merge(box, b) : b;
            any = true;
        }
        if (!any) continue;
        col::TSimpleBV3 bv;
        crs->ComputeBV(bv);
        // The system's own volume is the base and the swept box is added to it, so the world's
        // proxy covers both.
        bv.Include(col::TSimpleBV3(box));
        world.mBP->Set(crs->mWorldProxy, bv);
    }
}

void QueryRefineGeomSystemPairs(bp::TPairTable& table)
{
    // The pairs found join the table being walked: gather first.
    struct TFound {
        CGeom* geom;
        CConstrainedRigidSystem* crs;
        bp::TProxy* geomProxy;
        bp::TProxy* crsProxy;
    };
    std::vector<TFound> found;
    table.ForEach([&](bp::TPair& p) {
        if (!p.mProxyA || !p.mProxyB || !p.mAliveA || !p.mAliveB) return;
        ICollidableEntity* a = EntityOf(p.mProxyA);
        ICollidableEntity* b = EntityOf(p.mProxyB);
        const int ta = a->GetEntityType(), tb = b->GetEntityType();
        // Either proxy of a pair may be the geom. Both orders are stored geom first, so that the
        // refinement call gets its arguments and proxies in matching places.
        if (ta == eEntityGeom && tb == eEntityCRS)
            found.push_back({static_cast<CGeom*>(a), static_cast<CConstrainedRigidSystem*>(b), p.mProxyA, p.mProxyB});
        else if (ta == eEntityCRS && tb == eEntityGeom)
            found.push_back({static_cast<CGeom*>(b), static_cast<CConstrainedRigidSystem*>(a), p.mProxyB, p.mProxyA});
    });
    for (const TFound& f : found) (void)RefineOverlap_Geom_CRS(f.geom, f.crs, f.geomProxy, f.crsProxy, &table);
}

void QueryCollectSystemPairs(CUniverse& world, bp::TPairTable& table)
{
    for (IWorldSystem* s : world.mCRSs)
        if (CConstrainedRigidSystem* crs = AsCRS(s); crs && crs->GetBroadPhase())
            (void)crs->GetBroadPhase()->TestAll(&table, &TCollidableObjectParams::DefaultIntersectionPFCB,
                                                bp::eTestDynamicDynamic);
}

} // namespace qor::phy

namespace qor {

unsigned RefineOverlap_Geom_CRS(phy::CGeom* geom, phy::CConstrainedRigidSystem* crs, phy::bp::TProxy* proxyA,
                                phy::bp::TProxy*, phy::bp::TPairTable* table)
{
    if (!geom || !crs || !proxyA || !table || !crs->GetBroadPhase()) return 0;
    // The geom's volume is tested against the bodies of the system's own broad phase, and the
    // pairs go into the caller's table under the geom's proxy.
    return crs->GetBroadPhase()->TestSingle(proxyA, geom->GetBV(), table,
                                            &phy::TCollidableObjectParams::DefaultIntersectionPFCB,
                                            phy::bp::eTestDynamicDynamic);
}

} // namespace qor
