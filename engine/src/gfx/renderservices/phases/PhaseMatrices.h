#pragma once
// The four-by-four products and the identity the shadow and reflection
// phases compose their projections from.

#include "numeric/matrix.h"

namespace qor::gfx::phasemat {

using M4 = GMat4x4<float>;

inline M4 Mul(const M4& a, const M4& b)
{
    M4 r{};
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (unsigned k = 0; k < 4; ++k) s += a(i, k) * b(k, j);
            r(i, j) = s;
        }
    return r;
}

inline M4 Identity()
{
    M4 m{};
    m(0, 0) = m(1, 1) = m(2, 2) = m(3, 3) = 1.0f;
    return m;
}

} // namespace qor::gfx::phasemat
