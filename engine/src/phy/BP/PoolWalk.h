#pragma once
// Walking the records of a broad phase's proxy pool in pool order.

#include "phy/base/DynamicIterablePool.h"

namespace qor::phy::bp {

// No record: the kNone of every proxy pool.
inline constexpr TEntryId kNoEntry = 0xFFFF;

// The id after `id` in pool order, kNoEntry past the last record.
template <class TPool> TEntryId NextIn(const TPool& pool, TEntryId id)
{
    const TEntryId n = pool.Entry(id).mNext;
    return n == pool.GetUsedHead() ? kNoEntry : n;
}

} // namespace qor::phy::bp
