// The multi-picture: slides from the layout, the shown one drawn each frame.
#include "gui/MultiPicture.h"

#include <cctype>
#include <new>
#include <string>

#include "gui/base/CAssetManager.h"
#include "gui/base/CCanvas.h"
#include "gui/base/CContext.h"
#include "gui/guiGID.h"
#include "res/CResLock.h"

namespace qor::gui {

using namespace gamewidgets;

// Shows one slide of a list, a picture or a text, and keeps a sprite for that slide only. Init
// reads the slides and their names, picks the starting index and builds the first sprite. From
// then on each OnRender requests a redraw, and Redraw rebuilds the sprite when mShownSlide differs
// from mGeneratedSlide or the dirty flag is set. Writing the index is therefore all that a change
// of slide takes, and returning to an earlier slide builds its sprite again.
CControl* CreateMultiPicture(void* services)
{
    return new (std::nothrow) CMultiPicture(static_cast<const TGameWidgetServices*>(services));
}

void CMultiPicture::RegisterProperties()
{
    CControl::RegisterProperties();
    RegisterProperty(ePropAlphaBlend, gid_alphablend, false);
    RegisterProperty(ePropFileX2, gid_file_x2, false);
    // The two scales take effect only while the file_x2 property is true.
    RegisterProperty(ePropScaleX2, StrId("scale_x2"), 2.0f);
    RegisterProperty(ePropScaleY2, StrId("scale_y2"), 2.0f);
    RegisterProperty(ePropUseSize, StrId("use_size"), false);
    RegisterProperty(ePropSubRectWidth, gid_subrect_width, 0.0f);
    RegisterProperty(ePropSubRectHeight, gid_subrect_height, 0.0f);
    RegisterProperty(ePropPreSelection, StrId("pre_selection"), StrId(""));
}

void CMultiPicture::Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager)
{
    CControl::Init(resource, context, gameDataManager);
    mSlides.clear();
    mSpriteDirty = true;
    const res::CResLock pictures = resource.DictFind(StrId("multi_pics"));
    // A missing list or one of another type counts as no slides, which leaves the sprite empty and
    // the index 0.
    const unsigned count = pictures.GetType() == res::eArray ? pictures.GetCount() : 0u;
    mSlides.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const res::CResLock entry = pictures.ArrayVal(i);
        TSlideSprite slide;
        // An entry that is neither file nor text still becomes an empty slide, so that slide
        // numbers keep matching the layout's entries and "item_names".
        if (entry.GetType() == res::eFileId)
            slide.mPicture = entry.AsFile(resFileId());
        else
            slide.mText = TranslatedEntry(*this, entry);
        mSlides.push_back(std::move(slide));
    }
    const StrId preSelection = GetPropertyStrId(ePropPreSelection);
    // A saved setting may hold any number: the index is kept within the slides.
    mShownSlide = preSelection.IsEmpty() ? 0u : ClampedIndex(SettingReal(mServices, preSelection), count);
    mGeneratedSlide = 0;
    mSprite = gfxGuiSpriteDesc();
    const res::CResLock names = resource.DictFind(StrId("item_names"));
    if (names.GetType() == res::eArray) {
        // The smaller count bounds the loop, so surplus names never index past the slides: 5 names
        // for 3 slides use the first 3.
        const unsigned given = names.GetCount() < count ? names.GetCount() : count;
        for (unsigned i = 0; i < given; ++i) {
            std::string name = names.ArrayVal(i).AsChar("");
            // Passing through unsigned char is required, since tolower is undefined for negative
            // values and bytes above 127 may be negative as plain char.
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            mSlides[i].mName = StrId(name.c_str());
        }
    }
    GenerateSprites();
}

void CMultiPicture::GenerateSprites()
{
    const unsigned s = mShownSlide;
    if (s >= mSlides.size()) {
        mSprite = gfxGuiSpriteDesc();
    } else {
        const TSlideSprite& slide = mSlides[s];
        if (!slide.mText.IsEmpty()) {
            const GVec2<float> size = GetVisibleSize();
            // The text is drawn in the font the provider has selected at that moment; none is
            // selected here.
            mSprite = RenderText(mContext, slide.mText.c_str(), Side(size.x), Side(size.y), eTextAlignCenter,
                                 eTextEffectNone);
        } else if (!slide.mPicture.IsEmpty()) {
            gfxGuiSpriteDesc picture;
            if (mContext && mContext->mAssetManager) picture = mContext->mAssetManager->GetSprite(slide.mPicture);
            const float subWidth = GetPropertyTReal(ePropSubRectWidth);
            const float subHeight = GetPropertyTReal(ePropSubRectHeight);
            // A sub-rectangle side of 0 means the picture's full side.
            const float w = subWidth != 0.0f ? subWidth : picture.mWidth;
            const float h = subHeight != 0.0f ? subHeight : picture.mHeight;
            mSprite = picture;
            // The rectangle from the picture's own corner (an atlas sprite's,
            // not the atlas texture's), in the picture's texels.
            const float perTexelU = picture.mWidth != 0.0f ? (picture.mU1 - picture.mU0) / picture.mWidth : 0.0f;
            const float perTexelV = picture.mHeight != 0.0f ? (picture.mV1 - picture.mV0) / picture.mHeight : 0.0f;
            // For a picture 64 wide spanning U 0.25 to 0.5, a sub-rectangle width of 32 ends at
            // 0.25 + 32 * 0.25 / 64 = 0.375.
            mSprite.mU1 = picture.mU0 + w * perTexelU;
            mSprite.mV1 = picture.mV0 + h * perTexelV;
            mSprite.mWidth = w;
            mSprite.mHeight = h;
            if (GetPropertyBool(ePropFileX2)) {
                const float sx = GetPropertyTReal(ePropScaleX2);
                const float sy = GetPropertyTReal(ePropScaleY2);
                // Only the size shrinks, the texture coordinates stay: 64 texels at scale 2 become
                // 32 units wide. A scale of 0 is passed over to avoid the division.
                if (sx != 0.0f) mSprite.mWidth /= sx;
                if (sy != 0.0f) mSprite.mHeight /= sy;
            }
        }
    }
    // Recorded for an index past the slides too, so that the empty result is not built again every
    // frame.
    mGeneratedSlide = s;
    mSpriteDirty = false;
}

int CMultiPicture::Find(const StrId& name) const
{
    for (unsigned i = 0; i < mSlides.size(); ++i)
        if (!mSlides[i].mName.IsEmpty() && mSlides[i].mName == name) return static_cast<int>(i);
    return -1;
}

void CMultiPicture::OnRender(int time)
{
    // The screen may change the shown slide without touching a property:
    // the step always redraws, once.
    mRedrawRequested = true;
    CControl::OnRender(time);
}

void CMultiPicture::Redraw(CCanvas* canvas)
{
    if (!canvas) return;
    // Cleared before the range check, so that an index past the slides shows a blank control and
    // not the previous slide.
    canvas->Clear();
    if (mShownSlide != mGeneratedSlide || mSpriteDirty) GenerateSprites();
    if (mShownSlide >= mSlides.size()) return;
    // Set after a possible rebuild, which replaces the whole sprite and its centre with it.
    mSprite.mCenterX = mSprite.mWidth / 2;
    mSprite.mCenterY = mSprite.mHeight / 2;
    canvas->SetBlendMode(GetPropertyBool(ePropAlphaBlend) ? eBlendAlpha : eBlendOpaque);
    const GVec2<float> size = GetVisibleSize();
    const bool own = GetPropertyBool(ePropUseSize);
    // In a 200 x 100 control a 64 x 64 sprite is drawn at (100, 50), at 64 x 64 with "use_size"
    // and stretched to 200 x 100 without.
    canvas->DrawSprite(size.x / 2, size.y / 2, mSprite, own ? mSprite.mWidth : size.x, own ? mSprite.mHeight : size.y,
                       gal::TColor(1, 1, 1, GetPropertyTReal(ePropAlpha)), 0.0f);
}

} // namespace qor::gui
