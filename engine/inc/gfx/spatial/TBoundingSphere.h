#pragma once
// Bounding sphere: centre and radius.

#include "numeric/vector.h"

namespace qor::gfx {

template <class T> struct TBoundingSphere {
    GVec3<T> mCenter;
    T mRadius;

    TBoundingSphere() = default;
    TBoundingSphere(const GVec3<T>& c, T r) : mCenter(c), mRadius(r) {}
    // Least-squares fit to `count` points (not an enclosing sphere: the radius
    // is the mean distance of the points from the centre). Starts at the
    // centroid and refines at most maxIterations times; with 0 iterations the
    // centre is the centroid and the radius the mean distance from it. No
    // points give a non-finite sphere.
    TBoundingSphere(const GVec3<T>* points, unsigned count, unsigned maxIterations);

    // Grows to the smallest sphere enclosing this one and other.
    void Add(const TBoundingSphere& other);
};

extern template struct TBoundingSphere<float>;

} // namespace qor::gfx
