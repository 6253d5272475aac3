/*
 * Copies an array of vertex records and moves the position at the start of each one by a 3x4
 * matrix. The whole block is copied first, then the three floats of each record are transformed in
 * place in the target, so the remaining bytes arrive unchanged. An SSE2 loop and a scalar loop do
 * the same work.
 */
#include "gal/PlacedCopy.h"

#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QOR_PLACED_SSE 1
#endif

namespace qor::gal {

GVec3<float> PlacedPosition(const GMat3x4<float>& m, const GVec3<float>& p)
{
    return GVec3<float>(m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
                        m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
                        m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3));
}

void CopyPlaced(const GMat3x4<float>& m, const unsigned char* from, unsigned char* to, std::uint32_t count,
                std::uint32_t stride)
{
    constexpr std::size_t kPosition = 3 * sizeof(float);
    if (count == 0 || stride < kPosition) return;
    // A plain memcpy, so the two ranges must not overlap.
    std::memcpy(to, from, std::size_t(count) * stride);
#if QOR_PLACED_SSE
    // A lane a coordinate: the row's products and sums in PlacedPosition's
    // order, without fused multiply-adds, so the same bits for a third of
    // the instructions.
    const __m128 c0 = _mm_setr_ps(m(0, 0), m(1, 0), m(2, 0), 0.f);
    const __m128 c1 = _mm_setr_ps(m(0, 1), m(1, 1), m(2, 1), 0.f);
    const __m128 c2 = _mm_setr_ps(m(0, 2), m(1, 2), m(2, 2), 0.f);
    const __m128 c3 = _mm_setr_ps(m(0, 3), m(1, 3), m(2, 3), 0.f);
    for (std::uint32_t v = 0; v < count; ++v, to += stride) {
        float p[3];
        std::memcpy(p, to, kPosition);
        __m128 r = _mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(p[0])), _mm_mul_ps(c1, _mm_set1_ps(p[1])));
        r = _mm_add_ps(r, _mm_mul_ps(c2, _mm_set1_ps(p[2])));
        r = _mm_add_ps(r, c3);
        float q[4];
        _mm_storeu_ps(q, r);
        // Only 12 of the 16 stored bytes go back; writing the fourth lane would overwrite the
        // attribute that follows the position.
        std::memcpy(to, q, kPosition);
    }
#else
    for (std::uint32_t v = 0; v < count; ++v, to += stride) {
        GVec3<float> p;
        std::memcpy(&p, to, kPosition);
        p = PlacedPosition(m, p);
        std::memcpy(to, &p, kPosition);
    }
#endif
}

} // namespace qor::gal
