#include "BoxMath.h"
#include "phy/col/BoxVoronoi.h"
#include "phy/col/ContactPoint.h"
#include "phy/col/TestContact.h"

namespace qor::phy::col {

using namespace vec;
using detail::Add;
using detail::Begin;

namespace {

using detail::Clamp;
using detail::ClipSlab;

// Local segment point x, its box point and local normal, as a contact point.
void AddLocal(TContactManifold& m, const TPose& box, const V3& h, const V3& x, const V3& nl, float r, float depth)
{
    Add(m, ToWorld(box, x - r * nl), ToWorld(box, Clamp(x, h)), depth);
}

} // namespace

bool ContactCapsuleVsBox(const V3& c, const V3& u, float r, float L, const TPose& box, const V3& h, TContactManifold& m,
                         TPairCache* /*cache*/)
{
    // No length: the capsule is its sphere (the bisection would divide by L).
    if (!(L > 0.0f)) return ContactSphereVsBox(c, r, box, h, m, nullptr);
    const V3 s = ToLocal(box, c - (L * 0.5f) * u);
    const V3 w = DirToLocal(box, u);
    auto P = [&](float t) { return s + t * w; };

    // 1-2. The axis passing through the box: push out through the face of least depth.
    float t0 = 0.0f, t1 = L;
    if (ClipSlab(s, w, h, 0, t0, t1) && ClipSlab(s, w, h, 1, t0, t1) && ClipSlab(s, w, h, 2, t0, t1)) {
        const V3 pin = P(t0), pout = P(t1);
        int bestK = 0;
        float bestSign = 1.0f, best = 0.0f, bestIn = 0.0f, bestOut = 0.0f;
        for (int f = 0; f < 6; ++f) {
            const int k = f / 2;
            const float sign = (f & 1) ? -1.0f : 1.0f;
            const float dIn = Comp(h, k) - sign * Comp(pin, k);
            const float dOut = Comp(h, k) - sign * Comp(pout, k);
            const float value = std::fmax(dIn, dOut);
            if (f == 0 || value < best) {
                best = value;
                bestK = k;
                bestSign = sign;
                bestIn = dIn;
                bestOut = dOut;
            }
        }
        const V3 nl = bestSign * Unit(bestK);
        Begin(m, DirToWorld(box, nl), r + best);
        auto addThrough = [&](const V3& x) {
            V3 onFace = x;
            SetComp(onFace, bestK, bestSign * Comp(h, bestK));
            Add(m, ToWorld(box, x - r * nl), ToWorld(box, onFace), m.mDepth);
        };
        if (std::fabs(bestIn - bestOut) <= sEpsilonLength) {
            addThrough(pin);
            addThrough(pout);
        } else {
            addThrough(bestIn == best ? pin : pout);
        }
        return true;
    }

    // 3. The closest point by bisection on the sign of the distance's slope.
    auto g = [&](const V3& x, const V3& dir) { return Dot(dir, x - Clamp(x, h)); };
    const V3 pStart = P(0.0f), pEnd = P(L);
    const float g0 = g(pStart, w);
    const float g1 = g(pEnd, w);
    const bool sameSide = (g0 > 0.0f && g1 > 0.0f) || (g0 < 0.0f && g1 < 0.0f) || (g0 == 0.0f && g1 == 0.0f);
    if (!sameSide) {
        const bool forward = g0 < 0.0f && g1 > 0.0f;
        const V3 o = forward ? pStart : pEnd;
        const V3 dir = forward ? w : -w;
        float lo = 0.0f, hi = L;
        V3 x = o;
        const float stop = sEpsilonLength / L;
        for (int step = 0; step < 10; ++step) {
            const float mid = (lo + hi) * 0.5f;
            x = o + mid * dir;
            const float gm = g(x, dir);
            if (gm < 0.0f)
                lo = mid;
            else if (gm > 0.0f)
                hi = mid;
            else
                lo = hi = mid;
            if (!(hi - lo > stop)) break;
        }
        // 4. The closest pair, with two points when the segment runs along a face or edge.
        const V3 q = Clamp(x, h);
        const V3 delta = x - q;
        const float dSq = LengthSq(delta);
        if (dSq >= r * r) return false;
        const float dist = std::sqrt(dSq);
        if (!(dist > 0.0f)) return false; // touching the surface exactly: the segment crossing was missed by the slabs
        const V3 nl = delta * (1.0f / dist);
        Begin(m, DirToWorld(box, nl), r - dist);
        const TBoxVoronoiRegion& region = SBoxVR::Lookup(x, h);
        bool two = false;
        float ta = 0.0f, tb = L;
        if (region.mKind == TBoxVoronoiRegion::eFace && std::fabs(Dot(region.mSigns, w)) < sEpsilonDirection) {
            two = true;
            for (int k = 0; k < 3 && two; ++k)
                if (Comp(region.mSigns, k) == 0.0f) two = ClipSlab(s, w, h, k, ta, tb);
        } else if (region.mKind == TBoxVoronoiRegion::eEdge &&
                   1.0f - std::fabs(Dot(region.mEdgeDir, w)) < sEpsilonDirection) {
            two = true;
            for (int k = 0; k < 3 && two; ++k)
                if (Comp(region.mEdgeDir, k) != 0.0f) two = ClipSlab(s, w, h, k, ta, tb);
        }
        if (two) {
            AddLocal(m, box, h, P(ta), nl, r, m.mDepth);
            AddLocal(m, box, h, P(tb), nl, r, m.mDepth);
        } else {
            AddLocal(m, box, h, x, nl, r, m.mDepth);
        }
        return true;
    }

    // 5. The end points.
    const V3 d0 = pStart - Clamp(pStart, h);
    const V3 d1 = pEnd - Clamp(pEnd, h);
    const float q0 = LengthSq(d0), q1 = LengthSq(d1);
    const float rr = r * r;
    // One point (or both ends, when they lie equally near) pushed out along
    // the direction from the box to the first of them.
    auto fromEnds = [&](const V3& delta, bool both, bool fromEnd) {
        const float len = std::sqrt(LengthSq(delta));
        if (!(len > 0.0f)) return false;
        const V3 nl = delta * (1.0f / len);
        Begin(m, DirToWorld(box, nl), r - len);
        if (both || !fromEnd) AddLocal(m, box, h, pStart, nl, r, m.mDepth);
        if (both || fromEnd) AddLocal(m, box, h, pEnd, nl, r, m.mDepth);
        return true;
    };
    if (std::fabs(q0 - q1) <= sEpsilonLengthSq && std::fmin(q0, q1) < rr) return fromEnds(d0, true, false);
    if (q0 < q1 && q0 < rr) return fromEnds(d0, false, false);
    if (q1 < rr) return fromEnds(d1, false, true);
    return false;
}

} // namespace qor::phy::col
