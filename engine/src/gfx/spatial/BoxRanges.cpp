#include "gfx/spatial/BoxRanges.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QOR_BOX_RANGES_SSE 1
#endif

#include "phy/col/FixedDir.h"

namespace qor::gfx {

using phy::col::Range;

namespace {

constexpr float s = phy::col::kFixedDiag;

// Of the diagonal rounding allowance: a share of the sizes that enter a
// diagonal projection. The corners' projections and the ones worked out here
// each stray from the exact bound by a few units of the last place of those
// sizes (2^-24 each); this covers both with room to spare.
constexpr float kPad = 2e-6f;

// The diagonals as pairs of axes: direction 3 + 2i is s * (e_u + e_v) and
// 4 + 2i is s * (-e_u + e_v), as FixedDir projects them.
constexpr unsigned kU[3] = {0, 0, 1};
constexpr unsigned kV[3] = {1, 2, 2};

float Min(float x, float y) { return y < x ? y : x; }
float Max(float x, float y) { return y > x ? y : x; }

// The ranges of the eight corners of the box spanned by a and b, each placed
// by place, added point by point as the plain form does.
template <class F> void FromCorners(const GVec3<float>& a, const GVec3<float>& b, F place, Range<float>* out)
{
    GVec3<float> corners[8];
    for (unsigned c = 0; c < 8; ++c)
        corners[c] = place(GVec3<float>{(c & 4) ? b.x : a.x, (c & 2) ? b.y : a.y, (c & 1) ? b.z : a.z});
    for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k) out[k] = Range<float>::Empty();
    phy::col::FixedDir::AddPointsToRanges(corners, 8, out);
}

} // namespace

namespace {

// The sums direction by direction; the vector form gives the same values.
// Kept out of line: inlined into the vector form, whose rare fallback it is,
// it would hold that form's values on the stack all along its common path.
[[gnu::noinline]] void TurnedBoxRangesScalar(const GMat3x3<float>& rot, const GVec3<float>& pos, const GVec3<float>& a,
                                             const GVec3<float>& b, Range<float>* out)
{
    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, t[3] = {pos.x, pos.y, pos.z};
    float size[3]; // per world axis: |pos| and the box's reach through the turn
    float lo[3], hi[3];
    // Zero when the box's bounds are finite, else NaN (the size's maximum
    // would drop a NaN bound).
    float probe = 0.f;
    for (unsigned j = 0; j < 3; ++j) probe += (pa[j] - pa[j]) + (pb[j] - pb[j]);
    for (unsigned r = 0; r < 3; ++r) {
        float l = 0.f, h = 0.f, m = std::fabs(t[r]);
        for (unsigned j = 0; j < 3; ++j) {
            const float x = rot(r, j) * pa[j], y = rot(r, j) * pb[j];
            // Summed in the order the corners' products are summed.
            l = j == 0 ? Min(x, y) : l + Min(x, y);
            h = j == 0 ? Max(x, y) : h + Max(x, y);
            m += std::fabs(rot(r, j)) * Max(std::fabs(pa[j]), std::fabs(pb[j]));
        }
        lo[r] = l + t[r];
        hi[r] = h + t[r];
        size[r] = m;
    }
    // Infinities and NaNs follow the corners' own rule; an overflowing size
    // too (the allowance would be no number).
    if (!(size[0] + size[1] + size[2] + probe <= 3.4028235e38f)) {
        FromCorners(
            a, b,
            [&rot, &pos](const GVec3<float>& p) {
                return GVec3<float>{rot(0, 0) * p.x + rot(0, 1) * p.y + rot(0, 2) * p.z + pos.x,
                                    rot(1, 0) * p.x + rot(1, 1) * p.y + rot(1, 2) * p.z + pos.y,
                                    rot(2, 0) * p.x + rot(2, 1) * p.y + rot(2, 2) * p.z + pos.z};
            },
            out);
        return;
    }
    for (unsigned r = 0; r < 3; ++r) out[r] = {lo[r], hi[r]};
    for (unsigned i = 0; i < 3; ++i) {
        const unsigned u = kU[i], v = kV[i];
        const float pad = kPad * s * (size[u] + size[v]);
        for (unsigned neg = 0; neg < 2; ++neg) {
            const float su = neg ? -s : s;
            float l = su * t[u] + s * t[v], h = l;
            for (unsigned j = 0; j < 3; ++j) {
                const float g = su * rot(u, j) + s * rot(v, j);
                const float x = g * pa[j], y = g * pb[j];
                l += Min(x, y);
                h += Max(x, y);
            }
            out[3 + 2 * i + neg] = {l - pad, h + pad};
        }
    }
}

} // namespace

#if QOR_BOX_RANGES_SSE
namespace {

// One lane a direction. Min and Max as the scalar helpers take them: the
// first operand unless the second lies strictly beyond it, so zeros of either
// sign come out the same.
__m128 MinV(__m128 x, __m128 y) { return _mm_min_ps(y, x); }
__m128 MaxV(__m128 x, __m128 y) { return _mm_max_ps(y, x); }
__m128 AbsV(__m128 x) { return _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }

// The first n lanes of lo and hi as n ranges.
void Store(__m128 lo, __m128 hi, unsigned n, Range<float>* out)
{
    alignas(16) float l[4], h[4];
    _mm_store_ps(l, lo);
    _mm_store_ps(h, hi);
    for (unsigned k = 0; k < n; ++k) out[k] = {l[k], h[k]};
}

} // namespace

// The scalar form's sums lane by lane, in its order: the three axes in one
// vector, the six diagonals in a vector and a half.
void TurnedBoxRanges(const GMat3x3<float>& rot, const GVec3<float>& pos, const GVec3<float>& a, const GVec3<float>& b,
                     Range<float>* out)
{
    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    const float probe = ((a.x - a.x) + (b.x - b.x)) + ((a.y - a.y) + (b.y - b.y)) + ((a.z - a.z) + (b.z - b.z));
    const __m128 t = _mm_setr_ps(pos.x, pos.y, pos.z, 0.f);
    __m128 lo = _mm_setzero_ps(), hi = lo, size = AbsV(t);
    for (unsigned j = 0; j < 3; ++j) {
        const __m128 col = _mm_setr_ps(rot(0, j), rot(1, j), rot(2, j), 0.f);
        const __m128 x = _mm_mul_ps(col, _mm_set1_ps(pa[j])), y = _mm_mul_ps(col, _mm_set1_ps(pb[j]));
        lo = j == 0 ? MinV(x, y) : _mm_add_ps(lo, MinV(x, y));
        hi = j == 0 ? MaxV(x, y) : _mm_add_ps(hi, MaxV(x, y));
        const __m128 m = _mm_set1_ps(Max(std::fabs(pa[j]), std::fabs(pb[j])));
        size = _mm_add_ps(size, _mm_mul_ps(AbsV(col), m));
    }
    lo = _mm_add_ps(lo, t);
    hi = _mm_add_ps(hi, t);
    alignas(16) float sz[4];
    _mm_store_ps(sz, size);
    // Infinities, NaNs and overflowing sizes: the scalar form hands them to
    // the corners.
    if (!(sz[0] + sz[1] + sz[2] + probe <= 3.4028235e38f)) {
        TurnedBoxRangesScalar(rot, pos, a, b, out);
        return;
    }
    Store(lo, hi, 3, out);
    // Lanes (u, v, sign of u): (0,1,+) (0,1,-) (0,2,+) (0,2,-) | (1,2,+) (1,2,-).
    const __m128 su = _mm_setr_ps(s, -s, s, -s), sv = _mm_set1_ps(s);
    const __m128 tu0 = _mm_set1_ps(pos.x), tv0 = _mm_setr_ps(pos.y, pos.y, pos.z, pos.z);
    const __m128 tu1 = _mm_set1_ps(pos.y), tv1 = _mm_set1_ps(pos.z);
    __m128 l0 = _mm_add_ps(_mm_mul_ps(su, tu0), _mm_mul_ps(sv, tv0));
    __m128 l1 = _mm_add_ps(_mm_mul_ps(su, tu1), _mm_mul_ps(sv, tv1));
    __m128 h0 = l0, h1 = l1;
    for (unsigned j = 0; j < 3; ++j) {
        const __m128 ru0 = _mm_set1_ps(rot(0, j)), rv0 = _mm_setr_ps(rot(1, j), rot(1, j), rot(2, j), rot(2, j));
        const __m128 ru1 = _mm_set1_ps(rot(1, j)), rv1 = _mm_set1_ps(rot(2, j));
        const __m128 g0 = _mm_add_ps(_mm_mul_ps(su, ru0), _mm_mul_ps(sv, rv0));
        const __m128 g1 = _mm_add_ps(_mm_mul_ps(su, ru1), _mm_mul_ps(sv, rv1));
        const __m128 A = _mm_set1_ps(pa[j]), B = _mm_set1_ps(pb[j]);
        const __m128 x0 = _mm_mul_ps(g0, A), y0 = _mm_mul_ps(g0, B);
        const __m128 x1 = _mm_mul_ps(g1, A), y1 = _mm_mul_ps(g1, B);
        l0 = _mm_add_ps(l0, MinV(x0, y0));
        h0 = _mm_add_ps(h0, MaxV(x0, y0));
        l1 = _mm_add_ps(l1, MinV(x1, y1));
        h1 = _mm_add_ps(h1, MaxV(x1, y1));
    }
    const __m128 k = _mm_set1_ps(kPad * s);
    const __m128 pad0 = _mm_mul_ps(k, _mm_add_ps(_mm_set1_ps(sz[0]), _mm_setr_ps(sz[1], sz[1], sz[2], sz[2])));
    const __m128 pad1 = _mm_mul_ps(k, _mm_set1_ps(sz[1] + sz[2]));
    l0 = _mm_sub_ps(l0, pad0);
    h0 = _mm_add_ps(h0, pad0);
    l1 = _mm_sub_ps(l1, pad1);
    h1 = _mm_add_ps(h1, pad1);
    Store(l0, h0, 4, out + 3);
    Store(l1, h1, 2, out + 7);
}
#else
void TurnedBoxRanges(const GMat3x3<float>& rot, const GVec3<float>& pos, const GVec3<float>& a, const GVec3<float>& b,
                     Range<float>* out)
{
    TurnedBoxRangesScalar(rot, pos, a, b, out);
}
#endif

void MovedBoxRanges(const GVec3<float>& pos, const GVec3<float>& a, const GVec3<float>& b, Range<float>* out)
{
    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, t[3] = {pos.x, pos.y, pos.z};
    float lo[3], hi[3];
    bool finite = true;
    for (unsigned r = 0; r < 3; ++r) {
        lo[r] = Min(pa[r], pb[r]) + t[r];
        hi[r] = Max(pa[r], pb[r]) + t[r];
        finite = finite && std::isfinite(pa[r]) && std::isfinite(pb[r]) && std::isfinite(t[r]) &&
                 std::isfinite(lo[r]) && std::isfinite(hi[r]);
    }
    if (!finite) {
        FromCorners(
            a, b,
            [&pos](const GVec3<float>& p) {
                return GVec3<float>{p.x + pos.x, p.y + pos.y, p.z + pos.z};
            },
            out);
        return;
    }
    // A corner's projection is a rounded sum of one term per axis, each term
    // growing (or, negated, falling) with that axis's coordinate alone: its
    // extremes come from the axes' extremes.
    for (unsigned r = 0; r < 3; ++r) out[r] = {lo[r], hi[r]};
    for (unsigned i = 0; i < 3; ++i) {
        const unsigned u = kU[i], v = kV[i];
        out[3 + 2 * i] = {s * lo[u] + s * lo[v], s * hi[u] + s * hi[v]};
        out[4 + 2 * i] = {-s * hi[u] + s * lo[v], -s * lo[u] + s * hi[v]};
    }
}

} // namespace qor::gfx
