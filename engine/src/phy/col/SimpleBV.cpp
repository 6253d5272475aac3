/*
 * Implements a bounding volume that is empty, infinite, a sphere, a box or a capsule, with mKind
 * deciding which shape is read. It converts between these shapes, merges two volumes, projects
 * onto an axis, and tests for overlap and against a ray. Overlaps settles empty and infinite
 * volumes first, then passes the pair on in order of kind, so each mixed pair is coded once.
 * Capsules are stored as two end points and a radius, and SegmentOf derives the midpoint,
 * direction and length that several of the tests need. Merging and the early rejection of distant
 * capsule pairs both build on the cast to a box.
 */
#include "phy/col/SimpleBV.h"

#include "phy/col/ColVec.h"
#include "phy/col/FixedDir.h"
#include "phy/col/ProximityQueries.h"
#include "phy/col/TestOverlap.h"
#include "vyn/GuiDebug.h"

namespace qor::phy::col {

using namespace vec;

namespace {

// Below this a swept sphere's segment has no usable direction.
constexpr float kMinSegment = 1e-6f;

struct TSegment {
    V3 mMid;
    V3 mDir; // unit; +z for a segment without length
    // Full distance between the end points, without the round caps. Exactly 0 marks a segment
    // treated as a point, and callers compare against that value.
    float mLength;
};

// End points (0,0,0) and (0,4,0) give middle (0,2,0), direction (0,1,0) and length 4.
TSegment SegmentOf(const TSweptSphere3& s)
{
    const V3 d = s.mP1 - s.mP0;
    const float L = Length(d);
    const V3 mid = (s.mP0 + s.mP1) * 0.5f;
    if (!(L > kMinSegment)) return {mid, {0, 0, 1}, 0.0f};
    return {mid, d * (1.0f / L), L};
}

GAABB<3u> SphereBox(const V3& c, float r) { return {{c.x - r, c.y - r, c.z - r}, {c.x + r, c.y + r, c.z + r}}; }

// The t interval where origin + t dir lies in the sphere; false when none.
bool RaySphere(const V3& o, const V3& d, const V3& c, float r, float& t0, float& t1)
{
    const V3 w = o - c;
    // b is half the usual linear coefficient, so the roots are (-b -+ s) / a. From (0,0,-5) along
    // +z at a sphere of radius 2 about the origin: a = 1, b = -5, k = 21, disc = 4, giving 3 and
    // 7.
    const float a = Dot(d, d), b = Dot(w, d), k = Dot(w, w) - r * r;
    const float disc = b * b - a * k;
    // A ray that just grazes the sphere has disc = 0 and counts as a hit. A direction of zero
    // length is refused before the division.
    if (!(disc >= 0.0f) || !(a > 0.0f)) return false;
    const float s = std::sqrt(disc);
    t0 = (-b - s) / a;
    t1 = (s - b) / a;
    return true;
}

// A pair with a capsule whose boxes lie further apart on an axis than the
// exact tests could round across: those tests (in the box's frame, along
// the segments) would answer no as well, at many times the cost. Most pairs
// a full search meets are far apart. A NaN coordinate is never apart here:
// the exact test decides it as before.
constexpr float kApartMargin = 1e-3f;
// Float rounding grows with the size of the coordinates, so the margin does too: near 1000 it is
// 0.001 + 0.01 = 0.011.
constexpr float kApartRelative = 1e-5f;

bool BoxesApart(const TSimpleBV3& x, const TSimpleBV3& y)
{
    GAABB<3u> a, b;
    x.CastInto(a);
    y.CastInto(b);
    const auto apart = [](float lo1, float hi1, float lo2, float hi2) {
        // Positive when the intervals are separated, whichever comes first: 0..1 and 3..4 give
        // max(3 - 1, 0 - 4) = 2.
        const float gap = std::fmax(lo2 - hi1, lo1 - hi2);
        const float scale =
            std::fmax(std::fmax(std::fabs(lo1), std::fabs(hi1)), std::fmax(std::fabs(lo2), std::fabs(hi2)));
        return gap > kApartMargin + scale * kApartRelative;
    };
    return apart(a.mMin.x, a.mMax.x, b.mMin.x, b.mMax.x) || apart(a.mMin.y, a.mMax.y, b.mMin.y, b.mMax.y) ||
           apart(a.mMin.z, a.mMax.z, b.mMin.z, b.mMax.z);
}

// Expects neither volume to be empty or infinite and x's kind to be no higher than y's. The switch
// relies on that: the sphere case handles three partners, the box case two, and the default only
// capsule against capsule.
bool OverlapsOrdered(const TSimpleBV3& x, const TSimpleBV3& y)
{
    // x has the lower kind, so y is the capsule of any pair that has one.
    if (y.GetKind() == TSimpleBV3::eSweptSphere && BoxesApart(x, y)) return false;
    switch (x.GetKind()) {
    case TSimpleBV3::eSphere: {
        const GSphere<3u>& s = x.Sphere();
        if (y.GetKind() == TSimpleBV3::eSphere) {
            const float rr = s.mRadius + y.Sphere().mRadius;
            return LengthSq(s.mCenter - y.Sphere().mCenter) <= rr * rr;
        }
        if (y.GetKind() == TSimpleBV3::eAABB) {
            const GAABB<3u>& b = y.Box();
            // Clamping the centre to the box gives the box point nearest to it, or the centre
            // itself when it lies inside.
            const V3 q{std::fmax(b.mMin.x, std::fmin(b.mMax.x, s.mCenter.x)),
                       std::fmax(b.mMin.y, std::fmin(b.mMax.y, s.mCenter.y)),
                       std::fmax(b.mMin.z, std::fmin(b.mMax.z, s.mCenter.z))};
            // Strict, so a sphere that only touches the box does not overlap it, while two
            // touching spheres above do.
            return LengthSq(q - s.mCenter) < s.mRadius * s.mRadius;
        }
        const TSegment seg = SegmentOf(y.Swept());
        return OverlapSphereVsCapsule(s.mCenter, s.mRadius, seg.mMid, seg.mDir, y.Swept().mRadius, seg.mLength);
    }
    case TSimpleBV3::eAABB: {
        const GAABB<3u>& b = x.Box();
        const V3 m = (b.mMin + b.mMax) * 0.5f, h = (b.mMax - b.mMin) * 0.5f;
        if (y.GetKind() == TSimpleBV3::eAABB) {
            const GAABB<3u>& c = y.Box();
            const V3 m2 = (c.mMin + c.mMax) * 0.5f, h2 = (c.mMax - c.mMin) * 0.5f;
            // Boxes overlap when, on each axis, the centres are no further apart than the two half
            // extents together; touching counts.
            return std::fabs(m.x - m2.x) <= h.x + h2.x && std::fabs(m.y - m2.y) <= h.y + h2.y &&
                   std::fabs(m.z - m2.z) <= h.z + h2.z;
        }
        const TSegment seg = SegmentOf(y.Swept());
        // Identity rotation with the box centre as translation, because the capsule test takes a
        // box in a general frame.
        const GMat3x4<float> frame{{1, 0, 0, m.x, 0, 1, 0, m.y, 0, 0, 1, m.z}};
        return OverlapCapsuleVsBox(seg.mMid, seg.mDir, y.Swept().mRadius, seg.mLength, frame, h, nullptr);
    }
    default: {
        const TSweptSphere3& a = x.Swept();
        const TSweptSphere3& b = y.Swept();
        float s, t;
        ESegmentFeature f1, f2;
        const V3 da = a.mP1 - a.mP0, db = b.mP1 - b.mP0;
        // The whole end-to-end vectors are passed, not unit directions, so s and t can scale da
        // and db directly below.
        ClosestPointsSegment2Segment(a.mP0, da, b.mP0, db, s, t, f1, f2);
        const float rr = a.mRadius + b.mRadius;
        return LengthSq((a.mP0 + s * da) - (b.mP0 + t * db)) < rr * rr;
    }
    }
}

} // namespace

// The margin is added on every side, so a box 2 wide extended by 0.5 becomes 3 wide. Empty and
// infinite volumes stay as they are.
void TSimpleBV3::Extend(float margin)
{
    switch (mKind) {
    case eAABB: {
        GAABB<3u>& b = mU.mBox;
        const V3 m = (b.mMin + b.mMax) * 0.5f, h = (b.mMax - b.mMin) * 0.5f;
        const V3 e{h.x + margin, h.y + margin, h.z + margin};
        b.mMin = m - e;
        b.mMax = m + e;
        break;
    }
    case eSphere: mU.mSphere.mRadius += margin; break;
    case eSweptSphere: mU.mSwept.mRadius += margin; break;
    default: break;
    }
}

void TSimpleBV3::CastInto(GAABB<3u>& out) const
{
    switch (mKind) {
    // The result is finite, so code that needs an infinite volume to cover everything must check
    // the kind before casting, as Overlaps and Include do.
    case eInfinite: out = {{-1000, -1000, -1000}, {1000, 1000, 1000}}; break;
    case eSphere: out = SphereBox(mU.mSphere.mCenter, mU.mSphere.mRadius); break;
    case eAABB: out = mU.mBox; break;
    case eSweptSphere: {
        const TSweptSphere3& s = mU.mSwept;
        const V3 m = (s.mP0 + s.mP1) * 0.5f, half = (s.mP1 - s.mP0) * 0.5f;
        // The absolute value is needed because mP1 may lie below mP0 on an axis. End points
        // (0,0,0) and (4,-2,0) with radius 1 give middle (2,-1,0) and e = (3,2,1), so the box runs
        // from (-1,-3,-1) to (5,1,1).
        const V3 e{std::fabs(half.x) + s.mRadius, std::fabs(half.y) + s.mRadius, std::fabs(half.z) + s.mRadius};
        out = {m - e, m + e};
        break;
    }
    // An empty volume becomes a point at the origin, not an inverted box. Merging that point would
    // drag the result towards the origin, which is why Include checks for eEmpty first.
    default: out = {{0, 0, 0}, {0, 0, 0}}; break;
    }
}

void TSimpleBV3::CastInto(GSphere<3u>& out) const
{
    switch (mKind) {
    case eInfinite: out = {{0, 0, 0}, 1000.0f}; break;
    case eSphere: out = mU.mSphere; break;
    case eAABB: {
        const GAABB<3u>& b = mU.mBox;
        // The radius is half the diagonal, so the sphere reaches the corners: a box of 2 by 4 by 4
        // gives sqrt(1 + 4 + 4) = 3.
        out = {(b.mMin + b.mMax) * 0.5f, Length((b.mMax - b.mMin) * 0.5f)};
        break;
    }
    case eSweptSphere: {
        const TSweptSphere3& s = mU.mSwept;
        out = {(s.mP0 + s.mP1) * 0.5f, s.mRadius + Length(s.mP1 - s.mP0) * 0.5f};
        break;
    }
    default: out = {{0, 0, 0}, 0.0f}; break;
    }
}

void TSimpleBV3::CastInto(TSweptSphere3& out) const
{
    switch (mKind) {
    case eInfinite: out = {{0, 0, 0}, {0, 0, 0.2f}, 1000.0f}; break;
    case eSphere:
    case eAABB: {
        GSphere<3u> s;
        // Resolves to the sphere overload, so a box goes through its enclosing sphere and the
        // resulting capsule is looser than the box.
        CastInto(s);
        const V3 dz{0, 0, 0.1f};
        // The end points are kept 0.2 apart along z, long enough for SegmentOf to find a real
        // direction.
        out = {s.mCenter - dz, s.mCenter + dz, s.mRadius};
        break;
    }
    case eSweptSphere: out = mU.mSwept; break;
    default: out = {{0, 0, 0}, {0, 0, 0.1f}, 0.0f}; break;
    }
}

void TSimpleBV3::CastInto(FixedVol<float>& out) const
{
    switch (mKind) {
    case eInfinite:
        for (auto& r : out.mRanges) r = {-1000.0f, 1000.0f};
        break;
    case eSphere:
    case eSweptSphere: {
        // A capsule starts out as the sphere about mP0; the sphere about mP1 is merged in further
        // down.
        const V3 c = mKind == eSphere ? mU.mSphere.mCenter : mU.mSwept.mP0;
        const float r = mKind == eSphere ? mU.mSphere.mRadius : mU.mSwept.mRadius;
        float p[kFixedDirCount];
        FixedDir::Project(c, p);
        for (unsigned k = 0; k < kFixedDirCount; ++k) out.mRanges[k] = {p[k] - r, p[k] + r};
        if (mKind == eSweptSphere) {
            FixedDir::Project(mU.mSwept.mP1, p);
            for (unsigned k = 0; k < kFixedDirCount; ++k) {
                // The capsule is the hull of its two end spheres, so on each direction its range
                // is the union of theirs.
                out.mRanges[k].Add(p[k] - r);
                out.mRanges[k].Add(p[k] + r);
            }
        }
        break;
    }
    case eAABB: {
        // The ranges must start empty, or values already in out would be merged with the corners.
        for (auto& r : out.mRanges) r = Range<float>::Empty();
        const GAABB<3u>& b = mU.mBox;
        // The three bits of c choose max or min for x, y and z: c = 5 is max x, min y, max z.
        for (unsigned c = 0; c < 8; ++c)
            FixedDir::AddToRanges(
                V3{(c & 4) ? b.mMax.x : b.mMin.x, (c & 2) ? b.mMax.y : b.mMin.y, (c & 1) ? b.mMax.z : b.mMin.z},
                out.mRanges);
        break;
    }
    default:
        for (auto& r : out.mRanges) r = Range<float>::Empty();
        break;
    }
}

V3 TSimpleBV3::GetCenter() const
{
    switch (mKind) {
    case eSphere: return mU.mSphere.mCenter;
    case eAABB: return (mU.mBox.mMin + mU.mBox.mMax) * 0.5f;
    case eSweptSphere: return (mU.mSwept.mP0 + mU.mSwept.mP1) * 0.5f;
    default: return {0, 0, 0};
    }
}

// Grows this volume to cover the other. Empty leaves the other operand unchanged and infinite
// absorbs everything. Two spheres normally become a capsule, and the remaining pairs become a box,
// even two capsules. The resulting shape therefore depends on the order in which volumes are
// merged.
void TSimpleBV3::Include(const TSimpleBV3& other)
{
    if (mKind == eEmpty) {
        *this = other;
        return;
    }
    if (other.mKind == eEmpty) return;
    if (mKind == eInfinite || other.mKind == eInfinite) {
        *this = TSimpleBV3(TInfiniteBV{});
        return;
    }
    if (mKind == eSphere && other.mKind == eSphere) {
        const GSphere<3u> a = mU.mSphere, b = other.mU.mSphere;
        // A capsule has one radius for both ends, so the larger is used: radii 1 and 3 give a
        // capsule of radius 3.
        const float r = std::fmax(a.mRadius, b.mRadius);
        // Compares squared distance, so centres up to 0.001 apart keep the sphere form instead of
        // making a capsule with hardly any length.
        if (LengthSq(a.mCenter - b.mCenter) > 1e-6f)
            *this = TSimpleBV3(TSweptSphere3{a.mCenter, b.mCenter, r});
        else
            mU.mSphere.mRadius = r;
        return;
    }
    GAABB<3u> a, b;
    CastInto(a);
    other.CastInto(b);
    *this = TSimpleBV3(
        GAABB<3u>{{std::fmin(a.mMin.x, b.mMin.x), std::fmin(a.mMin.y, b.mMin.y), std::fmin(a.mMin.z, b.mMin.z)},
                  {std::fmax(a.mMax.x, b.mMax.x), std::fmax(a.mMax.y, b.mMax.y), std::fmax(a.mMax.z, b.mMax.z)}});
}

// Returns the interval covered along a, measured from origin. The radius is added unscaled, so a
// must have unit length for spheres and capsules to come out right.
TIntervalMinMax TSimpleBV3::ProjectOnAxis(const V3& origin, const V3& a) const
{
    switch (mKind) {
    case eInfinite: return {-1000000.0f, 1000000.0f};
    case eSphere: {
        const float t = Dot(mU.mSphere.mCenter - origin, a);
        return {t - mU.mSphere.mRadius, t + mU.mSphere.mRadius};
    }
    case eAABB: {
        const GAABB<3u>& b = mU.mBox;
        const V3 m = (b.mMin + b.mMax) * 0.5f, h = (b.mMax - b.mMin) * 0.5f;
        const float t = Dot(m - origin, a);
        // Absolute values pick the furthest corner whatever the signs in a: h = (1,2,3) on a =
        // (0.6,-0.8,0) reaches 0.6 + 1.6 = 2.2.
        const float e = h.x * std::fabs(a.x) + h.y * std::fabs(a.y) + h.z * std::fabs(a.z);
        return {t - e, t + e};
    }
    case eSweptSphere: {
        const TSegment seg = SegmentOf(mU.mSwept);
        const float t = Dot(seg.mMid - origin, a);
        // The half length counts only as far as the capsule points along a; the radius counts in
        // full in any direction.
        const float e = mU.mSwept.mRadius + (seg.mLength * 0.5f) * std::fabs(Dot(a, seg.mDir));
        return {t - e, t + e};
    }
    // A minimum above the maximum marks an interval that holds nothing.
    default: return {0.0f, -1.0f};
    }
}

bool TSimpleBV3::Overlaps(const TSimpleBV3& other) const
{
    // This must come before the infinite check, so that an empty volume does not overlap even an
    // infinite one.
    if (mKind == eEmpty || other.mKind == eEmpty) return false;
    if (mKind == eInfinite || other.mKind == eInfinite) return true;
    return mKind <= other.mKind ? OverlapsOrdered(*this, other) : OverlapsOrdered(other, *this);
}

// Distances are multiples of d, limited to 0..length. Use out only after a true result: on a miss
// it may be untouched, inverted or partly narrowed.
bool TSimpleBV3::TestRay(const V3& o, const V3& d, float length, TIntervalMinMax& out) const
{
    switch (mKind) {
    case eInfinite: out = {0.0f, length}; return true;
    case eSphere: {
        float t0, t1;
        if (!RaySphere(o, d, mU.mSphere.mCenter, mU.mSphere.mRadius, t0, t1)) return false;
        if (!(t0 <= length && t1 >= 0.0f)) return false;
        // A ray starting inside the sphere has a negative t0, so its interval begins at 0.
        out = {std::fmax(t0, 0.0f), std::fmin(t1, length)};
        return true;
    }
    case eAABB: {
        const GAABB<3u>& b = mU.mBox;
        const V3 m = (b.mMin + b.mMax) * 0.5f, h = (b.mMax - b.mMin) * 0.5f;
        out = {0.0f, length};
        for (int i = 0; i < 3; ++i) {
            const float delta = Comp(o, i) - Comp(m, i);
            const float di = Comp(d, i), hi = Comp(h, i);
            // Nearly parallel to this pair of faces, the division would blow up. The ray then
            // stays between them or outside them, and the origin decides which.
            if (std::fabs(di) < 0.001f) {
                if (std::fabs(delta) > hi) {
                    out = {0.0f, -1.0f};
                    return false;
                }
                continue;
            }
            // Entry and exit for one pair of faces: hi = 1, delta = -5, di = 1 give 4 and 6. A
            // negative di swaps them, hence the min and max below.
            const float ta = (-hi - delta) / di, tb = (hi - delta) / di;
            out.mMin = std::fmax(out.mMin, std::fmin(ta, tb));
            out.mMax = std::fmin(out.mMax, std::fmax(ta, tb));
            if (out.mMax < out.mMin) return false;
        }
        return true;
    }
    case eSweptSphere: {
        out = {0.0f, length};
        const TSegment seg = SegmentOf(mU.mSwept);
        const float r = mU.mSwept.mRadius;
        auto endSphere = [&](const V3& c) {
            float t0, t1;
            return RaySphere(o, d, c, r, t0, t1) && t0 <= length && t1 >= 0.0f;
        };
        // Ends that coincide: the sphere about them.
        if (seg.mLength == 0.0f) return endSphere(seg.mMid);
        const V3& u = seg.mDir;
        const float so = Dot(u, o - seg.mMid);
        const V3 wPerp = o - (seg.mMid + so * u);
        // Taking out the part along the axis leaves a circle test in the plane across it, which
        // stands for an unbounded cylinder. The end caps lie inside that cylinder, so missing it
        // means missing the capsule.
        const V3 dPerp = d - Dot(u, d) * u;
        const float a = Dot(dPerp, dPerp), b = Dot(dPerp, wPerp), k = Dot(wPerp, wPerp) - r * r;
        const float disc = b * b - a * k;
        if (!(disc >= 0.0f)) return false;
        float t0, t1;
        if (a > 0.0f) {
            const float s = std::sqrt(disc);
            t0 = (-b - s) / a;
            t1 = (s - b) / a;
        } else {
            // Along the axis: inside the cylinder everywhere or nowhere.
            if (k > 0.0f) return false;
            t0 = 0.0f;
            t1 = length;
        }
        if (t0 > length || t1 < 0.0f) return false;
        if (t0 < 0.0f) t0 = 0.0f;
        // Position along the axis where the ray enters the cylinder, or of its origin if that is
        // already inside. Between the two ends this is a hit on the side.
        const float s = Dot(u, (o + t0 * d) - seg.mMid);
        const float half = seg.mLength * 0.5f;
        if (s >= -half && s <= half) return true;
        // Entering beyond an end, the ray can only get into the capsule through the cap at that
        // end, so one sphere test settles it.
        return endSphere(s < -half ? seg.mMid - half * u : seg.mMid + half * u);
    }
    default: out = {0.0f, -1.0f}; return false;
    }
}

void DrawSimpleBV(vyn::dbg::IGuiDebugObj* debug, const TSimpleBV3& v, const GVec4<float>& colour, float detail)
{
    if (!debug) return;
    // Detail 0 still gives 4 subdivisions, and detail 1 gives 10.
    const int n = static_cast<int>(detail * 6.0f) + 4;
    const GVec4<float> none{0, 0, 0, 0};
    switch (v.GetKind()) {
    case TSimpleBV3::eSphere: debug->DrawSphere(v.Sphere().mCenter, v.Sphere().mRadius, n, n, colour, none); break;
    case TSimpleBV3::eAABB: debug->DrawAABB(v.Box().mMin, v.Box().mMax, colour, none); break;
    case TSimpleBV3::eSweptSphere: {
        const TSegment seg = SegmentOf(v.Swept());
        if (seg.mLength == 0.0f) {
            debug->DrawSphere(seg.mMid, v.Swept().mRadius, n, n, colour, none);
            break;
        }
        // The segment direction becomes the frame's y axis, and x = y x z completes a right-handed
        // set. The vectors fill the columns of the matrix, with the midpoint last.
        const V3 y = seg.mDir;
        const V3 z = AnyPerpendicular(y);
        const V3 x = Cross(y, z);
        const GMat3x4<float> frame{{x.x, y.x, z.x, seg.mMid.x, x.y, y.y, z.y, seg.mMid.y, x.z, y.z, z.z, seg.mMid.z}};
        debug->DrawCapsule(frame, v.Swept().mRadius, seg.mLength, n, n, colour, none);
        break;
    }
    default: break;
    }
}

} // namespace qor::phy::col
