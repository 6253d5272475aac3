// The debug-draw operations: what each queues into which batch.
#include <utility>

#include "gfx/gui/CGuiDebugObj.h"
#include "sal/display/DisplayBase.h"

namespace qor::gfx {

namespace {

using Vec2 = CGuiDebugObj::Vec2;
using Vec3 = CGuiDebugObj::Vec3;
using Vec4 = CGuiDebugObj::Vec4;
using Mat3x4 = CGuiDebugObj::Mat3x4;

// The DrawPlane overloads pass this as the outline, so DrawTriangle queues no lines and the
// diagonal between a plane's two halves stays unseen.
const Vec4 kInvisible(0.0f, 0.0f, 0.0f, 0.0f);

// Treats the frame as three rows of four, with the translation in m[3], m[7] and m[11]. With an
// unrotated frame and m[3] = 5, a point at x = 1 lands at x = 6.
Vec3 Place(const Mat3x4& m, const Vec3& p)
{
    return Vec3(m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3],
                m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
                m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]);
}

Vec3 Flat(const Vec2& p) { return Vec3(p.x, p.y, 0.0f); }

// The main display, looked up once per operation (every display of the
// platform layer is built on the display base).
const sal::CDisplayBase* MainDisplay()
{
    return static_cast<const sal::CDisplayBase*>(sal::IDisplay::GetMainDisplay());
}

// Without a main display the point passes through unchanged. Taking the display as an argument
// lets an operation with several corners look it up once and convert them alike.
Vec2 ConvertOn(const sal::CDisplayBase* display, const Vec2& p)
{
    return display ? display->ConvertPretransformedPoint(p) : p;
}

} // namespace

Vec2 CGuiDebugObj::_Convert(const Vec2& p) { return ConvertOn(MainDisplay(), p); }

// The scale that DrawPlane hands to _TexPlane, which multiplies its corners by it. With no display
// the factor is 1, matching the unchanged points of ConvertOn.
Vec2 CGuiDebugObj::_ConvertScale()
{
    const sal::CDisplayBase* display = MainDisplay();
    return display ? display->GetPretransformScale() : Vec2(1.0f, 1.0f);
}

void CGuiDebugObj::DrawPoint(const Vec3& p, const Vec4& colour)
{
    _AddVtx(geomPoints3D, p, colour);
    // Render tests this flag first: while it is false the batches are not drawn, only the shown
    // textures, and the object is reset. An operation that queues anything must therefore set it.
    mHasContent = true;
}

void CGuiDebugObj::DrawPoint(const Vec2& p, const Vec4& colour)
{
    _AddVtx(geomPoints2D, Flat(_Convert(p)), colour);
    mHasContent = true;
}

void CGuiDebugObj::DrawLine(const Vec3& a, const Vec3& b, const Vec4& colour)
{
    const Vec3 ends[2] = {a, b};
    // With no batch to be had the line is dropped quietly. The flag below is set all the same,
    // which only makes Render go through its full path.
    if (CBatch* batch = _FlatBatch(geomLines3D)) (void)batch->AddPrimitive<2>(ends, ColorBytes(colour));
    mHasContent = true;
}

// Takes unconverted points and converts them here, so callers must pass their original corners.
// Handing in converted ones would apply the display's conversion twice.
void CGuiDebugObj::DrawLine(const Vec2& a, const Vec2& b, const Vec4& colour)
{
    const sal::CDisplayBase* display = MainDisplay();
    const Vec3 ends[2] = {Flat(ConvertOn(display, a)), Flat(ConvertOn(display, b))};
    if (CBatch* batch = _FlatBatch(geomLines2D)) (void)batch->AddPrimitive<2>(ends, ColorBytes(colour));
    mHasContent = true;
}

// Fill and outline are independent: the fill goes to a triangle batch, the edges to the 3D line
// batch through DrawLine. The corners keep the caller's order, with no turning as in the 2D
// overload, so that order decides which side survives back-face culling.
void CGuiDebugObj::DrawTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec4& outline, const Vec4& fill)
{
    mHasContent = true;
    if (_Visible(fill)) {
        // Only an alpha of exactly 1 counts as opaque; 0.99 already goes to the alpha batch.
        const EGeomID id = fill.w == 1.0f ? geomTris3D : geomTris3DAlpha;
        const Vec3 corners[3] = {a, b, c};
        if (CBatch* batch = _FlatBatch(id)) (void)batch->AddPrimitive<3>(corners, ColorBytes(fill));
    }
    if (_Visible(outline)) {
        DrawLine(a, b, outline);
        DrawLine(b, c, outline);
        DrawLine(c, a, outline);
    }
}

void CGuiDebugObj::DrawTriangle(const Vec2& a, const Vec2& b, const Vec2& c, const Vec4& outline, const Vec4& fill)
{
    if (_Visible(fill)) {
        const EGeomID id = fill.w == 1.0f ? geomTris2D : geomTris2DAlpha;
        const Vec2 p = _Convert(a);
        // Not const, because the winding test may swap these two. For corners (0,0), (10,0),
        // (0,10) it gives 10 * 10 - 0 * 0 = 100, so they are swapped; for (0,0), (0,10), (10,0) it
        // gives -100 and the order stays. A triangle without area gives 0 and is left alone.
        Vec2 q = _Convert(b);
        Vec2 r = _Convert(c);
        // The shaders cull back faces; a screen overlay must show whichever
        // way round its corners were given, so a triangle turning the other
        // way (y grows downwards here) is queued with two corners swapped.
        if ((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x) > 0.0f) std::swap(q, r);
        const Vec3 corners[3] = {Flat(p), Flat(q), Flat(r)};
        if (CBatch* batch = _FlatBatch(id)) (void)batch->AddPrimitive<3>(corners, ColorBytes(fill));
    }
    if (_Visible(outline)) {
        // Uses a, b and c rather than p, q and r, since DrawLine does its own conversion.
        DrawLine(a, b, outline);
        DrawLine(b, c, outline);
        DrawLine(c, a, outline);
    }
    mHasContent = true;
}

void CGuiDebugObj::DrawAxis(const Mat3x4& frame, float length)
{
    const Vec3 origin(frame.m[3], frame.m[7], frame.m[11]);
    static const Vec4 kColours[3] = {Vec4(1, 0, 0, 1), Vec4(0, 1, 0, 1), Vec4(0, 0, 1, 1)};
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        // An axis is a column of the matrix, so its parts lie four apart: axis 1 reads m[1], m[5]
        // and m[9].
        const Vec3 end(origin.x + length * frame.m[axis], origin.y + length * frame.m[4 + axis],
                       origin.z + length * frame.m[8 + axis]);
        DrawLine(origin, end, kColours[axis]);
    }
}

// Turns the quaternion into a frame and leaves the drawing to the overload above. The formula
// holds for unit quaternions and nothing here normalises q, so other lengths distort the axes.
void CGuiDebugObj::DrawAxis(const Vec3& position, const Quat& q, float length)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // A quarter turn about z has z * w = z * z = 0.5, which makes the first column (0, 1, 0): the
    // red line then points along +y.
    const Mat3x4 frame{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), position.x,
                        2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), position.y,
                        2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), position.z}};
    DrawAxis(frame, length);
}

void CGuiDebugObj::DrawBox2D(const Vec2& a, const Vec2& b, const Vec4& outline, const Vec4& fill)
{
    // a and b are opposite corners, in whichever order; these are the other two. From (2,3) and
    // (8,9) come (8,3) and (2,9).
    const Vec2 ba(b.x, a.y);
    const Vec2 ab(a.x, b.y);
    if (_Visible(outline)) {
        DrawLine(a, ba, outline);
        DrawLine(a, ab, outline);
        DrawLine(b, ba, outline);
        DrawLine(b, ab, outline);
    }
    if (_Visible(fill)) {
        DrawTriangle(a, ab, ba, outline, fill);
        DrawTriangle(ab, b, ba, outline, fill);
    }
}

// Takes the fill before the outline, the reverse of DrawBox2D. Both are Vec4, so the compiler does
// not notice arguments given in the wrong order.
void CGuiDebugObj::DrawQuad(const Vec2& a, const Vec2& b, const Vec4& fill, const Vec4& outline)
{
    const Vec2 ba(b.x, a.y);
    const Vec2 ab(a.x, b.y);
    DrawTriangle(a, ab, ba, outline, fill);
    DrawTriangle(ab, b, ba, outline, fill);
}

void CGuiDebugObj::DrawPlane(const Mat3x4& frame, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3,
                             const Vec4& fill)
{
    const Vec3 q0 = Place(frame, p0), q1 = Place(frame, p1), q2 = Place(frame, p2), q3 = Place(frame, p3);
    // The quad is cut along the diagonal from q0 to q2. Both halves follow the order q0, q1, q2,
    // q3, so a flat convex quad faces one way throughout; reversing one half would get it culled
    // from the side where the other shows.
    DrawTriangle(q0, q1, q2, kInvisible, fill);
    DrawTriangle(q2, q3, q0, kInvisible, fill);
}

void CGuiDebugObj::DrawTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec2& t0, const Vec2& t1,
                                const Vec2& t2, const Vec4& outline, const Vec4& fill, std::uint32_t texIndex)
{
    mHasContent = true;
    if (_Visible(fill)) {
        const EGeomID id = fill.w == 1.0f ? geomTex3D : geomTex3DAlpha;
        const Vec3 corners[3] = {p0, p1, p2};
        const Vec2 uvs[3] = {t0, t1, t2};
        // The batch is asked for by texture index as well as by kind, because _DrawBatch sets one
        // texture for a whole batch.
        if (CBatch* batch = _TexBatch(id, texIndex)) (void)batch->AddTexPrimitive<3>(corners, uvs, ColorBytes(fill));
    }
    if (_Visible(outline)) {
        DrawLine(p0, p1, outline);
        DrawLine(p1, p2, outline);
        DrawLine(p2, p0, outline);
    }
}

void CGuiDebugObj::DrawPlane(const Mat3x4& frame, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3,
                             const Vec2& t0, const Vec2& t1, const Vec2& t2, const Vec2& t3, const Vec4& fill,
                             std::uint32_t texIndex)
{
    const Vec3 q0 = Place(frame, p0), q1 = Place(frame, p1), q2 = Place(frame, p2), q3 = Place(frame, p3);
    DrawTriangle(q0, q1, q2, t0, t1, t2, kInvisible, fill, texIndex);
    DrawTriangle(q2, q3, q0, t2, t3, t0, kInvisible, fill, texIndex);
}

// Unlike the flat 2D triangle this one reverses the winding without testing it, so the caller's
// order matters. Corners running clockwise on the screen, such as (0,0), (10,0), (10,10), end up
// with the turn that the flat overload also queues.
void CGuiDebugObj::DrawTriangle(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& t0, const Vec2& t1,
                                const Vec2& t2, const Vec4& outline, const Vec4& fill, std::uint32_t texIndex)
{
    if (_Visible(fill)) {
        const EGeomID id = fill.w == 1.0f ? geomTex2D : geomTex2DAlpha;
        const sal::CDisplayBase* display = MainDisplay();
        // Second corner first: the screen's y runs down, which turns the
        // winding the other way.
        const Vec3 corners[3] = {Flat(ConvertOn(display, p1)), Flat(ConvertOn(display, p0)),
                                 Flat(ConvertOn(display, p2))};
        // Must follow the same order as the corners above, or the texture would be pinned to the
        // wrong ones.
        const Vec2 uvs[3] = {t1, t0, t2};
        if (CBatch* batch = _TexBatch(id, texIndex)) (void)batch->AddTexPrimitive<3>(corners, uvs, ColorBytes(fill));
    }
    if (_Visible(outline)) {
        DrawLine(p0, p1, outline);
        DrawLine(p1, p2, outline);
        DrawLine(p2, p0, outline);
    }
    mHasContent = true;
}

void CGuiDebugObj::DrawPlane(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& t0,
                             const Vec2& t1, const Vec2& t2, const Vec2& t3, const Vec4& fill, std::uint32_t texIndex)
{
    _TexPlane(_ConvertScale(), p0, p1, p2, p3, t0, t1, t2, t3, fill, texIndex);
}

// The scale comes in as an argument, so a caller with several planes can fetch it once. A corner
// at (100, 50) with a scale of (0.5, 0.5) is queued at (50, 25).
void CGuiDebugObj::_TexPlane(const Vec2& s, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                             const Vec2& t0, const Vec2& t1, const Vec2& t2, const Vec2& t3, const Vec4& fill,
                             std::uint32_t texIndex)
{
    // The two triangles (p0, p1, p2) and (p2, p3, p0) as DrawTriangle queues
    // them, the colour packed and the corners converted once for both.
    if (_Visible(fill)) {
        const EGeomID id = fill.w == 1.0f ? geomTex2D : geomTex2DAlpha;
        const GVec4<unsigned char> bytes = ColorBytes(fill);
        const Vec3 q0(p0.x * s.x, p0.y * s.y, 0.0f), q1(p1.x * s.x, p1.y * s.y, 0.0f);
        const Vec3 q2(p2.x * s.x, p2.y * s.y, 0.0f), q3(p3.x * s.x, p3.y * s.y, 0.0f);
        if (CBatch* batch = _TexBatch(id, texIndex)) {
            // Both triangles have their first two corners exchanged, as in the textured 2D
            // DrawTriangle: (p2, p3, p0) becomes q3, q2, q0. The texture coordinates below repeat
            // this order and must change along with it.
            const Vec3 first[3] = {q1, q0, q2}, second[3] = {q3, q2, q0};
            const Vec2 firstUVs[3] = {t1, t0, t2}, secondUVs[3] = {t3, t2, t0};
            (void)batch->AddTexPrimitive<3>(first, firstUVs, bytes);
            (void)batch->AddTexPrimitive<3>(second, secondUVs, bytes);
        }
    }
    mHasContent = true;
}

} // namespace qor::gfx
