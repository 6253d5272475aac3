#pragma once
// The free-fly camera: the primary button held turns the view with the
// pointer (gathered until the next Update), the forward, backward, left and
// right keys move it by the elapsed wall-clock time, and the secondary button
// held moves ten times as fast. Every key event is consumed (so none reaches
// the game while flying); no mouse event is.
#include "gut/camera/ICameraCtrl.h"

#include <cstdint>

namespace qor::gut {

class CFreeCamera : public ICameraCtrl {
public:
    // The move keys' engine key codes (the shell has no physical keys bound
    // to them yet).
    static constexpr vyn::input::EKeyCode kForwardKey = static_cast<vyn::input::EKeyCode>(44);
    static constexpr vyn::input::EKeyCode kBackwardKey = static_cast<vyn::input::EKeyCode>(54);
    static constexpr vyn::input::EKeyCode kLeftKey = static_cast<vyn::input::EKeyCode>(53);
    static constexpr vyn::input::EKeyCode kRightKey = static_cast<vyn::input::EKeyCode>(55);

    CFreeCamera();

    // Stores the engine and resets flags, pointer, pending turns, speeds and
    // the clock; always true (with null, Update only keeps the clock).
    [[nodiscard]] bool Init(CEngine* engine) override;
    void End() override {}
    void Update(int elapsed) override;
    bool OnKeyboard(const vyn::input::TKeyboardEvent& event) override;
    bool OnMouse(const vyn::input::TMouseEvent& event) override;

    bool IsFast() const { return mFast; }
    bool IsLooking() const { return mLooking; }
    float GetMoveSpeed() const { return mMoveSpeed; }

private:
    void RestartClock();

    CEngine* mEngine = nullptr;
    bool mFast = false;
    bool mLooking = false;
    std::int32_t mLastX = 0;
    std::int32_t mLastY = 0;
    std::int32_t mTurnX = 0;
    std::int32_t mTurnY = 0;
    float mTurnSpeed = 0.01f;
    float mMoveSpeed = 4.0f;
    float mFastFactor = 10.0f;
    bool mForward = false;
    bool mBackward = false;
    bool mLeft = false;
    bool mRight = false;
    std::uint32_t mClock = 0;
    bool mClockRestart = true;
};

} // namespace qor::gut
