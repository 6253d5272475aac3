// The label with effects: glow rendering and the upper-case overlay.
#include "gui/TextLabelFX.h"

#include <new>

#include "gui/base/CCanvas.h"
#include "gui/base/CContext.h"
#include "gui/base/CTextProvider.h"
#include "gui/guiGID.h"
#include "gui/widgets/TextKeys.h"
#include "vyn/strings/UTF8.h"

namespace qor::gui {

using namespace gamewidgets;

// Draws a text label either plainly or with a coloured glow, and can lay an upper-case copy over
// the glow. DrawText does the work in both cases: it sets the effect property from the glow
// switch, has the scroller render the text when something is out of date, then draws the resulting
// sprite. Renderings are kept between draws, and mGlowStale, set by Init and by each plain draw,
// forces the next glow draw to render anew. The text provider belongs to the context, so its font
// and colour are put back after use.
CControl* CreateTextLabelFX(void*) { return new (std::nothrow) CTextLabelFX; }

CTextLabelFX::~CTextLabelFX()
{
    // The descriptor holds its own reference to the texture that mOverlayTexture names, so both
    // are cleared to let go of it.
    mOverlaySprite = gfxGuiSpriteDesc();
    mOverlayTexture = galTexture();
}

void CTextLabelFX::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CTextLabel::Init(resource, context, gameDataManager);
    // A label set up again must not go on showing the glow rendered for its former resource.
    mGlowStale = true;
}

void CTextLabelFX::RegisterProperties()
{
    // The base goes first because this class's indices continue from eLabelPropertyCount.
    CTextLabel::RegisterProperties();
    RegisterProperty(ePropGlowTextColor, StrId("glow_text_color"), gal::TColor(1, 1, 1, 1));
    RegisterProperty(ePropOffsetX, gid_offset_x, 0.0f);
    RegisterProperty(ePropOffsetY, gid_offset_y, 0.0f);
    RegisterProperty(ePropGlowHigh, StrId("glow_high"), false);
    RegisterProperty(ePropShowGlow, StrId("show_glow"), true);
    RegisterProperty(ePropScaleOffsetX, StrId("scale_offset_x"), 0.0f);
    RegisterProperty(ePropScaleOffsetY, StrId("scale_offset_y"), 0.0f);
}

ETextEffect CTextLabelFX::EffectOf(const StrId& id)
{
    // The glow name is matched here, before the general lookup, so it maps to kGlow whatever that
    // lookup makes of it.
    if (id == StrId(gid_glow)) return kGlow;
    return StrIdToTextEffect(id);
}

// Null counts as an empty text. Taking the array by reference keeps its size in the type, so
// sizeof gives the whole buffer and not the size of a pointer.
void CTextLabelFX::UpperCopy(const char* text, char (&out)[kOverlayBufferSize])
{
    (void)vyn::UTF8ToUpper(reinterpret_cast<const unsigned char*>(text ? text : ""),
                           reinterpret_cast<unsigned char*>(out), sizeof out);
}

namespace {

// A real offset as the whole number the renderer takes: truncated, and 0
// for what is no number or beyond any texture.
int WholeOffset(float value)
{
    // Only NaN differs from itself. Both tests must come before the cast, since converting NaN or
    // a float outside int's range is undefined. So -2.7 gives -2, while 70000 gives 0.
    if (!(value == value) || value > 65536.0f || value < -65536.0f) return 0;
    return static_cast<int>(value);
}

} // namespace

// A null canvas still brings the rendering up to date but draws nothing. The size is written only
// after a draw, so callers must not rely on it when there is no text or no canvas.
void CTextLabelFX::DrawText(CCanvas* canvas, GVec2<float>* size)
{
    const bool glow = GetPropertyBool(ePropShowGlow);
    // Written only when it changes: every write counts as a change of the
    // control, which would redraw it on every step.
    const StrId wanted(glow ? gid_glow : gid_none);
    if (GetPropertyStrId(ePropEffect) != wanted) SetPropertyStrId(ePropEffect, wanted);
    const TextId text = GetVisiblePropertyTextId(ePropText);
    const ETextAlignment alignment = StrIdToTextAlignment(GetPropertyStrId(ePropAlign));
    const ETextEffect effect = EffectOf(GetPropertyStrId(ePropEffect));
    const unsigned vertical = StrIdToVerticalAlignment(GetPropertyStrId(ePropVAlign));
    const unsigned font = FontSlot(GetPropertyTReal(ePropFont));
    CTextProvider* provider = mContext ? mContext->mTextProvider : nullptr;
    const gal::TColor colour = GetTextColor();
    const bool stale = ChangesInTextParams() || mScroller.mSprite.mTexture.IsEmpty();

    if (!glow) {
        if (text.GetItem()) {
            if (stale) {
                UpdateTextParams();
                if (provider) provider->mColor = colour;
                mScroller.SetFontParameters(GetSize(), alignment, effect, font);
                mScroller.Init(text, mContext, GetPropertyBool(ePropUpperCase));
                if (provider) {
                    provider->SetFont(0);
                    provider->mColor = gal::TColor(1, 1, 1, 1);
                }
            }
            if (canvas) {
                const float T = static_cast<float>(mScroller.GetHeight());
                canvas->Clear();
                canvas->SetBlendMode(eBlendAlpha);
                // The vertical setting multiplies half the free height: with a view 100 high and a
                // text 40 high, 0 gives y = 0, 1 gives 30 and 2 gives 60.
                canvas->DrawSprite(0, (GetVisibleSize().y - T) / 2 * static_cast<float>(vertical), mScroller.mSprite,
                                   colour, 0.0f);
                if (size) *size = GVec2<float>(static_cast<float>(static_cast<int>(mScroller.mWindowSize.x)), T);
            }
        }
        // The scroller now holds the plain rendering, so turning the glow back on must render
        // again even if no text parameter changed.
        mGlowStale = true;
        return;
    }

    if (!text.GetItem() || effect != kGlow) return;
    bool rebuilt = false;
    if (stale || mGlowStale) {
        UpdateTextParams();
        if (provider) {
            provider->mColor = colour;
            provider->SetStrokeColor(GetPropertyTColor(ePropGlowTextColor));
        }
        // Offset, font and effect are handed over before Init, which renders with them.
        mScroller.SetOffset(
            GVec2<int>(WholeOffset(GetPropertyTReal(ePropOffsetX)), WholeOffset(GetPropertyTReal(ePropOffsetY))));
        mScroller.SetFontParameters(GetSize(), alignment, kGlow, font);
        mScroller.Init(text, mContext, GetPropertyBool(ePropUpperCase));
        if (provider) {
            provider->SetFont(0);
            provider->mColor = gal::TColor(1, 1, 1, 1);
        }
        mGlowStale = false;
        rebuilt = true;
    }
    if (!canvas) return;
    const float T = static_cast<float>(mScroller.GetHeight());
    const float y = (GetVisibleSize().y - T) / 2 * static_cast<float>(vertical);
    canvas->Clear();
    canvas->SetBlendMode(eBlendAlpha);
    canvas->DrawSprite(0, y, mScroller.mSprite, colour, 0.0f);
    if (size) *size = GVec2<float>(static_cast<float>(static_cast<int>(mScroller.mWindowSize.x)), T);
    if (!GetPropertyBool(ePropGlowHigh)) return;
    // The overlay follows a glow rendered in this same call. Dropping the old one first means that
    // a failed layout leaves an empty sprite instead of the former text, and the empty texture
    // makes the next draw try again.
    if (rebuilt || mOverlayTexture.IsEmpty()) {
        mOverlaySprite = gfxGuiSpriteDesc();
        mOverlayTexture = galTexture();
        if (provider) {
            provider->SetFont(font);
            char upper[kOverlayBufferSize];
            UpperCopy(text.c_str(), upper);
            const GVec2<float> shown = GetSize();
            // Same box and alignment as the glow, and drawn at the same y, so the plain copy lies
            // over the glowing text.
            const CTextGen gen = provider->CreateTextGen(reinterpret_cast<const unsigned char*>(upper),
                                                         GVec2<int>(Side(shown.x), Side(shown.y)), alignment,
                                                         eTextEffectNone, nullptr, DoubleResolutionSprites(mContext));
            if (!gen.IsEmpty()) {
                mOverlaySprite = gen.CreateSprite(mContext, false);
                mOverlayTexture = mOverlaySprite.mTexture;
            }
            provider->SetFont(0);
        }
    }
    canvas->DrawSprite(0, y, mOverlaySprite, colour, 0.0f);
}

} // namespace qor::gui
