#pragma once
// How the volume-tree broad phase reads its tree items: the proxy behind an
// item, its kind run, and the key each run is sorted by.
#include <cmath>
#include <limits>

#include "phy/BP/CVolTreeBP.h"
#include "phy/col/FixedDir.h"

namespace qor::phy::bp::vt {

inline TVTProxy* ProxyOfItem(const col::VolTree::Item* item) { return static_cast<TVTProxy*>(item->mUser); }

// Static proxies (kind 2) lead a node's list, the others follow.
inline bool InStaticRun(const col::VolTree::Item* item) { return (ProxyOfItem(item)->mFlags & eProxyStatic) != 0; }

// After Update each run of a node is sorted by this key, the fixed volume's
// x minimum, so pair searches sweep along x; a NaN sorts last.
inline float XMin(const col::VolTree::Item* item)
{
    const float v = item->mVol[0].mMin;
    return v == v ? v : std::numeric_limits<float>::infinity();
}

// Appends a plain element, writing it in place while the storage has room:
// the searches append a candidate per pair, and the vector's general
// push_back costs more than the pair's other work.
template <class T> [[gnu::always_inline]] inline bool Append(dtl::svector<T>& v, const T& x)
{
    static_assert(dtl::is_plain_element_v<T>, "written in place as bytes");
    if (v.mSize < v.mCapacity) {
        v.data()[v.mSize++] = x;
        return true;
    }
    return v.push_back(x) != nullptr;
}

// The fixed volume of a proxy's volume, as TSimpleBV3::CastInto gives it.
// A box with finite, ordered bounds takes the short way: each direction's
// projection grows with some coordinates and shrinks with the others, and
// rounding keeps that order, so its range ends are the projections of two
// opposite corners, not the least and greatest of all eight.
inline void CastVolume(const col::TSimpleBV3& bv, col::FixedVol<float>& out)
{
    if (bv.GetKind() == col::TSimpleBV3::eAABB) {
        const GVec3<float>& lo = bv.Box().mMin;
        const GVec3<float>& hi = bv.Box().mMax;
        const bool plain = std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(lo.z) && std::isfinite(hi.x) &&
                           std::isfinite(hi.y) && std::isfinite(hi.z) && lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z;
        if (plain) {
            constexpr float s = col::kFixedDiag;
            out.mRanges[0] = {lo.x, hi.x};
            out.mRanges[1] = {lo.y, hi.y};
            out.mRanges[2] = {lo.z, hi.z};
            out.mRanges[3] = {s * lo.x + s * lo.y, s * hi.x + s * hi.y};
            out.mRanges[4] = {-s * hi.x + s * lo.y, -s * lo.x + s * hi.y};
            out.mRanges[5] = {s * lo.x + s * lo.z, s * hi.x + s * hi.z};
            out.mRanges[6] = {-s * hi.x + s * lo.z, -s * lo.x + s * hi.z};
            out.mRanges[7] = {s * lo.y + s * lo.z, s * hi.y + s * hi.z};
            out.mRanges[8] = {-s * hi.y + s * lo.z, -s * lo.y + s * hi.z};
            return;
        }
    }
    bv.CastInto(out);
}

} // namespace qor::phy::bp::vt
