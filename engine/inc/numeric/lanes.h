#pragma once
// Four float lanes and the operations per-frame view and rotation code does
// on them. Where SSE2 is there a TLanes4 is one register and each operation a
// few instructions; elsewhere it is four floats and the same operations lane
// by lane. Every lane rounds exactly as the scalar expression written beside
// its operation, in that order: products and sums are never fused (the build
// turns contraction off, and nothing here asks for a fused form), so a lane
// form and its scalar form agree bit for bit, a NaN's payload aside.
//
// QOR_NUMERIC_LANES_SCALAR set to 1 before the first include chooses the
// lane-by-lane form on any target (the tests check it beside the native one).
// The two forms live in different inline namespaces, so both may be used in
// one program.

#include <bit>
#include <cstdint>
#include <type_traits>

#include "numeric/vector.h"

#if !defined(QOR_NUMERIC_LANES_SCALAR)
#define QOR_NUMERIC_LANES_SCALAR 0
#endif
#if !QOR_NUMERIC_LANES_SCALAR && defined(__SSE2__)
#include <emmintrin.h>
#define QOR_NUMERIC_LANES_SSE 1
#else
#define QOR_NUMERIC_LANES_SSE 0
#endif

namespace qor::numeric {

inline constexpr std::uint32_t kFloatExponentBits = 0x7f800000u;
inline constexpr std::uint32_t kFloatFractionBits = 0x007fffffu;

// The scalar forms each lane operation matches.

// Whether f is neither infinite nor NaN, read from its exponent bits.
constexpr bool IsFiniteBits(float f)
{
    return (std::bit_cast<std::uint32_t>(f) & kFloatExponentBits) != kFloatExponentBits;
}

// A subnormal becomes the zero of its sign; every other value (zeros,
// normals, infinities, NaN) is kept. Multiplying by a subnormal takes the
// processor's slow path, and a blend toward zero can leave one that it never
// rounds away.
constexpr float FlushSubnormal(float v)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t fraction = (bits & kFloatExponentBits) == 0u ? kFloatFractionBits : 0u;
    return std::bit_cast<float>(bits & ~fraction);
}

// (1 - w) a + w b: both products, then their sum.
constexpr float Mix(float a, float b, float w) { return (1.0f - w) * a + w * b; }

#if QOR_NUMERIC_LANES_SSE
inline namespace lanes_sse {

struct TLanes4 {
    __m128 v;
};

// (a, b, c, d).
inline TLanes4 Lanes(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
// (s, s, s, s).
inline TLanes4 LanesSplat(float s) { return {_mm_set1_ps(s)}; }
// a + b in each lane.
inline TLanes4 LanesAdd(TLanes4 a, TLanes4 b) { return {_mm_add_ps(a.v, b.v)}; }
// a * b in each lane.
inline TLanes4 LanesMul(TLanes4 a, TLanes4 b) { return {_mm_mul_ps(a.v, b.v)}; }
// The bits of a and b exclusive-ored in each lane: with a b of 0 and -0
// lanes, a with the signs of the -0 lanes flipped.
inline TLanes4 LanesXor(TLanes4 a, TLanes4 b) { return {_mm_xor_ps(a.v, b.v)}; }

// (v[A], v[B], v[C], v[D]).
template <int A, int B, int C, int D> inline TLanes4 LanesPick(TLanes4 v)
{
    static_assert(A >= 0 && A < 4 && B >= 0 && B < 4 && C >= 0 && C < 4 && D >= 0 && D < 4);
    return {_mm_shuffle_ps(v.v, v.v, _MM_SHUFFLE(D, C, B, A))};
}

// FlushSubnormal in each lane.
inline TLanes4 LanesFlushSubnormal(TLanes4 a)
{
    const __m128i bits = _mm_castps_si128(a.v);
    const __m128i subnormal =
        _mm_cmpeq_epi32(_mm_and_si128(bits, _mm_set1_epi32(static_cast<int>(kFloatExponentBits))), _mm_setzero_si128());
    return {_mm_castsi128_ps(
        _mm_andnot_si128(_mm_and_si128(subnormal, _mm_set1_epi32(static_cast<int>(kFloatFractionBits))), bits))};
}

// Whether every lane of every argument passes IsFiniteBits. The lanes are
// tested as integers and the answers joined without a branch.
template <class... Rest> inline bool LanesFinite(TLanes4 first, Rest... rest)
{
    const __m128i e = _mm_set1_epi32(static_cast<int>(kFloatExponentBits));
    const auto bad = [&](TLanes4 x) { return _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(x.v), e), e); };
    __m128i any = bad(first);
    ((any = _mm_or_si128(any, bad(rest))), ...);
    return _mm_movemask_epi8(any) == 0;
}

// An empty statement that claims to read and rewrite each value in a vector
// register: the compiler must have each one in a register at this point and
// can neither merge the loads that made them nor fold them into what follows.
// No instruction is emitted.
template <class... V> inline void KeepInRegisters(V&... v)
{
    static_assert((std::is_same_v<V, TLanes4> && ...));
#if defined(__GNUC__) || defined(__clang__)
    (..., [](TLanes4& x) { __asm__("" : "+x"(x.v)); }(v));
#endif
}

// A vector in lanes (x, y, z, 0), read with the widths code that writes
// vectors often stores them in: x and y as one 8-byte run, z alone. A load
// wider than the stores it overlaps (16 bytes over an 8-byte and a 4-byte
// store just made) cannot be served from the store buffer and waits for the
// stores to reach the cache. The compiler is free to merge two loads of
// neighbouring bytes into one wide load, so the two halves are passed
// through KeepInRegisters before they are joined. The 8-byte run is read
// through the integer form, whose pointer may alias the floats it covers.
inline TLanes4 LoadLanes3(const GVec3<float>& p)
{
    TLanes4 xy{_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p.x)))};
    TLanes4 z{_mm_load_ss(&p.z)};
    KeepInRegisters(xy, z);
    return {_mm_movelh_ps(xy.v, z.v)};
}

// Lanes x, y and z stored as they are read: x and y together, then z.
inline void StoreLanes3(GVec3<float>& p, TLanes4 a)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&p.x), _mm_castps_si128(a.v));
    _mm_store_ss(&p.z, _mm_movehl_ps(a.v, a.v));
}

// Lanes x, y and z as a vector.
inline GVec3<float> LanesXyz(TLanes4 a)
{
    alignas(16) float f[4];
    _mm_store_ps(f, a.v);
    return {f[0], f[1], f[2]};
}

} // namespace lanes_sse
#else
inline namespace lanes_scalar {

struct TLanes4 {
    float f[4];
};

namespace lanes_detail {
template <class Op> inline TLanes4 Each(TLanes4 a, TLanes4 b, Op op)
{
    return {{op(a.f[0], b.f[0]), op(a.f[1], b.f[1]), op(a.f[2], b.f[2]), op(a.f[3], b.f[3])}};
}
} // namespace lanes_detail

inline TLanes4 Lanes(float a, float b, float c, float d) { return {{a, b, c, d}}; }
inline TLanes4 LanesSplat(float s) { return {{s, s, s, s}}; }
inline TLanes4 LanesAdd(TLanes4 a, TLanes4 b)
{
    return lanes_detail::Each(a, b, [](float x, float y) { return x + y; });
}
inline TLanes4 LanesMul(TLanes4 a, TLanes4 b)
{
    return lanes_detail::Each(a, b, [](float x, float y) { return x * y; });
}
inline TLanes4 LanesXor(TLanes4 a, TLanes4 b)
{
    return lanes_detail::Each(a, b, [](float x, float y) {
        return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) ^ std::bit_cast<std::uint32_t>(y));
    });
}
template <int A, int B, int C, int D> inline TLanes4 LanesPick(TLanes4 v)
{
    static_assert(A >= 0 && A < 4 && B >= 0 && B < 4 && C >= 0 && C < 4 && D >= 0 && D < 4);
    return {{v.f[A], v.f[B], v.f[C], v.f[D]}};
}
inline TLanes4 LanesFlushSubnormal(TLanes4 a)
{
    return {{FlushSubnormal(a.f[0]), FlushSubnormal(a.f[1]), FlushSubnormal(a.f[2]), FlushSubnormal(a.f[3])}};
}
template <class... Rest> inline bool LanesFinite(TLanes4 first, Rest... rest)
{
    // Joined as integers, without a branch per lane.
    const auto finite = [](TLanes4 x) {
        const auto one = [](float f) { return static_cast<unsigned int>(IsFiniteBits(f)); };
        return one(x.f[0]) & one(x.f[1]) & one(x.f[2]) & one(x.f[3]);
    };
    return (finite(first) & ... & finite(rest)) != 0u;
}
inline TLanes4 LoadLanes3(const GVec3<float>& p) { return {{p.x, p.y, p.z, 0.0f}}; }
inline void StoreLanes3(GVec3<float>& p, TLanes4 a) { p = {a.f[0], a.f[1], a.f[2]}; }
inline GVec3<float> LanesXyz(TLanes4 a) { return {a.f[0], a.f[1], a.f[2]}; }
// Lanes held in memory need no barrier: nothing merges their reads.
template <class... V> inline void KeepInRegisters(V&...) {}

} // namespace lanes_scalar
#endif

// Mix in each lane: (1 - w) a + w b, the products, then their sum.
inline TLanes4 LanesMix(TLanes4 a, TLanes4 b, float w)
{
    return LanesAdd(LanesMul(LanesSplat(1.0f - w), a), LanesMul(LanesSplat(w), b));
}

} // namespace qor::numeric
