// The free-fly camera.
#include "gut/camera/CFreeCamera.h"

#include <cmath>

#include "gfx/api/gfxScnCam.h"
#include "gut/app/Engine.h"
#include "numeric/vecmath.h"
#include "vyn/time/clock.h"

namespace qor::gut {

namespace {

// v turned by angle (right-handed) about axis (normalised here; a zero axis
// leaves v as it is).
GVec3<float> RotateAbout(const GVec3<float>& v, const GVec3<float>& axis, float angle)
{
    const float len = numeric::Length(axis);
    if (len == 0.0f) return v;
    const GVec3<float> k = numeric::Scale(axis, 1.0f / len);
    const float c = std::cos(angle), s = std::sin(angle);
    return numeric::Add(numeric::Add(numeric::Scale(v, c), numeric::Scale(numeric::Cross(k, v), s)),
                        numeric::Scale(k, numeric::Dot(k, v) * (1.0f - c)));
}

// Only differences between two readings are used, and unsigned subtraction keeps them right when
// the 32-bit count wraps: 0x00000005 - 0xFFFFFFFB is 10.
std::uint32_t NowMs() { return static_cast<std::uint32_t>(vyn::time::GetCurrentMili()); }

} // namespace

CFreeCamera::CFreeCamera() { RestartClock(); }

// The flag makes the next Update take its own time as the start, so its elapsed time is 0 and a
// wait before that first frame does not become one long move.
void CFreeCamera::RestartClock()
{
    mClock = NowMs();
    mClockRestart = true;
}

bool CFreeCamera::Init(CEngine* engine)
{
    mEngine = engine;
    mFast = mLooking = false;
    mLastX = mLastY = 0;
    mTurnX = mTurnY = 0;
    mMoveSpeed = 4.0f;
    mFastFactor = 10.0f;
    mForward = mBackward = mLeft = mRight = false;
    RestartClock();
    return true;
}

// The argument is ignored: the step length comes from the camera's own clock. Turning is done
// before moving, so the moves below read the view already turned in this call.
void CFreeCamera::Update(int)
{
    const std::uint32_t now = NowMs();
    if (mClockRestart) {
        mClockRestart = false;
        mClock = now;
    }
    const std::uint32_t elapsed = now - mClock;
    // Stored before the engine test, so time spent without an engine does not pile up.
    mClock = now;
    if (!mEngine) return; // Init accepts null; there is no camera to move then

    gfxScnCam& camera = mEngine->GetCamera();
    const GVec3<float> worldUp{0.0f, 0.0f, 1.0f};
    if (mTurnX != 0 || mTurnY != 0) {
        GVec3<float> look{0.0f, 0.0f, 0.0f}, eye{0.0f, 0.0f, 0.0f}, up{0.0f, 0.0f, 1.0f};
        camera.GetLookAt(look);
        camera.GetEye(eye);
        camera.GetUp(up);
        const GVec3<float> side = numeric::Cross(look, up);
        // The minus signs map pointer to view: with look along +y and up along +z, a positive
        // mTurnX turns look towards +x, the right-hand side, and a positive mTurnY tilts it away
        // from up.
        look = RotateAbout(look, up, -static_cast<float>(mTurnX) * mTurnSpeed);
        look = RotateAbout(look, side, -static_cast<float>(mTurnY) * mTurnSpeed);
        // look is a direction, while SetView is given a point, hence eye + look.
        camera.SetView(eye, numeric::Add(eye, look), worldUp);
        // OnMouse adds to these between updates; clearing them applies each movement once.
        mTurnX = mTurnY = 0;
    }
    // At 4 units a second, 16 ms gives a step of 0.064, or 0.64 with mFast and a factor of 10.
    const float step = mMoveSpeed * static_cast<float>(double(elapsed) * 0.001) * (mFast ? mFastFactor : 1.0f);
    // Opposite keys held together cancel to exactly 0, and the move is skipped.
    const float forward = (mForward ? step : 0.0f) - (mBackward ? step : 0.0f);
    const float sideways = (mLeft ? -step : 0.0f) + (mRight ? step : 0.0f);
    if (forward != 0.0f) {
        GVec3<float> look{0.0f, 0.0f, 0.0f}, pos{0.0f, 0.0f, 0.0f};
        camera.GetLookAt(look);
        gfxScnFrame frame = camera.GetFrame();
        frame.GetPos(pos);
        frame.SetPos(numeric::Add(pos, numeric::Scale(look, forward)));
    }
    if (sideways != 0.0f) {
        GVec3<float> look{0.0f, 0.0f, 0.0f}, eye{0.0f, 0.0f, 0.0f}, up{0.0f, 0.0f, 1.0f};
        camera.GetUp(up);
        camera.GetLookAt(look);
        camera.GetEye(eye);
        // look x up points right (y x z = x), so the left key's negative step goes left.
        eye = numeric::Add(eye, numeric::Scale(numeric::Cross(look, up), sideways));
        camera.SetView(eye, numeric::Add(eye, look), worldUp);
    }
}

bool CFreeCamera::OnKeyboard(const vyn::input::TKeyboardEvent& event)
{
    using namespace vyn::input;
    if (event.mEvent == eKeyPressed || event.mEvent == eKeyReleased) {
        const bool down = event.mEvent == eKeyPressed;
        switch (event.mKey) {
        case kForwardKey: mForward = down; break;
        case kBackwardKey: mBackward = down; break;
        case kLeftKey: mLeft = down; break;
        case kRightKey: mRight = down; break;
        default: break;
        }
    }
    return true;
}

bool CFreeCamera::OnMouse(const vyn::input::TMouseEvent& event)
{
    using namespace vyn::input;
    switch (event.mAction) {
    case eMousePress:
        // The press position becomes the reference, so the first move counts from there and the
        // view does not jump.
        if (event.mButtons & 1u) {
            mLooking = true;
            mLastX = event.mX;
            mLastY = event.mY;
        }
        mFast = (event.mButtons & 2u) != 0;
        break;
    case eMouseRelease:
        mLooking = (event.mButtons & 1u) != 0;
        mFast = (event.mButtons & 2u) != 0;
        break;
    case eMouseMove:
        if (mLooking) {
            // Several moves may arrive before one Update: 3 and then 4 pixels make a turn of 7.
            mTurnX += event.mX - mLastX;
            mTurnY += event.mY - mLastY;
            mLastX = event.mX;
            mLastY = event.mY;
        }
        break;
    default: break;
    }
    return false;
}

} // namespace qor::gut
