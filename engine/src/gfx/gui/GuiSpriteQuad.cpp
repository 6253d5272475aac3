/*
 * Computes the corner positions, texture coordinates and byte colours of a GUI sprite quad, and
 * cuts a sprite's rectangle to a clip rectangle. The three fill functions each write one attribute
 * of the caller's four vertices, in any order, and share the corner order (left, top), (right,
 * top), (right, bottom), (left, bottom). GuiClipQuad builds no vertices: it hands back the corner,
 * unscaled size and texture run that remain, cutting x and y independently through ClipAxis.
 */
#include "gfx/gui/GuiSpriteQuad.h"

#include <cmath>

namespace qor::gfx {

TGuiSpriteVertex::TGuiSpriteVertex(const GVec3<float>& position, const GVec2<float>& uv, const GVec4<float>& color)
    : mPosition(position), mUV(uv),
      mColor(GuiColorByte(color.x), GuiColorByte(color.y), GuiColorByte(color.z), GuiColorByte(color.w))
{}

std::uint8_t GuiColorByte(float channel)
{
    // The result is truncated, not rounded: 0.5 gives 127.5 and so 127. Both range tests must
    // precede the cast, because converting a float outside the target's range is undefined.
    const float scaled = channel * 255.0f;
    // Written so that NaN takes the first branch.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<std::uint8_t>(scaled);
}

void GuiQuadPositions(TGuiSpriteVertex* quad, const TGuiQuadShape& shape)
{
    // Corners are offsets from the scaled centre, so the centre lands on mPosition and the quad
    // turns about it. Size 16, centre 8 and factor 2 span -16 to 16.
    const float left = -shape.mCenter.x * shape.mFactor.x;
    const float top = -shape.mCenter.y * shape.mFactor.y;
    const float right = shape.mSize.x * shape.mFactor.x + left;
    const float bottom = shape.mSize.y * shape.mFactor.y + top;
    const float xs[4] = {left, right, right, left};
    const float ys[4] = {top, top, bottom, bottom};
    const float px = shape.mPosition.x;
    const float py = shape.mPosition.y;
    if (shape.mAngle == 0.0f) {
        for (int i = 0; i < 4; ++i) quad[i].mPosition = GVec3<float>(px + xs[i], py + ys[i], 0.0f);
        return;
    }
    const float c = std::cos(shape.mAngle);
    const float s = std::sin(shape.mAngle);
    for (int i = 0; i < 4; ++i)
        quad[i].mPosition = GVec3<float>(px + c * xs[i] - s * ys[i], py + s * xs[i] + c * ys[i], 0.0f);
}

void GuiQuadUVs(TGuiSpriteVertex* quad, const TGuiQuadUV& uv, bool flipVertical, bool flipHorizontal)
{
    const float u0 = flipHorizontal ? uv.mU1 : uv.mU0;
    const float u1 = flipHorizontal ? uv.mU0 : uv.mU1;
    const float v0 = flipVertical ? uv.mV1 : uv.mV0;
    const float v1 = flipVertical ? uv.mV0 : uv.mV1;
    quad[0].mUV = GVec2<float>(u0, v0);
    quad[1].mUV = GVec2<float>(u1, v0);
    quad[2].mUV = GVec2<float>(u1, v1);
    quad[3].mUV = GVec2<float>(u0, v1);
}

void GuiQuadColors(TGuiSpriteVertex* quad, const GVec4<float>& color)
{
    const GVec4<std::uint8_t> bytes(GuiColorByte(color.x), GuiColorByte(color.y), GuiColorByte(color.z),
                                    GuiColorByte(color.w));
    for (int i = 0; i < 4; ++i) quad[i].mColor = bytes;
}

namespace {

// One axis of the clip: the start `lo` and extent `size` (pixels, before
// scaling) of the picture with the texture run t0..t1, cut to [c0, c1].
// False when the axis is cut away or has no extent left.
bool ClipAxis(float& lo, float& size, float& t0, float& t1, float factor, float c0, float c1)
{
    // Texture change per unscaled pixel, taken before size shrinks so that both cuts use one rate.
    // For lo 0, size 10, factor 2, run 0 to 1 and clip 4 to 12, the first cut removes 2 pixels (t0
    // 0.2, size 8) and the second 4 (t1 0.6, size 4).
    const float perPixel = (t1 - t0) / size;
    float hi = lo + size * factor;
    if (lo < c0) {
        const float cut = (c0 - lo) / factor;
        t0 += cut * perPixel;
        size -= cut;
        lo = c0;
        hi = c0 + size * factor;
    }
    if (hi > c1) {
        const float cut = (hi - c1) / factor;
        size -= cut;
        t1 -= cut * perPixel;
    }
    return size > 0.0f;
}

} // namespace

bool GuiClipQuad(const TGuiQuadShape& shape, const TGuiQuadUV& uv, const GVec4<float>& clip, GVec2<float>& topLeft,
                 GVec2<float>& size, TGuiQuadUV& cut)
{
    // Without an area there is nothing to cut (and nothing to divide by).
    if (shape.mSize.x == 0.0f || shape.mSize.y == 0.0f || shape.mFactor.x == 0.0f || shape.mFactor.y == 0.0f)
        return false;
    // The rectangle is the one before rotation; mAngle is not read.
    float left = shape.mPosition.x - shape.mCenter.x * shape.mFactor.x;
    float top = shape.mPosition.y - shape.mCenter.y * shape.mFactor.y;
    const float right = left + shape.mSize.x * shape.mFactor.x;
    const float bottom = top + shape.mSize.y * shape.mFactor.y;
    if (left > clip.z || top > clip.w || right < clip.x || bottom < clip.y) return false;

    float w = shape.mSize.x;
    float h = shape.mSize.y;
    TGuiQuadUV r = uv;
    // The cuts work on local copies, so the three outputs stay untouched when either axis returns
    // false.
    if (!ClipAxis(left, w, r.mU0, r.mU1, shape.mFactor.x, clip.x, clip.z)) return false;
    if (!ClipAxis(top, h, r.mV0, r.mV1, shape.mFactor.y, clip.y, clip.w)) return false;
    topLeft = GVec2<float>(left, top);
    size = GVec2<float>(w, h);
    cut = r;
    return true;
}

} // namespace qor::gfx
