#include "gal/OpenGL_ES/RenderTarget.h"

#include "gal/OpenGL_ES/2_0/StateManager_GLES20.h"
#include "gal/RenderAPI.h"
#include "gal/OpenGL_ES/2_0/ViewportStack.h"
#include "sal/display/IDisplay.h"
#include "sal/gles/gl.h"
#include "vyn/mem/memory.h"

namespace qor::gal {

CRenderTargetBase* CRenderTargetBase::Create(CRenderAPI* api) { return vyn::mem::New<GLES::CRenderTarget>(api); }

} // namespace qor::gal

namespace qor::gal::GLES {

CRenderTarget::TCompanions CRenderTarget::_MakeCompanions(CRenderAPI* api)
{
    TCompanions c;
    // The display lives as long as the render API, which destroys this
    // target first.
    c.mStack = vyn::mem::New<CViewportStack>(api ? api->mDisplay : nullptr);
    c.mStates = vyn::mem::New<CStateManager_GLES20>();
    if (c.mStack) c.mStack->mStateCache = c.mStates;
    return c;
}

CRenderTarget::CRenderTarget(CRenderAPI* api) : CRenderTarget(api, _MakeCompanions(api)) {}

CRenderTarget::CRenderTarget(CRenderAPI* api, TCompanions companions)
    : CShaderRenderTarget(api, companions.mStack, companions.mStates)
{
    if (companions.mStates) companions.mStates->Init(this);
}

CRenderTarget::~CRenderTarget()
{
    if (mViewportStack) vyn::mem::Delete(static_cast<CViewportStack*>(mViewportStack));
    mViewportStack = nullptr;
    if (mStateManager) vyn::mem::Delete(static_cast<CStateManager_GLES20*>(mStateManager));
    mStateManager = nullptr;
}

CViewportStack* CRenderTarget::GetGLViewportStack() const { return static_cast<CViewportStack*>(mViewportStack); }

CStateManager_GLES20* CRenderTarget::GetGLStateManager() const
{
    return static_cast<CStateManager_GLES20*>(mStateManager);
}

CStateManager_GLES20* CRenderTarget::GetGLStateManager(const CRenderAPI* api)
{
    CRenderTargetBase* target = api ? api->GetRenderTarget() : nullptr;
    return target ? static_cast<CRenderTarget*>(target)->GetGLStateManager() : nullptr;
}

void CRenderTarget::Clear(const TColor& color, float depth, unsigned int stencil, unsigned int flags)
{
    const auto& gl = sal::gles::GL();
    GLbitfield mask = 0;
    if (flags & 1u) {
        gl.ClearColor(color.r, color.g, color.b, color.a);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & 2u) {
        // A clear honours the depth write mask: a draw that left writes off
        // (a copy or a blended pass) would turn this clear into nothing. The
        // mask goes on through the state cache, so the next mode without
        // writes turns it off again; draws send their mode only when its id
        // differs from the cached one, so the id follows the changed field.
        CStateManager_GLES20* states = GetGLStateManager();
        if (states && !states->GetPixelMode().mDepthWrite) {
            TPixelMode mode = states->GetPixelMode();
            mode.mDepthWrite = true;
            mode.ComputeID();
            states->_SetPixelMode(mode);
        }
        gl.ClearDepthf(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & 4u) {
        gl.ClearStencil(static_cast<GLint>(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    gl.Clear(mask);
}

void CRenderTarget::DumpColorBuffer(TDump& dump)
{
    if (!dump.mPixels || dump.mWidth < 0 || dump.mHeight < 0) return;
    const auto& gl = sal::gles::GL();
    // A multisampled framebuffer (the display's) cannot be read: its
    // resolved copy is, and drawing goes on into it after.
    GLint samples = 0;
    gl.GetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    sal::IDisplay* display = samples > 0 && mViewportStack ? mViewportStack->GetDisplay() : nullptr;
    if (display) display->ResolveFrame();
    gl.ReadPixels(0, 0, dump.mWidth, dump.mHeight, GL_RGBA, GL_UNSIGNED_BYTE, dump.mPixels);
    if (display) display->SetDefaultFBO();
}

void CRenderTarget::_eWrld2View() { CRenderTargetBase::_eWrld2View(); }

} // namespace qor::gal::GLES
