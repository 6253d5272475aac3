#pragma once
// The pair table the broad phases report into. In persistent mode it
// remembers every pair across steps and tells new, persistent and vanished
// pairs apart; the records live in a pool whose used list is the iteration
// order, and a hash index of 2^kLog2Buckets buckets, each a contiguous range
// of one slot array, finds a stored pair from its two proxies.
//
// Template arguments: kLog2Buckets is the base-2 logarithm of the starting
// bucket count; the bucket of two proxies in that index is bits kHashShift
// to kHashEnd - 1 of the XOR of their addresses; kSpare is the number of
// free entries each bucket gets at a rebuild of the index. TPairTable is the
// only instantiation.
//
// When the slot array grows past twice the starting bucket count in pairs,
// the index grows too, to a power of two of at least half the pairs, and
// then hashes the two addresses in address order rather than their XOR:
// many pairs of neighbouring proxies share one XOR, which would crowd them
// into a handful of buckets however many there are.
//
// A caller may remember the record a report answered and hand it back at
// its next report of the same two proxies: ReportPersistentHinted then marks
// it without the look-up, when the record still holds that pair. A removed
// record is marked free (state 0) and keeps its memory until Reset, which
// changes the table's epoch; epochs also differ from table to table, so a
// caller checks the table and its epoch before handing remembered records
// back.
//
// Bucket counts and capacities are 32 bits wide, so any number of pairs that
// share a bucket (at most the pool's size) fits; the slot array grows up to
// the pool's largest size plus the spares, so a rebuild always fits it.

#include <cstdint>
#include <utility>

#include "phy/BP/BroadPhase.h"
#include "phy/base/DynamicIterablePool.h"

namespace qor::phy::bp {

enum EPairState : std::uint16_t { ePairNew = 1, ePairPersistent = 2, ePairVanished = 3 };

struct TPair {
    TProxy* mProxyA = nullptr;
    TProxy* mProxyB = nullptr;
    std::uintptr_t mUserData = 0; // the caller's per-pair pointer; 0 at creation
    std::uint32_t mStamp = 0;     // the table's stamp when last reported
    std::uint16_t mState = 0;     // 0 while the record is free, and only then
    std::uint8_t mAliveA = 0;     // 0 once the first proxy's object is invalidated
    std::uint8_t mAliveB = 0;
};

template <unsigned kLog2Buckets, unsigned kHashShift, unsigned kSpare, unsigned kHashEnd>
class GPersistentPairsHashTable {
    static_assert(kHashEnd - kHashShift == kLog2Buckets, "the hash bits name one bucket each");

public:
    using TPool = GDynamicIterablePool<TPair, 5>;
    static constexpr unsigned kNumBuckets = 1u << kLog2Buckets;
    static constexpr unsigned kSpareSlots = kSpare * kNumBuckets;
    // The index never has more buckets than this.
    static constexpr unsigned kMaxIndexBuckets = 1u << 15;
    // The pool never holds more records than its buckets' ids allow.
    static constexpr unsigned kMaxSlots = TPool::kMaxBuckets * TPool::kBucketSize + kSpareSlots;

    struct TBucket {
        std::uint32_t mStart = 0;
        std::uint32_t mCount = 0;
        std::uint32_t mCapacity = 0;
    };

    explicit GPersistentPairsHashTable(std::uint16_t sizeHint = 0);
    ~GPersistentPairsHashTable();
    GPersistentPairsHashTable(const GPersistentPairsHashTable&) = delete;
    GPersistentPairsHashTable& operator=(const GPersistentPairsHashTable&) = delete;

    static unsigned BucketOf(const TProxy* a, const TProxy* b)
    {
        const auto x = reinterpret_cast<std::uintptr_t>(a) ^ reinterpret_cast<std::uintptr_t>(b);
        return static_cast<unsigned>(x >> kHashShift) & (kNumBuckets - 1);
    }

    // Finds the stored pair of a and b (either order) and marks it persistent
    // and current, else stores (a, b) as new. Null when no record or slot
    // array could be had; the table is then unchanged.
    [[nodiscard]] TPair* ReportPersistent(TProxy* a, TProxy* b);
    // ReportPersistent, skipping the look-up when hint (a record this table
    // answered in its current epoch, or null) still holds a and b.
    [[nodiscard]] TPair* ReportPersistentHinted(TPair* hint, TProxy* a, TProxy* b)
    {
        if (hint && hint->mState != 0 &&
            ((hint->mProxyA == a && hint->mProxyB == b) || (hint->mProxyA == b && hint->mProxyB == a))) {
            hint->mState = ePairPersistent;
            hint->mStamp = mStamp;
            return hint;
        }
        return ReportPersistent(a, b);
    }
    // Stores (a, b) as new without a lookup; the index is not kept, so such a
    // table is only iterated. Null when the pool is full.
    [[nodiscard]] TPair* ReportNotPersistent(TProxy* a, TProxy* b);

    // The stored pair of a and b in either order, or null.
    TPair* Find(const TProxy* a, const TProxy* b) const;
    // Drops every pair; the stamp returns to 0.
    void Reset();
    // Pairs reported in the current step become vanished, older ones are
    // removed; then the stamp advances. The kept pairs are visited in the
    // order they were before.
    void AgePairs();
    void RemovePair(TPair* pair);
    // Clears the alive flag of each side whose proxy stands for object.
    void InvalidateObject(const void* object);

    // Visits every pair in pool order; f must not add or remove pairs.
    template <class F> void ForEach(F&& f)
    {
        mPairs.ForEach([&](typename TPool::TEntry& e) { f(e.mValue); });
    }

    unsigned GetNumPairs() const { return mPairs.GetNumUsed(); }
    // Differs between tables, and changes at every Reset.
    std::uint32_t GetEpoch() const { return mEpoch; }
    unsigned GetSlotCapacity() const { return mSlotCapacity; }
    // The index's buckets: kNumBuckets until the table grows large.
    unsigned GetNumBuckets() const { return mNumBuckets; }
    const TBucket& GetBucket(unsigned i) const { return mBuckets[i]; }

    std::uint32_t mStamp = 0;

private:
    TPair* NewPair(TProxy* a, TProxy* b);
    // The bucket of a and b in the current index.
    unsigned IndexOf(const TProxy* a, const TProxy* b) const
    {
        if (mLog2NumBuckets == kLog2Buckets) return BucketOf(a, b);
        auto lo = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(a));
        auto hi = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(b));
        if (hi < lo) std::swap(lo, hi);
        const std::uint64_t x =
            ((lo >> kHashShift) * 0x9E3779B97F4A7C15ull ^ (hi >> kHashShift)) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<unsigned>(x >> (64u - mLog2NumBuckets));
    }
    // Grows the slot array (and the index with it) so that `count` pairs
    // and every bucket's spares fit; false when no memory could be had.
    [[nodiscard]] bool Grow(unsigned count);
    void RebuildIndex();
    // Takes the pair out of its bucket; the record stays in the pool.
    void Unindex(const TPair* pair);
    static typename TPool::TEntry* EntryOf(TPair* p) { return reinterpret_cast<typename TPool::TEntry*>(p); }

    TPool mPairs;
    TPair** mSlots = nullptr;
    std::uint32_t mSlotCapacity = 0;
    TBucket mBaseBuckets[kNumBuckets];
    TBucket* mBuckets = mBaseBuckets; // mBaseBuckets or a larger allocated index
    unsigned mNumBuckets = kNumBuckets;
    unsigned mLog2NumBuckets = kLog2Buckets;
    std::uint32_t mEpoch = 0;
};

extern template class GPersistentPairsHashTable<8u, 2u, 2u, 10u>;

} // namespace qor::phy::bp
