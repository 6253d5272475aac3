#pragma once
// The camera manager's per-frame view arithmetic: the test that a wanted view
// is finite and the blend of the view toward it. Where SSE2 is there, the
// vectors are handled in lanes (x, y, z, 0); the lane forms give the scalar
// forms' answers bit for bit.

#include <bit>
#include <cstdint>

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
#include <emmintrin.h>
#define QOR_CAMERA_VIEW_SSE 1
#else
#define QOR_CAMERA_VIEW_SSE 0
#endif

#include "numeric/vector.h"

namespace qor {

inline constexpr std::uint32_t kCameraExponentBits = 0x7f800000u;

// Whether all three vectors are finite. The exponents are tested as integers
// and the answers joined without branches: a chain of float tests or sums
// would hold the frame up for as long as the blend takes.
inline bool CameraViewFinite(const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c)
{
    const auto notFinite = [](float f) {
        return (std::bit_cast<std::uint32_t>(f) & kCameraExponentBits) == kCameraExponentBits ? 1u : 0u;
    };
    const auto any = [&](const GVec3<float>& v) { return notFinite(v.x) | notFinite(v.y) | notFinite(v.z); };
    return (any(a) | any(b) | any(c)) == 0u;
}

// A blended component under the smallest normal float becomes a zero of its
// sign. Blending toward a zero component (the x and y of an upright up
// vector, a view on the ice) otherwise leaves a subnormal that the blend
// never rounds away, as (1 - w) x it rounds back to itself, and every
// multiplication by a subnormal takes the processor's slow path, frame
// after frame; such a component is far below anything a view can show.
inline float CameraSettled(float v)
{
    // The fraction bits are cleared where the exponent bits are all zero:
    // the sign alone is left.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t fraction = (bits & kCameraExponentBits) == 0u ? 0x007fffffu : 0u;
    return std::bit_cast<float>(bits & ~fraction);
}

// (1 - w) a + w b, each component settled.
inline GVec3<float> CameraBlended(const GVec3<float>& a, const GVec3<float>& b, float w)
{
    return {CameraSettled((1.0f - w) * a.x + w * b.x), CameraSettled((1.0f - w) * a.y + w * b.y),
            CameraSettled((1.0f - w) * a.z + w * b.z)};
}

#if QOR_CAMERA_VIEW_SSE
// A vector of the view in lanes (x, y, z, 0), read with the widths the
// camera rules and the blend store it in: x and y as one 8-byte run, z
// alone. The rules write the view just before the manager reads it, and a
// load wider than the stores it overlaps (16 bytes over an 8-byte and a
// 4-byte store) cannot be served from the store buffer: it waits for the
// stores to reach the cache. The empty statement keeps the compiler from
// merging the two loads into one wide one. The 8-byte run goes through the
// integer forms, whose pointers may alias the floats they cover.
inline __m128 CameraViewLanes(const GVec3<float>& v)
{
    __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v.x)));
    __m128 z = _mm_load_ss(&v.z);
    __asm__("" : "+x"(xy), "+x"(z));
    return _mm_movelh_ps(xy, z);
}

// Stored as it is read: x and y together, then z.
inline void CameraStoreView(GVec3<float>& v, __m128 lanes)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&v.x), _mm_castps_si128(lanes));
    _mm_store_ss(&v.z, _mm_movehl_ps(lanes, lanes));
}

// CameraViewFinite over three vectors in lanes.
inline bool CameraViewLanesFinite(__m128 a, __m128 b, __m128 c)
{
    const __m128i e = _mm_set1_epi32(static_cast<int>(kCameraExponentBits));
    const auto test = [&](__m128 v) { return _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(v), e), e); };
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(test(a), test(b)), test(c))) == 0;
}

// CameraBlended in lanes: the scalar form's products and sum in its order,
// never fused.
inline __m128 CameraBlendedLanes(__m128 a, __m128 b, float w)
{
    const __m128 r = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.0f - w), a), _mm_mul_ps(_mm_set1_ps(w), b));
    const __m128i bits = _mm_castps_si128(r);
    const __m128i subnormal = _mm_cmpeq_epi32(
        _mm_and_si128(bits, _mm_set1_epi32(static_cast<int>(kCameraExponentBits))), _mm_setzero_si128());
    return _mm_castsi128_ps(_mm_andnot_si128(_mm_and_si128(subnormal, _mm_set1_epi32(0x007fffff)), bits));
}
#endif

} // namespace qor
