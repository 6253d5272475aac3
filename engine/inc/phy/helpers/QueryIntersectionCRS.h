#pragma once
// The rigid systems' share of a world's intersection queries. The world's
// broad phase sees each system as one volume; these steps bring the system's
// own broad phase up to date and look inside it, so a query reports the
// bodies a geom meets and the bodies of one system that meet each other.

#include "phy/BP/BroadPhase.h"
#include "phy/BP/PersistentPairs.h"

namespace qor {

namespace phy {
class CConstrainedRigidSystem;
class CGeom;
class CUniverse;

// Before the world's broad phase runs: each system's geoms predicted dt
// ahead when dt > 0, its own proxies refreshed (the predicted bodies by
// their swept volumes) and its broad phase updated.
void QueryPrepareSystems(CUniverse& world, float dt);
// After the world's proxies are refreshed: with dt > 0 a system's volume in
// the world's broad phase reaches where its bodies are predicted to go.
void QueryWidenSystemVolumes(CUniverse& world, float dt);
// Every pair of a geom and a system in the table is looked into: the pairs of
// that geom and the system's bodies are added to the same table.
void QueryRefineGeomSystemPairs(bp::TPairTable& table);
// The pairs of bodies inside each system, into the table.
void QueryCollectSystemPairs(CUniverse& world, bp::TPairTable& table);
} // namespace phy

// The geom's proxy (the first) with the geom's volume against the system's
// own broad phase, its bodies only; the pairs found go into the table.
// Answers that broad phase's result.
unsigned RefineOverlap_Geom_CRS(phy::CGeom* geom, phy::CConstrainedRigidSystem* crs, phy::bp::TProxy* proxyA,
                                phy::bp::TProxy* proxyB, phy::bp::TPairTable* table);

} // namespace qor
