// The touch button: pictures, rectangles, the label and the touch area.
#include "gui/TouchButton.h"

#include <new>

#include "gui/base/CCanvas.h"
#include "gui/base/CContext.h"
#include "gui/base/CTextProvider.h"
#include "gui/guiGID.h"
#include "gui/widgets/CPicture.h"
#include "gui/widgets/TextKeys.h"
#include "res/CResLock.h"

namespace qor::gui {

using namespace gamewidgets;

// Makes and runs a button built from an optional picture, a second picture for the pressed or
// disabled state, frame lines, a shaded background and a label. Init reads the properties and
// creates the pictures, which the button owns; each OnRender asks for a redraw, and Redraw paints
// the layers from back to front, ending with DrawLabel. The press and release handlers change
// mTouchPressed, which the drawing code reads to choose picture, opacity and label colour. The
// services pointer given here must point to a TGameWidgetServices, and a failed allocation returns
// null.
CControl* CreateTouchButton(void* services)
{
    return new (std::nothrow) CTouchButton(static_cast<const TGameWidgetServices*>(services));
}

CTouchButton::~CTouchButton() { ReleasePictures(); }

// Init, End and the destructor all come here, so the pointers are nulled after the delete: a
// second call then deletes null, which does nothing, and Redraw skips a picture that is gone.
void CTouchButton::ReleasePictures()
{
    delete mPicture;
    delete mSwapPicture;
    mPicture = nullptr;
    mSwapPicture = nullptr;
}

// Resets only the fields. The "enabled" property keeps its value, and the next Init reads mEnabled
// from it again.
void CTouchButton::End()
{
    ReleasePictures();
    mEnabled = true;
    mDimmed = false;
}

// The button's own property names, interned once: the table is built for
// every button a layout makes, and a name made from its text on each
// registration is looked up in the string manager every time.
using TPropertyName = vyn::StaticHashString<vyn::CHStrMgrNS>;
const TPropertyName sLineRectName("linerect");
const TPropertyName sDoubleLineRectName("doublelinerect");
const TPropertyName sBackgroundRectName("backgroundrect");
const TPropertyName sAngleName("angle");
const TPropertyName sTestPositionXName("test_position_x");
const TPropertyName sTestPositionYName("test_position_y");
const TPropertyName sForceAlignmentName("force_alignment");
const TPropertyName sAlphaVarianceName("alpha_variance");
const TPropertyName sRealWidthName("real_width");
const TPropertyName sIsFileX2Name("is_file_x2");
// Serves twice: as the property's name and as the key under which Init looks up the second picture
// in the resource.
const TPropertyName sSwapFileName("swap_file");
const TPropertyName sFixedPositionName("fixed_position");
const TPropertyName sSoundName("sound");
const TPropertyName sButtonTextName("button_text");
const TPropertyName sEnabledName("enabled");
const TPropertyName sTouchWidthName("touch_width");
const TPropertyName sTouchHeightName("touch_height");

void CTouchButton::RegisterProperties()
{
    // The base registers first, so the inherited properties are in place before the button adds
    // its own.
    CTextButton::RegisterProperties();
    RegisterProperty(ePropLineRect, sLineRectName, false);
    RegisterProperty(ePropDoubleLineRect, sDoubleLineRectName, false);
    RegisterProperty(ePropAlphaBlend, gid_alphablend, false);
    RegisterProperty(ePropBackgroundRect, sBackgroundRectName, false);
    RegisterProperty(ePropAngle, sAngleName, 0.0f);
    RegisterProperty(ePropTestPositionX, sTestPositionXName, 0.0f);
    RegisterProperty(ePropTestPositionY, sTestPositionYName, 0.0f);
    RegisterProperty(ePropForceAlignment, sForceAlignmentName, false);
    RegisterProperty(ePropAlphaVariance, sAlphaVarianceName, false);
    RegisterProperty(ePropSelectedTextColor, gid_selectedtextcolor, gal::TColor(1, 1, 1, 1));
    RegisterProperty(ePropRealWidth, sRealWidthName, 0.0f);
    RegisterProperty(ePropIsFileX2, sIsFileX2Name, false);
    RegisterProperty(ePropSubRectX, gid_subrect_x, 0.0f);
    RegisterProperty(ePropSubRectY, gid_subrect_y, 0.0f);
    RegisterProperty(ePropSubRectWidth, gid_subrect_width, 0.0f);
    RegisterProperty(ePropSubRectHeight, gid_subrect_height, 0.0f);
    RegisterProperty(ePropSwapFile, sSwapFileName, StrId(""));
    RegisterProperty(ePropFixedPosition, sFixedPositionName, false);
    RegisterProperty(ePropSound, sSoundName, StrId(""));
    RegisterProperty(ePropButtonText, sButtonTextName, StrId(""));
    RegisterProperty(ePropEnabled, sEnabledName, true);
    RegisterProperty(ePropTouchWidth, sTouchWidthName, 0.0f);
    RegisterProperty(ePropTouchHeight, sTouchHeightName, 0.0f);
}

// Covers only part of the button's own properties. The line frames, alpha blending, fixed
// position, button text, enabled state and touch sizes are not written here and keep the values
// they have.
void CTouchButton::DefaultValues()
{
    SetPropertyTReal(ePropFont, 1.0f, true);
    SetPropertyStrId(ePropEffect, StrId(gid_none));
    SetPropertyBool(ePropFocusable, true);
    SetPropertyBool(ePropBackgroundRect, false);
    SetPropertyTReal(ePropAngle, 0.0f, true);
    SetPropertyTReal(ePropTestPositionX, 0.0f, true);
    SetPropertyTReal(ePropTestPositionY, 0.0f, true);
    SetPropertyBool(ePropForceAlignment, false);
    SetPropertyBool(ePropAlphaVariance, false);
    SetPropertyTColor(ePropSelectedTextColor, gal::TColor(1, 1, 1, 1));
    SetPropertyTReal(ePropRealWidth, 0.0f, true);
    SetPropertyBool(ePropIsFileX2, false);
    SetPropertyTReal(ePropSubRectX, 0.0f, true);
    SetPropertyTReal(ePropSubRectY, 0.0f, true);
    SetPropertyTReal(ePropSubRectWidth, 0.0f, true);
    SetPropertyTReal(ePropSubRectHeight, 0.0f, true);
    SetPropertyStrId(ePropSwapFile, StrId(""));
    SetPropertyStrId(ePropSound, StrId(""));
}

namespace {

unsigned Unsigned(float value) { return static_cast<unsigned>(Side(value)); }

} // namespace

void CTouchButton::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    // Init may run again on a button already in use, so the pictures of the earlier run are freed
    // before new ones replace the pointers.
    ReleasePictures();
    mEnabled = true;
    mDimmed = false;
    CTextButton::Init(resource, context, gameDataManager);
    // Read only after the base's Init, once the properties have been registered and loaded; until
    // then the button counts as enabled.
    mEnabled = GetPropertyBool(ePropEnabled);
    const float subWidth = GetPropertyTReal(ePropSubRectWidth);
    const float subHeight = GetPropertyTReal(ePropSubRectHeight);
    // The sub-rectangle sets the button's size only when both sides are given: 120 by 40 resizes
    // it, 120 by 0 leaves the size alone.
    if (subWidth != 0.0f && subHeight != 0.0f) SetSize(GVec2<float>(subWidth, subHeight), true);
    const unsigned x = Unsigned(GetPropertyTReal(ePropSubRectX));
    const unsigned y = Unsigned(GetPropertyTReal(ePropSubRectY));
    const unsigned w = Unsigned(subWidth);
    const unsigned h = Unsigned(subHeight);
    const bool x2 = GetPropertyBool(ePropIsFileX2);
    const res::CResLock file = resource.DictFind(StrId(gid_file));
    // Both pictures are cut with the same sub-rectangle, so the two files need the same
    // arrangement. A missing entry leaves the pointer null.
    if (!file.IsEmpty()) mPicture = CreateOwnedPicture(*this, file, x, y, w, h, resFileId(), x2);
    const res::CResLock swap = resource.DictFind(sSwapFileName);
    if (!swap.IsEmpty()) mSwapPicture = CreateOwnedPicture(*this, swap, x, y, w, h, resFileId(), x2);
    // A press begun before this setup must not leave the new button looking pressed.
    mTouchPressed = false;
}

// The field and the property change together: the input handlers and Redraw read mEnabled, while
// Init takes it from the property. Writing the property alone would have no effect on them until
// the next Init.
void CTouchButton::SetEnabled(bool enabled)
{
    mEnabled = enabled;
    SetPropertyBool(ePropEnabled, enabled);
}

void CTouchButton::OnRender(int time)
{
    // Pictures and states change without any property moving: the step
    // always redraws, once.
    mRedrawRequested = true;
    CTextButton::OnRender(time);
}

// Later layers cover earlier ones, so the order of drawing matters: picture, outer frame, shaded
// background, inner frame, label.
void CTouchButton::Redraw(CCanvas* canvas)
{
    if (!canvas) return;
    canvas->Clear();
    const gal::TColor c = GetVisiblePropertyTColor(ePropTextColor);
    const GVec2<float> size = GetVisibleSize();
    const float w = size.x;
    const float h = size.y;
    if (mPicture) {
        mPicture->SetSize(size, true);
        const bool faded = GetPropertyBool(ePropAlphaVariance) && !mTouchPressed;
        // With alpha variance on, the picture rests kAlphaVariance below the text colour's alpha
        // and rises to the full value while pressed, which gives feedback without a second
        // picture.
        mPicture->SetVisiblePropertyTReal(ePropAlpha, faded ? c.a - kAlphaVariance : c.a);
        if (mSwapPicture) mSwapPicture->SetVisiblePropertyTReal(ePropAlpha, GetPropertyTReal(ePropAlpha));
        // The second picture only ever stands in for the first, since this whole block needs
        // mPicture. If it has no image, the first is drawn in the pressed and disabled states too.
        if (mSwapPicture && mSwapPicture->HasImage() && (!mEnabled || mTouchPressed)) {
            mSwapPicture->SetSize(size, true);
            mSwapPicture->DrawSprite(canvas);
        } else {
            mPicture->DrawSprite(canvas);
        }
    }
    const bool line = GetPropertyBool(ePropLineRect);
    const bool doubleLine = GetPropertyBool(ePropDoubleLineRect);
    // The double frame includes the outer one, so either setting draws these four lines. The far
    // edges start one unit inside: at a height of 40 the bottom line covers 39 to 40.
    if (line || doubleLine) {
        canvas->DrawRect(0, 0, w, 1, c);
        canvas->DrawRect(0, 0, 1, h, c);
        canvas->DrawRect(0, h - 1, w, 1, c);
        canvas->DrawRect(w - 1, 0, 1, h, c);
    }
    // Inset by 4 on every side, this matches the inner frame below: at a height of 40 the shade
    // runs from 4 to 36, and the inner bottom line at 35 covers its last unit.
    if (GetPropertyBool(ePropBackgroundRect)) canvas->DrawRect(4, 4, w - 8, h - 8, gal::TColor(0, 0, 0, 0.5f));
    if (doubleLine) {
        canvas->DrawRect(4, 4, w - 8, 1, c);
        canvas->DrawRect(4, 4, 1, h - 8, c);
        canvas->DrawRect(4, h - 5, w - 8, 1, c);
        canvas->DrawRect(w - 5, 4, 1, h - 8, c);
    }
    // The label over them, in the same section: its own sub-sections
    // would clip to the same rectangle, and a section made anew every tick
    // costs the GUI layer a batch each time.
    DrawLabel(canvas, nullptr);
}

void CTouchButton::DrawText(CCanvas* canvas, GVec2<float>* size)
{
    // Clearing belongs here and not in DrawLabel, because Redraw calls DrawLabel after painting
    // the picture and frames, and a clear there would wipe them.
    if (canvas) canvas->Clear();
    DrawLabel(canvas, size);
}

// Brings the label's rendering up to date and, given a canvas, draws it. With a null canvas it
// stops after the rendering and leaves the size unwritten.
void CTouchButton::DrawLabel(CCanvas* canvas, GVec2<float>* size)
{
    TextId text;
    const StrId setting = GetPropertyStrId(ePropButtonText);
    // A named setting takes precedence over the text property and is read anew on each call, so a
    // changed setting shows at the next draw.
    if (!setting.IsEmpty()) {
        const char* value = SettingText(mServices, setting);
        // SettingText must not return null, as its first character is read. An empty value becomes
        // a single space, so the label is still made from a non-empty text.
        text = TextId(value[0] ? value : " ");
        // Compared first, because a property write counts as a change of the control even when the
        // value is the same.
        if (GetPropertyTextId(ePropText) != text) SetPropertyTextId(ePropText, text);
    } else {
        text = GetVisiblePropertyTextId(ePropText);
    }
    const ETextAlignment alignment = StrIdToTextAlignment(GetPropertyStrId(ePropAlign));
    const ETextEffect effect = StrIdToTextEffect(GetPropertyStrId(ePropEffect));
    const unsigned vertical = StrIdToVerticalAlignment(GetPropertyStrId(ePropVAlign));
    if (!text.GetItem()) return; // no text at all: nothing drawn
    const gal::TColor shownColour = GetTextColor();
    if (ChangesInTextParams() || mScroller.mSprite.mTexture.IsEmpty()) {
        UpdateTextParams();
        CTextProvider* provider = mContext ? mContext->mTextProvider : nullptr;
        if (provider) provider->mColor = shownColour;
        const float realWidth = GetPropertyTReal(ePropRealWidth);
        const GVec2<float> shown = GetSize();
        // A non-zero real width replaces only the width the text is laid out in: a 200 by 40
        // button with a real width of 150 lays its text out in 150 by 40.
        const GVec2<float> box(realWidth != 0.0f ? realWidth : shown.x, shown.y);
        mScroller.SetFontParameters(box, alignment, effect, FontSlot(GetPropertyTReal(ePropFont)));
        mScroller.Init(text, mContext, GetPropertyBool(ePropUpperCase));
        if (provider) {
            // Other controls draw through the same provider, so it goes back to font 0 and white.
            provider->SetFont(0);
            provider->mColor = gal::TColor(1, 1, 1, 1);
        }
    }
    if (!canvas) return;
    canvas->SetBlendMode(eBlendAlpha);
    // The pressed colour and the dimming are applied as the sprite is drawn, so neither needs the
    // text rendered again. Dimming replaces the alpha and does not scale it.
    gal::TColor colour = mTouchPressed ? GetPropertyTColor(ePropSelectedTextColor) : shownColour;
    if (mDimmed) colour.a = kDimmedAlpha;
    const float H = GetVisibleSize().y;
    const float T = static_cast<float>(mScroller.GetHeight());
    const bool force = GetPropertyBool(ePropForceAlignment);
    const float subHeight = GetPropertyTReal(ePropSubRectHeight);
    GVec2<float> at(0.0f, 0.0f);
    // The fixed position needs forced alignment and a sub-rectangle height as well. It ignores the
    // text's height: a test position y of 10 and a sub-rectangle height of 60 put the sprite's top
    // at 40.
    if (GetPropertyBool(ePropFixedPosition) && force && subHeight != 0.0f) {
        at = GVec2<float>(0.0f, GetPropertyTReal(ePropTestPositionY) + subHeight / 2);
    } else {
        // With a view 80 high, a text 20 high and a vertical factor of 1, y is 30. Forced
        // alignment adds the test position to that, so (5, -4) draws at (5, 26).
        const float y = (H - T) / 2 * static_cast<float>(vertical);
        at = force ? GVec2<float>(GetPropertyTReal(ePropTestPositionX), GetPropertyTReal(ePropTestPositionY) + y)
                   : GVec2<float>(0.0f, y);
    }
    canvas->DrawSprite(at.x, at.y, mScroller.mSprite, colour, 0.0f);
    if (size) {
        size->x = static_cast<float>(static_cast<int>(mScroller.mWindowSize.x));
        size->y = T;
    }
}

bool CTouchButton::InTouchArea(int x, int y) const
{
    const float tw = GetPropertyTReal(ePropTouchWidth);
    const float th = GetPropertyTReal(ePropTouchHeight);
    // A positive touch height decides alone, and the width counts only without one. The limit
    // itself is inside: a height of 50 accepts y = 50 and refuses 51, whatever x is. With neither
    // set, every point passes.
    if (th > 0.0f) return static_cast<float>(y) <= th;
    if (tw > 0.0f) return static_cast<float>(x) <= tw;
    return true;
}

bool CTouchButton::OnMousePress(int x, int y)
{
    // A disabled button answers true without recording a press or calling the base, whereas a
    // point outside the touch area answers false.
    if (!mEnabled) return true;
    if (!InTouchArea(x, y)) return false;
    (void)CTextButton::OnMousePress(x, y);
    mTouchPressed = true;
    return true;
}

bool CTouchButton::OnMouseRelease(int x, int y)
{
    if (!mEnabled || !InTouchArea(x, y)) return false;
    (void)CTextButton::OnMouseRelease(x, y);
    // The base has already been told of the release by now; true is returned only when a press was
    // recorded before it.
    if (!mTouchPressed) return false;
    mTouchPressed = false;
    return true;
}

bool CTouchButton::OnMouseClick(int x, int y)
{
    const bool raised = CTextButton::OnMouseClick(x, y);
    // The sound does not depend on the base's answer, which is passed on unchanged.
    PlaySound(mServices, GetPropertyStrId(ePropSound));
    return raised;
}

} // namespace qor::gui
