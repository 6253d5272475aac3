#pragma once
// Volumes the collision tests build from boxes.
#include "phy/col/FixedDir.h"
#include "numeric/vecmath.h"

namespace qortest {

// The fixed volume of the axis-aligned box [lo, hi]: the ranges of its eight corners.
inline qor::phy::col::FixedVol<float> BoxVol(qor::GVec3<float> lo, qor::GVec3<float> hi)
{
    auto v = qor::phy::col::FixedVol<float>::Empty();
    for (unsigned c = 0; c < 8; ++c)
        qor::phy::col::FixedDir::AddToRanges(
            qor::GVec3<float>{(c & 4) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 1) ? hi.z : lo.z}, v.mRanges);
    return v;
}

} // namespace qortest
