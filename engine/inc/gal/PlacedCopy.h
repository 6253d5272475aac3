#pragma once
// The vertex copy of the geometry batcher's placed draws: vertices copied as
// they are, their positions (each vertex's first three floats) placed by an
// object matrix.

#include <cstdint>

#include "numeric/matrix.h"
#include "numeric/vector.h"

namespace qor::gal {

// The position `p` placed by `m`: each coordinate the row's products summed
// left to right, then its translation.
[[nodiscard]] GVec3<float> PlacedPosition(const GMat3x4<float>& m, const GVec3<float>& p);

// Copies `count` vertices of `stride` bytes (at least a position's twelve)
// from `from` to `to` (not overlapping), each position placed as
// PlacedPosition places it, bit for bit; no byte outside the `count` vertices
// of either side is read or written.
void CopyPlaced(const GMat3x4<float>& m, const unsigned char* from, unsigned char* to, std::uint32_t count,
                std::uint32_t stride);

} // namespace qor::gal
