/*
 * Brackets drawing for one pass and keeps the camera matrices in step. BeginBlock pushes a
 * viewport level and makes sure its targets are bound; EndBlock draws what is queued, restores the
 * default pixel mode and pops that level. The matrix setters refresh mWorld2View at once. Viewport
 * and target calls are passed to mViewportStack, with a fallback when there is none.
 */
#include "gal/base/RenderTargetBase.h"

#include "gal/base/PixelMode.h"
#include "gal/base/StateManagerBase.h"
#include "gal/base/TextureBase.h"
#include "gal/base/ViewportStackBase.h"

namespace qor::gal {

CRenderTargetBase::CRenderTargetBase(CRenderAPI* api, CRenderManager* manager, CViewportStackBase* stack,
                                     CStateManagerBase* states)
    : mViewportStack(stack), mRenderAPI(api), mRenderManager(manager), mStateManager(states),
      mWorld2Cam(_Identity3x4()), mCam2View(_Identity4()), mWorld2View(_Identity4())
{}

CRenderTargetBase::~CRenderTargetBase()
{
    mStateManager = nullptr;
    mRenderAPI = nullptr;
    mRenderManager = nullptr;
    mPass = galPass();
}

// Success leaves one viewport level pushed and mPass set, which EndBlock undoes. On failure no
// block is open and EndBlock does nothing.
bool CRenderTargetBase::BeginBlock(const galPass& pass)
{
    if (pass.mIndex == -1 || !mViewportStack) return false;
    if (!PushViewport()) return false;
    mPass = pass;
    if (mViewportStack->AreTargetsBound()) return true;
    // Validate returning true is not enough; the targets must also report as bound afterwards.
    if (mViewportStack->Validate() && mViewportStack->AreTargetsBound()) return true;
    // Undoing the push: the level below had its targets bound before it.
    (void)PopViewport();
    mPass = galPass();
    return false;
}

void CRenderTargetBase::EndBlock()
{
    // Without an open block there is no level to pop, so a stray call must not reach PopViewport.
    if (mPass.mIndex == -1) return;
    // Must come first, while the pass, its viewport level and its pixel mode still apply.
    _DrawQueued();
    // Made once: a mode's identity is a checksum over all its fields.
    static const TPixelMode sDefaults;
    // Comparing checksums skips the state change when the defaults are already set.
    if (mStateManager && mStateManager->mPixelMode.mID != sDefaults.mID) mStateManager->_SetPixelMode(sDefaults);
    // Targets that refuse to bind again are bound by the next validation.
    (void)PopViewport();
    mPass = galPass();
}

GMat4x4<float> CRenderTargetBase::_Identity4()
{
    GMat4x4<float> m{};
    m(0, 0) = m(1, 1) = m(2, 2) = m(3, 3) = 1.0f;
    return m;
}

GMat3x4<float> CRenderTargetBase::_Identity3x4()
{
    GMat3x4<float> m{};
    m(0, 0) = m(1, 1) = m(2, 2) = 1.0f;
    return m;
}

// Needed after any change to either matrix, since mWorld2View is stored and not worked out on
// reading.
void CRenderTargetBase::_eWrld2View() { mWorld2View = Multiply(mCam2View, mWorld2Cam); }

void CRenderTargetBase::SetWorld2Cam(const GMat3x4<float>& world2cam)
{
    mWorld2Cam = world2cam;
    _eWrld2View();
}

// Either a colour or a depth texture on the top level counts; with neither, or without a stack,
// drawing goes to the screen.
bool CRenderTargetBase::_HasTextureTarget() const
{
    if (!mViewportStack) return false;
    const CViewportStackBase::TViewport& level = mViewportStack->Top();
    return level.mColorTarget || level.mDepthTarget;
}

// The rotation is decided at the time of this call. Set the targets first, because SetColorTarget
// and SetDepthTarget here do not recompute mCam2View.
void CRenderTargetBase::SetCam2View(const GMat4x4<float>& cam2view)
{
    // Drawings to the screen turn with the device.
    mCam2View = _HasTextureTarget() ? cam2view : Multiply(_GetRotation(), cam2view);
    _eWrld2View();
}

void CRenderTargetBase::SetViewport(int x, int y, unsigned int width, unsigned int height, float minDepth,
                                    float maxDepth)
{
    if (mViewportStack) mViewportStack->SetViewport(x, y, width, height, minDepth, maxDepth);
}

void CRenderTargetBase::GetViewport(int& x, int& y, unsigned int& width, unsigned int& height, float& minDepth,
                                    float& maxDepth) const
{
    if (mViewportStack) {
        mViewportStack->GetViewport(x, y, width, height, minDepth, maxDepth);
    } else {
        // Without a stack the outputs are zeroed, so callers never read unset values.
        x = y = 0;
        width = height = 0;
        minDepth = maxDepth = 0.0f;
    }
}

bool CRenderTargetBase::PushViewport() { return mViewportStack && mViewportStack->PushViewport(); }

bool CRenderTargetBase::PopViewport() { return mViewportStack && mViewportStack->PopViewport(); }

void CRenderTargetBase::ResetViewport(bool resetStack)
{
    if (mViewportStack) mViewportStack->ResetViewport(resetStack);
}

void CRenderTargetBase::SetColorTarget(const CTextureBase* texture)
{
    if (mViewportStack) mViewportStack->SetColorTarget(texture);
}

void CRenderTargetBase::SetDepthTarget(const CTextureBase* texture)
{
    if (mViewportStack) mViewportStack->SetDepthTarget(texture);
}

bool CRenderTargetBase::Validate()
{
    if (!mViewportStack) return false;
    // Targets already bound skip the validation step.
    if (mViewportStack->AreTargetsBound()) return true;
    return mViewportStack->Validate() && mViewportStack->AreTargetsBound();
}

} // namespace qor::gal
