/*
 * Keeps the proxy pairs that a broad phase reports, and tells new ones from lasting and vanished
 * ones. The records live in a pool; a hash index gives each bucket a range of slots pointing into
 * it and can be rebuilt from the pool alone. ReportPersistent searches that index before adding a
 * record, while ReportNotPersistent adds one unsearched. AgePairs closes a round by dropping
 * records not stamped in it and advancing the stamp, so it must follow the round's reports.
 */
#include "phy/BP/PersistentPairs.h"

#include <atomic>

#include "vyn/mem/memory.h"

namespace qor::phy::bp {

namespace {
constexpr int kMemCategory = 2;

// Hands out table epochs: never the same twice (short of 2^32 tables and
// resets), so a record remembered from one table is never taken for
// another's.
std::uint32_t NextEpoch()
{
    static std::atomic<std::uint32_t> sEpochs{0};
    return ++sEpochs;
}
} // namespace

template <unsigned L, unsigned S, unsigned P, unsigned E>
GPersistentPairsHashTable<L, S, P, E>::GPersistentPairsHashTable(std::uint16_t sizeHint)
    : mPairs(sizeHint), mEpoch(NextEpoch())
{
    const unsigned capacity = sizeHint + kSpareSlots;
    mSlots = static_cast<TPair**>(vyn::mem::Alloc(capacity * sizeof(TPair*), kMemCategory));
    mSlotCapacity = mSlots ? capacity : 0;
    // With P 2, bucket 3 owns slots 6 and 7. After a failed allocation all capacities are 0, which
    // sends the first ReportPersistent into Grow to try again.
    for (unsigned i = 0; i < kNumBuckets; ++i) mBuckets[i] = {i * P, 0, mSlots ? P : 0};
}

template <unsigned L, unsigned S, unsigned P, unsigned E>
GPersistentPairsHashTable<L, S, P, E>::~GPersistentPairsHashTable()
{
    vyn::mem::Free(mSlots);
    if (mBuckets != mBaseBuckets) vyn::mem::Free(mBuckets);
}

template <unsigned L, unsigned S, unsigned P, unsigned E>
TPair* GPersistentPairsHashTable<L, S, P, E>::NewPair(TProxy* a, TProxy* b)
{
    typename TPool::TEntry* e = mPairs.New();
    if (!e) return nullptr;
    TPair& p = e->mValue;
    p.mProxyA = a;
    p.mProxyB = b;
    p.mStamp = mStamp;
    p.mState = ePairNew;
    p.mAliveA = 1;
    p.mAliveB = 1;
    p.mUserData = 0;
    return &p;
}

template <unsigned L, unsigned S, unsigned P, unsigned E>
TPair* GPersistentPairsHashTable<L, S, P, E>::Find(const TProxy* a, const TProxy* b) const
{
    const TBucket& bucket = mBuckets[IndexOf(a, b)];
    for (std::uint32_t k = 0; k < bucket.mCount; ++k) {
        TPair* p = mSlots[bucket.mStart + k];
        if ((p->mProxyA == a && p->mProxyB == b) || (p->mProxyA == b && p->mProxyB == a)) return p;
    }
    return nullptr;
}

template <unsigned L, unsigned S, unsigned P, unsigned E>
TPair* GPersistentPairsHashTable<L, S, P, E>::ReportPersistent(TProxy* a, TProxy* b)
{
    if (TPair* found = Find(a, b)) {
        // The record keeps its first order of proxies even if a and b now come swapped. A repeat
        // within the round that created it also turns ePairNew into ePairPersistent.
        found->mState = ePairPersistent;
        found->mStamp = mStamp;
        return found;
    }
    TPair* pair = NewPair(a, b);
    if (!pair) return nullptr;
    // The new pair is already in the pool and in this count, so Grow and RebuildIndex file it with
    // the rest; only a bucket with room has its slot written here.
    const unsigned count = mPairs.GetNumUsed();
    if (count + P * mNumBuckets >= mSlotCapacity) {
        if (!Grow(count)) {
            pair->mState = 0;
            mPairs.Delete(EntryOf(pair));
            return nullptr;
        }
    } else {
        TBucket& bucket = mBuckets[IndexOf(a, b)];
        if (bucket.mCount < bucket.mCapacity)
            mSlots[bucket.mStart + bucket.mCount++] = pair;
        else
            RebuildIndex();
    }
    return pair;
}

template <unsigned L, unsigned S, unsigned P, unsigned E>
bool GPersistentPairsHashTable<L, S, P, E>::Grow(unsigned count)
{
    // Half as many buckets as pairs, never fewer than the starting index.
    unsigned log2 = mLog2NumBuckets;
    while ((1u << log2) < count / 2 && (1u << log2) < kMaxIndexBuckets) ++log2;
    TBucket* buckets = mBuckets;
    if (log2 != mLog2NumBuckets) {
        buckets = static_cast<TBucket*>(vyn::mem::Alloc((1u << log2) * sizeof(TBucket), kMemCategory));
        if (!buckets) log2 = mLog2NumBuckets; // the old index still serves, only more crowded
    }
    const unsigned numBuckets = 1u << log2;
    const unsigned most = TPool::kMaxBuckets * TPool::kBucketSize + P * numBuckets;
    // With P 2, 2000 pairs and 256 buckets before, the index grows to 1024 buckets and capacity to
    // 4000 + 2048 = 6048, if no cap cuts in.
    unsigned capacity = 2 * count + P * numBuckets;
    if (capacity > most) capacity = most;
    // The old entries are rebuilt from the pool, so nothing is copied.
    auto* slots = static_cast<TPair**>(vyn::mem::Alloc(capacity * sizeof(TPair*), kMemCategory));
    // The old slots and index are still untouched, so failing here costs only the new pair.
    if (!slots) {
        if (buckets != mBuckets) vyn::mem::Free(buckets);
        return false;
    }
    vyn::mem::Free(mSlots);
    mSlots = slots;
    mSlotCapacity = capacity;
    if (buckets != mBuckets) {
        if (mBuckets != mBaseBuckets) vyn::mem::Free(mBuckets);
        mBuckets = buckets;
        mNumBuckets = numBuckets;
        mLog2NumBuckets = log2;
    }
    RebuildIndex();
    return true;
}

template <unsigned L, unsigned S, unsigned P, unsigned E>
TPair* GPersistentPairsHashTable<L, S, P, E>::ReportNotPersistent(TProxy* a, TProxy* b)
{
    // Without a search, two reports of the same proxies make two records. They get no slot until a
    // RebuildIndex, which files the whole pool.
    return NewPair(a, b);
}

template <unsigned L, unsigned S, unsigned P, unsigned E> void GPersistentPairsHashTable<L, S, P, E>::RebuildIndex()
{
    for (unsigned i = 0; i < mNumBuckets; ++i) mBuckets[i] = {};
    mPairs.ForEach([&](typename TPool::TEntry& e) { ++mBuckets[IndexOf(e.mValue.mProxyA, e.mValue.mProxyB)].mCount; });
    std::uint32_t total = 0;
    for (unsigned i = 0; i < mNumBuckets; ++i) {
        TBucket& b = mBuckets[i];
        b.mStart = total;
        // With P 2, counts 3, 0 and 1 give starts 0, 5 and 7 and a total of 10. mCount then
        // restarts at 0 as the fill position for the second pass.
        b.mCapacity = b.mCount + P;
        b.mCount = 0;
        total += b.mCapacity;
    }
    // Callers keep the slot array at least pairs + spares long, so the
    // ranges fit.
    mPairs.ForEach([&](typename TPool::TEntry& e) {
        TBucket& b = mBuckets[IndexOf(e.mValue.mProxyA, e.mValue.mProxyB)];
        mSlots[b.mStart + b.mCount++] = &e.mValue;
    });
}

template <unsigned L, unsigned S, unsigned P, unsigned E> void GPersistentPairsHashTable<L, S, P, E>::Reset()
{
    mStamp = 0;
    mEpoch = NextEpoch();
    mPairs.Clear();
    // Capacities become 0 too, so the next pair reported finds no room in its bucket and makes
    // RebuildIndex share out the spares again.
    for (unsigned i = 0; i < mNumBuckets; ++i) mBuckets[i] = {};
}

template <unsigned L, unsigned S, unsigned P, unsigned E>
void GPersistentPairsHashTable<L, S, P, E>::Unindex(const TPair* pair)
{
    TBucket& bucket = mBuckets[IndexOf(pair->mProxyA, pair->mProxyB)];
    for (std::uint32_t k = 0; k < bucket.mCount; ++k) {
        if (mSlots[bucket.mStart + k] == pair) {
            // The last slot fills the gap, so a range stays dense but not ordered. A pair without
            // a slot changes nothing.
            mSlots[bucket.mStart + k] = mSlots[bucket.mStart + bucket.mCount - 1];
            --bucket.mCount;
            return;
        }
    }
}

template <unsigned L, unsigned S, unsigned P, unsigned E>
void GPersistentPairsHashTable<L, S, P, E>::RemovePair(TPair* pair)
{
    // The slot goes first, while the record still holds the proxies that lead to its bucket.
    Unindex(pair);
    pair->mState = 0;
    mPairs.Delete(EntryOf(pair));
}

template <unsigned L, unsigned S, unsigned P, unsigned E> void GPersistentPairsHashTable<L, S, P, E>::AgePairs()
{
    // In storage order, bucket after bucket: the reads do not wait on each
    // other as a walk along the list's links does. A record is used while
    // its state is not 0. Removals keep the list's head where they can, so
    // the kept pairs are visited in their old order.
    unsigned left = mPairs.GetNumUsed();
    for (unsigned b = 0; left != 0 && b < mPairs.GetNumBuckets(); ++b) {
        typename TPool::TEntry* bucket = mPairs.Bucket(b);
        for (unsigned k = 0; left != 0 && k < TPool::kBucketSize; ++k) {
            TPair& p = bucket[k].mValue;
            if (p.mState == 0) continue;
            --left;
            // A pair last reported in round 5 is marked vanished when round 5 is aged and deleted
            // when round 6 is, unless a report in round 6 makes it persistent again.
            if (p.mStamp == mStamp) {
                p.mState = ePairVanished;
                continue;
            }
            Unindex(&p);
            p.mState = 0;
            mPairs.DeleteKeepingHead(&bucket[k]);
        }
    }
    ++mStamp;
}

template <unsigned L, unsigned S, unsigned P, unsigned E>
void GPersistentPairsHashTable<L, S, P, E>::InvalidateObject(const void* object)
{
    mPairs.ForEach([&](typename TPool::TEntry& e) {
        TPair& p = e.mValue;
        // The flag is tested before the proxy is read, so a side already marked dead is not
        // followed again. The record itself stays in the table.
        if (p.mAliveA && p.mProxyA->mObject == object) p.mAliveA = 0;
        if (p.mAliveB && p.mProxyB->mObject == object) p.mAliveB = 0;
    });
}

// The members are defined in this source file, so other template arguments need their own
// instantiation here to link elsewhere.
template class GPersistentPairsHashTable<8u, 2u, 2u, 10u>;

} // namespace qor::phy::bp
