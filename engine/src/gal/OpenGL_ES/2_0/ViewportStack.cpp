/*
 * Turns the colour and depth targets on top of the viewport stack into GL framebuffers, and sets
 * viewport, scissor and depth range. _BindTargets looks for a cached framebuffer for the pair or
 * builds one, filling a missing half with a renderbuffer that pairs of the same size and slot
 * share. The cache holds plain texture pointers, so a texture about to go must pass through
 * ForgetTexture, which visits all live stacks. mCurrentContext is an index into the cache, -1 for
 * the display's own framebuffer, or kUnknownContext when neither can be relied on.
 */
#include "gal/OpenGL_ES/2_0/ViewportStack.h"

#include "gal/OpenGL_ES/GLObjectNames.h"
#include "gal/OpenGL_ES/StateManager.h"
#include "gal/RenderAPI.h"
#include "gal/base/TextureBase.h"
#include "sal/display/IDisplay.h"
#include "sal/gles/gl.h"

namespace qor::gal::GLES {

// Head of a doubly linked list that runs through the stacks themselves, so joining and leaving it
// needs no allocation.
CViewportStack* CViewportStack::sLive = nullptr;

CViewportStack::CViewportStack(sal::IDisplay* display) : CViewportStackBase(display)
{
    mNextLive = sLive;
    if (sLive) sLive->mPrevLive = this;
    sLive = this;
}

CViewportStack::~CViewportStack()
{
    // A stack without a predecessor is the head, so sLive itself moves on.
    if (mPrevLive)
        mPrevLive->mNextLive = mNextLive;
    else
        sLive = mNextLive;
    if (mNextLive) mNextLive->mPrevLive = mPrevLive;

    const auto& gl = sal::gles::GL();
    for (const TRenderbuffer& rb : mColorBuffers) gl.DeleteRenderbuffers(1, &rb.mName);
    for (const TRenderbuffer& rb : mDepthBuffers) gl.DeleteRenderbuffers(1, &rb.mName);
    for (const TContext& c : mContexts) {
        if (c.mFramebuffer != 0) gl.DeleteFramebuffers(1, &c.mFramebuffer);
    }
}

void CViewportStack::SetViewport(int x, int y, unsigned int width, unsigned int height, float minDepth, float maxDepth)
{
    CViewportStackBase::SetViewport(x, y, width, height, minDepth, maxDepth);

    // The device counts rows from the bottom.
    const long long flipped =
        static_cast<long long>(Top().mTargetHeight) - static_cast<long long>(y) - static_cast<long long>(height);
    // On a target 720 rows high, a viewport at y 10 with height 100 starts at device row 720 - 10
    // - 100 = 610.
    const GLint deviceY = static_cast<GLint>(flipped);
    const auto& gl = sal::gles::GL();
    gl.Viewport(x, deviceY, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    // glClear ignores the viewport but honours the scissor, so the matching rectangle keeps clears
    // inside the viewport.
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(x, deviceY, static_cast<GLsizei>(width), static_cast<GLsizei>(height));

    if (mStateCache) {
        // Goes through the cache when there is one, so its record of the depth range agrees with
        // the device.
        mStateCache->SetDepthRange(minDepth, maxDepth);
    } else {
        gl.DepthRangef(minDepth, maxDepth);
    }
}

// Finds or makes a renderbuffer of this size and level. The format is not compared, so each list
// must hold a single format, as the callers in _BindTargets ensure. Returns 0 on failure.
GLuint CViewportStack::_GetRenderbuffer(dtl::vector<TRenderbuffer>& list, GLenum format, unsigned int width,
                                        unsigned int height, unsigned int level)
{
    for (const TRenderbuffer& rb : list) {
        if (rb.mSize.x == width && rb.mSize.y == height && rb.mLevel == level) return rb.mName;
    }
    const auto& gl = sal::gles::GL();
    GLuint name = 0;
    gl.GenRenderbuffers(1, &name);
    if (name == 0) return 0; // none made (a lost context): nothing to keep
    gl.BindRenderbuffer(GL_RENDERBUFFER, name);
    gl.RenderbufferStorage(GL_RENDERBUFFER, format, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    TRenderbuffer rb;
    rb.mSize = GVec2<unsigned int>(width, height);
    rb.mLevel = level;
    rb.mName = name;
    if (!list.push_back(rb)) {
        // Not kept: nothing could share or delete it later.
        gl.DeleteRenderbuffers(1, &name);
        return 0;
    }
    return name;
}

// Finds the lowest level with the same colour and depth pair as level at. The search stops at that
// level itself at the latest, so the result never exceeds it.
unsigned int CViewportStack::_PairLevel(unsigned int at) const
{
    const TViewport& pair = mLevels[at];
    unsigned int level = 0;
    while (level < at && (mLevels[level].mColorTarget.get() != pair.mColorTarget.get() ||
                          mLevels[level].mDepthTarget.get() != pair.mDepthTarget.get()))
        ++level;
    return level;
}

// Picks a depth renderbuffer for a colour target without depth, so that nested targets of equal
// size don't overwrite each other's depth. The top level must have a colour target. With A, B and
// C of one size stacked in that order, C gets slot 2; if A is pushed again on top, its first level
// is 0 and it gets slot 0 back.
unsigned int CViewportStack::_DepthSlot() const
{
    const CTextureBase* color = Top().mColorTarget.get();
    const unsigned int first = _PairLevel(mTop);
    unsigned int slot = 0;
    for (unsigned int level = 0; level < first; ++level) {
        const CTextureBase* below = mLevels[level].mColorTarget.get();
        // The last condition counts a pair only at its lowest level, so a target pushed twice
        // takes one slot.
        if (below && !mLevels[level].mDepthTarget.get() && below->mWidth == color->mWidth &&
            below->mHeight == color->mHeight && _PairLevel(level) == level)
            ++slot;
    }
    return slot;
}

void CViewportStack::_ReleaseUnused(dtl::vector<TRenderbuffer>& list, GLuint name)
{
    // A renderbuffer may serve several contexts, so one remaining user keeps it. Callers must have
    // removed their own context first, or it would be found here.
    for (const TContext& c : mContexts)
        if (c.mStandIn == name) return;
    for (std::uint32_t i = 0; i < list.size(); ++i)
        if (list[i].mName == name) {
            sal::gles::GL().DeleteRenderbuffers(1, &name);
            list.erase(list.begin() + i);
            return;
        }
}

bool CViewportStack::_BindTargets()
{
    const CTextureBase* color = Top().mColorTarget.get();
    const CTextureBase* depth = Top().mDepthTarget.get();
    const auto& gl = sal::gles::GL();

    if (!color && !depth) {
        // The display's framebuffer is bound only on a change, so code that binds another one
        // behind this class must not leave -1 here.
        if (mCurrentContext != -1) {
            mCurrentContext = -1;
            if (sal::IDisplay* display = GetDisplay()) display->SetDefaultFBO();
        }
        return true;
    }

    // A colour target alone is kept once per depth slot; the other pairs
    // serve every slot.
    const unsigned int level = color && !depth ? _DepthSlot() : 0u;
    for (std::uint32_t i = 0; i < mContexts.size(); ++i) {
        if (mContexts[i].mColor == color && mContexts[i].mDepth == depth && mContexts[i].mLevel == level) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, mContexts[i].mFramebuffer);
            mCurrentContext = static_cast<std::int32_t>(i);
            gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
            return true;
        }
    }

    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);

    GLuint standIn = 0;
    if (color) {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, TextureName(color), 0);
    } else {
        standIn = _GetRenderbuffer(mColorBuffers, GL_RGB565, depth->mWidth, depth->mHeight, 0);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, standIn);
    }
    if (depth) {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, TextureName(depth), 0);
    } else {
        standIn = _GetRenderbuffer(mDepthBuffers, GL_DEPTH_COMPONENT16, color->mWidth, color->mHeight, level);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, standIn);
    }

    TContext context;
    context.mColor = color;
    context.mDepth = depth;
    context.mFramebuffer = framebuffer;
    context.mLevel = level;
    context.mStandIn = standIn;
    // Not kept (no memory for the stand-in or for the list): a framebuffer
    // missing half its pair must not be drawn into, and an unlisted one
    // could never be found or deleted again, so it goes now and the binding
    // fails.
    if ((!(color && depth) && standIn == 0) || !mContexts.push_back(context)) {
        gl.DeleteFramebuffers(1, &framebuffer);
        mCurrentContext = kUnknownContext;
        // An earlier context may share this renderbuffer, so it is deleted only if no listed
        // context uses it.
        if (standIn != 0) _ReleaseUnused(color ? mDepthBuffers : mColorBuffers, standIn);
        return false;
    }
    mCurrentContext = static_cast<std::int32_t>(mContexts.size() - 1);
    gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    return true;
}

void CViewportStack::DropTexture(const CTextureBase* texture)
{
    if (!texture) return;
    const auto& gl = sal::gles::GL();
    for (std::uint32_t i = 0; i < mContexts.size();) {
        const TContext& c = mContexts[i];
        if (c.mColor != texture && c.mDepth != texture) {
            ++i;
            continue;
        }
        if (c.mFramebuffer != 0) gl.DeleteFramebuffers(1, &c.mFramebuffer);
        // Copied out now, because c refers to an element that the erase below removes.
        const GLuint standIn = c.mStandIn;
        // A context with a colour texture can only have had its depth half stood in for, which
        // tells which list to search.
        const bool depthStandIn = c.mColor != nullptr;
        const auto index = static_cast<std::int32_t>(i);
        if (mCurrentContext == index) {
            // The framebuffer drawn into is gone: bind again before the next
            // draw.
            mCurrentContext = kUnknownContext;
            mTargetsBound = false;
        } else if (mCurrentContext > index) {
            // Erasing an entry moves the later ones down: with context 3 current, dropping 1 makes
            // it 2.
            --mCurrentContext;
        }
        // i stays put, since the next entry now has this index.
        mContexts.erase(mContexts.begin() + i);
        if (standIn != 0) _ReleaseUnused(depthStandIn ? mDepthBuffers : mColorBuffers, standIn);
    }
}

// Must run before the texture object is freed. _BindTargets matches by address, so an entry left
// behind could match a later texture placed at the same address.
void CViewportStack::ForgetTexture(const CTextureBase* texture)
{
    for (CViewportStack* s = sLive; s; s = s->mNextLive) s->DropTexture(texture);
}

} // namespace qor::gal::GLES
