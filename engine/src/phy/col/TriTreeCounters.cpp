/*
 * Adds one record of tree counts to running totals and forwards the nonzero ones as named
 * statistics. Both steps are loops over a single index, which works because the names, the values
 * and the addresses of the totals are listed in the same order. Nothing here resets the totals.
 */
#include "TriTreeCounters.h"

#include "vyn/stats.h"

namespace qor::phy::col {

namespace {

TTriTreeCounters sTotals;

constexpr unsigned kNumCounters = 12;
// The position is the key: entry 9, "HitRay_TriHits", must match mHitRayTriHits at index 9 in
// Values() and in the totals table below, or counts land under the wrong name.
const char* const kNames[kNumCounters] = {
    "TotalCreated",        "HitVol_NodesTested", "HitVol_LeafTested",   "HitVol_PotTris",
    "HitVol_ChildsSkiped", "HitRay_TotalCalls",  "HitRay_NodesTested",  "HitRay_LeafTested",
    "HitRay_TriTested",    "HitRay_TriHits",     "HitRay_ChildsSkiped", "HitRay_SizeTested",
};

void Values(const TTriTreeCounters& c, int* out)
{
    const int v[kNumCounters] = {c.mTotalCreated,      c.mHitVolNodesTested,  c.mHitVolLeafTested,
                                 c.mHitVolPotTris,     c.mHitVolChildsSkiped, c.mHitRayTotalCalls,
                                 c.mHitRayNodesTested, c.mHitRayLeafTested,   c.mHitRayTriTested,
                                 c.mHitRayTriHits,     c.mHitRayChildsSkiped, c.mHitRaySizeTested};
    for (unsigned i = 0; i < kNumCounters; ++i) out[i] = v[i];
}

} // namespace

const TTriTreeCounters& TriTree::GetCounters() { return sTotals; }

namespace detail {

void PublishTriTreeCounters(const TTriTreeCounters& d)
{
    int delta[kNumCounters];
    Values(d, delta);
    int* totals[kNumCounters] = {&sTotals.mTotalCreated,      &sTotals.mHitVolNodesTested,  &sTotals.mHitVolLeafTested,
                                 &sTotals.mHitVolPotTris,     &sTotals.mHitVolChildsSkiped, &sTotals.mHitRayTotalCalls,
                                 &sTotals.mHitRayNodesTested, &sTotals.mHitRayLeafTested,   &sTotals.mHitRayTriTested,
                                 &sTotals.mHitRayTriHits,     &sTotals.mHitRayChildsSkiped, &sTotals.mHitRaySizeTested};
    for (unsigned i = 0; i < kNumCounters; ++i) *totals[i] += delta[i];

    // The totals have already grown by this point, so GetCounters() works without a statistics
    // manager.
    if (!vyn::sStatManager) return;
    // Ids stay valid while the manager that made them runs.
    static unsigned sGeneration = 0;
    static unsigned sIds[kNumCounters];
    // A new generation makes the cached ids stale, so all are looked up again by name; otherwise
    // the lookups are skipped.
    if (sGeneration != vyn::Stats_GetGeneration()) {
        for (unsigned i = 0; i < kNumCounters; ++i)
            sIds[i] = vyn::Stats_FindOrCreate<int>(vyn::TStatName("TriTree"), vyn::TStatName(kNames[i]));
        sGeneration = vyn::Stats_GetGeneration();
    }
    // A counter without a valid id is skipped here but still counted in the totals.
    for (unsigned i = 0; i < kNumCounters; ++i)
        if (delta[i] != 0 && sIds[i] != vyn::kStatInvalid) vyn::Stats_Add<int>(sIds[i], delta[i]);
}

} // namespace detail

} // namespace qor::phy::col
