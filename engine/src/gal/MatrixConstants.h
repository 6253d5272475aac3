#pragma once
// The identity matrix, the default of matrix constants and the start of
// composed transforms.

#include <cstdint>

#include "numeric/matrix.h"

namespace qor::gal {

inline GMat4x4<float> IdentityMatrix()
{
    GMat4x4<float> m{};
    for (std::uint32_t i = 0; i < 16; ++i) m.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return m;
}

} // namespace qor::gal
