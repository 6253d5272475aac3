#pragma once
// What the batcher's drawing paths read of a queued record: its geometry's
// buffer and its index run in numbers of that buffer.

#include <cstdint>

#include "gal/Geometry.h"
#include "gal/GeometryBatcher.h"

namespace qor::gal::batchruns {

constexpr std::uint32_t kIndexSlotMask = 1u << Geometry::Index;

inline const CGeometryBuffer* BufferOf(const CGeometryBatcher::TBatchRS& record)
{
    const CGeometry* geometry = record.mPrimitive.mGeometry;
    return geometry ? geometry->GetBuffer() : nullptr;
}

// The record's index run in numbers of its geometry's buffer. False for a
// record that cannot be drawn: no geometry, buffer or range, an unknown
// subset, or a run outside the buffer's index store.
inline bool IndexRunOf(const CGeometryBatcher::TBatchRS& record, std::uint32_t& first, std::uint32_t& end)
{
    const CGeometry* geometry = record.mPrimitive.mGeometry;
    if (!geometry) return false;
    const CGeometryBuffer* buffer = geometry->GetBuffer();
    const CGeometryBuffer::TRange* range = geometry->GetRange();
    if (!buffer || !range || record.mPrimitive.mSubset >= geometry->GetSubSetCount()) return false;
    const CSubSet& subset = geometry->GetSubSet(record.mPrimitive.mSubset);
    if (subset.mEndIndex < subset.mFirstIndex) return false;
    const std::uint64_t a = std::uint64_t(range->mFirstIndex) + subset.mFirstIndex;
    const std::uint64_t b = std::uint64_t(range->mFirstIndex) + subset.mEndIndex;
    if (b > buffer->GetIndexCount()) return false;
    first = static_cast<std::uint32_t>(a);
    end = static_cast<std::uint32_t>(b);
    return true;
}

inline int Primitives(std::uint64_t index) { return static_cast<int>(index / 3); }

} // namespace qor::gal::batchruns
