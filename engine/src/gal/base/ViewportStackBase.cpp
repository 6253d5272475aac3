/*
 * Keeps a fixed array of viewport levels and works on the top one, which holds a rectangle, a
 * depth range and the color and depth targets. Changing a target only clears mTargetsBound;
 * Validate later binds through _BindTargets and sizes the level from what was bound. A push copies
 * the top level with its targets, so the flag holds for the copy too. A pop binds again when the
 * flag is down, as it is after leaving a level with other targets.
 */
#include "gal/base/ViewportStackBase.h"

#include "gal/base/TextureBase.h"
#include "sal/display/IDisplay.h"

namespace qor::gal {

CViewportStackBase::CViewportStackBase(sal::IDisplay* display) : mDisplay(display) {}

CViewportStackBase::~CViewportStackBase() = default;

void CViewportStackBase::SetViewport(int x, int y, unsigned int width, unsigned int height, float minDepth,
                                     float maxDepth)
{
    TViewport& level = Top();
    level.mX = x;
    level.mY = y;
    level.mWidth = width;
    level.mHeight = height;
    level.mMinDepth = minDepth;
    level.mMaxDepth = maxDepth;
}

// This implementation can bind the screen alone, so it fails as soon as the level has a color or a
// depth target.
bool CViewportStackBase::_BindTargets()
{
    const TViewport& level = Top();
    return !level.mColorTarget && !level.mDepthTarget;
}

sal::IDisplay* CViewportStackBase::GetDisplay() const { return mDisplay; }

void CViewportStackBase::ClearVars()
{
    mTop = 0;
    mTargetsBound = false;
    mDisplay = nullptr;
}

void CViewportStackBase::ResetStack(unsigned int width, unsigned int height)
{
    mTop = 0;
    TViewport& level = mLevels[0];
    level.mTargetWidth = width;
    level.mTargetHeight = height;
    level.mColorTarget.reset();
    level.mDepthTarget.reset();
    level.mX = 0;
    level.mY = 0;
    level.mWidth = width;
    level.mHeight = height;
    level.mMinDepth = 0.0f;
    level.mMaxDepth = 1.0f;
    // The screen's framebuffer is taken as bound.
    mTargetsBound = true;
}

// The size is the one noted by the last ResetStack or successful binding; a target set since then
// does not count yet.
void CViewportStackBase::ResetViewport(bool resetStack)
{
    if (resetStack) mTop = 0;
    const TViewport& level = Top();
    SetViewport(0, 0, level.mTargetWidth, level.mTargetHeight, 0.0f, 1.0f);
}

void CViewportStackBase::GetViewport(int& x, int& y, unsigned int& width, unsigned int& height, float& minDepth,
                                     float& maxDepth) const
{
    const TViewport& level = Top();
    x = level.mX;
    y = level.mY;
    width = level.mWidth;
    height = level.mHeight;
    minDepth = level.mMinDepth;
    maxDepth = level.mMaxDepth;
}

bool CViewportStackBase::PushViewport()
{
    // The top index goes no higher than kMaxLevels - 1. A push refused there changes nothing, so
    // the caller must not pop for it.
    if (mTop + 1 >= kMaxLevels) return false;
    // Copy assignment counts the new references and releases the old ones of
    // the level above.
    mLevels[mTop + 1] = mLevels[mTop];
    ++mTop;
    return true;
}

void CViewportStackBase::SetColorTarget(const CTextureBase* texture)
{
    TViewport& level = Top();
    // Setting the same texture again keeps the flag: clearing it would make the next Validate bind
    // again and reset the viewport to the whole target.
    if (level.mColorTarget.get() == texture) return;
    mTargetsBound = false;
    level.mColorTarget = texture;
}

void CViewportStackBase::SetDepthTarget(const CTextureBase* texture)
{
    TViewport& level = Top();
    if (level.mDepthTarget.get() == texture) return;
    mTargetsBound = false;
    level.mDepthTarget = texture;
}

bool CViewportStackBase::_BindAndSize()
{
    mTargetsBound = _BindTargets();
    if (!mTargetsBound) return false;

    TViewport& level = Top();
    unsigned int width = 0;
    unsigned int height = 0;
    // With both targets set, the color target gives the size.
    if (const CTextureBase* color = level.mColorTarget.get()) {
        width = color->mWidth;
        height = color->mHeight;
    } else if (const CTextureBase* depth = level.mDepthTarget.get()) {
        width = depth->mWidth;
        height = depth->mHeight;
    } else {
        sal::IDisplay* display = GetDisplay();
        // Starting at -1 refuses a display that leaves the sizes unwritten, and the check below
        // keeps a negative size from becoming a huge unsigned one.
        int w = -1;
        int h = -1;
        mTargetsBound = display != nullptr && display->Validate(w, h) && w >= 0 && h >= 0;
        if (!mTargetsBound) return false;
        width = static_cast<unsigned int>(w);
        height = static_cast<unsigned int>(h);
    }
    level.mTargetWidth = width;
    level.mTargetHeight = height;
    // After the targets are bound the viewport is the whole target.
    SetViewport(0, 0, width, height, 0.0f, 1.0f);
    return true;
}

bool CViewportStackBase::Validate()
{
    if (mTargetsBound) return true;
    return _BindAndSize();
}

bool CViewportStackBase::PopViewport()
{
    if (mTop == 0) return false;
    const TViewport& below = mLevels[mTop - 1];
    // Top() is still the level being left, so these calls compare its targets with those below:
    // texture A over A keeps the binding, B over A clears the flag.
    SetColorTarget(below.mColorTarget.get());
    SetDepthTarget(below.mDepthTarget.get());
    // The level left behind gives its references up now rather than at the
    // next push, so a texture drawn into is not kept alive by a stale level.
    mLevels[mTop].mColorTarget.reset();
    mLevels[mTop].mDepthTarget.reset();
    --mTop;
    if (!mTargetsBound && !_BindAndSize()) return false;
    const TViewport& level = Top();
    SetViewport(level.mX, level.mY, level.mWidth, level.mHeight, level.mMinDepth, level.mMaxDepth);
    return true;
}

} // namespace qor::gal
