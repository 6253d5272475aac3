#pragma once
// The button of the game's screens: a text button with a picture and a
// "swap" picture shown while pressed or disabled, outline and background
// rectangles, a label that may show a setting's text, a touch area that may
// be smaller than the control, a sound played on click, and the enabled
// and dimmed states the screens switch. It is redrawn every render tick;
// its label texture is rendered again only when the text or size changed.
#include "gui/GameWidgets.h"
#include "gui/widgets/CTextButton.h"

namespace qor::gui {

class CPicture;

class CTouchButton : public CTextButton {
public:
    enum EProperty : unsigned {
        ePropLineRect = ePropAction + 1, // 24
        ePropDoubleLineRect,
        ePropAlphaBlend,
        ePropBackgroundRect,
        ePropAngle,
        ePropTestPositionX,
        ePropTestPositionY,
        ePropForceAlignment,
        ePropAlphaVariance,
        ePropSelectedTextColor,
        ePropRealWidth,
        ePropIsFileX2,
        ePropSubRectX,
        ePropSubRectY,
        ePropSubRectWidth,
        ePropSubRectHeight,
        ePropSwapFile,
        ePropFixedPosition,
        ePropSound,
        ePropButtonText,
        ePropEnabled,
        ePropTouchWidth,
        ePropTouchHeight, // 46
        eTouchButtonPropertyCount,
    };
    // What the picture loses in alpha while not pressed with "alpha_variance".
    static constexpr float kAlphaVariance = 0.7f;
    static constexpr float kDimmedAlpha = 0.5f;

    explicit CTouchButton(const TGameWidgetServices* services = nullptr) : mServices(services) {}
    ~CTouchButton() override;

    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void RegisterProperties() override;
    // "font" 1, "effect" "none", focusable, and the registration defaults of
    // "backgroundrect" to "swap_file" and of "sound" again.
    void DefaultValues() override;
    void OnRender(int time) override;
    void Redraw(CCanvas* canvas) override;
    bool OnMousePress(int x, int y) override;
    bool OnMouseRelease(int x, int y) override;
    bool OnMouseClick(int x, int y) override;
    // Renders and draws the label; `size`, when given, receives the text's
    // whole width and its height.
    void DrawText(CCanvas* canvas, GVec2<float>* size);
    // Releases both pictures; enabled again, not dimmed.
    void End();

    // Inside the touch area: everywhere when neither limit is above 0;
    // with a height limit only y counts, else the width limit.
    bool InTouchArea(int x, int y) const;

    // Screens switch these; SetEnabled writes the property too.
    void SetEnabled(bool enabled);
    void SetDimmed(bool dimmed) { mDimmed = dimmed; }
    bool IsEnabled() const { return mEnabled; }
    bool IsDimmed() const { return mDimmed; }
    bool IsTouchPressed() const { return mTouchPressed; }
    CPicture* GetPicture() const { return mPicture; }
    CPicture* GetSwapPicture() const { return mSwapPicture; }

private:
    void ReleasePictures();
    // DrawText without clearing the canvas first.
    void DrawLabel(CCanvas* canvas, GVec2<float>* size);

    const TGameWidgetServices* mServices = nullptr;
    CPicture* mPicture = nullptr;
    CPicture* mSwapPicture = nullptr;
    bool mTouchPressed = false;
    bool mEnabled = true;
    bool mDimmed = false;
};

CControl* CreateTouchButton(void* services);

} // namespace qor::gui
