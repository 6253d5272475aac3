#include "gal/BatchQueueOrder.h"

#include <cstring>

#include "dtl/heapsort.h"

namespace qor::gal {

namespace {

using TBatchRS = CGeometryBatcher::TBatchRS;
using TQueueKey = CGeometryBatcher::TQueueKey;

// The comparison of QueueLess as four words: free-order draws put their
// state rank in the second half of the first word, ordered draws zero (their
// state rank does not count); the queue position closes the last word.
TQueueKey KeyOf(const TBatchRS& r)
{
    TQueueKey k;
    k.mWord[0] = (std::uint64_t(r.mOrder) << 32) | (r.mOrder == 0 ? r.mStateRank : 0u);
    k.mWord[1] = (std::uint64_t(r.mBatchID.mWord[0]) << 32) | r.mBatchID.mWord[1];
    k.mWord[2] = (std::uint64_t(r.mVariationRank) << 32) | r.mBufferRank;
    k.mWord[3] = (std::uint64_t(r.mTransformRank) << 32) | r.mSequence;
    return k;
}

bool KeyLess(const TQueueKey& a, const TQueueKey& b)
{
    if (a.mWord[0] != b.mWord[0]) return a.mWord[0] < b.mWord[0];
    if (a.mWord[1] != b.mWord[1]) return a.mWord[1] < b.mWord[1];
    if (a.mWord[2] != b.mWord[2]) return a.mWord[2] < b.mWord[2];
    return a.mWord[3] < b.mWord[3];
}

std::uint32_t PlaceOf(const TQueueKey& k) { return static_cast<std::uint32_t>(k.mWord[3]); }

constexpr std::uint64_t kMoved = ~0ull;

} // namespace

// Queue order: order key, batch id, variation, geometry buffer, transform
// key. Equal batch ids do not mean equal variations: two variations can share
// their main program and pixel mode yet pick different skinning programs. The
// buffer stands before the transform key because a change of buffer costs a
// bind of its own (its vertex streams), a change of transforms only a draw.
// The last three compare by rank (first appearance in the queue): equal
// ranks mean equal values, and the order never follows an address.
bool QueueLess(const TBatchRS& a, const TBatchRS& b)
{
    if (a.mOrder != b.mOrder) return a.mOrder < b.mOrder;
    // Free-order draws group by state in the order the states came: where
    // free-order draws meet (coplanar surfaces), the one queued first is
    // drawn first.
    if (a.mOrder == 0 && a.mStateRank != b.mStateRank) return a.mStateRank < b.mStateRank;
    if (a.mBatchID.mWord[0] != b.mBatchID.mWord[0]) return a.mBatchID.mWord[0] < b.mBatchID.mWord[0];
    if (a.mBatchID.mWord[1] != b.mBatchID.mWord[1]) return a.mBatchID.mWord[1] < b.mBatchID.mWord[1];
    if (a.mVariationRank != b.mVariationRank) return a.mVariationRank < b.mVariationRank;
    if (a.mBufferRank != b.mBufferRank) return a.mBufferRank < b.mBufferRank;
    if (a.mTransformRank != b.mTransformRank) return a.mTransformRank < b.mTransformRank;
    // The heap sort is not stable: the queue position keeps equal records in
    // the order they came, so the result never depends on it.
    return a.mSequence < b.mSequence;
}

void SortQueue(dtl::svector<TBatchRS>& queue, dtl::svector<TQueueKey>& keys)
{
    const std::uint32_t n = queue.size();
    if (n < 2) return;
    keys.erase(keys.begin(), keys.end());
    bool placed = keys.reserve(n);
    bool sorted = true;
    for (std::uint32_t i = 0; placed && i < n; ++i) {
        const TQueueKey k = KeyOf(queue[i]);
        placed = queue[i].mSequence == i && keys.push_back(k) != nullptr;
        if (i && placed && KeyLess(k, keys[i - 1])) sorted = false;
    }
    if (!placed) {
        keys.erase(keys.begin(), keys.end());
        dtl::__heapsort(queue.data(), n, QueueLess);
        return;
    }
    if (sorted) return;
    dtl::__heapsort(keys.data(), n, KeyLess);

    // Each cycle of the permutation moves its records one step, the first
    // held aside: place i takes the record that was at keys[i]'s place.
    // Records move as raw bytes, as the heap sort moves them.
    alignas(TBatchRS) unsigned char aside[sizeof(TBatchRS)];
    TBatchRS* records = queue.data();
    for (std::uint32_t start = 0; start < n; ++start) {
        if (keys[start].mWord[3] == kMoved) continue;
        if (PlaceOf(keys[start]) == start) {
            keys[start].mWord[3] = kMoved;
            continue;
        }
        std::memcpy(aside, static_cast<const void*>(records + start), sizeof(TBatchRS));
        std::uint32_t to = start;
        for (;;) {
            const std::uint32_t from = PlaceOf(keys[to]);
            keys[to].mWord[3] = kMoved;
            if (from == start) {
                std::memcpy(static_cast<void*>(records + to), aside, sizeof(TBatchRS));
                break;
            }
            std::memcpy(static_cast<void*>(records + to), static_cast<const void*>(records + from), sizeof(TBatchRS));
            to = from;
        }
    }
    keys.erase(keys.begin(), keys.end());
}

} // namespace qor::gal
