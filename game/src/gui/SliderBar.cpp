// The slider bar: the value mapping, grab and glide, and the drawing.
#include "gui/SliderBar.h"

#include <cmath>
#include <new>

#include "gui/base/CCanvas.h"
#include "gui/guiGID.h"

namespace qor::gui {

using namespace gamewidgets;

// Shows a real value as a thumb on a horizontal track and lets touches change it. OnMouseMove
// turns a finger position into the value and ThumbLeft turns the shown value back into a position,
// so both must keep the same track formula. A press runs the move code first and then decides
// whether the thumb is grabbed; later moves pass that flag on with the value until the release
// clears it. Pictures are fetched late: Init marks them stale and the next Redraw loads and cuts
// them.
CControl* CreateSliderBar(void*) { return new (std::nothrow) CSliderBar; }

void CSliderBar::RegisterProperties()
{
    CControl::RegisterProperties();
    // The only property here with a curve and a time, so the shown value can trail the stored one.
    // Drawing reads the shown value, touch the stored one.
    RegisterProperty(ePropValue, StrId("value"), 0.0f, true, eCurveBezier, kGlideMs);
    RegisterProperty(ePropThumbFile, StrId("thumbfile"), StrId(""));
    RegisterProperty(ePropBgColor, StrId("bgcolor"), gal::TColor(0, 0, 0, 0));
    RegisterProperty(ePropBorderColor, StrId("bordercolor"), gal::TColor(1, 1, 1, 1));
    RegisterProperty(ePropThumbColor, StrId("thumbcolor"), gal::TColor(1, 1, 1, 1));
    RegisterProperty(ePropThumbWidth, StrId("thumbwidth"), 32.0f);
    RegisterProperty(ePropBorder, gid_border, 1.0f);
    RegisterProperty(ePropMaxValue, StrId("maxvalue"), 1.0f);
    RegisterProperty(ePropSliderFile, StrId("slider_file"), StrId(""));
    RegisterProperty(ePropThumbOffsetX, StrId("thumb_offset_x"), 0.0f);
    RegisterProperty(ePropThumbOffsetY, StrId("thumb_offset_y"), 0.0f);
    RegisterProperty(ePropThumbPicWidth, StrId("thumb_width"), 0.0f);
    RegisterProperty(ePropThumbPicHeight, StrId("thumb_height"), 0.0f);
    RegisterProperty(ePropSliderOffsetX, StrId("slider_offset_x"), 0.0f);
    RegisterProperty(ePropSliderOffsetY, StrId("slider_offset_y"), 0.0f);
    RegisterProperty(ePropSliderWidth, StrId("slider_width"), 0.0f);
    RegisterProperty(ePropSliderHeight, StrId("slider_height"), 0.0f);
    RegisterProperty(ePropThinFile, StrId("thin_file"), StrId(""));
    RegisterProperty(ePropThinOffsetX, StrId("thin_offset_x"), 0.0f);
    RegisterProperty(ePropThinOffsetY, StrId("thin_offset_y"), 0.0f);
    RegisterProperty(ePropThinWidth, StrId("thin_width"), 0.0f);
    RegisterProperty(ePropThinHeight, StrId("thin_height"), 0.0f);
    RegisterProperty(ePropDoubleDraw, StrId("double_draw"), false);
}

void CSliderBar::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CControl::Init(resource, context, gameDataManager);
    SetPropertyBool(ePropFocusable, true);
    // Only marked here: the next Redraw fetches the pictures, from the properties as they stand
    // then.
    mSpritesDirty = true;
}

namespace {

// The part of `sprite` from its own corner, `width` x `height` of its
// texels (never less than nothing, which would mirror it).
gfxGuiSpriteDesc Cut(const gfxGuiSpriteDesc& sprite, float width, float height)
{
    gfxGuiSpriteDesc cut = sprite;
    // The comparison is false for NaN too, so a size that is no number also ends as 0.
    width = width > 0.0f ? width : 0.0f;
    height = height > 0.0f ? height : 0.0f;
    // Texture span per texel. A sprite 64 wide with U from 0 to 0.5 has 0.0078125 per texel, so a
    // cut of 32 ends at U 0.25. A sprite without width gives 0 instead of a division by it.
    const float perU = sprite.mWidth != 0.0f ? (sprite.mU1 - sprite.mU0) / sprite.mWidth : 0.0f;
    const float perV = sprite.mHeight != 0.0f ? (sprite.mV1 - sprite.mV0) / sprite.mHeight : 0.0f;
    cut.mU1 = sprite.mU0 + width * perU;
    cut.mV1 = sprite.mV0 + height * perV;
    cut.mWidth = width;
    cut.mHeight = height;
    return cut;
}

} // namespace

void CSliderBar::GenerateSprites()
{
    const struct {
        unsigned file;
        gfxGuiSpriteDesc* sprite;
        unsigned width;
        unsigned height;
    } pairs[] = {
        {ePropSliderFile, &mTrack, ePropSliderWidth, ePropSliderHeight},
        {ePropThinFile, &mFill, ePropThinWidth, ePropThinHeight},
        {ePropThumbFile, &mThumb, ePropThumbPicWidth, ePropThumbPicHeight},
    };
    for (const auto& pair : pairs) {
        *pair.sprite = AssetSprite(mContext, GetPropertyStrId(pair.file));
        const float w = GetPropertyTReal(pair.width);
        const float h = GetPropertyTReal(pair.height);
        // Both sizes must be set for a cut; with either at 0 the picture keeps its full size.
        if (w != 0.0f && h != 0.0f) *pair.sprite = Cut(*pair.sprite, w, h);
    }
    mSpritesDirty = false;
}

// The thumb runs between margins of two borders at each end. With width 200, border 1, thumb 32
// and a maximum of 10, the track is 164 long, so a value of 5 gives 0.5 * 164 + 2 = 84, and 10
// gives 166, where the thumb ends at 198.
float CSliderBar::ThumbLeft() const
{
    const float W = GetVisibleSize().x;
    const float b = GetVisiblePropertyTReal(ePropBorder);
    const float t = GetVisiblePropertyTReal(ePropThumbWidth);
    const float m = GetVisiblePropertyTReal(ePropMaxValue);
    const float v = GetVisiblePropertyTReal(ePropValue);
    const float n = m > 0.0f ? v / m : v;
    return (W - t - 4 * b) * n + 2 * b;
}

bool CSliderBar::OnMouseMove(int x, int)
{
    const float W = GetSize().x;
    const float b = GetPropertyTReal(ePropBorder);
    const float t = GetPropertyTReal(ePropThumbWidth);
    const float m = GetPropertyTReal(ePropMaxValue);
    const float track = W - t - 4 * b;
    // No length to slide along: the value stays (a division by it would
    // give infinities or NaN).
    if (!(track > 0.0f)) return true;
    // Inverse of ThumbLeft, taken at the thumb's middle: in a bar 200 wide with border 1 and thumb
    // 32, x = 100 gives (100 - 2 - 16) / 164 = 0.5.
    float n = (static_cast<float>(x) - 2 * b - t / 2) / track;
    n = n < 0.0f ? 0.0f : (n > 1.0f ? 1.0f : n);
    // The clamp lets NaN through, as both its comparisons are false for it, so it is stopped here
    // before it reaches the value.
    if (!(n == n)) return true;
    SetPropertyTReal(ePropValue, m > 0.0f ? m * n : n, mGrabbed);
    return true;
}

// The grab is judged by how far the press itself moved the value, as a fraction of the range. With
// a maximum of 10, going from 5 to 5.8 is 0.08 and grabs; going to 6.5 is 0.15 and does not. The
// old value must be read before OnMouseMove overwrites it.
bool CSliderBar::OnMousePress(int x, int y)
{
    const float m = GetPropertyTReal(ePropMaxValue);
    const float scale = m > 0.0f ? m : 1.0f;
    const float before = GetPropertyTReal(ePropValue);
    (void)OnMouseMove(x, y);
    const float after = GetPropertyTReal(ePropValue);
    mGrabbed = std::fabs(before / scale - after / scale) < kGrabRange;
    return true;
}

bool CSliderBar::OnMouseRelease(int, int)
{
    mGrabbed = false;
    return false;
}

void CSliderBar::Redraw(CCanvas* canvas)
{
    if (!canvas) return;
    canvas->Clear();
    if (mSpritesDirty) GenerateSprites();
    const GVec2<float> size = GetVisibleSize();
    const float W = size.x;
    const float H = size.y;
    const float b = GetVisiblePropertyTReal(ePropBorder);
    const float t = GetVisiblePropertyTReal(ePropThumbWidth);
    const float X = ThumbLeft();
    const gal::TColor border = GetVisiblePropertyTColor(ePropBorderColor);
    const gal::TColor thumbColour = GetVisiblePropertyTColor(ePropThumbColor);
    const gal::TColor white(1, 1, 1, 1);
    const float y0 = H / 2 - std::trunc(b / 2);
    const float tw = mThumb.mTexture.IsEmpty() ? 0.0f : mThumb.mWidth;
    // The thumb picture is centred on X, one unit to the right, and held at the left edge: X = 84
    // with a picture 40 wide gives 65, while X = 2 would give -17 and becomes 0.
    const float left = X - tw / 2 + 1 > 0.0f ? X - tw / 2 + 1 : 0.0f;

    if (mTrack.mTexture.IsEmpty()) {
        if (b > 0.0f) canvas->DrawRect(1, y0, W, b, border);
    } else {
        const float sox = GetPropertyTReal(ePropSliderOffsetX);
        const float soy = GetPropertyTReal(ePropSliderOffsetY);
        const float sh = mTrack.mHeight;
        const bool twice = GetPropertyBool(ePropDoubleDraw);
        // Where the filled part ends, 5 short of the thumb picture's right side: 65 + 40 - 5 =
        // 100. It serves as the cut's width in texels and, less the offset, as the drawn width.
        const float F = left + tw - 5;
        canvas->DrawSprite(sox + 1, soy + y0, mTrack, mTrack.mWidth - sox, sh,
                           twice ? gal::TColor(1, 1, 1, 0.5f) : white, 0.0f);
        // The faint full track is already down; this lays its part up to the thumb over it, so
        // that the covered stretch looks stronger.
        if (twice)
            canvas->DrawSprite(sox + 1, soy + y0, Cut(mTrack, F, sh), F - sox, sh, gal::TColor(1, 1, 1, 0.7f), 0.0f);
        if (!mFill.mTexture.IsEmpty()) {
            const float tox = GetPropertyTReal(ePropThinOffsetX);
            const float toy = GetPropertyTReal(ePropThinOffsetY);
            const float th = mFill.mHeight;
            canvas->DrawSprite(tox + 1, toy + y0, Cut(mFill, F, th), F - tox, th, white, 0.0f);
        }
    }

    if (!mThumb.mTexture.IsEmpty()) {
        canvas->DrawSprite(GetPropertyTReal(ePropThumbOffsetX) + left,
                           GetPropertyTReal(ePropThumbOffsetY) + H / 2 - mThumb.mHeight / 2, mThumb, thumbColour, 0.0f);
        return;
    }
    // The plain thumb's frame in four bars that meet without overlap. With H = 40 and b = 1 the
    // top covers 2 to 3, the sides 3 to 37 and the bottom 37 to 38; the fill below takes exactly
    // the inside.
    if (b > 0.0f) {
        canvas->DrawRect(X, 2 * b, t, b, border);
        canvas->DrawRect(X, 3 * b, b, H - 6 * b, border);
        canvas->DrawRect(X + t - b, 3 * b, b, H - 6 * b, border);
        canvas->DrawRect(X, H - 3 * b, t, b, border);
    }
    canvas->DrawRect(X + b, 3 * b, t - 2 * b, H - 6 * b, thumbColour);
}

} // namespace qor::gui
