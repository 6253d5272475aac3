#pragma once
// The orbit camera: circles a target point at a distance, looking at it.
// A one-finger drag (button mask 1) turns it: right raises the yaw, down
// raises the eye above the target; a two-finger drag (mask 3) downwards
// moves the eye away by a tenth of the minimum distance per pixel. The first
// move of a drag only records where it starts; moves of another touch than
// the one that started the drag are ignored; any release ends the drag.
// The distance never falls below the minimum distance nor, once updated,
// rises above the camera's far plane; the pitch stays within +-pi/2.
#include "gut/camera/ICameraCtrl.h"
#include "numeric/vector.h"

#include <cstdint>

namespace qor {

class CArcBallCamera : public ICameraCtrl {
public:
    static constexpr float kDefaultDistance = 10.0f;
    static constexpr float kPitchLimit = 1.5707964f;
    static constexpr float kTurnPerPixel = 0.01f;
    static constexpr float kZoomPerPixel = 0.1f; // of the minimum distance

    enum EDrag : std::int32_t { eDragNone = 0, eDragZoom = 1, eDragRotate = 2 };

    // Ends, then with an engine resets target (origin), distances (10),
    // angles and the last move buttons and answers true; with null, false.
    [[nodiscard]] bool Init(CEngine* engine) override;
    // Ends, then with an engine keeps the angles, stores target and minimum
    // distance and takes the distance from the camera's position
    // (at least the minimum); with null, false.
    [[nodiscard]] bool InitFromTarget(CEngine* engine, const GVec3<float>& target, float minimumDistance);
    // Forgets the engine and the last move buttons.
    void End() override;
    // Places the camera (nothing without an engine).
    void Update(int elapsed) override;
    bool OnKeyboard(const vyn::input::TKeyboardEvent&) override { return false; }
    bool OnMouse(const vyn::input::TMouseEvent& event) override;

    // Stores d and raises the distance to it when smaller.
    void SetMinDistance(float d);
    // The distance, at least the minimum distance.
    void SetDistance(float d);
    void SetTarget(const GVec3<float>& target) { mTarget = target; }

    const GVec3<float>& GetTarget() const { return mTarget; }
    float GetMinDistance() const { return mMinDistance; }
    float GetDistance() const { return mDistance; }
    float GetYaw() const { return mYaw; }
    float GetPitch() const { return mPitch; }
    CEngine* GetEngine() const { return mEngine; }
    std::int32_t GetLastMoveButtons() const { return mLastMoveButtons; }
    std::int32_t GetDragMode() const { return mDragMode; }

private:
    GVec3<float> mTarget{0.0f, 0.0f, 0.0f};
    float mMinDistance = kDefaultDistance;
    float mDistance = kDefaultDistance;
    float mYaw = 0.0f;
    float mPitch = 0.0f;
    CEngine* mEngine = nullptr;
    std::int32_t mLastMoveButtons = 0;
    std::int32_t mLastX = 0;
    std::int32_t mLastY = 0;
    std::int32_t mDragMode = eDragNone;
    std::int32_t mDragTouch = -1;
};

} // namespace qor
