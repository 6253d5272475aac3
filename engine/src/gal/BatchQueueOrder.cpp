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

// The bytes a radix pass can sort on, least significant first: the upper
// half of the last word (the queue position below it needs no pass, see
// RadixSortKeys), then the third, second and first words.
constexpr std::uint32_t kRadixBytes = 28;

std::uint32_t WordOfByte(std::uint32_t b) { return b < 4 ? 3u : 2u - (b - 4) / 8; }
std::uint32_t ShiftOfByte(std::uint32_t b) { return b < 4 ? 32 + 8 * b : 8 * ((b - 4) % 8); }

// Which radix bytes differ somewhere in the queue; bytes every key shares
// need no pass.
std::uint32_t VaryingBytes(const TQueueKey* keys, std::uint32_t n, bool (&varies)[kRadixBytes])
{
    std::uint64_t diff[4] = {0, 0, 0, 0};
    for (std::uint32_t i = 1; i < n; ++i)
        for (std::uint32_t w = 0; w < 4; ++w) diff[w] |= keys[i].mWord[w] ^ keys[0].mWord[w];
    std::uint32_t count = 0;
    for (std::uint32_t b = 0; b < kRadixBytes; ++b) {
        varies[b] = ((diff[WordOfByte(b)] >> ShiftOfByte(b)) & 0xFF) != 0;
        count += varies[b] ? 1 : 0;
    }
    return count;
}

// Sorts keys that stand in queue position order (key i closes with i) by
// KeyLess: stable counting passes over the bytes that vary, least
// significant first. Every pass keeps equal bytes in the order they came,
// so keys equal in all but the position stay in position order, as KeyLess
// has them. `spare` holds room for n keys; returns the sorted copy (`keys`
// or `spare`).
TQueueKey* RadixSortKeys(TQueueKey* keys, TQueueKey* spare, std::uint32_t n, const bool (&varies)[kRadixBytes])
{
    TQueueKey* from = keys;
    TQueueKey* to = spare;
    for (std::uint32_t b = 0; b < kRadixBytes; ++b) {
        if (!varies[b]) continue;
        const std::uint32_t w = WordOfByte(b);
        const std::uint32_t shift = ShiftOfByte(b);
        std::uint32_t at[256] = {};
        for (std::uint32_t i = 0; i < n; ++i) ++at[(from[i].mWord[w] >> shift) & 0xFF];
        std::uint32_t sum = 0;
        for (std::uint32_t& a : at) {
            const std::uint32_t c = a;
            a = sum;
            sum += c;
        }
        for (std::uint32_t i = 0; i < n; ++i) to[at[(from[i].mWord[w] >> shift) & 0xFF]++] = from[i];
        TQueueKey* const done = to;
        to = from;
        from = done;
    }
    return from;
}

// Rough costs of the two sorts, in passes over a key: the radix sort reads
// every key twice a pass and clears and sums its counts; the heap sort makes
// about 2 log2 n comparisons a key.
bool RadixPays(std::uint32_t n, std::uint32_t passes)
{
    std::uint32_t log2n = 0;
    while ((2u << log2n) <= n) ++log2n;
    return std::uint64_t(passes) * (2 * std::uint64_t(n) + 128) < 2 * std::uint64_t(n) * log2n;
}

// Sorts keys [0, n) of `keys`, made in queue position order, by KeyLess;
// returns the sorted copy (in `keys`, which may grow to twice n).
const TQueueKey* SortMadeKeys(dtl::svector<TQueueKey>& keys, std::uint32_t n)
{
    bool varies[kRadixBytes];
    std::uint32_t passes = VaryingBytes(keys.data(), n, varies);
    // Transform ranks that never fall along the queue (each draw its own
    // transform, or repeats in runs: a rank is a first place, at most its
    // own) order ties as the queue position does, which the stable passes
    // keep anyway: their bytes need no pass.
    if (varies[0] || varies[1] || varies[2] || varies[3]) {
        bool rising = true;
        for (std::uint32_t i = 1; rising && i < n; ++i)
            rising = (keys[i].mWord[3] >> 32) >= (keys[i - 1].mWord[3] >> 32);
        if (rising) {
            for (std::uint32_t b = 0; b < 4; ++b) {
                passes -= varies[b] ? 1 : 0;
                varies[b] = false;
            }
        }
    }
    if (n < 0x80000000u && RadixPays(n, passes) && (keys.size() >= 2 * n || keys.resize(2 * n)))
        return RadixSortKeys(keys.data(), keys.data() + n, n, varies);
    dtl::__heapsort(keys.data(), n, KeyLess);
    return keys.data();
}

} // namespace

const TQueueKey* SortKeys(dtl::svector<TQueueKey>& keys, std::uint32_t n)
{
    bool sorted = true;
    const TQueueKey* const made = keys.data();
    for (std::uint32_t i = 1; sorted && i < n; ++i) sorted = !KeyLess(made[i], made[i - 1]);
    return sorted ? made : SortMadeKeys(keys, n);
}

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
    // The keys are written in place (a push per key costs more than making
    // the key) into a list that only ever grows: filling new room each frame
    // would cost a pass of its own.
    bool placed = keys.size() >= n || keys.resize(n);
    bool sorted = true;
    TQueueKey* const made = keys.data();
    for (std::uint32_t i = 0; placed && i < n; ++i) {
        made[i] = KeyOf(queue[i]);
        placed = queue[i].mSequence == i;
        if (i && KeyLess(made[i], made[i - 1])) sorted = false;
    }
    if (!placed) {
        dtl::__heapsort(queue.data(), n, QueueLess);
        return;
    }
    if (sorted) return;
    const TQueueKey* const sortedKeys = SortMadeKeys(keys, n);

    // Each cycle of the permutation moves its records one step, the first
    // held aside: place i takes the record that was at keys[i]'s place.
    // Records move as raw bytes, as the heap sort moves them.
    TQueueKey* const moved = keys.data() + (sortedKeys - keys.data());
    alignas(TBatchRS) unsigned char aside[sizeof(TBatchRS)];
    TBatchRS* records = queue.data();
    for (std::uint32_t start = 0; start < n; ++start) {
        if (moved[start].mWord[3] == kMoved) continue;
        if (PlaceOf(moved[start]) == start) {
            moved[start].mWord[3] = kMoved;
            continue;
        }
        std::memcpy(aside, static_cast<const void*>(records + start), sizeof(TBatchRS));
        std::uint32_t to = start;
        for (;;) {
            const std::uint32_t from = PlaceOf(moved[to]);
            moved[to].mWord[3] = kMoved;
            if (from == start) {
                std::memcpy(static_cast<void*>(records + to), aside, sizeof(TBatchRS));
                break;
            }
            std::memcpy(static_cast<void*>(records + to), static_cast<const void*>(records + from), sizeof(TBatchRS));
            to = from;
        }
    }
}

} // namespace qor::gal
