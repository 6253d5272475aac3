// Text textures: layout, rendering, effects and the texture loader.
#include "gui/base/CTextGen.h"

#include <cstring>

#include "dtl/delegate.h"
#include "dtl/stride_iterator.h"
#include "dtl/type_id.h"
#include "gal/base/Resource.h"
#include "gal/base/TextureBase.h"
#include "gui/base/BaseMath.h"
#include "gui/base/CContext.h"
#include "gui/base/CFontManager.h"
#include "gui/base/CText.h"
#include "gui/base/TextEffects.h"
#include "gui/guiGID.h"
#include "vyn/mem/memory.h"

namespace qor::gui {

// Turns a styled text into a texture and a sprite. Init must come first: it stores the text and
// options and measures the layout, which fixes mSize. CreateTexture then packs the generator into
// the texture's user data, and the loader function unpacks it, lays the text out again, draws it,
// applies the effect and fills the texture. In double resolution the box and mSize are in doubled
// pixels, while the sizes handed to callers are halved.
int CTextGen::TextureSide(int size, int start)
{
    int side = start;
    while (side < size && side < kMaxTextureSide) side *= 2;
    return basemath::Min(side, kMaxTextureSide);
}

// Returns false when the font manager or the font is missing, with the new text and options
// already stored. A layout passed in laidOut receives the result, and is reused when it still
// matches.
bool CTextGen::Init(const unsigned char* utf8, GVec2<int> box, ETextAlignment alignment, ETextEffect effect,
                    GVec2<int>* size, CText* laidOut)
{
    const bool twice = mDoubleResolution;
    if (twice) box = GVec2<int>(box.x * 2, box.y * 2);
    mText.clear();
    const char* text = utf8 ? reinterpret_cast<const char*>(utf8) : "";
    const std::size_t length = std::strlen(text);
    if (mText.reserve(static_cast<std::uint32_t>(length + 1)))
        for (std::size_t i = 0; i <= length; ++i) (void)mText.push_back(static_cast<unsigned char>(text[i]));
    mBox = box;
    mAlignment = alignment;
    mEffect = effect;
    mSixteenBit = false;
    CText local;
    CText& laid = laidOut ? *laidOut : local;
    // Only a layout from the caller can hold earlier chunks, so reuse is not tried on the local
    // one.
    if (!(laidOut && Reflow(laid)) && !GenerateText(laid)) return false;
    const int margin2 = 2 * laid.GetMargin();
    mSize =
        GVec2<int>(basemath::Min(box.x, laid.GetWidth() + margin2), basemath::Min(box.y, laid.GetHeight() + margin2));
    // Rounds up when halving, so 101 pixels are reported as 51.
    if (size) *size = twice ? GVec2<int>((mSize.x + 1) / 2, (mSize.y + 1) / 2) : mSize;
    return true;
}

bool CTextGen::GenerateText(CText& text) const
{
    if (!mFontManager) return false;
    const CFontManager::TFontPair* pair = mFontManager->FindFontPair(mFont);
    if (!pair || !pair->font) return false;
    static const unsigned char kEmpty = 0;
    // With no stored bytes, a single zero stands for the empty text.
    const unsigned char* bytes = mText.empty() ? &kEmpty : mText.data();
    const std::uint32_t count = mText.empty() ? 1u : mText.size();
    text.Init(dtl::TStrideConstIterator<unsigned char>(bytes, count), mFontManager, pair->font, mColour, mEffect,
              mAlignment, mBox);
    return true;
}

bool CTextGen::Reflow(CText& text) const
{
    if (!mFontManager) return false;
    const CFontManager::TFontPair* pair = mFontManager->FindFontPair(mFont);
    if (!pair || !pair->font || mText.empty()) return false;
    return text.Reflow(mText.data(), mFontManager, pair->font, mColour, mEffect, mAlignment, mBox);
}

// On success the caller owns the buffer and must release it with vyn::mem::Free; on failure the
// outputs are untouched.
bool CTextGen::CreateTextureData(std::uint32_t*& pixels, GVec2<int>& textureSize) const
{
    if (!mFontManager) return false;
    CText text;
    (void)GenerateText(text);
    // Each side doubles from its minimum until the text fits or the limit is reached: from 16, a
    // size of 50 goes through 32 to 64 if the limit allows.
    const int w = TextureSide(mSize.x, kMinTextureWidth), h = TextureSide(mSize.y, kMinTextureHeight);
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * 4u;
    auto* buffer =
        static_cast<std::uint32_t*>(vyn::mem::Alloc(static_cast<unsigned int>(bytes), vyn::mem::kDefaultCategory));
    if (!buffer) return false;
    // Drawing touches only the characters, so all other pixels have to start out transparent.
    std::memset(buffer, 0, bytes);
    text.Render(buffer, static_cast<std::uint32_t>(w),
                GVec2<int>(basemath::Min(mSize.x, w), basemath::Min(mSize.y, h)));
    const auto W = static_cast<std::uint32_t>(w), H = static_cast<std::uint32_t>(h);
    // Effects work on the drawn pixels, so they come after Render, and they cover the whole
    // texture rather than just the text's size.
    switch (mEffect) {
    case eTextEffectStroke: Stroke(buffer, W, W, H, mOutlineColour); break;
    case eTextEffectStrong: Strong(buffer, W, W, H); break;
    case eTextEffectBlur: Blur(buffer, W, W, H, mOutlineColour); break;
    case eTextEffectGlow: Glow(buffer, W, W, H, mOutlineColour); break;
    case eTextEffectBigStroke:
        Stroke(buffer, W, W, H, 0);
        StrokeDown(buffer, W, W, H);
        break;
    case eTextEffectShadow: Shadow(buffer, W, W, H, mOutlineColour); break;
    default: break;
    }
    pixels = buffer;
    textureSize = GVec2<int>(w, h);
    return true;
}

bool CTextGen::_GenTexture(gal::CTextureBase* texture) const
{
    if (!mFontManager || !texture) return false;
    std::uint32_t* pixels = nullptr;
    GVec2<int> size(0, 0);
    if (!CreateTextureData(pixels, size)) return false;
    const std::size_t bytes = std::size_t(size.x) * std::size_t(size.y) * 4u;
    const dtl::TBaseStrideIterator data(dtl::TypeId<std::uint32_t>(), pixels,
                                        reinterpret_cast<unsigned char*>(pixels) + bytes, 4, 4);
    // The pixels passed in have four bytes each in both cases; the flag changes only the format
    // asked for.
    const bool ok = texture->Init2D(static_cast<unsigned>(size.x), static_cast<unsigned>(size.y), 1,
                                    mSixteenBit ? gid_RLE565 : gid_R8G8B8A8, gal::EFilterType::Linear,
                                    gal::EFilterType::Linear, gal::EWrapType::Clamp, gal::EWrapType::Clamp, &data);
    // Runs whether or not Init2D succeeded, since the buffer belongs to this function.
    vyn::mem::Free(pixels);
    return ok;
}

// The loader given to the context as a delegate. The kind is checked first because the cast to a
// texture is not checked itself.
bool _GenTexture(gal::CResource* resource, const dtl::any& userData)
{
    const CTextGen* gen = userData.get<CTextGen>();
    if (!resource || !gen || resource->GetKind() != gal::eResourceTexture) return false;
    return gen->_GenTexture(static_cast<gal::CTextureBase*>(resource));
}

galTexture CTextGen::CreateTexture(CContext* context, bool sixteenBit) const
{
    // Has to be set before the generator goes into the user data, where the loader reads it.
    mSixteenBit = sixteenBit;
    if (!context) return galTexture();
    return context->CreateTexture(dtl::static_delegate<bool(gal::CResource*, const dtl::any&), &gui::_GenTexture>(),
                                  dtl::any(*this));
}

gfxGuiSpriteDesc CTextGen::CreateSprite(CContext* context, bool sixteenBit) const
{
    const bool twice = mDoubleResolution;
    const int k = twice ? 2 : 1;
    // In double resolution an odd size is made even: 101 gives 51, and times k the sprite is given
    // 102 plus the extra.
    const GVec2<int> shown = twice ? GVec2<int>((mSize.x + 1) / 2, (mSize.y + 1) / 2) : mSize;
    const galTexture texture = CreateTexture(context, sixteenBit);
    if (texture.IsEmpty()) return gfxGuiSpriteDesc();
    gfxGuiSpriteDesc desc(texture, 0.0f, 0.0f, float(shown.x * k) + mSpriteExtra.x,
                          float(shown.y * k) + mSpriteExtra.y);
    if (twice) {
        desc.mWidth = (desc.mWidth + 1.0f) * 0.5f;
        desc.mHeight = (desc.mHeight + 1.0f) * 0.5f;
    }
    return desc;
}

} // namespace qor::gui
