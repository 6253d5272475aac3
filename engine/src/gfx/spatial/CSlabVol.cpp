/*
 * Builds, combines and turns volumes described as a bounded list of slabs, each a direction with a
 * range of dot products along it. Intersect merges slabs that share a direction and keeps other
 * slabs only where they cut the other volume, which it learns from the vertex enumeration.
 * operator+ wraps Intersect and reports a result that did not fit instead of returning the
 * failure.
 */
#include "gfx/spatial/CSlabVol.h"

#include <cmath>

#include "gfx/spatial/SlabVertices.h"
#include "phy/col/FixedDir.h"
#include "vyn/Notify.h"

namespace qor::gfx {

CSlabVol::CSlabVol(const TSlab* begin, const TSlab* end) : mCount(0)
{
    const auto n = static_cast<std::uint32_t>(end - begin);
    QOR_NOTIFY_IF_FAILED(n <= kMaxSlabs, 0, "slab volume of %u slabs cut to %u", n, kMaxSlabs);
    for (std::uint32_t i = 0; i < n && i < kMaxSlabs; ++i) mSlabs[mCount++] = begin[i];
}

// Copies just the mCount slabs in use; entries past mCount carry no meaning.
CSlabVol::CSlabVol(const CSlabVol& other) : mCount(other.mCount)
{
    for (std::uint32_t i = 0; i < mCount; ++i) mSlabs[i] = other.mSlabs[i];
}

CSlabVol& CSlabVol::operator=(const CSlabVol& other)
{
    mCount = other.mCount;
    for (std::uint32_t i = 0; i < mCount; ++i) mSlabs[i] = other.mSlabs[i];
    return *this;
}

CSlabVol::CSlabVol(const phy::col::FixedVol<float>& v) : mCount(phy::col::kFixedDirCount)
{
    for (unsigned k = 0; k < phy::col::kFixedDirCount; ++k)
        mSlabs[k] = {phy::col::FixedDir::GetDir(k), v.mRanges[k].mMin, v.mRanges[k].mMax};
}

bool CSlabVol::Append(const TSlab& slab)
{
    if (mCount >= kMaxSlabs) return false;
    mSlabs[mCount++] = slab;
    return true;
}

namespace {

// True when slab s cuts the volume v: some vertex of v lies outside it, or v
// has no vertices at all.
bool Cuts(const TSlab& s, const CSlabVol& v)
{
    // A volume without vertices gives no proof that the slab is redundant, so it counts as cut.
    // The callback returns false at the first vertex outside, which ends the enumeration early.
    bool any = false, outside = false;
    math::detail::ForEachVertex(v, [&](unsigned, unsigned, unsigned, unsigned, const GVec3<float>& p) {
        any = true;
        const float d = s.mDir.x * p.x + s.mDir.y * p.y + s.mDir.z * p.z;
        outside = d < s.mMin || d > s.mMax;
        return !outside;
    });
    return !any || outside;
}

} // namespace

bool CSlabVol::Intersect(const CSlabVol& a, const CSlabVol& b, CSlabVol& out)
{
    // The result is gathered in a local and assigned at the end, so out may be the same object as
    // a or b.
    CSlabVol r;
    bool fits = true;
    // Bit i marks a slab that has already been merged with a parallel one, so the loops below do
    // not add it again.
    std::uint32_t matchedA = 0, matchedB = 0;
    for (std::uint32_t i = 0; i < a.mCount; ++i)
        for (std::uint32_t j = 0; j < b.mCount; ++j) {
            const TSlab& sa = a.mSlabs[i];
            const TSlab& sb = b.mSlabs[j];
            const float t = sa.mDir.x * sb.mDir.x + sa.mDir.y * sb.mDir.y + sa.mDir.z * sb.mDir.z;
            TSlab m = sa;
            if (std::fabs(t - 1) <= 1e-6f) {
                m.mMin = std::fmax(sa.mMin, sb.mMin);
                m.mMax = std::fmin(sa.mMax, sb.mMax);
            } else if (std::fabs(t + 1) <= 1e-6f) {
                // Opposite directions: a range [2, 5] along sb reads as [-5, -2] along sa, so its
                // ends swap and change sign. With sa at [-4, 0] the merged range is [-4, -2].
                m.mMin = std::fmax(sa.mMin, -sb.mMax);
                m.mMax = std::fmin(sa.mMax, -sb.mMin);
            } else {
                continue;
            }
            fits = r.Append(m) && fits;
            matchedA |= 1u << i;
            matchedB |= 1u << j;
        }
    // A slab that holds all vertices of the other volume would not change the intersection, and
    // leaving it out saves room in the fixed array.
    for (std::uint32_t i = 0; i < a.mCount; ++i)
        if (!(matchedA & (1u << i)) && Cuts(a.mSlabs[i], b)) fits = r.Append(a.mSlabs[i]) && fits;
    for (std::uint32_t j = 0; j < b.mCount; ++j)
        if (!(matchedB & (1u << j)) && Cuts(b.mSlabs[j], a)) fits = r.Append(b.mSlabs[j]) && fits;
    out = r;
    return fits;
}

CSlabVol CSlabVol::operator+(const CSlabVol& other) const
{
    CSlabVol r;
    const bool fits = Intersect(*this, other, r);
    QOR_NOTIFY_IF_FAILED(fits, 0, "slab volume intersection needs more than %u slabs", kMaxSlabs);
    return r;
}

CSlabVol operator*(const GMat3x3<float>& m, const CSlabVol& v)
{
    // Only the directions turn. The ranges stay valid for a rotation, since turning both direction
    // and point keeps their dot product; a matrix that scales would need new ranges.
    CSlabVol r(v);
    for (std::uint32_t i = 0; i < r.mCount; ++i) {
        const GVec3<float> d = v.mSlabs[i].mDir;
        r.mSlabs[i].mDir = {m(0, 0) * d.x + m(0, 1) * d.y + m(0, 2) * d.z,
                            m(1, 0) * d.x + m(1, 1) * d.y + m(1, 2) * d.z,
                            m(2, 0) * d.x + m(2, 1) * d.y + m(2, 2) * d.z};
    }
    return r;
}

} // namespace qor::gfx
