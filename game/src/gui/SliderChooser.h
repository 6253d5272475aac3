#pragma once
// A strip of equal slots, one option each, that slides under the finger;
// the option in the middle is the chosen one. The choice is the real
// property "selectedoption", option k resting at k + 0.5: a drag sets it at
// once, a release glides it onto an option (a flick of more than 24 units
// that stayed on its option steps one, a tap on an outer third steps one),
// and a release without a drag raises "OptionClicked". Options are
// translated texts or pictures, with optional texts above and below and a
// lock icon on locked ones; "single_image" shows one picture at a time,
// "use_datasource" a score text from the settings under every option.
//
// A value bound to saved data is brought into the options' range when read
// at Init; drawing and touch read only options that exist.
#include <vector>

#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "gui/GameWidgets.h"
#include "res/resFileId.h"

namespace qor::gui {

class CSliderChooser : public CControl {
public:
    enum EProperty : unsigned {
        ePropSelectedOption = eBasePropertyCount, // 13
        ePropOnSelect,
        ePropFont,
        ePropBorder,
        ePropTopBorder,
        ePropColor,
        ePropBgColor,
        ePropCycling,
        ePropOptionWidth,
        ePropSelectedGraphic,
        ePropArrowLeft,
        ePropArrowRight,
        ePropArrowMarginX,
        ePropArrowMarginY,
        ePropSingleClick,
        ePropIsFileX2,
        ePropSingleImage,
        ePropUpperColor,
        ePropUpperWidth,
        ePropUpperHeight,
        ePropLowerColor,
        ePropLowerWidth,
        ePropLowerHeight,
        ePropLowerRect,
        ePropTextOffsetX,
        ePropTextOffsetY,
        ePropIsVertical,
        ePropOptionHeight,
        ePropArrowUp,
        ePropArrowDown,
        ePropAlphaFactor,
        ePropFocusedWidth,
        ePropFocusedHeight,
        ePropNotFocusedWidth,
        ePropNotFocusedHeight,
        ePropLockIcon,
        ePropMaxOption,
        ePropSound,
        ePropClickSound,
        ePropUseDataSource, // 52
        eSliderChooserPropertyCount,
    };
    // A release this far past the press flicks one option.
    static constexpr float kFlickDistance = 24.0f;
    // A touch that travelled less than this is a tap.
    static constexpr float kTapTravel = 6.0f;
    static constexpr int kGlideMs = 250;
    // Slots drawn at most in one redraw, whatever the slot size.
    static constexpr int kMaxSlots = 256;

    struct TOption {
        TextId mText;
        resFileId mPicture;
        gfxGuiSpriteDesc mSprite;
        TextId mUpperText;
        TextId mLowerText;
        gfxGuiSpriteDesc mUpperSprite;
        gfxGuiSpriteDesc mLowerSprite;
        bool mLocked = false;
    };

    explicit CSliderChooser(const TGameWidgetServices* services = nullptr) : mServices(services) {}
    ~CSliderChooser() override = default;

    const char* GetClassName() const override { return "CSliderChooser"; }
    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void RegisterProperties() override;
    void Redraw(CCanvas* canvas) override;
    bool OnKeyPress(vyn::input::EKeyCode) override { return false; }
    bool OnKeyRelease(vyn::input::EKeyCode) override { return false; }
    bool OnMousePress(int x, int y) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseRelease(int x, int y) override;

    void GenerateSprites();
    void GenerateSprite(unsigned index);

    // For the owning screen.
    unsigned GetOptionCount() const { return static_cast<unsigned>(mOptions.size()); }
    const TOption* GetOption(unsigned i) const { return i < mOptions.size() ? &mOptions[i] : nullptr; }
    // Nothing for an option that does not exist.
    void SetLocked(unsigned i, bool locked)
    {
        if (i < mOptions.size()) mOptions[i].mLocked = locked;
    }
    int GetCurrentOption() const { return mCurrentOption; }
    bool IsIdle() const { return mIdle; }
    float GetTravel() const { return mTravel; }

private:
    // One slot of the strip: its start along the axis, its centre and fade,
    // and the option it shows (any number; outside 0..count - 1 on a
    // non-cycling strip).
    struct TSlot {
        float mStart;
        float mCentre;
        float mFade;
        long long mOption;
    };
    struct TFrame; // what one redraw reads once
    void DrawSlot(CCanvas* canvas, const TFrame& frame, const TSlot& slot);
    // Draws the selection graphic on the slot; false when nothing marks
    // (single-picture mode).
    bool Select(CCanvas* canvas, const TFrame& frame, const TSlot& slot);
    float TouchSlot() const;
    bool Vertical() const { return GetPropertyBool(ePropIsVertical); }
    // A step of "selectedoption" by `delta`, when the target exists.
    bool CanStep(float v, int delta) const;

    const TGameWidgetServices* mServices = nullptr;
    std::vector<TOption> mOptions;
    float mAnchor[2] = {0.0f, 0.0f};
    gfxGuiSpriteDesc mArrowRight;
    gfxGuiSpriteDesc mArrowLeft;
    gfxGuiSpriteDesc mArrowUp;
    gfxGuiSpriteDesc mArrowDown;
    gfxGuiSpriteDesc mSelectionGraphic;
    gfxGuiSpriteDesc mSinglePicture;
    gfxGuiSpriteDesc mLockIcon;
    float mRightArrowWidth = 0.0f;
    float mLeftArrowWidth = 0.0f;
    float mLeftArrowHeight = 0.0f;
    bool mIdle = true;
    bool mMoved = false;
    float mValueAtPress = 0.0f;
    int mPress = 0;
    float mTravel = 0.0f;
    float mLast = 0.0f;
    unsigned mLoadedPicture = 0;
    int mCurrentOption = 0;
    bool mSpritesDirty = true;
};

CControl* CreateSliderChooser(void* services);

} // namespace qor::gui
