/*
 * Fills a table with the 27 regions that the face planes of a box cut space into, each with its
 * kind, signs and edge direction. InitStaticStuff has to run before the table is read.
 */
#include "phy/col/BoxVoronoi.h"

namespace qor::phy::col {

TBoxVoronoiRegion SBoxVR::sRegions[27];

namespace {

float SignOf(unsigned r) { return r == 1 ? 1.0f : (r == 2 ? -1.0f : 0.0f); }

} // namespace

void InitBoxVoronoiRegionsTable()
{
    for (unsigned i = 0; i < 27; ++i) {
        // One base-3 digit per axis: 0 between the faces, 1 beyond the positive one, 2 beyond the
        // negative one. Index 5 is (0, 1, 2), an edge region with signs (1, 1, -1) and edge
        // direction (-1, 0, 0).
        const unsigned r[3] = {i / 9, (i / 3) % 3, i % 3};
        unsigned outside = 0;
        for (unsigned k = 0; k < 3; ++k)
            outside += r[k] != 0 ? 1 : 0;
        TBoxVoronoiRegion& e = SBoxVR::sRegions[i];
        float sign[3] = {SignOf(r[0]), SignOf(r[1]), SignOf(r[2])};
        float edge[3] = {0, 0, 0};
        if (outside == 2) {
            // The free axis is +1 in the signs and runs backwards along the edge.
            for (unsigned k = 0; k < 3; ++k)
                if (r[k] == 0) {
                    sign[k] = 1.0f;
                    edge[k] = -1.0f;
                }
        }
        e.mKind = outside == 0 ? TBoxVoronoiRegion::eInside
                               : (outside == 1 ? TBoxVoronoiRegion::eFace
                                               : (outside == 2 ? TBoxVoronoiRegion::eEdge : TBoxVoronoiRegion::eVertex));
        e.mSigns = {sign[0], sign[1], sign[2]};
        e.mEdgeDir = {edge[0], edge[1], edge[2]};
    }
}

void InitStaticStuff() { InitBoxVoronoiRegionsTable(); }

} // namespace qor::phy::col
