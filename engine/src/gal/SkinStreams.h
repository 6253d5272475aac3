#pragma once
// The vertex streams skinning reads: bones and weights. A geometry is
// skinned only when it carries both.

#include <cstdint>

#include "gal/GeometryBuffer.h"

namespace qor::gal {

inline constexpr std::uint32_t kSkinStreamBits = (1u << Geometry::Bone) | (1u << Geometry::Weight);

} // namespace qor::gal
