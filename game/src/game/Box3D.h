#pragma once
// An axis-aligned box of the rink: the goal volume and the boxes that make
// the goal frame solid for the puck. A plain record.

#include "numeric/vector.h"

namespace qor {

struct TBox3D {
    GVec3<float> mMin;
    GVec3<float> mMax;

    // mMin <= p <= mMax on all three axes, bounds included.
    bool Inside(GVec3<float> p) const
    {
        return p.x >= mMin.x && p.x <= mMax.x && p.y >= mMin.y && p.y <= mMax.y && p.z >= mMin.z && p.z <= mMax.z;
    }
    // Whether `now` is inside; on true, `normal` is the outward normal of the
    // face on the side where `before` lies, tested x, y, z, low face first;
    // (0, 1, 0) when `before` is inside too. `normal` is untouched on false.
    bool Collision(GVec3<float> now, GVec3<float> before, GVec3<float>& normal) const;
};

} // namespace qor
