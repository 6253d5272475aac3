// The slider chooser: options from the layout, the sliding strip's touch
// rules and its drawing.
#include "gui/SliderChooser.h"

#include <cmath>
#include <new>

#include "gui/base/CAssetManager.h"
#include "gui/base/CCanvas.h"
#include "gui/base/CContext.h"
#include "gui/base/CTextProvider.h"
#include "gui/guiGID.h"
#include "res/CResLock.h"

namespace qor::gui {

using namespace gamewidgets;

// Shows a strip of options, texts or pictures, that slides under the finger and comes to rest on
// one of them. The selected option is a real number: option k is centred at k + 0.5, and its whole
// part tells which option lies under the middle. Init reads the options and brings the stored
// value into range, touch moves the value and snaps it on release, and Redraw lays out slots
// around the shown value, so a glide is seen as the strip moving. Sprites are made on the first
// Redraw after Init, except in single image mode, which holds one picture and swaps it as slots
// are drawn.
CControl* CreateSliderChooser(void* services)
{
    return new (std::nothrow) CSliderChooser(static_cast<const TGameWidgetServices*>(services));
}

void CSliderChooser::RegisterProperties()
{
    CControl::RegisterProperties();
    // The default 0.5 is the middle of option 0. The curve and time let the shown value glide to a
    // newly stored one.
    RegisterProperty(ePropSelectedOption, gid_selectedoption, 0.5f, true, eCurveBezier, kGlideMs);
    RegisterProperty(ePropOnSelect, gid_onselect, StrId(""));
    RegisterProperty(ePropFont, gid_font, 0.0f);
    RegisterProperty(ePropBorder, gid_border, 0.0f);
    RegisterProperty(ePropTopBorder, StrId("topborder"), 2.0f);
    RegisterProperty(ePropColor, StrId("color"), gal::TColor(0.93f, 0.8f, 0.36f, 1.0f));
    RegisterProperty(ePropBgColor, StrId("bgcolor"), gal::TColor(0, 0, 0, 1));
    RegisterProperty(ePropCycling, StrId("cycling"), false);
    RegisterProperty(ePropOptionWidth, StrId("optionwidth"), 0.0f);
    RegisterProperty(ePropSelectedGraphic, StrId("selectedgraphic"), StrId(""));
    RegisterProperty(ePropArrowLeft, StrId("arrowleft"), StrId(""));
    RegisterProperty(ePropArrowRight, StrId("arrowright"), StrId(""));
    RegisterProperty(ePropArrowMarginX, StrId("arrowmarginx"), 0.1f);
    RegisterProperty(ePropArrowMarginY, StrId("arrowmarginy"), 0.1f);
    RegisterProperty(ePropSingleClick, StrId("singleclick"), true);
    RegisterProperty(ePropIsFileX2, StrId("is_file_x2"), false);
    RegisterProperty(ePropSingleImage, StrId("single_image"), false);
    RegisterProperty(ePropUpperColor, StrId("upper_color"), gal::TColor(1, 1, 1, 1));
    RegisterProperty(ePropUpperWidth, StrId("upper_width"), 0.0f);
    RegisterProperty(ePropUpperHeight, StrId("upper_height"), 0.0f);
    RegisterProperty(ePropLowerColor, StrId("lower_color"), gal::TColor(1, 1, 1, 1));
    RegisterProperty(ePropLowerWidth, StrId("lower_width"), 0.0f);
    RegisterProperty(ePropLowerHeight, StrId("lower_height"), 0.0f);
    RegisterProperty(ePropLowerRect, StrId("lower_rect"), false);
    RegisterProperty(ePropTextOffsetX, StrId("text_offset_x"), 0.0f);
    RegisterProperty(ePropTextOffsetY, StrId("text_offset_y"), 0.0f);
    RegisterProperty(ePropIsVertical, StrId("is_vertical"), false);
    RegisterProperty(ePropOptionHeight, StrId("optionheight"), 0.0f);
    RegisterProperty(ePropArrowUp, StrId("arrowup"), StrId(""));
    RegisterProperty(ePropArrowDown, StrId("arrowdown"), StrId(""));
    RegisterProperty(ePropAlphaFactor, StrId("alpha_factor"), 0.0f);
    RegisterProperty(ePropFocusedWidth, StrId("focused_width"), 0.0f);
    RegisterProperty(ePropFocusedHeight, StrId("focused_height"), 0.0f);
    RegisterProperty(ePropNotFocusedWidth, StrId("not_focused_width"), 0.0f);
    RegisterProperty(ePropNotFocusedHeight, StrId("not_focused_height"), 0.0f);
    RegisterProperty(ePropLockIcon, StrId("lock_icon"), StrId(""));
    RegisterProperty(ePropMaxOption, StrId("max_option"), 0.0f);
    RegisterProperty(ePropSound, StrId("sound"), StrId(""));
    RegisterProperty(ePropClickSound, StrId("clicksound"), StrId(""));
    RegisterProperty(ePropUseDataSource, StrId("use_datasource"), false);
}

namespace {

// floor(v) as an integer; NaN reads 0 and values are held far inside the
// integers, so a hostile value never overflows a conversion.
long long Floor(float v)
{
    constexpr float kBound = 1.0e9f;
    if (!(v == v)) return 0;
    if (v > kBound) v = kBound;
    if (v < -kBound) v = -kBound;
    return static_cast<long long>(std::floor(v));
}

// The integer part of v, minus one when v is negative.
long long IntegerPartDown(float v)
{
    // Differs from Floor on whole negative numbers: -0.5 gives -1 in both, but -2.0 gives -3 here
    // and -2 there.
    constexpr float kBound = 1.0e9f;
    if (!(v == v)) return 0;
    const float held = v > kBound ? kBound : (v < -kBound ? -kBound : v);
    const long long whole = static_cast<long long>(std::trunc(held));
    return held < 0.0f ? whole - 1 : whole;
}

// The remainder keeps the sign of k, hence the added count: k = -1 with 3 options gives (-1 + 3) %
// 3 = 2. Without options k comes back unchanged.
long long Wrap(long long k, long long count) { return count > 0 ? ((k % count) + count) % count : k; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Replaces the alpha and does not multiply it, so the alpha set in "color" plays no part in how
// strongly a slot is drawn.
gal::TColor WithAlpha(gal::TColor c, float a)
{
    c.a = a;
    return c;
}

} // namespace

void CSliderChooser::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CControl::Init(resource, context, gameDataManager);
    SetPropertyBool(ePropFocusable, true);
    // Everything kept from an earlier layout is dropped first, as the options below are appended
    // to the list.
    mOptions.clear();
    mSpritesDirty = true;
    mIdle = true;
    mSinglePicture = gfxGuiSpriteDesc();
    mLoadedPicture = 0;
    mCurrentOption = 0;

    const res::CResLock options = resource.DictFind(StrId(gid_options));
    // A missing or differently typed "options" entry leaves the list empty; touch and drawing both
    // allow for that.
    const unsigned length = options.GetType() == res::eArray ? options.GetCount() : 0u;
    unsigned count = length;
    const float maxOption = GetPropertyTReal(ePropMaxOption);
    // "max_option" is the index of the last option to keep: 4 keeps five entries. Values below 1,
    // the default among them, set no limit. The comparison is made in float before the cast, so a
    // huge value is never converted.
    if (maxOption >= 1.0f) {
        // A "max_option" at or beyond the entries reads the entries there are.
        const float wanted = maxOption + 1.0f;
        if (wanted < static_cast<float>(length)) count = static_cast<unsigned>(wanted);
    }
    mOptions.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const res::CResLock entry = options.ArrayVal(i);
        TOption option;
        if (entry.GetType() == res::eFileId)
            option.mPicture = entry.AsFile(resFileId());
        else
            option.mText = TranslatedEntry(*this, entry);
        mOptions.push_back(std::move(option));
    }
    if (!mOptions.empty()) {
        const auto texts = [&](const char* key, TextId TOption::*field) {
            const res::CResLock array = resource.DictFind(StrId(key));
            // The extra texts are taken only when there is exactly one for each option kept,
            // counted after the "max_option" cut: eight options cut to five need five texts, and a
            // list of eight is ignored.
            if (array.GetType() != res::eArray || array.GetCount() != mOptions.size()) return;
            for (unsigned i = 0; i < mOptions.size(); ++i)
                mOptions[i].*field = TranslatedEntry(*this, array.ArrayVal(i));
        };
        texts("upper_texts", &TOption::mUpperText);
        texts("lower_texts", &TOption::mLowerText);
    }

    // The stored value may come from a saved file: brought into the range of
    // the options (a cycling strip's value wraps onto the same option).
    const long long n = static_cast<long long>(mOptions.size());
    // With three options a stored 7.5 becomes 7 % 3 = 1 and so 1.5 when cycling, or else is held
    // at the last option, 2.5. An empty list makes k -1 in the second case, which the test for
    // negatives turns into 0.
    long long k = Floor(GetPropertyTReal(ePropSelectedOption));
    if (GetPropertyBool(ePropCycling))
        k = Wrap(k, n);
    else if (k >= n)
        k = n - 1;
    if (k < 0) k = 0;
    SetPropertyTReal(ePropSelectedOption, static_cast<float>(k) + 0.5f, false);
    // Must come after mSpritesDirty is set above, since GenerateSprite clears it. Option 0 is only
    // a first guess; DrawSlot loads another picture when the slot needs one.
    if (GetPropertyBool(ePropSingleImage) && !mOptions.empty()) GenerateSprite(0);
}

// Text wins over a picture, and each text is rendered in a box of the control's full size. Running
// this again also undoes the sizes DrawSlot writes into the option sprites. The font slot is
// chosen before the texts are rendered and put back to 0 at the end, because the provider belongs
// to the context and not to this control.
void CSliderChooser::GenerateSprites()
{
    CTextProvider* provider = mContext ? mContext->mTextProvider : nullptr;
    if (provider) provider->SetFont(FontSlot(GetPropertyTReal(ePropFont)));
    mLockIcon = AssetSprite(mContext, GetPropertyStrId(ePropLockIcon));
    const GVec2<float> size = GetSize();
    for (TOption& option : mOptions) {
        if (!option.mText.IsEmpty())
            option.mSprite =
                RenderText(mContext, option.mText.c_str(), Side(size.x), Side(size.y), eTextAlignLeft, eTextEffectNone);
        else if (!option.mPicture.IsEmpty() && mContext && mContext->mAssetManager)
            option.mSprite = mContext->mAssetManager->GetSprite(option.mPicture);
    }
    if (Vertical()) {
        const StrId up = GetPropertyStrId(ePropArrowUp);
        const StrId down = GetPropertyStrId(ePropArrowDown);
        // Arrows come as a pair: if either name is empty neither is loaded, and Redraw draws none
        // unless both have a texture.
        if (!up.IsEmpty() && !down.IsEmpty()) {
            mArrowUp = AssetSprite(mContext, up);
            mArrowDown = AssetSprite(mContext, down);
        }
    } else {
        const StrId left = GetPropertyStrId(ePropArrowLeft);
        const StrId right = GetPropertyStrId(ePropArrowRight);
        if (!left.IsEmpty() && !right.IsEmpty()) {
            mArrowLeft = AssetSprite(mContext, left);
            mArrowRight = AssetSprite(mContext, right);
            mRightArrowWidth = mArrowRight.mWidth;
            mLeftArrowWidth = mArrowLeft.mWidth;
            mLeftArrowHeight = mArrowLeft.mHeight;
        }
    }
    const StrId graphic = GetPropertyStrId(ePropSelectedGraphic);
    if (!graphic.IsEmpty()) mSelectionGraphic = AssetSprite(mContext, graphic);
    if (provider) provider->SetFont(0);
    mSpritesDirty = false;
}

// Keeps one picture at a time and remembers its index, even when the option has none, so
// mSinglePicture may be empty afterwards.
void CSliderChooser::GenerateSprite(unsigned index)
{
    mSinglePicture = gfxGuiSpriteDesc();
    if (index < mOptions.size() && !mOptions[index].mPicture.IsEmpty() && mContext && mContext->mAssetManager)
        mSinglePicture = mContext->mAssetManager->GetSprite(mOptions[index].mPicture);
    mLoadedPicture = index;
    mSpritesDirty = false;
}

// ---- touch ----

float CSliderChooser::TouchSlot() const
{
    const float slot = GetPropertyTReal(Vertical() ? ePropOptionHeight : ePropOptionWidth);
    if (slot != 0.0f) return slot;
    return GetPropertyTReal(Vertical() ? ePropHeight : ePropWidth);
}

// A cycling strip has no ends, so every step is allowed. Otherwise a step back is refused on the
// first option, where v is 0.5.
bool CSliderChooser::CanStep(float v, int delta) const
{
    if (GetPropertyBool(ePropCycling)) return true;
    const float count = static_cast<float>(mOptions.size());
    return delta < 0 ? v > 0.5f : v < count - 1.5f;
}

// Notes where the touch began and which value lay under it. The anchor is built from the shown
// value, so a strip caught in mid-glide does not jump, while mValueAtPress keeps the stored value
// for the flick test on release.
bool CSliderChooser::OnMousePress(int x, int y)
{
    const bool vertical = Vertical();
    const int a = vertical ? y : x;
    mIdle = false;
    mMoved = false;
    mValueAtPress = GetPropertyTReal(ePropSelectedOption);
    mPress = a;
    mTravel = 0.0f;
    mLast = static_cast<float>(a);
    const float slot = TouchSlot();
    const float shown = GetVisiblePropertyTReal(ePropSelectedOption);
    mAnchor[vertical ? 1 : 0] = slot > 0.0f ? shown + (static_cast<float>(a) - slot / 2) / slot : shown;
    return true;
}

// The value moves against the finger by one option per slot length. With slots of 100, a shown
// value of 1.5 and a press at 150, the anchor is 1.5 + 1 = 2.5; a move to 120 gives 2.5 - 0.7 =
// 1.8.
bool CSliderChooser::OnMouseMove(int x, int y)
{
    const bool vertical = Vertical();
    const float a = static_cast<float>(vertical ? y : x);
    mIdle = false;
    mMoved = true;
    // Adds up the whole path, not the distance from the press, so a finger that wanders off and
    // returns is not taken for a tap.
    mTravel += std::fabs(a - mLast);
    mLast = a;
    const float slot = TouchSlot();
    // Without a slot size (or options to stop at) the strip cannot follow.
    if (!(slot > 0.0f) || (mOptions.empty() && !GetPropertyBool(ePropCycling))) return true;
    float value = mAnchor[vertical ? 1 : 0] - (a - slot / 2) / slot;
    // A shown value that is no number (from bound data) is not passed on.
    if (!(value == value)) return true;
    if (!GetPropertyBool(ePropCycling)) {
        // The drag may pass the first and last centres by a quarter of a slot: three options allow
        // 0.25 to 2.75, which still rounds down to options 0 to 2.
        const float high = static_cast<float>(mOptions.size()) - 0.25f;
        value = value < 0.25f ? 0.25f : (value > high ? high : value);
    }
    // Stored and shown value are set together so that the strip stays under the finger instead of
    // gliding after it.
    SetPropertyTReal(ePropSelectedOption, value, true);
    SetVisiblePropertyTReal(ePropSelectedOption, value);
    return true;
}

// Snaps to the middle of the option under the centre, so 1.8 becomes 1.5. If that is where the
// press began, a long enough flick still moves one option on; a short touch then counts as a tap
// and may step towards the side tapped. mMoved only chooses the sound and action: a slight move is
// no click there but can still be a tap here.
bool CSliderChooser::OnMouseRelease(int x, int y)
{
    const bool vertical = Vertical();
    const float a = static_cast<float>(vertical ? y : x);
    if (mMoved) {
        PlaySound(mServices, GetPropertyStrId(ePropSound));
    } else {
        // Raised before the value is snapped or stepped below, and also when there are no options.
        RaiseLayoutAction(StrId("OptionClicked"));
        PlaySound(mServices, GetPropertyStrId(ePropClickSound));
    }
    mIdle = true;
    mMoved = false;
    const bool cycling = GetPropertyBool(ePropCycling);
    const float count = static_cast<float>(mOptions.size());
    if (mOptions.empty() && !cycling) return true; // nothing to snap to
    float v = GetVisiblePropertyTReal(ePropSelectedOption);
    if (!cycling) {
        if (v < 0.0f) v = 0.0f;
        if (v >= count) v = count - 1.0f;
    }
    v = static_cast<float>(Floor(v)) + 0.5f;
    // Exact comparison works because Init and this method store halves, which float holds exactly
    // at these sizes.
    if (v == mValueAtPress) {
        if (a > static_cast<float>(mPress) + kFlickDistance && CanStep(v, -1))
            v -= 1.0f;
        else if (a < static_cast<float>(mPress) - kFlickDistance && CanStep(v, 1))
            v += 1.0f;
    }
    SetPropertyTReal(ePropSelectedOption, v, false);
    // The middle of the control is neutral. With a length of 300 and slots of 100, a tap below
    // about 117 steps back, one above about 183 steps forward, and one between them changes
    // nothing. When cycling, the value may run past either end; drawing wraps it.
    if (GetPropertyBool(ePropSingleClick) && mTravel < kTapTravel) {
        const float length = GetPropertyTReal(vertical ? ePropHeight : ePropWidth);
        const float slot = TouchSlot();
        if (a < length / 2 - slot / 3 && CanStep(v, -1))
            SetPropertyTReal(ePropSelectedOption, v - 1.0f, false);
        else if (a > length / 2 + slot / 3 && CanStep(v, 1))
            SetPropertyTReal(ePropSelectedOption, v + 1.0f, false);
    }
    return true;
}

// ---- drawing ----

struct CSliderChooser::TFrame {
    float mHeight;
    float mLength;
    // Length of one option along the strip; Redraw returns before drawing slots unless it is above
    // 0.
    float mSlot;
    float mTop;
    gal::TColor mColor;
    gal::TColor mBackground;
    bool mVertical;
    bool mSingle;
    long long mCount;
    // The option under the middle. It is wrapped only when cycling, so otherwise it can lie
    // outside 0 to mCount - 1 and match no real option.
    long long mCurrent;
    float mScale;  // 2 for double-resolution pictures, else 1
    float mShiftX; // where double-resolution pictures move
    float mShiftY;
};

// Draws the selection graphic at the slot and tells Redraw's passes whether the selected slot has
// been met. That holds even without a graphic; single image mode answers false, which makes the
// first pass draw nothing and the second draw every slot.
bool CSliderChooser::Select(CCanvas* canvas, const TFrame& frame, const TSlot& slot)
{
    if (frame.mSingle) return false;
    if (mSelectionGraphic.mTexture.IsEmpty()) return true;
    canvas->DrawSprite(slot.mCentre - mSelectionGraphic.mWidth / 2, frame.mTop, mSelectionGraphic,
                       WithAlpha(frame.mColor, slot.mFade), 0.0f);
    return true;
}

void CSliderChooser::DrawSlot(CCanvas* canvas, const TFrame& frame, const TSlot& slot)
{
    const float c = slot.mCentre;
    const float a = slot.mFade;
    // Slots beyond the ends of a strip that does not cycle are filled with the background colour.
    // The test also guards the index into mOptions below.
    if (slot.mOption < 0 || slot.mOption >= frame.mCount) {
        canvas->DrawRect(slot.mStart, 0, frame.mSlot, frame.mHeight, WithAlpha(frame.mBackground, a));
        return;
    }
    const unsigned k = static_cast<unsigned>(slot.mOption);
    const float f = frame.mScale;
    const float ox = frame.mShiftX;
    const float oy = frame.mShiftY;
    const float tx = GetPropertyTReal(ePropTextOffsetX);
    const float ty = GetPropertyTReal(ePropTextOffsetY);
    const float T = frame.mTop;
    gal::TColor colour = WithAlpha(frame.mColor, a);
    if (frame.mSingle) {
        // Only one picture is held, so when two options are in view each change from one to the
        // other fetches again.
        if (mLoadedPicture != k || mSinglePicture.mTexture.IsEmpty()) GenerateSprite(k);
        const float w = mSinglePicture.mWidth;
        const float h = mSinglePicture.mHeight;
        const GVec2<float> at = frame.mVertical ? GVec2<float>(tx + ox + w / 2, ty + oy + c - T)
                                                : GVec2<float>(tx + c - w / 2 + ox, ty + T + oy);
        canvas->DrawSprite(at.x, at.y, mSinglePicture, w / f, h / f, colour, 0.0f);
        return;
    }
    TOption& option = mOptions[k];
    const float storedWidth = option.mSprite.mWidth;
    const GVec2<float> at = frame.mVertical ? GVec2<float>(tx + ox + storedWidth / 2, ty + oy + c - T)
                                            : GVec2<float>(tx + c - storedWidth / 2 + ox, ty + T + oy);
    const bool centred = slot.mOption == frame.mCurrent;
    const float wantedWidth = GetPropertyTReal(centred ? ePropFocusedWidth : ePropNotFocusedWidth);
    const float wantedHeight = GetPropertyTReal(centred ? ePropFocusedHeight : ePropNotFocusedHeight);
    // The size is written into the option's own sprite and stays for later draws; a 0 leaves the
    // size that is there.
    if (wantedWidth != 0.0f) option.mSprite.mWidth = wantedWidth;
    if (wantedHeight != 0.0f) option.mSprite.mHeight = wantedHeight;
    // Options off the middle lose "alpha_factor" on top of their fade: a fade of 0.67 and a factor
    // of 0.5 leave 0.17, and a larger factor leaves 0 rather than a negative alpha.
    if (!centred) {
        const float faded = a - GetPropertyTReal(ePropAlphaFactor);
        colour.a = faded > 0.0f ? faded : 0.0f;
    }
    const float w = option.mSprite.mWidth;
    const float h = option.mSprite.mHeight;
    canvas->DrawSprite(at.x, at.y, option.mSprite, w / f, h / f, colour, 0.0f);
    if (!mLockIcon.mTexture.IsEmpty() && option.mLocked) {
        const float lw = mLockIcon.mWidth;
        const float lh = mLockIcon.mHeight;
        canvas->DrawSprite(at.x + w / 2 - lw / 2, at.y + lh / 1.5f, mLockIcon, lw / f, lh / f, colour, 0.0f);
    }
    const float H = frame.mHeight;
    if (!option.mUpperText.IsEmpty()) {
        const int box = Side(GetPropertyTReal(ePropUpperWidth));
        const gfxGuiSpriteDesc upper =
            RenderText(mContext, option.mUpperText.c_str(), box, box, eTextAlignCenter, eTextEffectNone);
        canvas->DrawSprite(c - w / 2 + ox, T + oy, upper, GetPropertyTColor(ePropUpperColor), 0.0f);
    }
    const int lowerBox = Side(GetPropertyTReal(ePropLowerWidth));
    const gal::TColor band(0.1f, 0.1f, 0.1f, 0.2f);
    if (!GetPropertyBool(ePropUseDataSource)) {
        if (option.mLowerText.IsEmpty()) return;
        const gfxGuiSpriteDesc lower =
            RenderText(mContext, option.mLowerText.c_str(), lowerBox, lowerBox, eTextAlignCenter, eTextEffectNone);
        if (GetPropertyBool(ePropLowerRect))
            canvas->DrawRect(c - w / 2 + ox + 2, T + oy + H / 2, static_cast<float>(lowerBox - 4), 20, band);
        canvas->DrawSprite(c - w / 2 + ox, T + oy + H / 2 + 2, lower, GetPropertyTColor(ePropLowerColor), 0.0f);
        return;
    }
    const char* score = SettingText(mServices, StrId("hiscore_score"));
    // mLowerText doubles as the record of the score last rendered, so both sprites are made again
    // only when the score changes. In this mode it replaces any text from "lower_texts".
    if (option.mUpperSprite.mTexture.IsEmpty() || StrId(option.mLowerText.c_str()) != StrId(score)) {
        option.mUpperSprite = RenderText(mContext, score, lowerBox, lowerBox, eTextAlignCenter, eTextEffectNone);
        CTextProvider* provider = mContext ? mContext->mTextProvider : nullptr;
        // Set after the sharp copy is rendered and before the blurred one. The blurred copy is
        // drawn first, as a glow behind the sharp one.
        if (provider) provider->SetStrokeColor(gal::TColor(0.314f, 0.314f, 1.0f, 1.0f));
        option.mLowerSprite = RenderText(mContext, score, lowerBox, lowerBox, eTextAlignCenter, eTextEffectBlur);
        option.mLowerText = TextId(score);
    }
    if (GetPropertyBool(ePropLowerRect))
        canvas->DrawRect(c - w / 2 + ox + 2, T + oy + H / 1.2f - 14, static_cast<float>(lowerBox - 4), 20, band);
    const float y = T + oy + H / 1.24f - 10;
    canvas->DrawSprite(c - w / 2 + ox, y, option.mLowerSprite, gal::TColor(1, 1, 1, 0.7f), 0.0f);
    canvas->DrawSprite(c - w / 2 + ox, y, option.mUpperSprite, gal::TColor(1, 1, 1, 1), 0.0f);
}

void CSliderChooser::Redraw(CCanvas* canvas)
{
    if (!canvas) return;
    canvas->Clear();
    const bool single = GetPropertyBool(ePropSingleImage);
    if (mSpritesDirty && !single) GenerateSprites();
    if (mOptions.empty()) return;

    TFrame frame;
    const GVec2<float> size = GetVisibleSize();
    frame.mVertical = Vertical();
    frame.mSingle = single;
    frame.mHeight = size.y;
    frame.mLength = frame.mVertical ? size.y : size.x;
    // The shown value, not the stored one, places the strip; this is what makes a glide visible.
    const float S = GetVisiblePropertyTReal(ePropSelectedOption);
    frame.mTop = GetVisiblePropertyTReal(ePropTopBorder);
    frame.mColor = GetVisiblePropertyTColor(ePropColor);
    frame.mBackground = GetVisiblePropertyTColor(ePropBgColor);
    frame.mSlot = GetVisiblePropertyTReal(frame.mVertical ? ePropOptionHeight : ePropOptionWidth);
    // Without a slot size one option fills the control, and the border becomes the gap before the
    // next.
    if (frame.mSlot <= 0.0f) frame.mSlot = frame.mLength + GetVisiblePropertyTReal(ePropBorder);
    const float mx = GetVisiblePropertyTReal(ePropArrowMarginX);
    const float my = GetVisiblePropertyTReal(ePropArrowMarginY);
    const bool cycling = GetPropertyBool(ePropCycling);
    frame.mCount = static_cast<long long>(mOptions.size());
    const bool x2 = GetPropertyBool(ePropIsFileX2);
    frame.mScale = x2 ? 2.0f : 1.0f;
    frame.mShiftX = x2 ? 256.0f : 0.0f;
    frame.mShiftY = x2 ? 35.0f : 0.0f;
    const float L = frame.mLength;
    const float H = frame.mHeight;

    if (frame.mBackground.a > 0.0f) canvas->DrawRect(0, 0, L, H, frame.mBackground);
    long long u = IntegerPartDown(S);
    if (cycling) u = Wrap(u, frame.mCount);
    frame.mCurrent = u;
    mCurrentOption = static_cast<int>(u);

    // A slot without size (or not a number) covers nothing: no strip.
    const float W = frame.mSlot;
    if (!(W > 0.0f) || !(L == L)) return;
    const float ratio = L / W / 2;
    // One slot more than fits in half the length, so the first slot starts at or before the left
    // edge whatever the fraction. Comparing before the cast keeps a huge ratio out of the
    // conversion.
    const long long V = ratio < static_cast<float>(kMaxSlots) ? static_cast<long long>(ratio) + 1 : kMaxSlots;
    TSlot slots[2 * kMaxSlots + 4];
    int count = 0;
    const float fraction = S - static_cast<float>(Floor(S));
    // With L = 300, W = 100 and S = 1.5, V is 2 and x starts at 150 - 50 - 200 = -100 with option
    // -1. The slots then start at -100, 0, 100 and 200, which centres option 1 at 150.
    float x = L / 2 - W * fraction - W * static_cast<float>(V);
    long long k = IntegerPartDown(S - static_cast<float>(V));
    while (x < L && count < static_cast<int>(sizeof slots / sizeof slots[0])) {
        TSlot& slot = slots[count++];
        slot.mStart = x;
        slot.mCentre = x + W / 2;
        // Full strength in the middle, falling with distance: in a strip 300 long a slot centred
        // at 250 gets 1 - 100 / 300 = 0.67.
        slot.mFade = Clamp01(1.0f - std::fabs(L / 2 - slot.mCentre) / L);
        slot.mOption = cycling ? Wrap(k, frame.mCount) : k;
        x += W;
        ++k;
    }
    // The first pass puts down the selection graphic and then the slots after the selected one.
    // The second draws the slots from the start up to the selected one, so that it lies over both
    // neighbours, and the graphic again on top. For options -1, 0, 1, 2 with 1 selected, the order
    // is graphic, 2, -1, 0, 1, graphic.
    bool marked = false;
    for (int i = 0; i < count; ++i) {
        const TSlot& slot = slots[i];
        if (!marked) {
            if (slot.mOption == u) marked = Select(canvas, frame, slot);
        } else {
            DrawSlot(canvas, frame, slot);
            if (slot.mOption == u) (void)Select(canvas, frame, slot);
        }
    }
    marked = false;
    for (int i = 0; i < count; ++i) {
        const TSlot& slot = slots[i];
        if (!marked) {
            DrawSlot(canvas, frame, slot);
            if (slot.mOption == u) marked = Select(canvas, frame, slot);
        } else if (slot.mOption == u) {
            (void)Select(canvas, frame, slot);
        }
    }

    // Redraw does not load the arrows in single image mode, so there is nothing more to draw.
    if (single) return;
    const gal::TColor white(1, 1, 1, 1);
    const bool before = cycling || S > 0.0f;
    const bool after = cycling || u < frame.mCount - 1;
    if (frame.mVertical) {
        if (mArrowUp.mTexture.IsEmpty() || mArrowDown.mTexture.IsEmpty()) return;
        if (before) canvas->DrawSprite(mArrowUp.mWidth / 2, L * my - mArrowDown.mHeight / 2, mArrowUp, white, 0.0f);
        if (after) canvas->DrawSprite(mArrowDown.mWidth / 2, L * my + mArrowDown.mHeight, mArrowDown, white, 0.0f);
        return;
    }
    if (mArrowLeft.mTexture.IsEmpty() || mArrowRight.mTexture.IsEmpty()) return;
    if (before)
        canvas->DrawSprite((1 - mx) * L - mRightArrowWidth / 2, H * my - mLeftArrowHeight / 2, mArrowRight, white,
                           0.0f);
    if (after) canvas->DrawSprite(mx * L - mLeftArrowWidth / 2, H * my - mLeftArrowHeight / 2, mArrowLeft, white, 0.0f);
}

} // namespace qor::gui
