/*
 * Turns a type number and a capacity into a newly allocated broad phase, fitting a cell grid first
 * when the type is the spatial hash.
 */
#include "phy/BP/BroadPhaseFactory.h"

#include "phy/BP/CBruteForceBP.h"
#include "phy/BP/CSpatialHashBP.h"
#include "phy/BP/CSweepAndPruneBP.h"
#include "phy/BP/CVolTreeBP.h"
#include "vyn/mem/memory.h"

namespace qor::phy::bp {

IBroadPhase* MakeBroadPhase(unsigned type, unsigned capacity, const THashFit& hash)
{
    switch (type) {
    case 0: return vyn::mem::New<CBruteForceBP>(capacity);
    // Only this type reads hash; the cell counts and size are derived from it.
    case 1: {
        unsigned cells[3];
        GVec3<float> cellSize;
        Fit_SpatialHash_To_Extents(hash.mExtent, hash.mObjectSize, hash.mCellsPerObject, cells, cellSize);
        return vyn::mem::New<CSpatialHashBP>(capacity, cells, cellSize);
    }
    case 2: return vyn::mem::New<CSweepAndPruneBP>(capacity);
    case 3: return vyn::mem::New<CVolTreeBP>(capacity);
    // An unknown type allocates nothing, so callers must expect null.
    default: return nullptr;
    }
}

} // namespace qor::phy::bp
