// The editor camera.
#include "gut/camera/CEditCamera.h"

#include <cmath>

#include "gfx/api/TransformMath.h"
#include "gfx/api/gfxScnCam.h"
#include "gut/app/Engine.h"
#include "numeric/vecmath.h"

namespace qor {

// Moves the engine's camera freely for editing. The position and three angles are held here: Init
// reads them from the camera, mouse drags change them and Update writes them back, so nothing
// moves on screen until Update runs. The keyboard only sets two flags, which choose what a drag
// with button value 1 does. The constant is a quarter turn about X that Init takes off the
// camera's rotation and Update puts on again.
const numeric::TQuaternion<float> CEditCamera::kCoordSystem{0.70710683f, 0.0f, 0.0f, 0.70710683f};

namespace {

constexpr double kHalfPi = 1.57079632679489661923;
// A full turn as the angles wrap at it (the float nearest 2 pi).
constexpr double kTurn = 6.2831855f;

// The rotation by angle about a unit axis.
gfx::TQuatf AxisAngle(float x, float y, float z, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return gfx::TQuatf{x * s, y * s, z * s, std::cos(angle * 0.5f)};
}

} // namespace

bool CEditCamera::Init(CEngine* engine)
{
    mEngine = engine;
    mLastX = 0.0f;
    mLastY = 0.0f;
    mRotateKey = false;
    mVerticalKey = false;
    mDragging = false;
    if (!mEngine) {
        // A failed start also clears the pose, so no values of an earlier engine remain.
        mPosition = GVec3<float>(0.0f, 0.0f, 0.0f);
        mHeading = mBank = mAttitude = 0.0f;
        return false;
    }
    gfxScnFrame frame = mEngine->GetCamera().GetFrame();
    frame.GetPos(mPosition);
    gfx::TQuatf r = gfx::kIdentityQuat;
    frame.GetRot(r);
    // Since Update multiplies by kCoordSystem on the left, its conjugate has to be applied on the
    // left to cancel it.
    const gfx::TQuatf p = gfx::QuatMul(gfx::QuatConjugate(kCoordSystem), r);
    // This is half the sine of the attitude. Close to 0.5 or -0.5, heading and bank turn about the
    // same axis and cannot be told apart, so the two branches below give the whole turn to the
    // heading and set the bank to 0. The limit 0.499 corresponds to asin(0.998), about 86.4
    // degrees.
    const float test = p.x * p.y + p.z * p.w;
    if (test > 0.499f) {
        mHeading = static_cast<float>(2.0 * std::atan2(double(p.x), double(p.w)));
        mBank = 0.0f;
        mAttitude = static_cast<float>(kHalfPi);
    } else if (test < -0.499f) {
        mHeading = static_cast<float>(-2.0 * std::atan2(double(p.x), double(p.w)));
        mBank = 0.0f;
        mAttitude = static_cast<float>(-kHalfPi);
    } else {
        mHeading = static_cast<float>(std::atan2(double(2.0f * p.y * p.w - 2.0f * p.x * p.z),
                                                 double(1.0f - 2.0f * p.y * p.y - 2.0f * p.z * p.z)));
        // The branches above keep the argument within about 0.998 of zero, so rounding cannot push
        // it out of the range of asin.
        mAttitude = std::asin(2.0f * test);
        mBank = static_cast<float>(std::atan2(double(2.0f * p.x * p.w - 2.0f * p.y * p.z),
                                              double(1.0f - 2.0f * p.x * p.x - 2.0f * p.z * p.z)));
    }
    return true;
}

void CEditCamera::End()
{
    mEngine = nullptr;
    mLastX = mLastY = 0.0f;
    mPosition = GVec3<float>(0.0f, 0.0f, 0.0f);
    mHeading = mBank = mAttitude = 0.0f;
    mRotateKey = mVerticalKey = mDragging = false;
}

void CEditCamera::Update(int)
{
    if (!mEngine) return;
    // The order of the factors matters, as quaternion products do not commute: swapping them gives
    // another pose for the same angles. No drag changes the attitude; it stays as Init set it.
    const gfx::TQuatf e =
        gfx::QuatMul(AxisAngle(0.0f, 0.0f, 1.0f, mAttitude),
                     gfx::QuatMul(AxisAngle(0.0f, 1.0f, 0.0f, mHeading), AxisAngle(1.0f, 0.0f, 0.0f, mBank)));
    gfxScnFrame frame = mEngine->GetCamera().GetFrame();
    frame.SetRot(gfx::QuatMul(kCoordSystem, e));
    frame.SetPos(mPosition);
}

bool CEditCamera::OnKeyboard(const vyn::input::TKeyboardEvent& event)
{
    using namespace vyn::input;
    const bool down = event.mEvent == eKeyPressed;
    // Without this check any other kind of key event would count as a release and clear the flag.
    if (!down && event.mEvent != eKeyReleased) return false;
    if (event.mKey == kRotateKey)
        mRotateKey = down;
    else if (event.mKey == kVerticalKey)
        mVerticalKey = down;
    // The event is reported as not handled even when a flag changed.
    return false;
}

bool CEditCamera::OnMouse(const vyn::input::TMouseEvent& event)
{
    using namespace vyn::input;
    const float x = static_cast<float>(event.mX);
    const float y = static_cast<float>(event.mY);
    const float dx = x - mLastX;
    const float dy = y - mLastY;
    // Stored on every event, dragging or not, so that a drag starting later is measured from the
    // latest pointer position.
    mLastX = x;
    mLastY = y;
    if (event.mAction != eMouseMove) {
        if (!mDragging) return false;
        // A button event during a drag is reported as handled, and the drag goes on while any
        // button is still down.
        mDragging = event.mButtons != 0;
        return true;
    }
    if (event.mButtons == 1) {
        if (mRotateKey) {
            // Wrapping keeps the angle small, so float precision does not fade over long sessions;
            // fmod keeps the sign. For example, 6.5 becomes about 0.217.
            mHeading = static_cast<float>(std::fmod(double(mHeading) + double(dx) * double(kTurnPerPixel), kTurn));
            mBank = static_cast<float>(std::fmod(double(mBank) + double(dy) * double(kTurnPerPixel), kTurn));
        } else if (mEngine) {
            GVec3<float> right{0.0f, 0.0f, 0.0f};
            mEngine->GetCamera().GetRight(right);
            mPosition = numeric::Add(mPosition, numeric::Scale(right, dx * kMovePerPixel));
            // With the key held, dy moves along world Z. Otherwise it moves along right cross Z,
            // which has no Z part, so dy leaves the height alone however steeply the camera looks.
            // A right vector of (1, 0, 0) gives (0, -1, 0).
            if (mVerticalKey)
                mPosition.z += dy * kMovePerPixel;
            else
                mPosition =
                    numeric::Add(mPosition, numeric::Scale(numeric::Cross(right, GVec3<float>(0.0f, 0.0f, 1.0f)),
                                                           dy * kMovePerPixel));
        }
        mDragging = true;
        return true;
    }
    if (event.mButtons == 3) {
        if (mEngine) {
            GVec3<float> look{0.0f, 0.0f, 0.0f};
            mEngine->GetCamera().GetLookAt(look);
            // A positive dy moves the camera against its look vector, a negative one along it; dx
            // has no effect here.
            mPosition = numeric::Sub(mPosition, numeric::Scale(look, dy * kMovePerPixel));
        }
        mDragging = true;
        return true;
    }
    // The first move without a drag button ends the drag and is still reported as handled; later
    // ones are not.
    const bool was = mDragging;
    mDragging = false;
    return was;
}

} // namespace qor
