#pragma once
// Overlap and contact of any two shapes through one table indexed by their
// types. Pairs whose function exists in the other order answer through it
// with the manifold turned round; cylinders, plane with plane or ground and
// ground with ground never collide. The table is empty until Init.

#include "numeric/matrix.h"
#include "phy/col/ContactManifold.h"
#include "phy/shapes/IShape.h"

namespace qor::phy {

using TOverlapFn = bool (*)(const IShape* a, const GMat3x4<float>& pa, const IShape* b, const GMat3x4<float>& pb,
                            col::TPairCache* cache);
using TContactFn = bool (*)(const IShape* a, const GMat3x4<float>& pa, const IShape* b, const GMat3x4<float>& pb,
                            col::TContactManifold& m, col::TPairCache* cache);

struct SPairwiseTestDispatcher {
    struct TEntry {
        TOverlapFn mOverlapFn;
        TContactFn mContactFn;
    };

    static TEntry mTable[IShape::eNumTypes][IShape::eNumTypes];

    // Fills every cell; calling it again stores the same functions.
    static void Init();
    // Types below eNumTypes only.
    static const TEntry* Lookup(IShape::EType a, IShape::EType b) { return &mTable[a][b]; }
    [[nodiscard]] static bool Overlap(const IShape* a, const GMat3x4<float>& pa, const IShape* b,
                                      const GMat3x4<float>& pb, col::TPairCache* cache)
    {
        return mTable[a->GetType()][b->GetType()].mOverlapFn(a, pa, b, pb, cache);
    }
    [[nodiscard]] static bool Contact(const IShape* a, const GMat3x4<float>& pa, const IShape* b,
                                      const GMat3x4<float>& pb, col::TContactManifold& m, col::TPairCache* cache)
    {
        return mTable[a->GetType()][b->GetType()].mContactFn(a, pa, b, pb, m, cache);
    }
};

} // namespace qor::phy
