// The orbit camera.
#include "gut/camera/CArcBallCamera.h"

#include <algorithm>
#include <cmath>

#include "gfx/api/TransformMath.h"
#include "gfx/api/gfxScnCam.h"
#include "gut/app/Engine.h"
#include "numeric/vecmath.h"

namespace qor {

// Keeps the engine's camera on a sphere around a target point, described by yaw, pitch and
// distance, with Z as the up axis. Mouse drags change only these three values; Update turns them
// into an eye position and a rotation and writes both to the camera. One of the two Init methods
// must supply an engine first, and after End Update does nothing.
bool CArcBallCamera::Init(CEngine* engine)
{
    End();
    mEngine = engine;
    if (!mEngine) {
        End();
        return false;
    }
    mTarget = GVec3<float>(0.0f, 0.0f, 0.0f);
    mMinDistance = kDefaultDistance;
    mDistance = kDefaultDistance;
    mYaw = 0.0f;
    mPitch = 0.0f;
    mLastMoveButtons = 0;
    return true;
}

bool CArcBallCamera::InitFromTarget(CEngine* engine, const GVec3<float>& target, float minimumDistance)
{
    End();
    mEngine = engine;
    if (!mEngine) {
        End();
        return false;
    }
    mMinDistance = minimumDistance;
    mTarget = target;
    mLastMoveButtons = 0;
    GVec3<float> eye{0.0f, 0.0f, 0.0f};
    mEngine->GetCamera().GetFrame().GetPos(eye);
    // Only the distance is taken from the current camera; yaw and pitch keep their values. With
    // the eye 3 units away and a minimum of 5, the distance becomes 5.
    mDistance = std::max(mMinDistance, numeric::Length(numeric::Sub(eye, mTarget)));
    return true;
}

void CArcBallCamera::End()
{
    mEngine = nullptr;
    mLastMoveButtons = 0;
}

void CArcBallCamera::SetMinDistance(float d)
{
    mMinDistance = d;
    // Raising the minimum pushes the camera out at once; lowering it leaves the distance alone.
    if (mDistance < d) mDistance = d;
}

void CArcBallCamera::SetDistance(float d) { mDistance = std::max(d, mMinDistance); }

void CArcBallCamera::Update(int)
{
    if (!mEngine) return;
    gfxScnCam& camera = mEngine->GetCamera();
    // The cap is stored, not just applied to this frame: moving the far plane out again does not
    // bring the old distance back.
    mDistance = std::min(mDistance, camera.GetFar());
    const float cp = std::cos(mPitch), sp = std::sin(mPitch);
    const float cy = std::cos(mYaw), sy = std::sin(mYaw);
    // With yaw and pitch 0 and a distance of 10, the eye sits at the target plus (10, 0, 0).
    const GVec3<float> eye = numeric::Add(mTarget, numeric::Scale(GVec3<float>(cp * cy, cp * sy, sp), mDistance));
    // This is a unit vector at right angles to the eye direction for any pitch, (0, 0, 1) at pitch
    // 0. A fixed Z axis would make the cross product below vanish when looking straight down.
    const GVec3<float> upHint{-sp * cy, -sp * sy, cp};
    const GVec3<float> back = numeric::Normalize(numeric::Sub(eye, mTarget));
    const GVec3<float> right = numeric::Normalize(numeric::Cross(upHint, back));
    const GVec3<float> up = numeric::Cross(back, right);
    // Columns: the camera's local X, Y and Z.
    const GMat3x3<float> rot{{right.x, up.x, back.x, right.y, up.y, back.y, right.z, up.z, back.z}};
    camera.GetFrame().SetPosRot(eye, gfx::MatrixToQuat(rot));
}

bool CArcBallCamera::OnMouse(const vyn::input::TMouseEvent& event)
{
    using namespace vyn::input;
    const auto touch = static_cast<std::int32_t>(event.mTouchId);
    switch (event.mAction) {
    case eMouseRelease: {
        // A release of any button ends the drag, and is reported as handled only if a drag was
        // running.
        const bool wasDragging = mDragMode != eDragNone;
        mDragMode = eDragNone;
        mDragTouch = -1;
        return wasDragging;
    }
    case eMouseMove: break;
    default: return false;
    }
    mLastMoveButtons = static_cast<std::int32_t>(event.mButtons);
    std::int32_t mode = eDragNone;
    // The whole button value is compared, so a value such as 2 is no drag and ends a running one.
    if (event.mButtons == 3)
        mode = eDragZoom;
    else if (event.mButtons == 1)
        mode = eDragRotate;
    if (mode == eDragNone) {
        mDragMode = eDragNone;
        mDragTouch = -1;
        return false;
    }
    if (mDragMode != mode) {
        // The first move only records where the drag starts.
        mDragMode = mode;
        mDragTouch = touch;
        mLastX = event.mX;
        mLastY = event.mY;
        return false;
    }
    // Moves of another touch neither turn the camera nor shift the last position, which would make
    // the drag jump.
    if (touch != mDragTouch) return false;
    if (mode == eDragZoom) {
        // The zoom step grows with the minimum distance, so the same drag suits small and large
        // targets.
        mDistance =
            std::max(mMinDistance, mDistance + static_cast<float>(event.mY - mLastY) * mMinDistance * kZoomPerPixel);
    } else {
        mYaw += static_cast<float>(event.mX - mLastX) * kTurnPerPixel;
        mPitch = std::clamp(mPitch + static_cast<float>(event.mY - mLastY) * kTurnPerPixel, -kPitchLimit, kPitchLimit);
    }
    mLastX = event.mX;
    mLastY = event.mY;
    return true;
}

} // namespace qor
