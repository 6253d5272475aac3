#pragma once
// The bounding volume every collidable entity reports: one of an unbounded
// volume, a sphere, an axis-aligned box or a swept sphere (a capsule between
// two points), or empty. It converts between the kinds, grows to include
// another volume, tests overlap with any other volume and intersects rays.
//
// A swept sphere whose two points coincide has no direction: every operation
// treats it as the sphere about that point.

#include "numeric/vector.h"
#include "phy/col/FixedVol.h"

namespace qor::vyn::dbg {
class IGuiDebugObj;
}

namespace qor::phy::col {

struct TInfiniteBV {};

template <unsigned N> struct GSphere {
    GVec3<float> mCenter;
    float mRadius;
};

template <unsigned N> struct GAABB {
    GVec3<float> mMin;
    GVec3<float> mMax;
};

struct TSweptSphere3 {
    GVec3<float> mP0;
    GVec3<float> mP1;
    float mRadius;
};

struct TIntervalMinMax {
    float mMin;
    float mMax;
};

class TSimpleBV3 {
public:
    enum EKind : unsigned { eInfinite = 0, eSphere = 1, eAABB = 2, eSweptSphere = 3, eEmpty = 4 };

    TSimpleBV3() = default;
    TSimpleBV3(const TInfiniteBV&) : mKind(eInfinite) {}
    TSimpleBV3(const GSphere<3u>& s) : mKind(eSphere) { mU.mSphere = s; }
    TSimpleBV3(const GAABB<3u>& b) : mKind(eAABB) { mU.mBox = b; }
    TSimpleBV3(const TSweptSphere3& s) : mKind(eSweptSphere) { mU.mSwept = s; }

    unsigned GetKind() const { return mKind; }
    const GSphere<3u>& Sphere() const { return mU.mSphere; }
    const GAABB<3u>& Box() const { return mU.mBox; }
    const TSweptSphere3& Swept() const { return mU.mSwept; }

    void Extend(float margin);
    void CastInto(GAABB<3u>& out) const;
    void CastInto(GSphere<3u>& out) const;
    void CastInto(TSweptSphere3& out) const;
    void CastInto(FixedVol<float>& out) const;
    GVec3<float> GetCenter() const;
    void Include(const TSimpleBV3& other);
    // The interval of the volume along the unit axis, measured from origin.
    TIntervalMinMax ProjectOnAxis(const GVec3<float>& origin, const GVec3<float>& axis) const;
    bool Overlaps(const TSimpleBV3& other) const;
    // Whether origin + t dir, t in [0, length], meets the volume; out is the
    // interval found (see each kind's rule).
    bool TestRay(const GVec3<float>& origin, const GVec3<float>& dir, float length, TIntervalMinMax& out) const;

private:
    union UData {
        GSphere<3u> mSphere;
        GAABB<3u> mBox;
        TSweptSphere3 mSwept;
    };
    UData mU{};
    unsigned mKind = eEmpty;
};

// Draws the volume with a detail-dependent number of segments; unbounded and
// empty volumes, and a null debug object, draw nothing.
void DrawSimpleBV(vyn::dbg::IGuiDebugObj* debug, const TSimpleBV3& volume, const GVec4<float>& colour, float detail);

} // namespace qor::phy::col
