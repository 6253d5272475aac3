#pragma once
// Turns a UTF-8 text into a texture or a sprite: it keeps everything needed
// to produce the text again (font manager, font number, colours, text, box,
// alignment, effect), lays it out, renders it into a power-of-two 32-bit
// pixel buffer, applies its effect and fills a texture. Textures carry a
// copy of the generator, so the back end can fill them again after a loss of
// the graphics context. A value type: copies are full and independent.

#include <cstdint>

#include "dtl/any.h"
#include "dtl/vector.h"
#include "gal/base/Color.h"
#include "gal/api/galTexture.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/base/TextTypes.h"
#include "numeric/vector.h"

namespace qor::gal {
class CResource;
class CTextureBase;
} // namespace qor::gal

namespace qor::gui {

class CContext;
class CFontManager;
class CText;

class CTextGen {
public:
    // Texture sides lie between these powers of two.
    static constexpr int kMinTextureWidth = 32;
    static constexpr int kMinTextureHeight = 16;
    static constexpr int kMaxTextureSide = 1024;
    // The side of a text's texture for `size` pixels: the power of two from
    // `start` that holds them, at most kMaxTextureSide.
    static int TextureSide(int size, int start);

    // An empty generator: no font manager, white; yields no pixels.
    CTextGen() = default;
    // doubleResolution: the text is rendered at twice the size, for
    // double-resolution sprites.
    CTextGen(CFontManager* fontManager, std::uint32_t font, const gal::TColor& colour, std::uint32_t outlineColour,
             bool doubleResolution)
        : mFontManager(fontManager), mOutlineColour(outlineColour), mColour(colour), mFont(font),
          mDoubleResolution(doubleResolution)
    {}

    // Stores the text (up to its zero byte) and the settings, lays the text
    // out once and computes its size; for double-resolution sprites the box
    // is doubled first. `size` (when given) receives the size in display
    // pixels (halved, rounding up, with double-resolution sprites). False,
    // `size` untouched, when there is no font manager or no font of the
    // generator's number; the text and settings are stored all the same.
    // `laid` (when given) receives the layout, so a caller that renders at
    // once need not lay the text out again. When it already holds a layout
    // of the same text by a generator of the same font manager, font, colour
    // and effect in another box (a measuring pass), the characters it
    // measured are kept where CText::Reflow allows.
    [[nodiscard]] bool Init(const unsigned char* utf8, GVec2<int> box, ETextAlignment alignment, ETextEffect effect,
                            GVec2<int>* size, CText* laid = nullptr);
    // Lays the stored text out into `text`; false for an empty generator or
    // without a font of the generator's number.
    [[nodiscard]] bool GenerateText(CText& text) const;
    // Renders the text with its effect into a new buffer of
    // textureSize.x x textureSize.y pixels (rows textureSize.x apart), from
    // the runtime allocator; the caller frees it with vyn::mem::Free. False,
    // nothing allocated, for an empty generator or when no memory.
    [[nodiscard]] bool CreateTextureData(std::uint32_t*& pixels, GVec2<int>& textureSize) const;
    // Fills `texture` with the rendered text ("RLE565" when the 16-bit flag
    // is set, else "R8G8B8A8"; linear filters, clamped wraps).
    [[nodiscard]] bool _GenTexture(gal::CTextureBase* texture) const;

    // A texture holding the text, made through the context; empty when it
    // cannot be made.
    galTexture CreateTexture(CContext* context, bool sixteenBit) const;
    // A descriptor of the text's rectangle of such a texture; empty when the
    // texture cannot be made.
    gfxGuiSpriteDesc CreateSprite(CContext* context, bool sixteenBit) const;

    // Extra width and height CreateSprite adds to the descriptor it makes
    // (room for an effect drawn past the text's own box).
    void SetSpriteExtra(float width, float height) { mSpriteExtra = GVec2<float>(width, height); }
    bool IsEmpty() const { return mFontManager == nullptr; }
    bool IsDoubleResolution() const { return mDoubleResolution; }
    GVec2<int> GetSize() const { return mSize; }
    std::uint32_t GetOutlineColour() const { return mOutlineColour; }
    const gal::TColor& GetColour() const { return mColour; }
    std::uint32_t GetFont() const { return mFont; }
    ETextEffect GetEffect() const { return mEffect; }

private:
    // Lays the stored text out again into `text` from its earlier layout
    // (CText::Reflow); false when that cannot be kept.
    [[nodiscard]] bool Reflow(CText& text) const;

    CFontManager* mFontManager = nullptr;
    std::uint32_t mOutlineColour = 0;
    gal::TColor mColour{1, 1, 1, 1};
    std::uint32_t mFont = 0;
    dtl::vector<unsigned char> mText;
    GVec2<int> mBox{0, 0};
    ETextAlignment mAlignment = eTextAlignLeft;
    ETextEffect mEffect = eTextEffectNone;
    GVec2<int> mSize{0, 0};
    GVec2<float> mSpriteExtra{0.0f, 0.0f};
    bool mDoubleResolution = false;
    mutable bool mSixteenBit = false;
};

// The texture loader: `userData` holds a CTextGen whose _GenTexture fills the
// resource as a texture. False for anything else.
bool _GenTexture(gal::CResource* resource, const dtl::any& userData);

} // namespace qor::gui
