/*
 * Describes a convex body by planes whose inside is n.p + w >= 0, and answers point, clipping,
 * extent and boundedness queries on it. Clip and GetFixedVol both collect points and widen an
 * empty set of ranges with them, so their results are extents along the fixed directions, not
 * exact shapes. The position of a plane in the array is also its bit in the mask of IsInside.
 */
#include "phy/col/CConvexPolytope.h"

#include <cmath>
#include <initializer_list>

#include "numeric/vecmath.h"
#include "phy/col/CFixedVolGeoData.h"
#include "phy/col/FixedDir.h"
#include "vyn/Notify.h"

namespace qor::phy::col {

using numeric::Cross;
using numeric::Dot;
using numeric::Xyz;

bool CConvexPolytope::AddPlane(const GVec4<float>& plane)
{
    if (mCount >= kMaxPlanes) return false;
    mPlanes[mCount++] = plane;
    return true;
}

bool CConvexPolytope::IsInside(const GVec3<float>& p, unsigned mask) const
{
    // With no plane to test, nothing limits the body and each point counts as inside.
    if (mCount == 0 || mask == 0) return true;
    // A lone plane is tested for any nonzero mask, whichever bit is set.
    if (mCount == 1) return Dot(Xyz(mPlanes[0]), p) + mPlanes[0].w >= 0;
    for (unsigned i = 0; i < mCount; ++i)
        if ((mask & (1u << i)) && Dot(Xyz(mPlanes[i]), p) + mPlanes[i].w < 0) return false;
    return true;
}

FixedVol<float> CConvexPolytope::Clip(const FixedVol<float>& vol) const
{
    const CFixedVolGeoData geo(vol, kFixedDirCount);
    if (!QOR_CHECK(geo.IsComplete(), "volume too fine for its geometry: left unclipped")) return vol;
    // Two end points per edge: edge s lives at 2s and 2s + 1, and is cut in place by one plane
    // after another.
    GVec3<float> seg[2 * CFixedVolGeoData::kMaxEdges];
    unsigned count = 0;
    geo.GetEdges(seg, count);
    for (unsigned i = 0; i < mCount; ++i) {
        const GVec3<float> n = Xyz(mPlanes[i]);
        const float d = mPlanes[i].w;
        for (unsigned s = 0; s < count; ++s) {
            GVec3<float>& a = seg[2 * s];
            GVec3<float>& b = seg[2 * s + 1];
            float da = Dot(n, a) + d, db = Dot(n, b) + d;
            // Ends within 0.001 of the plane count as lying on it, so they are not moved and the
            // division below never sees two nearly equal distances.
            if (std::fabs(da) <= 0.001f) da = 0;
            if (std::fabs(db) <= 0.001f) db = 0;
            if (da == 0) {
                if (db < 0) b = numeric::Sub(b, numeric::Scale(n, db));
            } else if (db == 0) {
                if (da < 0) a = numeric::Sub(a, numeric::Scale(n, da));
            } else if (da < 0 && db < 0) {
                // An edge wholly outside is flattened onto the plane, not dropped: for n = (1, 0,
                // 0) and d = -2, an end at x = 1 has da = -1 and moves to x = 2. This needs unit
                // normals.
                a = numeric::Sub(a, numeric::Scale(n, da));
                b = numeric::Sub(b, numeric::Scale(n, db));
            } else if ((da < 0) != (db < 0)) {
                const GVec3<float> ab = numeric::Sub(b, a);
                // The signs differ, so the divisor db - da is not zero: da = -1 and db = 3 give t
                // = 0.25. Only the outside end moves to the cut.
                const float t = -da / Dot(n, ab);
                const GVec3<float> cut = numeric::Add(a, numeric::Scale(ab, t));
                if (da < 0)
                    a = cut;
                else
                    b = cut;
            }
        }
    }
    auto out = FixedVol<float>::Empty();
    // A projection on a direction is linear along an edge, so the end points alone give its
    // extremes.
    for (unsigned s = 0; s < 2 * count; ++s) FixedDir::AddToRanges(seg[s], out.mRanges);
    return out;
}

FixedVol<float> CConvexPolytope::GetFixedVol() const
{
    // Tries each triple of planes for a corner. When no corner survives, as with fewer than three
    // planes, the result stays empty.
    auto out = FixedVol<float>::Empty();
    for (unsigned i = 0; i < mCount; ++i)
        for (unsigned j = i + 1; j < mCount; ++j)
            for (unsigned k = j + 1; k < mCount; ++k) {
                const GVec3<float> ni = Xyz(mPlanes[i]), nj = Xyz(mPlanes[j]), nk = Xyz(mPlanes[k]);
                const GVec3<float> jk = Cross(nj, nk), ki = Cross(nk, ni), ij = Cross(ni, nj);
                const float det = Dot(ni, jk);
                // A determinant near zero means the three planes have no single common point.
                if (std::fabs(det) <= 1e-6f) continue;
                const float di = mPlanes[i].w, dj = mPlanes[j].w, dk = mPlanes[k].w;
                // Cramer's rule: normals along x, y and z with w = -1, -2, -3 have determinant 1
                // and meet at (1, 2, 3).
                const GVec3<float> v{-(di * jk.x + dj * ki.x + dk * ij.x) / det,
                                     -(di * jk.y + dj * ki.y + dk * ij.y) / det,
                                     -(di * jk.z + dj * ki.z + dk * ij.z) / det};
                bool inside = true;
                // The three planes that made the corner are skipped, as rounding could put it just
                // outside them.
                for (unsigned m = 0; m < mCount && inside; ++m)
                    if (m != i && m != j && m != k && Dot(Xyz(mPlanes[m]), v) + mPlanes[m].w < 0) inside = false;
                if (inside) FixedDir::AddToRanges(v, out.mRanges);
            }
    return out;
}

bool CConvexPolytope::IsBounded() const
{
    // The body is unbounded exactly when some direction d != 0 has n.d >= 0
    // for every plane. Such a cone, when it exists, has an extreme ray (or
    // a line) along the cross product of two plane normals, so those are the
    // only candidates to try.
    constexpr float kEps = 1e-6f;
    // Fewer than four half-spaces cannot enclose a bounded body.
    if (mCount < 4) return false;
    bool anyPair = false;
    for (unsigned i = 0; i < mCount; ++i)
        for (unsigned j = i + 1; j < mCount; ++j) {
            const GVec3<float> c = Cross(Xyz(mPlanes[i]), Xyz(mPlanes[j]));
            const float len = numeric::Length(c);
            if (len <= kEps) continue;
            anyPair = true;
            const GVec3<float> d = numeric::Scale(c, 1.0f / len);
            // The cross product fixes only a line, so both ways along it are tried.
            for (const float sign : {1.0f, -1.0f}) {
                bool open = true;
                for (unsigned k = 0; k < mCount && open; ++k)
                    if (sign * Dot(Xyz(mPlanes[k]), d) < -kEps) open = false;
                if (open) return false;
            }
        }
    // If no pair gave a direction, all normals are parallel and the body is open sideways.
    return anyPair;
}

} // namespace qor::phy::col
