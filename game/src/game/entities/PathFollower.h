#pragma once
// What an entity carries to travel along a path of the wave: the path (not
// owned; the wave keeps its paths) and the point where following starts.

#include "numeric/vector.h"

namespace qor {

struct TPolyline;

class IPathFollower {
public:
    // Takes `path` and starts at its point nearest to `from` in the ice
    // plane: the first of equally near points, point 0 when none lies within
    // 100 units. A null or empty path starts at 0.
    void SetPath(TPolyline* path, GVec3<float> from);
    // The point at path position t >= 0: between points i = trunc(t) and
    // i + 1 by the fraction. With `loop` the indices wrap; without, both stop
    // at the last point. A null or empty path gives the origin.
    [[nodiscard]] GVec3<float> GetPathInterpolatedPoint(float t, bool loop) const;

    TPolyline* mPath = nullptr;
    float mPathIndex = 0.0f;
};

} // namespace qor
