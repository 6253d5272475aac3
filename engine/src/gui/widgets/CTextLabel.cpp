// The text label: properties, drawing through its scroller, ticks and touch.
#include "gui/widgets/CTextLabel.h"

#include <new>

#include "gui/base/CContext.h"
#include "gui/base/CTextProvider.h"
#include "gui/base/CCanvas.h"
#include "gui/guiGID.h"
#include "gui/widgets/TextKeys.h"
#include "gui/widgets/WidgetValues.h"

namespace qor::gui {

// Shows a text through a sprite that mScroller renders and slides. Redraw goes through DrawText,
// which renders again only when the visible size or text differs from what UpdateTextParams
// stored, or when there is no texture yet; otherwise the last sprite is drawn. Ticks move the
// scroller, and a press raises the label's action if it has one.
CControl* CreateTextLabel() { return new (std::nothrow) CTextLabel; }

void CTextLabel::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CControl::Init(resource, context, gameDataManager);
    // Must be set before the first text is rendered, since the scroller's Init chooses between a
    // wrapped text and a sliding strip by it.
    mScroller.SetScroll(GetPropertyBool(ePropScroll));
    SetPropertyBool(ePropFocusable, !GetPropertyStrId(ePropOnClick).IsEmpty());
}

void CTextLabel::RegisterProperties()
{
    CControl::RegisterProperties();
    RegisterProperty(ePropText, gid_text, TextId(""));
    RegisterProperty(ePropAlign, gid_align, StrId(gid_left));
    RegisterProperty(ePropEffect, gid_effect, StrId(gid_stroke));
    RegisterProperty(ePropTextColor, gid_textcolor, gal::TColor(1, 1, 1, 1));
    RegisterProperty(ePropFont, gid_font, 0.0f);
    RegisterProperty(ePropScroll, gid_scroll, false);
    RegisterProperty(ePropVAlign, gid_valign, StrId(gid_top));
    RegisterProperty(ePropUpperCase, gid_uppercase, false);
    RegisterProperty(ePropStrokeColor, gid_strokecolor, gal::TColor(1, 1, 1, 1));
    RegisterProperty(ePropOnClick, gid_onclick, StrId(""));
}

void CTextLabel::UpdateTextParams()
{
    mLastText = GetVisiblePropertyTextId(ePropText);
    mLastSize = GetSize();
}

// Makes the same size and text comparison as DrawText, but does not look at whether a texture
// exists.
bool CTextLabel::ChangesInTextParams() const
{
    const GVec2<float> size = GetVisibleSize();
    return size.x != mLastSize.x || size.y != mLastSize.y || GetVisiblePropertyTextId(ePropText) != mLastText;
}

void CTextLabel::DrawText(CCanvas* canvas, GVec2<float>* size)
{
    const TextId text = GetVisiblePropertyTextId(ePropText);
    const ETextAlignment alignment = StrIdToTextAlignment(GetPropertyStrId(ePropAlign));
    const ETextEffect effect = StrIdToTextEffect(GetPropertyStrId(ePropEffect));
    const unsigned vertical = StrIdToVerticalAlignment(GetPropertyStrId(ePropVAlign));
    // An empty text is drawn like any other (the canvas cleared, an empty
    // sprite), so that a text that became empty no longer shows the old one.
    const GVec2<float> shown = GetVisibleSize();
    const gal::TColor colour = GetTextColor();
    const bool unchanged =
        shown.x == mLastSize.x && shown.y == mLastSize.y && text == mLastText && !mScroller.mSprite.mTexture.IsEmpty();
    if (!unchanged) {
        UpdateTextParams();
        CTextProvider* provider = mContext ? mContext->mTextProvider : nullptr;
        // Colour and font are state of a shared provider, so both are put back below once the text
        // is rendered.
        if (provider) provider->mColor = colour;
        // Has to precede the scroller's Init, which lays the text out with the values stored here.
        mScroller.SetFontParameters(GetSize(), alignment, effect, widgetvalues::FontSlot(GetPropertyTReal(ePropFont)));
        mScroller.Init(text, mContext, GetPropertyBool(ePropUpperCase));
        if (provider) {
            provider->SetFont(0);
            provider->mColor = gal::TColor(1, 1, 1, 1);
        }
    }

    // Checked only now, so that a call without a canvas still brings the scroller up to date.
    if (!canvas) return;
    canvas->Clear();
    canvas->SetBlendMode(eBlendAlpha);
    const float height = static_cast<float>(mScroller.GetHeight());
    // vertical multiplies half of the free height. For a text 20 high in a label of 50, the values
    // 0, 1 and 2 give y = 0, 15 and 30: top, middle and bottom.
    canvas->DrawSprite(0.0f, static_cast<float>(vertical) * (shown.y - height) * 0.5f, mScroller.mSprite, colour, 0.0f);
    if (size) {
        const float window = mScroller.mWindowSize.x;
        // Cut to whole units, so 57.8 is reported as 57; a negative or NaN width is reported as 0.
        size->x = window > 0.0f ? static_cast<float>(static_cast<int>(window)) : 0.0f;
        size->y = height;
    }
}

void CTextLabel::Redraw(CCanvas* canvas) { DrawText(canvas, nullptr); }

void CTextLabel::OnTick()
{
    CControl::OnTick();
    // A text that is static or pausing asks for no update.
    if (mScroller.OnTick()) Update();
}

bool CTextLabel::OnMousePress(int, int) { return RaiseAction(GetPropertyStrId(ePropOnClick)); }

// Shared with the text button; false tells the caller that there was no action and the event stays
// unclaimed.
bool CTextLabel::RaiseAction(const StrId& action) const
{
    if (action.IsEmpty()) return false;
    RaiseLayoutAction(action);
    // The event is the control's once it has an action, whoever took it.
    return true;
}

} // namespace qor::gui
