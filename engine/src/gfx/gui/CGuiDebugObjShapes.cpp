// The debug-draw shapes that come from the primitive cache: each is looked up
// by its size, then its cached vertices are placed by the call's position or
// frame and queued.
#include "gfx/gui/CGuiDebugObj.h"
#include "gfx/gui/CGuiDebugObjCache.h"

namespace qor::gfx {

namespace {

using Vec2 = CGuiDebugObj::Vec2;
using Vec3 = CGuiDebugObj::Vec3;
using Vec4 = CGuiDebugObj::Vec4;
using Mat3x4 = CGuiDebugObj::Mat3x4;

// Given to DrawTriangle for cached faces: their outline comes from the record's own lines, so the
// edges of the single triangles must not be drawn as well.
const Vec4 kNoOutline(0.0f, 0.0f, 0.0f, 0.0f);
// For DrawPlane, which insists on a frame, when the corners have already been placed. Passing the
// real frame there would apply it twice.
const Mat3x4 kIdentityFrame{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

// The three placers are what _DrawCached is instantiated with. This one and TByOffset hold
// references to the draw call's own arguments, so they must not be kept beyond that call.
struct TByFrame {
    const Mat3x4& mFrame;
    Vec3 operator()(const Vec3& p) const
    {
        const float* m = mFrame.m;
        return Vec3(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                    m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
    }
};
struct TByOffset {
    const Vec3& mOffset;
    Vec3 operator()(const Vec3& p) const { return Vec3(p.x + mOffset.x, p.y + mOffset.y, p.z + mOffset.z); }
};
// For vertices that are already where they belong; it hands back the cached vertex itself without
// a copy.
struct TAsIs {
    const Vec3& operator()(const Vec3& p) const { return p; }
};

} // namespace

// Queues a cached record: lines holds pairs of ends, planes holds corners in fours when quads is
// true and in threes otherwise. The flag must match how the record was built, since a wrong one
// would join corners of different faces.
template <class TPlace>
void CGuiDebugObj::_DrawCached(const dtl::svector<GVec3<float>>& lines, const dtl::svector<GVec3<float>>& planes,
                               const TPlace& place, const Vec4& outline, const Vec4& fill, bool quads)
{
    if (_Visible(outline) && !lines.empty()) {
        // Testing i + 1 drops an unpaired last end: five entries give two lines. The face loops
        // below do the same, so seven corners in threes give two triangles.
        for (std::uint32_t i = 0; i + 1 < lines.size(); i += 2) {
            _AddVtx(geomLines3D, place(lines[i]), outline);
            _AddVtx(geomLines3D, place(lines[i + 1]), outline);
        }
        // Set by hand because the vertices go straight to _AddVtx here; the faces below get the
        // flag from DrawTriangle.
        mHasContent = true;
    }
    if (!_Visible(fill) || planes.empty()) return;
    if (quads) {
        for (std::uint32_t i = 0; i + 3 < planes.size(); i += 4)
            DrawPlane(kIdentityFrame, place(planes[i]), place(planes[i + 1]), place(planes[i + 2]),
                      place(planes[i + 3]), fill);
        return;
    }
    for (std::uint32_t i = 0; i + 2 < planes.size(); i += 3)
        DrawTriangle(place(planes[i]), place(planes[i + 1]), place(planes[i + 2]), kNoOutline, fill);
}

// The grid is placed by adding the origin to its cached vertices. Without a cache nothing is
// queued and the content flag stays as it was, as for the other shapes here.
void CGuiDebugObj::DrawGrid(const Vec3& origin, const Vec3& axisU, const Vec3& axisV, float lengthU, float lengthV,
                            int countU, int countV, const Vec4& outline, const Vec4& fill)
{
    if (!mCache) return;
    const auto* r = mCache->FindGrid(axisU, axisV, lengthU, lengthV, countU, countV, origin);
    _DrawCached(r->mLines, r->mPlanes, TByOffset{origin}, outline, fill, false);
}

void CGuiDebugObj::DrawAABB(const Vec3& min, const Vec3& max, const Vec4& outline, const Vec4& fill)
{
    if (!mCache) return;
    const auto* r = mCache->FindAABB(min, max);
    // The record is found by the box's actual corners, so its vertices are queued unmoved. This is
    // the one shape here whose faces are read in fours.
    _DrawCached(r->mLines, r->mPlanes, TAsIs{}, outline, fill, true);
}

void CGuiDebugObj::DrawBox(const Mat3x4& frame, const Vec3& min, const Vec3& max, const Vec4& outline, const Vec4& fill)
{
    if (!mCache) return;
    const auto* r = mCache->FindBox(min, max, frame);
    _DrawCached(r->mLines, r->mPlanes, TByFrame{frame}, outline, fill, false);
}

// Differs from the overload above only in the lookup, by half size instead of two corners; the
// frame places the vertices in the same way.
void CGuiDebugObj::DrawBox(const Mat3x4& frame, const Vec3& halfSize, const Vec4& outline, const Vec4& fill)
{
    if (!mCache) return;
    const auto* r = mCache->FindBox(halfSize, frame);
    _DrawCached(r->mLines, r->mPlanes, TByFrame{frame}, outline, fill, false);
}

void CGuiDebugObj::DrawSphere(const Vec3& centre, float radius, int bands, int meridians, const Vec4& outline,
                              const Vec4& fill)
{
    // Leaves before the lookup when neither colour would show, so an invisible sphere costs no
    // cache search. The capsule and cylinder do likewise.
    if (!mCache || (!_Visible(outline) && !_Visible(fill))) return;
    const auto* r = mCache->FindSpehere(radius, bands, meridians, centre);
    _DrawCached(r->mLines, r->mPlanes, TByOffset{centre}, outline, fill, false);
}

// With a whole frame instead of a centre, the sphere's lines turn with the frame, and a scaled
// frame stretches it.
void CGuiDebugObj::DrawSphere(const Mat3x4& frame, float radius, int bands, int meridians, const Vec4& outline,
                              const Vec4& fill)
{
    if (!mCache || (!_Visible(outline) && !_Visible(fill))) return;
    const auto* r = mCache->FindSpehere(radius, bands, meridians, frame);
    _DrawCached(r->mLines, r->mPlanes, TByFrame{frame}, outline, fill, false);
}

void CGuiDebugObj::DrawCapsule(const Mat3x4& frame, float radius, float height, int bands, int meridians,
                               const Vec4& outline, const Vec4& fill)
{
    if (!mCache || (!_Visible(outline) && !_Visible(fill))) return;
    const auto* r = mCache->FindCapsule(radius, height, bands, meridians, frame);
    _DrawCached(r->mLines, r->mPlanes, TByFrame{frame}, outline, fill, false);
}

void CGuiDebugObj::DrawCylinder(const Mat3x4& frame, float bottomRadius, float topRadius, float height, bool bottomCap,
                                bool topCap, int bands, int meridians, const Vec4& outline, const Vec4& fill)
{
    if (!mCache || (!_Visible(outline) && !_Visible(fill))) return;
    const auto* r = mCache->FindCylinder(bottomRadius, topRadius, height, bottomCap, topCap, bands, meridians, frame);
    _DrawCached(r->mLines, r->mPlanes, TByFrame{frame}, outline, fill, false);
}

void CGuiDebugObj::DrawDisk(const Mat3x4& frame, float radius, int bands, int meridians, const Vec4& outline,
                            const Vec4& fill)
{
    // No colour test before the lookup here; _DrawCached checks both colours itself, so an
    // invisible disk still queues nothing.
    if (!mCache) return;
    const auto* r = mCache->FindDisk(radius, bands, meridians, frame);
    _DrawCached(r->mLines, r->mPlanes, TByFrame{frame}, outline, fill, false);
}

void CGuiDebugObj::DrawRuler(const Vec2& position, const Vec2& step, unsigned int majorEvery, unsigned int count,
                             float length, const Vec4& minor, const Vec4& major, const Vec4& line)
{
    if (!mCache) return;
    // The three colours take part in the lookup because the record stores colours beside its line
    // ends, unlike the other shapes, which are coloured when queued.
    const auto* r = mCache->FindRuler(position, minor, major, line, step, majorEvery, count, length);
    DrawLines2D(r->mLines, r->mColors, position);
}

// Colours run parallel to the line ends, and a segment takes the one at its first end. Six ends
// with four colours draw the segments at 0 and 2 and stop before 4.
void CGuiDebugObj::DrawLines2D(const dtl::svector<GVec3<float>>& ends, const dtl::svector<GVec4<float>>& colours,
                               const Vec2& offset)
{
    // A record with fewer colours than line ends (a colour that was not
    // visible adds none) has its uncoloured segments skipped rather than
    // read past its colours.
    for (std::uint32_t i = 0; i + 1 < ends.size() && i < colours.size(); i += 2) {
        const Vec3& a = ends[i];
        const Vec3& b = ends[i + 1];
        // The offset is added before DrawLine converts the points, so it is in the same units as
        // the ends. Their z is ignored.
        DrawLine(Vec2(a.x + offset.x, a.y + offset.y), Vec2(b.x + offset.x, b.y + offset.y), colours[i]);
    }
}

} // namespace qor::gfx
