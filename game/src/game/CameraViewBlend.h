#pragma once
// The camera manager's per-frame view arithmetic: the test that a wanted view
// is finite and the blend of the view toward it, in the numeric library's
// lanes (x, y, z, 0). The scalar forms are the reference: the lane forms give
// their answers bit for bit.

#include "numeric/lanes.h"
#include "numeric/vector.h"

namespace qor {

// Whether all three vectors are finite.
inline bool CameraViewFinite(const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c)
{
    // Joined as integers without branches: a chain of float tests would hold
    // the frame up for as long as the blend takes.
    const auto one = [](float f) { return static_cast<unsigned int>(numeric::IsFiniteBits(f)); };
    const auto finite = [&](const GVec3<float>& v) { return one(v.x) & one(v.y) & one(v.z); };
    return (finite(a) & finite(b) & finite(c)) != 0u;
}

// A blended component under the smallest normal float becomes a zero of its
// sign. Blending toward a zero component (the x and y of an upright up
// vector, a view on the ice) otherwise leaves a subnormal that the blend
// never rounds away, as (1 - w) x it rounds back to itself, and every
// multiplication by a subnormal takes the processor's slow path, frame
// after frame; such a component is far below anything a view can show.
inline float CameraSettled(float v) { return numeric::FlushSubnormal(v); }

// (1 - w) a + w b, each component settled.
inline GVec3<float> CameraBlended(const GVec3<float>& a, const GVec3<float>& b, float w)
{
    return {CameraSettled(numeric::Mix(a.x, b.x, w)), CameraSettled(numeric::Mix(a.y, b.y, w)),
            CameraSettled(numeric::Mix(a.z, b.z, w))};
}

// A vector of the view in lanes. The camera rules write the view just
// before the manager reads it; the numeric library reads it with the widths
// they store it in, so the read is served from the store buffer.
inline numeric::TLanes4 CameraViewLanes(const GVec3<float>& v) { return numeric::LoadLanes3(v); }

// Stored as it is read: x and y together, then z.
inline void CameraStoreView(GVec3<float>& v, numeric::TLanes4 lanes) { numeric::StoreLanes3(v, lanes); }

// CameraViewFinite over three vectors in lanes.
inline bool CameraViewLanesFinite(numeric::TLanes4 a, numeric::TLanes4 b, numeric::TLanes4 c)
{
    return numeric::LanesFinite(a, b, c);
}

// CameraBlended in lanes.
inline numeric::TLanes4 CameraBlendedLanes(numeric::TLanes4 a, numeric::TLanes4 b, float w)
{
    return numeric::LanesFlushSubnormal(numeric::LanesMix(a, b, w));
}

} // namespace qor
