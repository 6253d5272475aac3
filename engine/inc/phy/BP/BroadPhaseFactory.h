#pragma once
// Makes a broad phase by its type number: 0 brute force, 1 spatial hash
// (fitted to the extents), 2 sweep and prune, 3 volume tree; null for any
// other type. Allocated with the engine allocator.

#include "numeric/vector.h"

namespace qor::phy::bp {

class IBroadPhase;

struct THashFit {
    GVec3<float> mExtent;
    GVec3<float> mObjectSize;
    GVec3<float> mCellsPerObject;
};

IBroadPhase* MakeBroadPhase(unsigned type, unsigned capacity, const THashFit& hash);

} // namespace qor::phy::bp
