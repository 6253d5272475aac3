#pragma once
// The order in which the geometry batcher draws its queue, and the sort that
// puts a queue in it.

#include <cstdint>

#include "dtl/vector.h"
#include "gal/GeometryBatcher.h"

namespace qor::gal {

// Record `a` is drawn before `b`: order key first; free-order draws (order
// 0) by state rank; then batch id, variation, buffer and transform ranks;
// and last the queue position, so that no two records compare equal.
[[nodiscard]] bool QueueLess(const CGeometryBatcher::TBatchRS& a, const CGeometryBatcher::TBatchRS& b);

// Sorts `queue` by QueueLess. The comparison reads only a 32-byte key per
// record, so the records are sorted as keys (`keys`, a working list the
// caller keeps; it grows to what the longest queue needed and holds nothing
// of use between calls) and then each moved once to its place, rather than
// swapped as whole records through every step of the sort; a queue already
// in order is left as it is. Long queues sort their keys by counting passes
// over the key bytes that differ (the working list then holds twice the
// queue), short ones or keys differing in many bytes by a heap sort; both
// give the order of QueueLess. Without memory for the keys, or when a
// record's sequence is not its place, the records are sorted in place.
void SortQueue(dtl::svector<CGeometryBatcher::TBatchRS>& queue, dtl::svector<CGeometryBatcher::TQueueKey>& keys);
// Sorts the first n of `keys` (at least n), each the key QueueLess compares
// of a record as four words, whose last word closes with the record's
// queue position i, by that order; returns the first of the sorted keys,
// which lie in `keys` (the list may grow to twice n). Keys already in order
// are left as they are.
[[nodiscard]] const CGeometryBatcher::TQueueKey* SortKeys(dtl::svector<CGeometryBatcher::TQueueKey>& keys,
                                                          std::uint32_t n);

} // namespace qor::gal
