#include "gfx/gui/GuiDebugTessellation.h"

#include <cmath>
#include <cstdint>

namespace qor::gfx {

namespace {

using TInstance = CObjectCache::TInstance;
using Vec2 = GVec2<float>;
using Vec3 = GVec3<float>;

constexpr std::uint64_t kMax = CObjectCache::kMaxShapeVertices;

bool Visible(const GVec4<float>& color) { return color.w > 0.0f; } // NaN is not visible

// Makes room for exactly the shape's vertices, so that the appends after it
// cannot fail. False when the shape is too large or the storage cannot be
// had; the record is then left empty.
bool Reserve(TInstance& record, std::uint64_t lines, std::uint64_t planes, std::uint64_t colors = 0)
{
    if (lines > kMax || planes > kMax || colors > kMax) return false;
    return record.mLines.reserve(static_cast<std::uint32_t>(lines)) &&
           record.mPlanes.reserve(static_cast<std::uint32_t>(planes)) &&
           record.mColors.reserve(static_cast<std::uint32_t>(colors));
}

// Whether a shape of revolution of `parts` parts can be built: at least one
// band and two meridians to divide by, and its vertices within the bound
// (checked before the profile is built). Bounding the counts one by one
// first keeps their products far inside 64 bits.
bool CountsFit(int parts, int bands, int meridians)
{
    if (bands < 1 || meridians < 2 || std::uint64_t(bands) >= kMax || std::uint64_t(meridians) > kMax) return false;
    const std::uint64_t n = std::uint64_t(bands);
    const std::uint64_t m = std::uint64_t(meridians);
    const std::uint64_t p = std::uint64_t(parts);
    return 2 * m * p * (n + 1) <= kMax && 6 * (m - 1) * p * n <= kMax;
}

// A profile point (ρ, y) turned to the meridian whose cosine and sine are c, s.
Vec3 OnMeridian(const Vec2& point, float c, float s) { return {point.x * c, point.y, point.x * s}; }

float MeridianAngle(int i, int meridians) { return (float(i) * kDebugTwoPi) / float(meridians - 1); }

// Profile points (ρ, y): the parts one after the other, bands + 1 points each.
// Room for `parts` parts is reserved by the caller.
using TProfile = dtl::svector<Vec2>;

// Outline and fill of a profile turned about the y axis. Every meridian runs
// from the origin through all profile points (a zero-length segment where one
// part meets the next), and each slice between two meridians gets bands quads
// per part, from point k to k + 1.
void Revolve(TInstance& record, const TProfile& profile, int parts, int bands, int meridians)
{
    const std::uint64_t n = std::uint64_t(bands);
    const std::uint64_t m = std::uint64_t(meridians);
    const std::uint64_t p = std::uint64_t(parts);
    if (!Reserve(record, 2 * m * p * (n + 1), 6 * (m - 1) * p * n)) return;
    const std::uint32_t points = profile.size();
    for (int i = 0; i < meridians; ++i) {
        const float theta = MeridianAngle(i, meridians);
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        Vec3 previous(0.0f, 0.0f, 0.0f);
        for (std::uint32_t q = 0; q < points; ++q) {
            const Vec3 point = OnMeridian(profile[q], c, s);
            CObjectCache::AddLine(&record, previous, point);
            previous = point;
        }
    }
    const std::uint32_t perPart = static_cast<std::uint32_t>(n + 1);
    for (int i = 0; i + 1 < meridians; ++i) {
        const float theta0 = MeridianAngle(i, meridians);
        const float theta1 = MeridianAngle(i + 1, meridians);
        const float c0 = std::cos(theta0);
        const float s0 = std::sin(theta0);
        const float c1 = std::cos(theta1);
        const float s1 = std::sin(theta1);
        for (std::uint32_t first = 0; first < points; first += perPart) {
            for (std::uint32_t k = first; k + 1 < first + perPart; ++k) {
                CObjectCache::AddPlane(&record, OnMeridian(profile[k], c0, s0), OnMeridian(profile[k + 1], c0, s0),
                                       OnMeridian(profile[k + 1], c1, s1), OnMeridian(profile[k], c1, s1));
            }
        }
    }
}

// Rings of a flat disc from the axis (k = 0) out to the rim (k = n), spaced
// like the outline of a hemisphere seen along its axis.
float DiscRingOut(float radius, int k, int n)
{
    const float u = 1.0f - float(k) / float(n);
    return radius * std::sqrt(1.0f - u * u);
}
// The same rings from the rim (k = 0) in to the axis (k = n).
float DiscRingIn(float radius, int k, int n)
{
    const float u = float(k) / float(n);
    return radius * std::sqrt(1.0f - u * u);
}

bool StartProfile(TProfile& profile, int parts, int bands)
{
    return profile.reserve(static_cast<std::uint32_t>(std::uint64_t(parts) * (std::uint64_t(bands) + 1)));
}

// Appends within the reserved room; cannot fail.
void AddPoint(TProfile& profile, float rho, float y) { (void)profile.push_back(Vec2(rho, y)); }

// Corners of a box as the axis-aligned box numbers them: the face z = min.z
// counter-clockwise from min (c0 to c3), then the face z = max.z from max
// (c4 to c7).
void AlignedCorners(const Vec3& lo, const Vec3& hi, Vec3* c)
{
    c[0] = Vec3(lo.x, lo.y, lo.z);
    c[1] = Vec3(lo.x, hi.y, lo.z);
    c[2] = Vec3(hi.x, hi.y, lo.z);
    c[3] = Vec3(hi.x, lo.y, lo.z);
    c[4] = Vec3(hi.x, hi.y, hi.z);
    c[5] = Vec3(lo.x, hi.y, hi.z);
    c[6] = Vec3(lo.x, lo.y, hi.z);
    c[7] = Vec3(hi.x, lo.y, hi.z);
}

constexpr int kAlignedEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {1, 5}, {2, 4}, {0, 6}, {3, 7}};
constexpr int kAlignedFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {1, 0, 6, 5},
                                     {3, 2, 4, 7}, {2, 1, 5, 4}, {0, 3, 7, 6}};

// The min/max box numbers corner k by its bits: x from max when bit 2 is
// set, y when bit 1 is, z when bit 0 is.
constexpr int kBitEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                  {7, 6}, {6, 4}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};
constexpr int kBitFaces[6][4] = {{1, 0, 2, 3}, {4, 5, 7, 6}, {3, 2, 6, 7}, {4, 0, 1, 5}, {5, 1, 3, 7}, {2, 0, 4, 6}};

void AddEdges(TInstance& record, const Vec3* c, const int (&edges)[12][2])
{
    for (const auto& e : edges) CObjectCache::AddLine(&record, c[e[0]], c[e[1]]);
}

} // namespace

void TessellateRuler(TInstance& record, const CObjectCache::TRulerKey& key)
{
    const std::uint64_t ticks = std::uint64_t(key.mCount) + 1;
    if (2 * (ticks + 1) > kMax) return;
    // A majorEvery of 0 has no multiples but tick 0.
    const std::uint64_t majors = key.mMajorEvery == 0 ? 1 : key.mCount / key.mMajorEvery + 1;
    const bool minorOn = Visible(key.mMinorColor);
    const bool majorOn = Visible(key.mMajorColor);
    const bool lineOn = Visible(key.mLineColor);
    const std::uint64_t segments = (minorOn ? ticks - majors : 0) + (majorOn ? majors : 0) + (lineOn ? 1 : 0);
    if (!Reserve(record, 2 * segments, 0, 2 * segments)) return;
    // Ticks run across the step: its components exchanged.
    const Vec2 step = key.mStep;
    Vec2 cur(0.0f, 0.0f);
    for (std::uint64_t i = 0; i < ticks; ++i) {
        const bool major = key.mMajorEvery == 0 ? i == 0 : i % key.mMajorEvery == 0;
        if (major && majorOn) {
            CObjectCache::AddLine(&record, cur, Vec2(cur.x + (step.y + step.y), cur.y + (step.x + step.x)),
                                  key.mMajorColor);
        } else if (!major && minorOn) {
            CObjectCache::AddLine(&record, cur, Vec2(cur.x + step.y, cur.y + step.x), key.mMinorColor);
        }
        cur = Vec2(cur.x + step.x, cur.y + step.y);
    }
    if (lineOn) {
        CObjectCache::AddLine(&record, Vec2(0.0f, 0.0f), Vec2(key.mLength * step.x, key.mLength * step.y),
                              key.mLineColor);
    }
}

void TessellateAABB(TInstance& record, const CObjectCache::TAABBKey& key)
{
    if (!Reserve(record, 24, 24)) return;
    Vec3 c[8];
    AlignedCorners(key.mMin, key.mMax, c);
    AddEdges(record, c, kAlignedEdges);
    // Faces stay quadrilaterals of four corners: the drawer splits them.
    for (const auto& f : kAlignedFaces) {
        for (int corner : f) (void)record.mPlanes.push_back(c[corner]);
    }
}

void TessellateBox(TInstance& record, const CObjectCache::TBoxKey& key)
{
    if (!Reserve(record, 24, 36)) return;
    Vec3 c[8];
    if (key.mFromHalfSize) {
        const Vec3& h = key.mHalfSize;
        AlignedCorners(Vec3(-h.x, -h.y, -h.z), h, c);
        AddEdges(record, c, kAlignedEdges);
        for (const auto& f : kAlignedFaces) CObjectCache::AddPlane(&record, c[f[0]], c[f[1]], c[f[2]], c[f[3]]);
        return;
    }
    for (int k = 0; k < 8; ++k) {
        c[k] = Vec3((k & 4) ? key.mMax.x : key.mMin.x, (k & 2) ? key.mMax.y : key.mMin.y,
                    (k & 1) ? key.mMax.z : key.mMin.z);
    }
    AddEdges(record, c, kBitEdges);
    for (const auto& f : kBitFaces) CObjectCache::AddPlane(&record, c[f[0]], c[f[1]], c[f[2]], c[f[3]]);
}

void TessellateGrid(TInstance& record, const CObjectCache::TGridKey& key)
{
    // A family with no cells has no spacing to place its lines by.
    const std::uint64_t cu = key.mCountU > 0 ? std::uint64_t(key.mCountU) : 0;
    const std::uint64_t cv = key.mCountV > 0 ? std::uint64_t(key.mCountV) : 0;
    if (cu >= kMax || cv >= kMax) return;
    const std::uint64_t lines = (cu ? 2 * (cu + 1) : 0) + (cv ? 2 * (cv + 1) : 0);
    if (!Reserve(record, lines, 6 * cu * cv)) return;
    const Vec3& u = key.mAxisU;
    const Vec3& v = key.mAxisV;
    const float lu = key.mLengthU;
    const float lv = key.mLengthV;
    const float nu = float(key.mCountU);
    const float nv = float(key.mCountV);
    const Vec3 spanU(lu * u.x, lu * u.y, lu * u.z);
    const Vec3 spanV(lv * v.x, lv * v.y, lv * v.z);
    auto add = [](const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); };
    auto scale = [](float t, const Vec3& a) { return Vec3(t * a.x, t * a.y, t * a.z); };
    if (cu) {
        for (std::uint64_t i = 0; i <= cu; ++i) {
            const Vec3 p = scale((float(i) * lu) / nu, u);
            CObjectCache::AddLine(&record, p, add(spanV, p));
        }
    }
    if (cv) {
        for (std::uint64_t i = 0; i <= cv; ++i) {
            const Vec3 p = scale((float(i) * lv) / nv, v);
            CObjectCache::AddLine(&record, p, add(spanU, p));
        }
    }
    if (!cu || !cv) return;
    const Vec3 dU(spanU.x / nu, spanU.y / nu, spanU.z / nu);
    const Vec3 dV(spanV.x / nv, spanV.y / nv, spanV.z / nv);
    for (std::uint64_t i = 0; i < cu; ++i) {
        for (std::uint64_t j = 0; j < cv; ++j) {
            const Vec3 a = add(scale((lu * float(i)) / nu, u), scale((float(j) * lv) / nv, v));
            const Vec3 aU = add(a, dU);
            CObjectCache::AddPlane(&record, a, aU, add(aU, dV), add(a, dV));
        }
    }
}

void TessellateDisk(TInstance& record, const CObjectCache::TDiskKey& key)
{
    // A disk is a flat profile at y = 0, from the centre out to the rim.
    if (key.mRadius == 0.0f || !CountsFit(1, key.mBands, key.mMeridians)) return;
    TProfile profile;
    if (!StartProfile(profile, 1, key.mBands)) return;
    for (int k = 0; k <= key.mBands; ++k) AddPoint(profile, DiscRingOut(key.mRadius, k, key.mBands), 0.0f);
    Revolve(record, profile, 1, key.mBands, key.mMeridians);
}

void TessellateSphere(TInstance& record, const CObjectCache::TSphereKey& key)
{
    if (!CountsFit(1, key.mBands, key.mMeridians)) return;
    const int n = key.mBands;
    const float r = key.mRadius;
    TProfile profile;
    if (!StartProfile(profile, 1, n)) return;
    // Rings equally spaced along the axis, from the south pole to the north.
    // Both sphere forms share their records, so one formula serves both: a
    // record holds the same vertices whichever form built it.
    const float ringStep = (2.0f * r) / float(n);
    for (int k = 0; k <= n; ++k) {
        const float t = (2.0f * float(k)) / float(n) - 1.0f;
        AddPoint(profile, r * std::sqrt(1.0f - t * t), float(k) * ringStep - r);
    }
    Revolve(record, profile, 1, n, key.mMeridians);
}

void TessellateCylinder(TInstance& record, const CObjectCache::TCylinderKey& key)
{
    const int n = key.mBands;
    const float h = key.mHeight;
    const float half = h * 0.5f;
    const float bottom = key.mBottomRadius;
    const float top = key.mTopRadius;
    // A cap of radius 0 would be a disc of one point: a cone has none.
    const bool bottomCap = key.mBottomCap && bottom != 0.0f;
    const bool topCap = key.mTopCap && top != 0.0f;
    const int parts = 1 + (bottomCap ? 1 : 0) + (topCap ? 1 : 0);
    if (!CountsFit(parts, n, key.mMeridians)) return;
    TProfile profile;
    if (!StartProfile(profile, parts, n)) return;
    if (bottomCap) {
        for (int k = 0; k <= n; ++k) AddPoint(profile, DiscRingOut(bottom, k, n), -half);
    }
    for (int k = 0; k <= n; ++k) {
        AddPoint(profile, bottom + ((top - bottom) * float(k)) / float(n), -half + (float(k) * h) / float(n));
    }
    if (topCap) {
        for (int k = 0; k <= n; ++k) AddPoint(profile, DiscRingIn(top, k, n), half);
    }
    Revolve(record, profile, parts, n, key.mMeridians);
}

void TessellateCapsule(TInstance& record, const CObjectCache::TCapsuleKey& key)
{
    if (!CountsFit(3, key.mBands, key.mMeridians)) return;
    const int n = key.mBands;
    const float r = key.mRadius;
    const float h = key.mHeight;
    const float half = h * 0.5f;
    TProfile profile;
    if (!StartProfile(profile, 3, n)) return;
    for (int k = 0; k <= n; ++k) AddPoint(profile, DiscRingOut(r, k, n), -half - r + (float(k) * r) / float(n));
    for (int k = 0; k <= n; ++k) AddPoint(profile, r, -half + (float(k) * h) / float(n));
    for (int k = 0; k <= n; ++k) AddPoint(profile, DiscRingIn(r, k, n), half + (float(k) * r) / float(n));
    Revolve(record, profile, 3, n, key.mMeridians);
}

} // namespace qor::gfx
