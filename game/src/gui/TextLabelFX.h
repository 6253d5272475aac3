#pragma once
// A text label drawn with a glow of its own colour and offset and, over
// the glow, an optional plain upper-case copy of the same text. Both
// renderings are made again only when the text, the size or the glow
// switch changed.
#include "gal/api/galTexture.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/GameWidgets.h"
#include "gui/widgets/CTextLabel.h"

namespace qor::gui {

class CTextLabelFX : public CTextLabel {
public:
    enum EProperty : unsigned {
        ePropGlowTextColor = eLabelPropertyCount, // 23
        ePropOffsetX,
        ePropOffsetY,
        ePropGlowHigh,
        ePropShowGlow,
        ePropScaleOffsetX,
        ePropScaleOffsetY,
        eLabelFXPropertyCount,
    };
    // The upper-case copy is made in a buffer of this many bytes; a longer
    // text is cut at the last whole character that fits.
    static constexpr unsigned kOverlayBufferSize = 1024;
    // The game's "glow" is the text renderer's effect 3: the stroke in the
    // glow colour, blurred.
    static constexpr ETextEffect kGlow = eTextEffectBlur;

    ~CTextLabelFX() override;
    const char* GetClassName() const override { return "CTextLabelFX"; }
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override { DrawText(canvas, nullptr); }
    // Overwrites "effect" with "glow" or "none" by "show_glow", renders what
    // changed and draws; `size` receives the text's whole width and height.
    void DrawText(CCanvas* canvas, GVec2<float>* size);

    // "none" 0, "strong" 2, "stroke" 1, "bigstroke" 5, "shadow" 6, "glow" 3,
    // anything else 0.
    static ETextEffect EffectOf(const StrId& id);

    const gfxGuiSpriteDesc& GetOverlaySprite() const { return mOverlaySprite; }
    bool IsGlowStale() const { return mGlowStale; }
    // The upper-case copy of `text` the overlay is rendered from, at most
    // kOverlayBufferSize - 1 bytes, cut at a character boundary.
    static void UpperCopy(const char* text, char (&out)[kOverlayBufferSize]);

private:
    galTexture mOverlayTexture;
    gfxGuiSpriteDesc mOverlaySprite;
    bool mGlowStale = true;
};

CControl* CreateTextLabelFX(void* services);

} // namespace qor::gui
