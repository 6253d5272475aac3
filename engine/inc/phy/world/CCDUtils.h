#pragma once
// Earliest overlap of two moving geoms inside a step: swept volumes first
// narrow the time interval, then bisection finds the time of first overlap
// within a tolerance. Times are offsets from each geom's own time base; the
// caller starts the interval as [0, step]. The mesh variants take a ground
// mesh geom, which does not move.

#include "dtl/vector.h"
#include "phy/col/ContactManifold.h"
#include "phy/col/SimpleBV.h"

namespace qor::phy {

class CGeom;
class CPairwiseTestDispatcher;

// False when the swept volumes cannot meet; narrows the interval when it can.
[[nodiscard]] bool CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(CGeom* a, float timeA, CGeom* b, float timeB,
                                                               col::TIntervalMinMax& interval);
// Fills `faces` with the mesh faces near a's swept volume; narrows the
// interval for a swept sphere. False when no face is near.
[[nodiscard]] bool CCD_ComputeOverlapTimeIntervalBV_GeomVsTriMesh(CGeom* a, float timeA, CGeom* mesh, float timeMesh,
                                                                  col::TIntervalMinMax& interval,
                                                                  dtl::vector<unsigned short>& faces);
// True when the geoms overlap inside the interval; its max is then the time
// of first overlap. `iterations` is set to the number of overlap tests made.
// The overlap test is the dispatcher's for the pair's shape types.
[[nodiscard]] bool CCD_ComputeOverlapTOI_GeomVsGeom(const CPairwiseTestDispatcher& dispatcher, CGeom* a, float timeA,
                                                    CGeom* b, float timeB, col::TIntervalMinMax& interval,
                                                    float tolerance, unsigned& iterations, col::TPairCache* cache);
[[nodiscard]] bool CCD_ComputeOverlapTOI_GeomVsTriMesh(CGeom* a, float timeA, CGeom* mesh, float timeMesh,
                                                       col::TIntervalMinMax& interval,
                                                       const dtl::vector<unsigned short>& faces, float tolerance,
                                                       unsigned& iterations);

} // namespace qor::phy
