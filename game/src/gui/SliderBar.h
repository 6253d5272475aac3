#pragma once
// A thumb sliding along a horizontal track sets the real "value" from 0 to
// "maxvalue" (0 to 1 when that is not above 0). A press on the thumb grabs
// it and the finger drags it directly; a press elsewhere glides it towards
// the finger. Track, fill and thumb are plain rectangles or pictures.
//
// A track too short to slide on (no length left beside the thumb and its
// margins) leaves the value as it is: nothing that is not a number ever
// reaches the value or the data bound to it.
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/GameWidgets.h"

namespace qor::gui {

class CSliderBar : public CControl {
public:
    enum EProperty : unsigned {
        ePropValue = eBasePropertyCount, // 13
        ePropThumbFile,
        ePropBgColor,
        ePropBorderColor,
        ePropThumbColor,
        ePropThumbWidth,
        ePropBorder,
        ePropMaxValue,
        ePropSliderFile,
        ePropThumbOffsetX,
        ePropThumbOffsetY,
        ePropThumbPicWidth,
        ePropThumbPicHeight,
        ePropSliderOffsetX,
        ePropSliderOffsetY,
        ePropSliderWidth,
        ePropSliderHeight,
        ePropThinFile,
        ePropThinOffsetX,
        ePropThinOffsetY,
        ePropThinWidth,
        ePropThinHeight,
        ePropDoubleDraw, // 35
        eSliderBarPropertyCount,
    };
    static constexpr int kGlideMs = 650;
    // A press this near the value (as a fraction of the range) grabs the thumb.
    static constexpr float kGrabRange = 0.1f;

    const char* GetClassName() const override { return "CSliderBar"; }
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    bool OnMousePress(int x, int y) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseRelease(int x, int y) override;
    void GenerateSprites();

    bool IsGrabbed() const { return mGrabbed; }
    // The plain thumb's left edge for the shown value.
    float ThumbLeft() const;

private:
    gfxGuiSpriteDesc mThumb;
    gfxGuiSpriteDesc mTrack;
    gfxGuiSpriteDesc mFill;
    bool mSpritesDirty = true;
    bool mGrabbed = false;
};

CControl* CreateSliderBar(void* services);

} // namespace qor::gui
