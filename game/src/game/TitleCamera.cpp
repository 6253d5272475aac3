#include "game/TitleCamera.h"

#include <cmath>

#include "game/BrevinarCamera.h"
#include "game/Report.h"

namespace qor {

CTitleCamera::CTitleCamera(res::CResManager* resources, ITitleCameraHost* host) : mResources(resources), mHost(host) {}

bool CTitleCamera::FindCamera()
{
    if (mCamera || mLoadTried) return mCamera != nullptr;
    mLoadTried = true;
    if (mResources && mCameras.Load(mResources)) mCamera = mCameras.FindCamera(HStrNS(kCameraName));
    if (!mCamera) ReportPlayProblem("title: no camera %s in the cameras; the title's camera stands still", kCameraName);
    return mCamera != nullptr;
}

bool CTitleCamera::LeftAlone() const
{
    GVec3<float> pos{0.0f, 0.0f, 0.0f};
    TQuatF rot{0.0f, 0.0f, 0.0f, 1.0f};
    if (!mHost || !mHost->GetCameraPose(pos, rot)) return false;
    const float dot = rot.x * mLeftRot.x + rot.y * mLeftRot.y + rot.z * mLeftRot.z + rot.w * mLeftRot.w;
    // q and -q are one rotation.
    return std::fabs(pos.x - mLeftPos.x) <= kPosTolerance && std::fabs(pos.y - mLeftPos.y) <= kPosTolerance &&
           std::fabs(pos.z - mLeftPos.z) <= kPosTolerance && std::fabs(dot) >= 1.0f - kRotTolerance;
}

void CTitleCamera::OnEnter()
{
    // The camera is taken at the first update, not here: the start-up
    // enters the first screen before it aims the camera at the rink, and
    // the screen left may still be handing the camera back.
    mTakePending = !(mHolding && LeftAlone());
    mEntered = true;
}

void CTitleCamera::Update(const TStepRecord& step)
{
    if (!mHost || !FindCamera()) return;
    // Each visit starts with the rink camera's lens: a screen between may
    // have narrowed it without moving the camera.
    if (mEntered && !mHost->IsCameraClaimed()) {
        mEntered = false;
        mHost->RestoreLens();
    }
    if (mTakePending) {
        mTakePending = false;
        if (mHost->IsCameraClaimed()) return;
        mCamera->Init();
        mHolding = true;
        Step(0);
        return;
    }
    if (!mHolding) return;
    if (mHost->IsCameraClaimed() || !LeftAlone()) {
        // Someone else moves the camera now.
        mHolding = false;
        return;
    }
    Step(step.mStepMs);
}

void CTitleCamera::Step(unsigned int ms)
{
    const CBrevinarCamera::TCameraFrame frame = mCamera->Update(true, mEye, mLookAt, mUp, 0.0f, ms);
    if (!frame.HasView) return;
    mHost->PlaceCamera(mEye, mLookAt, mUp);
    if (!mHost->GetCameraPose(mLeftPos, mLeftRot)) mHolding = false;
}

} // namespace qor
