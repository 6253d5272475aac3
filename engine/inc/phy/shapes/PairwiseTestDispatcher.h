#pragma once
// Overlap and contact of any two shapes through one table indexed by their
// types. Pairs whose function exists in the other order answer through it
// with the manifold turned round; cylinders, plane with plane or ground and
// ground with ground never collide. Each table is an object of its own (the
// physics module holds the one its worlds use): replacing a cell of one
// changes no other.

#include "numeric/matrix.h"
#include "phy/col/ContactManifold.h"
#include "phy/shapes/IShape.h"

namespace qor::phy {

using TOverlapFn = bool (*)(const IShape* a, const GMat3x4<float>& pa, const IShape* b, const GMat3x4<float>& pb,
                            col::TPairCache* cache);
using TContactFn = bool (*)(const IShape* a, const GMat3x4<float>& pa, const IShape* b, const GMat3x4<float>& pb,
                            col::TContactManifold& m, col::TPairCache* cache);

class CPairwiseTestDispatcher {
public:
    struct TEntry {
        TOverlapFn mOverlapFn;
        TContactFn mContactFn;
    };

    // Every cell holds the stock function of its pair.
    CPairwiseTestDispatcher();

    // Types below eNumTypes only. Replaces the functions of one ordered pair
    // (a, b); the cell of (b, a) keeps its own.
    void Register(IShape::EType a, IShape::EType b, const TEntry& entry) { mTable[a][b] = entry; }
    const TEntry* Lookup(IShape::EType a, IShape::EType b) const { return &mTable[a][b]; }
    [[nodiscard]] bool Overlap(const IShape* a, const GMat3x4<float>& pa, const IShape* b, const GMat3x4<float>& pb,
                               col::TPairCache* cache) const
    {
        return mTable[a->GetType()][b->GetType()].mOverlapFn(a, pa, b, pb, cache);
    }
    [[nodiscard]] bool Contact(const IShape* a, const GMat3x4<float>& pa, const IShape* b, const GMat3x4<float>& pb,
                               col::TContactManifold& m, col::TPairCache* cache) const
    {
        return mTable[a->GetType()][b->GetType()].mContactFn(a, pa, b, pb, m, cache);
    }

private:
    TEntry mTable[IShape::eNumTypes][IShape::eNumTypes];
};

} // namespace qor::phy
