// The debug-draw object's texts: on the screen, flat in the world, facing the
// camera and projected, and the per-frame steps that turn the recorded ones
// into glyph triangles.
#include <cstring>

#include "gal/base/RenderTargetBase.h"
#include "gfx/gui/CGuiDebugObj.h"
#include "sal/display/IDisplay.h"

namespace qor::gfx {

namespace {

using Vec2 = CGuiDebugObj::Vec2;
using Vec3 = CGuiDebugObj::Vec3;
using Vec4 = CGuiDebugObj::Vec4;
using TGlyph = CGuiTextHandler::TGlyphPlace;

const CGuiDebugObj::Mat3x4 kTextFrame{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};

std::uint32_t TextLength(const char* text) { return text ? static_cast<std::uint32_t>(std::strlen(text)) : 0u; }

// A copy that is always terminated, also for a null or empty text.
dtl::basic_string<char> CopyText(const char* text)
{
    dtl::basic_string<char> copy;
    copy.append(text);
    // Without storage the copy reads as "" all the same.
    (void)copy.AddNULL();
    return copy;
}

} // namespace

GVec2<float> CGuiDebugObj::_ScreenCell() const
{
    const GVec2<std::uint32_t>& cell = mTextHandler.GetCharSize();
    const sal::IDisplay* display = sal::IDisplay::GetMainDisplay();
    const bool turned = display && static_cast<std::uint32_t>(display->GetOrientation()) != mOrientation;
    return turned ? GVec2<float>(float(cell.y), float(cell.x)) : GVec2<float>(float(cell.x), float(cell.y));
}

void CGuiDebugObj::DrawText(const Vec2& position, const char* text, bool centred, const Vec4& colour,
                            const float& scale)
{
    if (!mTextHandler.IsInitialized()) return;
    mHasContent = true;
    const GVec2<float> cell = _ScreenCell();
    const float a = cell.x * scale;
    const float l = cell.y * scale;
    // A centred text is centred as a whole: every line starts where the
    // whole text's length puts the first.
    const float k = centred ? -0.5f * float(TextLength(text)) : 0.5f;
    const float x0 = position.x + a * k;
    const float y0 = position.y + 0.5f * l;
    const Vec2 s = _ConvertScale();
    mTextHandler.ForEachGlyph(text, CGuiTextHandler::tabFourCells, [&](const TGlyph& g) {
        const float x = x0 + a * float(g.mColumn);
        const float y = y0 + l * float(g.mLine);
        const Vec2 p0(x, y), p1(x + a, y), p2(x + a, y + l), p3(x, y + l);
        // The triangles (p2, p3, p0) and (p0, p1, p2) in this order, as one
        // plane: its corners converted and its colour packed once, the
        // display asked once for the whole text.
        _TexPlane(s, p2, p3, p0, p1, Vec2(g.mU + g.mDU, g.mV), Vec2(g.mU, g.mV), Vec2(g.mU, g.mV + g.mDV),
                  Vec2(g.mU + g.mDU, g.mV + g.mDV), colour, g.mPage);
    });
}

void CGuiDebugObj::DrawText(const Vec3& position, const char* text, bool centred, bool facing, const Vec4& colour,
                            const float& scale)
{
    mHasContent = true;
    if (!mTextHandler.IsInitialized()) return;
    if (facing) {
        TTBPOO recorded;
        recorded.mText = CopyText(text);
        recorded.mPos = position;
        recorded.mColor = colour;
        recorded.mCentered = centred;
        recorded.mSize = scale;
        (void)m3DTexts.push_back(recorded);
        return;
    }
    const GVec2<std::uint32_t>& cell = mTextHandler.GetCharSize();
    const float w = float(cell.x) * scale;
    const float h = float(cell.y) * scale;
    const float x0 = position.x + (centred ? -0.5f * float(TextLength(text)) * w : 0.5f * w);
    const float z0 = position.z + 0.5f * h;
    // Reading towards +x, glyph tops towards +z, lines following towards -z.
    mTextHandler.ForEachGlyph(text, CGuiTextHandler::tabStopsOfEight, [&](const TGlyph& g) {
        const float x = x0 + w * float(g.mColumn);
        const float z = z0 - h * float(g.mLine);
        const Vec3 A(x, position.y, z), B(x + w, position.y, z), C(x + w, position.y, z + h), D(x, position.y, z + h);
        DrawPlane(kTextFrame, A, B, C, D, Vec2(g.mU, g.mV), Vec2(g.mU + g.mDU, g.mV), Vec2(g.mU + g.mDU, g.mV + g.mDV),
                  Vec2(g.mU, g.mV + g.mDV), colour, g.mPage);
    });
}

void CGuiDebugObj::DrawTextProjected(const Vec3& position, const char* text, bool centred, const Vec4& colour,
                                     const float& scale)
{
    mHasContent = true;
    if (!mTextHandler.IsInitialized()) return;
    TTBPOO recorded;
    recorded.mText = CopyText(text);
    recorded.mPos = position;
    recorded.mColor = colour;
    recorded.mCentered = centred;
    recorded.mSize = scale;
    (void)mProjectedTexts.push_back(recorded);
}

void CGuiDebugObj::_DrawTriangleInTemp(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& t0, const Vec2& t1,
                                       const Vec2& t2, const Vec4& colour, std::uint32_t texIndex)
{
    mHasContent = true;
    if (!_Visible(colour)) return;
    _AddTexVtx(geomText2D, Vec3(p1.x, p1.y, 0.0f), colour, t1, texIndex);
    _AddTexVtx(geomText2D, Vec3(p0.x, p0.y, 0.0f), colour, t0, texIndex);
    _AddTexVtx(geomText2D, Vec3(p2.x, p2.y, 0.0f), colour, t2, texIndex);
}

void CGuiDebugObj::_DrawText2DInTemp(const Vec2& point, const char* text, const Vec4& colour, float scale)
{
    const GVec2<float> cell = _ScreenCell();
    const float a = cell.x * scale;
    const float l = cell.y * scale;
    mTextHandler.ForEachGlyph(text, CGuiTextHandler::tabStopsOfEight, [&](const TGlyph& g) {
        const float x = point.x + a * float(g.mColumn);
        const float y = point.y + l * float(g.mLine);
        const Vec2 p0(x, y), p1(x + a, y), p2(x + a, y + l), p3(x, y + l);
        _DrawTriangleInTemp(p2, p3, p0, Vec2(g.mU + g.mDU, g.mV), Vec2(g.mU, g.mV), Vec2(g.mU, g.mV + g.mDV), colour,
                            g.mPage);
        _DrawTriangleInTemp(p0, p1, p2, Vec2(g.mU, g.mV + g.mDV), Vec2(g.mU + g.mDU, g.mV + g.mDV),
                            Vec2(g.mU + g.mDU, g.mV), colour, g.mPage);
    });
}

void CGuiDebugObj::_DrawText3DInTemp(std::uint32_t index, const TTBPOO& text)
{
    const GVec2<std::uint32_t>& cell = mTextHandler.GetCharSize();
    const float w = float(cell.x) * text.mSize;
    const float h = float(cell.y) * text.mSize;
    const char* chars = text.mText.c_str();
    // Laid in the plane z = anchor.z, x to the right and y downwards through
    // the text; the first line is centred on the anchor's height, and a
    // centred text on its x.
    const CGuiTextHandler::TTextExtent extent = mTextHandler.MeasureText(chars, CGuiTextHandler::tabStopsOfEight);
    const float x0 = text.mPos.x - (text.mCentered ? 0.5f * float(extent.mColumns) * w : 0.0f);
    const float y0 = text.mPos.y - 0.5f * h;
    const float z = text.mPos.z;
    const Vec4& colour = text.mColor;
    mTextHandler.ForEachGlyph(chars, CGuiTextHandler::tabStopsOfEight, [&](const TGlyph& g) {
        mHasContent = true;
        if (!_Visible(colour)) return;
        const float x = x0 + w * float(g.mColumn);
        const float y = y0 + h * float(g.mLine);
        const Vec3 A(x, y, z), B(x + w, y, z), C(x + w, y + h, z), D(x, y + h, z);
        const std::uint32_t page = g.mPage;
        // Where this text's run in the page's batch starts: a new run when
        // the last one belongs to another text or page.
        dtl::svector<CBatch>& queue = mBatches[geomText3D];
        const std::uint32_t before = page < queue.size() ? queue[page].GetIndexCount() : 0u;
        _AddTexVtx(geomText3D, D, colour, Vec2(g.mU, g.mV), page);
        _AddTexVtx(geomText3D, C, colour, Vec2(g.mU + g.mDU, g.mV), page);
        _AddTexVtx(geomText3D, A, colour, Vec2(g.mU, g.mV + g.mDV), page);
        _AddTexVtx(geomText3D, B, colour, Vec2(g.mU + g.mDU, g.mV + g.mDV), page);
        _AddTexVtx(geomText3D, A, colour, Vec2(g.mU, g.mV + g.mDV), page);
        _AddTexVtx(geomText3D, C, colour, Vec2(g.mU + g.mDU, g.mV), page);
        const std::uint32_t after = page < queue.size() ? queue[page].GetIndexCount() : 0u;
        if (after == before) return;
        if (!mTextRanges.empty() && mTextRanges.back().mText == index && mTextRanges.back().mPage == page &&
            mTextRanges.back().mFirstIndex + mTextRanges.back().mIndexCount == before) {
            mTextRanges.back().mIndexCount += after - before;
        } else {
            (void)mTextRanges.push_back(TTextRange{index, page, before, after - before});
        }
    });
}

void CGuiDebugObj::_QueueTexts(gal::CRenderTargetBase* target)
{
    mTextRanges.clear();
    // Both kinds of recorded text need the camera; without one they are
    // skipped this frame (recorded texts are made anew every frame).
    if (!mCamera || !mTextHandler.IsInitialized()) return;
    if (!mProjectedTexts.empty()) {
        int vx = 0, vy = 0;
        unsigned int vw = 0, vh = 0;
        float n = 0.0f, f = 0.0f;
        target->GetViewport(vx, vy, vw, vh, n, f);
        GMat4x4<float> m{};
        mCamera->GetWorld2View(m);
        const float charWidth = _ScreenCell().x;
        for (std::uint32_t i = 0; i < mProjectedTexts.size(); ++i) {
            const TTBPOO& t = mProjectedTexts[i];
            const Vec3& p = t.mPos;
            const float cx = m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3];
            const float cy = m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7];
            const float cz = m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11];
            const float cw = m.m[12] * p.x + m.m[13] * p.y + m.m[14] * p.z + m.m[15];
            // Behind the camera (or on its plane) the division would mirror
            // the point onto the screen or blow it up.
            if (cz < 0.0f || !(cw > 0.0f)) continue;
            const float nx = cx / cw;
            const float ny = cy / cw;
            const float offset = t.mCentered ? -(float(t.mText.length()) * 0.5f * charWidth * t.mSize) : 0.0f;
            const float x = float(vx) + (nx + 1.0f) * 0.5f * float(vw) + offset;
            const float y = float(vy + int(vh)) - (ny + 1.0f) * 0.5f * float(vh);
            _DrawText2DInTemp(Vec2(x, y), t.mText.c_str(), t.mColor, t.mSize);
        }
    }
    for (std::uint32_t j = 0; j < m3DTexts.size(); ++j) {
        const dtl::svector<CBatch>& queue = mBatches[geomText3D];
        std::uint32_t before = 0;
        for (std::uint32_t k = 0; k < queue.size(); ++k) before += queue[k].GetIndexCount();
        _DrawText3DInTemp(j, m3DTexts[j]);
        std::uint32_t after = 0;
        for (std::uint32_t k = 0; k < queue.size(); ++k) after += queue[k].GetIndexCount();
        m3DTexts[j].mIndexCount = after - before;
    }
}

GMat3x4<float> CGuiDebugObj::_FacingTransform(const TTBPOO& text) const
{
    // The camera's axes in the world: the rows of its world-to-camera
    // rotation. Local x goes to the image's right, local y (down the text)
    // to the image's down, local z towards the camera; the anchor P stays:
    // translate(P) * R * translate(-P).
    GMat3x4<float> w2c{};
    mCamera->GetWorld2Cam(w2c);
    const Vec3 right(w2c.m[0], w2c.m[1], w2c.m[2]);
    const Vec3 down(-w2c.m[4], -w2c.m[5], -w2c.m[6]);
    const Vec3 back(w2c.m[8], w2c.m[9], w2c.m[10]);
    const Vec3& p = text.mPos;
    GMat3x4<float> m{};
    const Vec3 cols[3] = {right, down, back};
    for (std::uint32_t r = 0; r < 3; ++r) {
        const float rc[3] = {(&cols[0].x)[r], (&cols[1].x)[r], (&cols[2].x)[r]};
        m.m[4 * r + 0] = rc[0];
        m.m[4 * r + 1] = rc[1];
        m.m[4 * r + 2] = rc[2];
        m.m[4 * r + 3] = (&p.x)[r] - (rc[0] * p.x + rc[1] * p.y + rc[2] * p.z);
    }
    return m;
}

void CGuiDebugObj::_DrawFacingTexts(gal::CRenderTargetBase* target, gal::CShaderInstance& instance, const CBatch& batch,
                                    std::uint32_t firstPrimitive)
{
    if (!mCamera) return;
    for (std::uint32_t i = 0; i < mTextRanges.size(); ++i) {
        const TTextRange& range = mTextRanges[i];
        if (range.mPage != batch.mTexIndex || range.mText >= m3DTexts.size()) continue;
        if (range.mFirstIndex + range.mIndexCount > batch.GetIndexCount()) continue;
        const GMat3x4<float> transform = _FacingTransform(m3DTexts[range.mText]);
        const std::uint32_t first = firstPrimitive + range.mFirstIndex / 3;
        target->Commit(instance, GVec2<unsigned int>(first, first + range.mIndexCount / 3), &transform);
    }
}

} // namespace qor::gfx
