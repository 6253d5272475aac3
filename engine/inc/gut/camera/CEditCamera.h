#pragma once
// The editor camera: pans, dollies and turns the engine's camera by dragging.
// A one-finger drag pans (right vector and forward in the ground plane, or
// straight up and down while the vertical key is held) or, while the rotate
// key is held, turns heading and bank; a two-finger drag dollies along the
// view. Keys are never consumed.
//
// The angles are Euler angles of the camera relative to a quarter turn about
// X (kCoordSystem), which maps the camera's Y-up frame onto the Z-up world:
// zero angles look along world +Y with +Z up.
#include "gut/camera/ICameraCtrl.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"

namespace qor {

class CEditCamera : public ICameraCtrl {
public:
    static constexpr vyn::input::EKeyCode kRotateKey = vyn::input::eKeyLsk;
    static constexpr vyn::input::EKeyCode kVerticalKey = vyn::input::eKeyRsk;
    static constexpr float kTurnPerPixel = 0.001f;
    static constexpr float kMovePerPixel = 0.01f;
    static const numeric::TQuaternion<float> kCoordSystem;

    // Stores the engine, reads position and angles from its camera (zeros
    // without one), clears the keys and the drag; true with an engine.
    [[nodiscard]] bool Init(CEngine* engine) override;
    void End() override;
    // Writes the rotation, then the position, to the camera (with an engine).
    void Update(int elapsed) override;
    bool OnKeyboard(const vyn::input::TKeyboardEvent& event) override;
    bool OnMouse(const vyn::input::TMouseEvent& event) override;

    const GVec3<float>& GetPosition() const { return mPosition; }
    float GetHeading() const { return mHeading; }
    float GetBank() const { return mBank; }
    float GetAttitude() const { return mAttitude; }
    bool IsDragging() const { return mDragging; }

private:
    CEngine* mEngine = nullptr;
    float mLastX = 0.0f;
    float mLastY = 0.0f;
    GVec3<float> mPosition{0.0f, 0.0f, 0.0f};
    float mHeading = 0.0f;
    float mBank = 0.0f;
    float mAttitude = 0.0f;
    bool mRotateKey = false;
    bool mVerticalKey = false;
    bool mDragging = false;
};

} // namespace qor
