#pragma once
// The step every pair-test function ends with: the caller's filter, then the
// volume test the broad phase passes in, then the store into the table.

#include <cstdint>

#include "phy/BP/PersistentPairs.h"

namespace qor::phy::bp {

// A null filter accepts every pair.
inline bool FilterAccepts(TPairFilterCB cb, const TProxy* a, const TProxy* b)
{
    return !cb || cb(a->mObject, a->mUserData, b->mObject, b->mUserData);
}

// Stores the ordered pair (a, b); 1 when it is in the table afterwards, 0
// when the table could not take it.
inline unsigned StorePair(TPairTable* table, TProxy* a, TProxy* b, bool persistent)
{
    TPair* p = persistent ? table->ReportPersistent(a, b) : table->ReportNotPersistent(a, b);
    return p ? 1u : 0u;
}

// A kept candidate pair's volume test answer not known yet (the filter
// refused the pair when it was found); 0 and 1 are apart and overlapping.
inline constexpr std::uint8_t kOverlapNotAsked = 2;

// The pair test of a candidate kept from an earlier search (its mA, mB in
// storage order, mOverlap and mPair): the filter every time, the volume test
// only when its answer is not known from a search since which neither proxy
// moved. A persistent report remembers its record in mPair; with hinted (the
// same table in the same epoch as when mPair was written) the next report
// hands it back and skips the table's look-up.
template <class TCandidate>
[[gnu::always_inline]] inline unsigned TestCandidate(TCandidate& c, TPairTable* table, TPairFilterCB cb,
                                                     bool persistent, bool hinted)
{
    // Forgotten unless reported now: a record of another table must never be
    // handed back later.
    TPair* hint = hinted ? c.mPair : nullptr;
    c.mPair = nullptr;
    if (!FilterAccepts(cb, c.mA, c.mB)) return 0;
    if (c.mOverlap == kOverlapNotAsked) c.mOverlap = c.mA->mBV.Overlaps(c.mB->mBV) ? 1 : 0;
    if (!c.mOverlap) return 0;
    if (!persistent) return table->ReportNotPersistent(c.mA, c.mB) ? 1u : 0u;
    c.mPair = table->ReportPersistentHinted(hint, c.mA, c.mB);
    return c.mPair ? 1u : 0u;
}

// A ray that cannot meet anything: no direction or no length. Walks give no
// candidate for it instead of dividing by zero.
inline bool IsNullRay(const GVec3<float>& dir, float length)
{
    return length == 0.0f || (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f);
}

} // namespace qor::phy::bp
