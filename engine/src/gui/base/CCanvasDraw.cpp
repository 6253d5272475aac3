// The drawing half of the canvas: batches, sprites, pictures and text.
#include <cmath>

#include "gfx/gui/gfxGuiSprite.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/base/CTextGen.h"
#include "gui/base/CTextProvider.h"
#include "gui/base/CCanvas.h"

namespace qor::gui {

namespace {

GVec4<float> Colour(const gal::TColor& c) { return GVec4<float>(c.r, c.g, c.b, c.a); }

// Whole pixels, as the sprites are placed on the pixel grid.
float Truncated(float v) { return std::trunc(v); }

// A side of a text box in whole pixels. An empty section (minimum beyond
// maximum) gives 0 rather than a negative box, and a side too large for an
// int (or not a number) is bounded before the conversion.
int BoxSide(float v)
{
    constexpr float kLargest = 1 << 20;
    // Written as a negated comparison so that a NaN, which compares false, also ends here.
    if (!(v > 0.0f)) return 0;
    return v >= kLargest ? static_cast<int>(kLargest) : static_cast<int>(v);
}

} // namespace

gfxGuiSpriteBatchObj* CCanvas::GetSpriteBatchForDraw()
{
    // Only the last component may be drawn into. Once a section has been entered, drawing goes on
    // in a new batch behind it, which keeps the components in the order they were drawn. The
    // pointer is into mComponents and must not be used after another component is added.
    if (!mComponents.empty() && !mComponents.back().mIsCanvas) return &mComponents.back().mBatch;
    TCanvasComponent component;
    if (mContext && mContext->mGfxGui) component.mBatch = mContext->mGfxGui->CreateSpriteBatchObj(gfxGui::HashString());
    (void)mLayer.AddObj(component.mBatch);
    mComponents.push_back(std::move(component));
    // A new batch has to be restacked among the others. The dirty mark asks OnRender for that, and
    // the raised count keeps it from returning early.
    mDirty = true;
    ++sChanges;
    return &mComponents.back().mBatch;
}

void CCanvas::_DrawSprite(const gfxGuiSpriteDesc& desc, Vec position, Vec size, gal::TColor colour, float angle,
                          bool text)
{
    // Held in place: nothing below adds to the components.
    const gfxGuiSpriteBatchObj& batch = *GetSpriteBatchForDraw();
    // Text is always drawn with mode 1, whatever blend mode the section has.
    batch.SetMode(text ? 1u : static_cast<std::uint32_t>(mBlendMode), true);
    const float ox = Truncated(mOrigin.x);
    const float oy = Truncated(mOrigin.y);
    // Origin and position are truncated separately, not their sum: 10.6 and 5.6 give 15, where the
    // sum 16.2 would give 16. A sprite thus keeps its whole-pixel distance to the origin when the
    // section moves by fractions.
    const GVec2<float> at(Truncated(position.x) + ox, Truncated(position.y) + oy);
    // A descriptor without size has nothing to scale; its sprite fails to
    // initialise below anyway when it has no texture.
    const GVec2<float> scale(desc.mWidth != 0.0f ? size.x / desc.mWidth : 0.0f,
                             desc.mHeight != 0.0f ? size.y / desc.mHeight : 0.0f);
    const gfxGuiSprite sprite = batch.CreateSprite();
    bool made = false;
    if (angle == 0.0f) {
        // The clip bounds are relative to the origin, and the maximum counts as the last pixel
        // inside, hence the added one: origin 10 with a clip of 0 to 99 gives 10 to 110.
        const GVec4<float> clip(ox + mClipMin.x, oy + mClipMin.y, ox + mClipMax.x + 1.0f, oy + mClipMax.y + 1.0f);
        made = sprite.Init(at, desc, clip, Colour(colour), scale);
    } else {
        // This form takes the angle in place of the clip rectangle, so a turned sprite is not cut
        // at the section's edge.
        made = sprite.Init(at, desc, angle, Colour(colour), scale);
    }
    if (made) batch.Add(sprite, false);
    if (text || mBlendMode != eBlendOpaque) batch.SetMode(0, false);
}

void CCanvas::DrawRect(float x, float y, float width, float height, gal::TColor colour)
{
    CCanvas* s = GetInnermost();
    // The recorder asked is that of the canvas the call was made on, while the position is
    // recorded in terms of the innermost section.
    if (mRecorder) mRecorder->OnRect(Recorded(s, x, y), Vec(width, height), colour);
    if (s->mContext && s->mContext->mAssetManager) {
        // The pixel sprite is 1 x 1, so the scale worked out from it equals the wanted size: a 30
        // x 20 rectangle scales it by 30 and 20, and the colour tints its white.
        s->_DrawSprite(s->mContext->mAssetManager->GetPixelSprite(s->mContext), Vec(x, y), Vec(width, height), colour,
                       0.0f, false);
        return;
    }
    s->_DrawSprite(gfxGuiSpriteDesc(galTexture()), Vec(x, y), Vec(width, height), colour, 0.0f, false);
}

void CCanvas::DrawSprite(float x, float y, const gfxGuiSpriteDesc& desc, gal::TColor colour, float angle)
{
    if (mRecorder)
        mRecorder->OnSprite(Recorded(GetInnermost(), x, y), desc, Vec(desc.mWidth, desc.mHeight), colour, angle);
    // The size passed is the descriptor's own, so the scale comes out as 1.
    GetInnermost()->_DrawSprite(desc, Vec(x, y), Vec(desc.mWidth, desc.mHeight), colour, angle, false);
}

void CCanvas::DrawSprite(float x, float y, const gfxGuiSpriteDesc& desc, float width, float height, gal::TColor colour,
                         float angle)
{
    if (mRecorder) mRecorder->OnSprite(Recorded(GetInnermost(), x, y), desc, Vec(width, height), colour, angle);
    // The size becomes a scale of the descriptor: 32 asked of a sprite 64 wide gives 0.5.
    GetInnermost()->_DrawSprite(desc, Vec(x, y), Vec(width, height), colour, angle, false);
}

void CCanvas::DrawPicture(float x, float y, resFileId file, gal::TColor colour)
{
    CCanvas* s = GetInnermost();
    gfxGuiSpriteDesc desc;
    // Without an asset manager the descriptor stays empty and its size serves as the size drawn.
    if (s->mContext && s->mContext->mAssetManager) desc = s->mContext->mAssetManager->GetSprite(file);
    s->_DrawSprite(desc, Vec(x, y), Vec(desc.mWidth, desc.mHeight), colour, 0.0f, false);
}

void CCanvas::DrawPicture(float x, float y, resFileId file, float width, float height, gal::TColor colour, float angle)
{
    CCanvas* s = GetInnermost();
    gfxGuiSpriteDesc desc;
    if (s->mContext && s->mContext->mAssetManager) desc = s->mContext->mAssetManager->GetSprite(file);
    // An unturned picture takes the common path, with clipping, whole pixels and the section's
    // blend mode; the path below uses mode 1 instead.
    if (angle == 0.0f) {
        s->_DrawSprite(desc, Vec(x, y), Vec(width, height), colour, 0.0f, false);
        return;
    }
    // A turned picture keeps its fractional origin and is never clipped.
    const gfxGuiSpriteBatchObj batch = *s->GetSpriteBatchForDraw();
    batch.SetMode(1, true);
    const GVec2<float> scale(desc.mWidth != 0.0f ? width / desc.mWidth : 0.0f,
                             desc.mHeight != 0.0f ? height / desc.mHeight : 0.0f);
    const gfxGuiSprite sprite = batch.CreateSprite();
    if (sprite.Init(GVec2<float>(s->mOrigin.x + x, s->mOrigin.y + y), desc, angle, Colour(colour), scale))
        batch.Add(sprite, false);
    batch.SetMode(0, true);
}

// Returns whether the text could be laid out, not whether its texture was made. On false, textSize
// is 0 x 0.
bool CCanvas::_MakeText(const char* utf8, GVec2<int> box, unsigned int font, ETextAlignment alignment,
                        ETextEffect effect, gfxGuiSpriteDesc& desc, GVec2<int>& textSize)
{
    textSize = GVec2<int>(0, 0);
    CTextProvider* provider = mContext ? mContext->mTextProvider : nullptr;
    if (!provider || !utf8) return false;
    // The provider belongs to the context, not to this canvas. The font must be set before the
    // layout is created, and it is put back to 0 below on both outcomes, so it does not carry over
    // to the next user.
    provider->SetFont(font);
    GVec2<int> size(0, 0);
    const CTextGen gen = provider->CreateTextGen(reinterpret_cast<const unsigned char*>(utf8), box, alignment, effect,
                                                 &size, DoubleResolutionSprites(mContext));
    galTexture texture;
    if (!gen.IsEmpty()) {
        // The texture is made only for a layout that exists; otherwise desc is built from an empty
        // texture.
        texture = gen.CreateTexture(mContext, false);
        textSize = size;
    }
    provider->SetFont(0);
    desc = gfxGuiSpriteDesc(texture);
    return !gen.IsEmpty();
}

void CCanvas::DrawText(float x, float y, const char* utf8, gal::TColor colour, unsigned int font,
                       ETextAlignment alignment, ETextEffect effect, Vec* size)
{
    CCanvas* s = GetInnermost();
    // The layout box is the size of the section's whole clip area, wherever x and y lie within it.
    const GVec2<int> box(BoxSide(s->mClipMax.x - s->mClipMin.x), BoxSide(s->mClipMax.y - s->mClipMin.y));
    gfxGuiSpriteDesc desc;
    GVec2<int> textSize(0, 0);
    // Laid out left-aligned: the requested alignment moves the sprite.
    if (s->_MakeText(utf8, box, font, eTextAlignLeft, effect, desc, textSize)) {
        // Here x is the left edge, the middle or the right edge of the text. For a text 101 wide
        // at x 200 the sprite starts at 200, at 150 (half is 50 in whole numbers) or at 99.
        const int offset = alignment == eTextAlignCenter  ? textSize.x / 2
                           : alignment == eTextAlignRight ? textSize.x
                                                          : 0;
        s->_DrawSprite(desc, Vec(x - static_cast<float>(offset), y), Vec(desc.mWidth, desc.mHeight), colour, 0.0f,
                       true);
    }
    // Written on failure too, as 0 x 0, so the caller need not set it beforehand.
    if (size) *size = Vec(static_cast<float>(textSize.x), static_cast<float>(textSize.y));
}

void CCanvas::DrawText(float x, float y, const char* utf8, Vec* size)
{
    const CCanvas* s = GetInnermost();
    // The section's own settings fill in what the caller left out; the call finds the same
    // innermost section again, as nothing is entered in between.
    DrawText(x, y, utf8, s->mTextColor, s->mFont, s->mTextAlignment, s->mTextEffect, size);
}

void CCanvas::DrawTextBox(float x, float y, const char* utf8, float width, float height, gal::TColor colour,
                          unsigned int font, ETextAlignment alignment, ETextEffect effect)
{
    CCanvas* s = GetInnermost();
    gfxGuiSpriteDesc desc;
    GVec2<int> textSize(0, 0);
    // Unlike in DrawText, the alignment goes into the layout and works within the given box, so
    // the sprite is placed at x without a shift.
    if (s->_MakeText(utf8, GVec2<int>(BoxSide(width), BoxSide(height)), font, alignment, effect, desc, textSize))
        s->_DrawSprite(desc, Vec(x, y), Vec(desc.mWidth, desc.mHeight), colour, 0.0f, true);
}

void CCanvas::DrawTextBox(float x, float y, const char* utf8, float width, float height)
{
    const CCanvas* s = GetInnermost();
    DrawTextBox(x, y, utf8, width, height, s->mTextColor, s->mFont, s->mTextAlignment, s->mTextEffect);
}

} // namespace qor::gui
