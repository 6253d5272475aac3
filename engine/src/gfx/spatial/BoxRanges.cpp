#include "gfx/spatial/BoxRanges.h"

#include <cmath>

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
template <class F>
void FromCorners(const GVec3<float>& a, const GVec3<float>& b, F place, Range<float>* out)
{
    GVec3<float> corners[8];
    for (unsigned c = 0; c < 8; ++c)
        corners[c] = place(GVec3<float>{(c & 4) ? b.x : a.x, (c & 2) ? b.y : a.y, (c & 1) ? b.z : a.z});
    for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k)
        out[k] = Range<float>::Empty();
    phy::col::FixedDir::AddPointsToRanges(corners, 8, out);
}

} // namespace

void TurnedBoxRanges(const GMat3x3<float>& rot, const GVec3<float>& pos, const GVec3<float>& a,
                     const GVec3<float>& b, Range<float>* out)
{
    const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, t[3] = {pos.x, pos.y, pos.z};
    float size[3];  // per world axis: |pos| and the box's reach through the turn
    float lo[3], hi[3];
    // Zero when the box's bounds are finite, else NaN (the size's maximum
    // would drop a NaN bound).
    float probe = 0.f;
    for (unsigned j = 0; j < 3; ++j)
        probe += (pa[j] - pa[j]) + (pb[j] - pb[j]);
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
    for (unsigned r = 0; r < 3; ++r)
        out[r] = {lo[r], hi[r]};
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
            a, b, [&pos](const GVec3<float>& p) { return GVec3<float>{p.x + pos.x, p.y + pos.y, p.z + pos.z}; }, out);
        return;
    }
    // A corner's projection is a rounded sum of one term per axis, each term
    // growing (or, negated, falling) with that axis's coordinate alone: its
    // extremes come from the axes' extremes.
    for (unsigned r = 0; r < 3; ++r)
        out[r] = {lo[r], hi[r]};
    for (unsigned i = 0; i < 3; ++i) {
        const unsigned u = kU[i], v = kV[i];
        out[3 + 2 * i] = {s * lo[u] + s * lo[v], s * hi[u] + s * hi[v]};
        out[4 + 2 * i] = {-s * hi[u] + s * lo[v], -s * lo[u] + s * hi[v]};
    }
}

} // namespace qor::gfx
