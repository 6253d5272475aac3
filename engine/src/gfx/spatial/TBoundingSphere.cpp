/*
 * Fits a sphere to a set of points by averaging, and grows a sphere to take in another one.
 */
#include "gfx/spatial/TBoundingSphere.h"

#include <cmath>

#include "numeric/vecmath.h"

namespace qor::gfx {

using numeric::Dot;
using numeric::Length;
using numeric::Scale;
using numeric::Sub;

template <class T> TBoundingSphere<T>::TBoundingSphere(const GVec3<T>* points, unsigned count, unsigned maxIterations)
{
    // count must be at least 1.
    const T k = T(1) / static_cast<T>(count);
    GVec3<T> sum{0, 0, 0};
    for (unsigned i = 0; i < count; ++i) sum = numeric::Add(sum, points[i]);
    const GVec3<T> g = Scale(sum, k);
    mCenter = g;
    mRadius = 0;
    if (maxIterations == 0) {
        T s = 0;
        for (unsigned i = 0; i < count; ++i) s += Length(Sub(points[i], g));
        // The radius is the mean distance, not the largest: points at x = 0, 0 and 3 give centre 1
        // and radius 4/3.
        mRadius = k * s;
        return;
    }
    for (unsigned it = 0; it < maxIterations; ++it) {
        const GVec3<T> c = mCenter;
        T s = 0;
        GVec3<T> u{0, 0, 0};
        for (unsigned i = 0; i < count; ++i) {
            const GVec3<T> d = Sub(points[i], c);
            const T len = Length(d);
            if (len > T(1e-6)) {
                s += len;
                // Sums unit vectors from the points towards the centre. A point at the centre has
                // no direction and is skipped, which avoids dividing by zero.
                u = Sub(u, Scale(d, T(1) / len));
            }
        }
        mRadius = k * s;
        mCenter = numeric::Add(g, Scale(u, mRadius * k));
        if (std::fabs(mCenter.x - c.x) <= T(1e-6) && std::fabs(mCenter.y - c.y) <= T(1e-6) &&
            std::fabs(mCenter.z - c.z) <= T(1e-6))
            break;
    }
}

template <class T> void TBoundingSphere<T>::Add(const TBoundingSphere& other)
{
    const T r1 = mRadius, r2 = other.mRadius;
    const GVec3<T> c1 = mCenter, c2 = other.mCenter;
    const GVec3<T> diff = Sub(c1, c2);
    const T q = Dot(diff, diff);
    if (std::fabs(q) <= T(1e-6)) {
        mRadius = r1 > r2 ? r1 : r2;
        return;
    }
    const T d = std::sqrt(q);
    const GVec3<T> u = Scale(diff, T(1) / d);
    // u runs from c2 to c1, and lower and upper are the outermost ends along it. Centres at x = 0
    // and 4, both of radius 1, give ends 5 and -1, so centre 2 and radius 3. If one sphere holds
    // the other, both ends come from the larger.
    const GVec3<T> lower = r1 > d + r2 ? Sub(c1, Scale(u, r1)) : Sub(c2, Scale(u, r2));
    const GVec3<T> upper = r1 + d > r2 ? numeric::Add(c1, Scale(u, r1)) : numeric::Add(c2, Scale(u, r2));
    mCenter = Scale(numeric::Add(lower, upper), T(0.5));
    mRadius = Length(Sub(upper, mCenter));
}

// The member bodies are visible only here, so another element type needs its own instantiation
// line.
template struct TBoundingSphere<float>;

} // namespace qor::gfx
