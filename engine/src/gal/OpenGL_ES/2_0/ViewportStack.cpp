#include "gal/OpenGL_ES/2_0/ViewportStack.h"

#include "gal/OpenGL_ES/GLObjectNames.h"
#include "gal/OpenGL_ES/StateManager.h"
#include "gal/RenderAPI.h"
#include "gal/base/TextureBase.h"
#include "sal/display/IDisplay.h"
#include "sal/gles/gl.h"

namespace qor::gal::GLES {

CViewportStack* CViewportStack::sLive = nullptr;

CViewportStack::CViewportStack(sal::IDisplay* display) : CViewportStackBase(display)
{
    mNextLive = sLive;
    if (sLive) sLive->mPrevLive = this;
    sLive = this;
}

CViewportStack::~CViewportStack()
{
    if (mPrevLive) mPrevLive->mNextLive = mNextLive;
    else sLive = mNextLive;
    if (mNextLive) mNextLive->mPrevLive = mPrevLive;

    const auto& gl = sal::gles::GL();
    for (const TRenderbuffer& rb : mColorBuffers) gl.DeleteRenderbuffers(1, &rb.mName);
    for (const TRenderbuffer& rb : mDepthBuffers) gl.DeleteRenderbuffers(1, &rb.mName);
    for (const TContext& c : mContexts) {
        if (c.mFramebuffer != 0) gl.DeleteFramebuffers(1, &c.mFramebuffer);
    }
}

void CViewportStack::SetViewport(int x, int y, unsigned int width, unsigned int height, float minDepth,
                                 float maxDepth)
{
    CViewportStackBase::SetViewport(x, y, width, height, minDepth, maxDepth);

    // The device counts rows from the bottom.
    const long long flipped =
        static_cast<long long>(Top().mTargetHeight) - static_cast<long long>(y) - static_cast<long long>(height);
    const GLint deviceY = static_cast<GLint>(flipped);
    const auto& gl = sal::gles::GL();
    gl.Viewport(x, deviceY, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(x, deviceY, static_cast<GLsizei>(width), static_cast<GLsizei>(height));

    if (mStateCache) {
        mStateCache->SetDepthRange(minDepth, maxDepth);
    } else {
        gl.DepthRangef(minDepth, maxDepth);
    }
}

GLuint CViewportStack::_GetRenderbuffer(dtl::vector<TRenderbuffer>& list, GLenum format, unsigned int width,
                                        unsigned int height, unsigned int level)
{
    for (const TRenderbuffer& rb : list) {
        if (rb.mSize.x == width && rb.mSize.y == height && rb.mLevel == level) return rb.mName;
    }
    const auto& gl = sal::gles::GL();
    GLuint name = 0;
    gl.GenRenderbuffers(1, &name);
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

unsigned int CViewportStack::_PairLevel() const
{
    const TViewport& top = Top();
    unsigned int level = 0;
    while (level < mTop && (mLevels[level].mColorTarget.get() != top.mColorTarget.get() ||
                            mLevels[level].mDepthTarget.get() != top.mDepthTarget.get()))
        ++level;
    return level;
}

bool CViewportStack::_BindTargets()
{
    const CTextureBase* color = Top().mColorTarget.get();
    const CTextureBase* depth = Top().mDepthTarget.get();
    const auto& gl = sal::gles::GL();

    if (!color && !depth) {
        if (mCurrentContext != -1) {
            mCurrentContext = -1;
            if (sal::IDisplay* display = GetDisplay()) display->SetDefaultFBO();
        }
        return true;
    }

    // A pair with a renderbuffer is kept once per level; one of two
    // textures serves every level.
    const unsigned int level = color && depth ? 0u : _PairLevel();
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

    if (color) {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, TextureName(color), 0);
    } else {
        const GLuint rb = _GetRenderbuffer(mColorBuffers, GL_RGB565, depth->mWidth, depth->mHeight, level);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    }
    if (depth) {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, TextureName(depth), 0);
    } else {
        const GLuint rb = _GetRenderbuffer(mDepthBuffers, GL_DEPTH_COMPONENT16, color->mWidth, color->mHeight, level);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb);
    }

    TContext context;
    context.mColor = color;
    context.mDepth = depth;
    context.mFramebuffer = framebuffer;
    context.mLevel = level;
    if (!mContexts.push_back(context)) {
        // Not kept (no memory): an unlisted framebuffer could never be found
        // or deleted again, so it goes now and the binding fails.
        gl.DeleteFramebuffers(1, &framebuffer);
        mCurrentContext = kUnknownContext;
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
        const auto index = static_cast<std::int32_t>(i);
        if (mCurrentContext == index) {
            // The framebuffer drawn into is gone: bind again before the next
            // draw.
            mCurrentContext = kUnknownContext;
            mTargetsBound = false;
        } else if (mCurrentContext > index) {
            --mCurrentContext;
        }
        mContexts.erase(mContexts.begin() + i);
    }
}

void CViewportStack::ForgetTexture(const CTextureBase* texture)
{
    for (CViewportStack* s = sLive; s; s = s->mNextLive) s->DropTexture(texture);
}

} // namespace qor::gal::GLES
