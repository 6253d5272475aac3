#pragma once
// One of several slides, each a picture or a translated text, stretched
// over the control or drawn at its own size. The shown slide is a plain
// index: it starts from the setting named by "pre_selection" and the
// owning screen may write it at any time; the control is redrawn every
// frame, and the slide's sprite is rebuilt only when the index changed.
//
// An index at or beyond the slides (from a saved setting or a screen), and
// slides beyond the "item_names" given, draw and find nothing.
#include <vector>

#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/GameWidgets.h"
#include "res/resFileId.h"

namespace qor::gui {

class CMultiPicture : public CControl {
public:
    enum EProperty : unsigned {
        ePropAlphaBlend = eBasePropertyCount, // 13
        ePropFileX2,
        ePropScaleX2,
        ePropScaleY2,
        ePropUseSize,
        ePropSubRectWidth,
        ePropSubRectHeight,
        ePropPreSelection,
        eMultiPicturePropertyCount,
    };
    struct TSlideSprite {
        TextId mText;
        resFileId mPicture;
        StrId mName;
    };

    explicit CMultiPicture(const TGameWidgetServices* services = nullptr) : mServices(services) {}
    const char* GetClassName() const override { return "CMultiPicture"; }
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void RegisterProperties() override;
    // The control's step, then always a redraw.
    void OnRender(int time) override;
    void Redraw(CCanvas* canvas) override;
    // Builds the sprite of the shown slide; an index past the slides
    // leaves the sprite empty.
    void GenerateSprites();
    // The first slide of that name (letter case ignored), or -1.
    int Find(const StrId& name) const;

    unsigned GetShownSlide() const { return mShownSlide; }
    void SetShownSlide(unsigned slide) { mShownSlide = slide; }
    unsigned GetSlideCount() const { return static_cast<unsigned>(mSlides.size()); }
    const TSlideSprite* GetSlide(unsigned i) const { return i < mSlides.size() ? &mSlides[i] : nullptr; }
    const gfxGuiSpriteDesc& GetSprite() const { return mSprite; }

private:
    const TGameWidgetServices* mServices = nullptr;
    std::vector<TSlideSprite> mSlides;
    gfxGuiSpriteDesc mSprite;
    unsigned mShownSlide = 0;
    unsigned mGeneratedSlide = 0;
    bool mSpriteDirty = false;
};

CControl* CreateMultiPicture(void* services);

} // namespace qor::gui
