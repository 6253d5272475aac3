#pragma once
// A stock picture redrawn every render tick with effects from its layout
// key "fx" (entries of free names, each a dictionary whose "type" names the
// effect): "Brightness" pulses the tint between 0.6 and 1.0, "rotation"
// turns the picture's centre about a point, "oscillate" swings it to and
// fro, "moving_window" sweeps a window across the texture, "blink" shows
// and hides it every 100 ms, "distortion" flashes ghost copies in bursts
// and "displacement" slides the whole control along x. The first of
// moving window, blink, distortion and displacement that is on chooses the
// drawing; otherwise the picture is drawn stretched to the control.
//
// Effect state advances once per redraw with the render time of the
// previous render step. A picture without texture draws nothing and
// freezes its effects. Main thread only.
#include <cstdint>

#include "gui/widgets/CPicture.h"

namespace qor::gui {

class CPictureFX : public CPicture {
public:
    CPictureFX() = default;
    ~CPictureFX() override = default;

    void Init(const res::CResLock& resource, CContext* context, CGameDataManager* gameDataManager) override;
    void OnRender(int time) override;
    void Redraw(CCanvas* canvas) override;

    void DrawFXSprite(CCanvas* canvas);
    void BrightOscillate();
    static GVec2<float> RelativePointRotation(const GVec2<float>& centre, const GVec2<float>& point, float angle);

    float GetAngle() const { return mAngle; }
    const gal::TColor& GetFXColor() const { return mColor; }

private:
    bool mBrightness = false;
    bool mRotation = false;
    bool mOscillate = false;
    bool mMovingWindow = false;
    bool mBlink = false;
    bool mDistortion = false;
    bool mDisplacement = false;
    gal::TColor mColor{0.6f, 0.6f, 0.6f, 1.0f};
    bool mBrightnessRising = false;
    std::int32_t mNow = 0;
    float mAngle = 0.0f;
    GVec2<float> mCenter{0.0f, 0.0f};
    float mStep = 0.0f;
    float mPointAngle = 0.0f;
    float mSelfStep = 0.0f;
    std::int32_t mLastRotation = 0;
    GVec2<float> mOscAmplitude{0.0f, 0.0f};
    GVec2<float> mOscStep{0.0f, 0.0f};
    GVec2<float> mOscOffset{0.0f, 0.0f};
    bool mOscXBack = false;
    bool mOscYBack = false;
    float mWindowStart = 0.0f;
    float mWindowEnd = 0.0f;
    float mWindowX = 0.0f;
    GVec2<float> mWindowSize{0.0f, 0.0f};
    float mWindowSpeed = 0.0f;
    float mWindowAlpha = 0.0f;
    std::int32_t mLastDraw = 0;
    std::uint32_t mBlinkOn = 0;
    std::uint32_t mBlinkOff = 101;
    std::int32_t mBlinkLast = 0;
    std::uint32_t mDistortRange = 0;
    std::uint32_t mDistortTimeOn = 0;
    std::uint32_t mDistortPlain = 0;
    std::uint32_t mDistortBurst = 0;
    std::uint32_t mDistortCount = 0;
    bool mDistortJustEnded = false;
    std::int32_t mDistortLast = 0;
    float mMoveStart = 0.0f;
    float mMoveEnd = 0.0f;
    float mMoveX = 0.0f;
    float mMoveSpeed = 0.0f;
    float mScreenWidth = 480.0f;
    std::uint32_t mMoveAxis = 0;
    GVec2<float> mHomePos{0.0f, 0.0f};
    bool mMoveDone = false;
    bool mMoveFirstFrame = true;
};

CControl* CreatePictureFX(void* services);

} // namespace qor::gui
