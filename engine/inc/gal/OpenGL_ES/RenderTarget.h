#pragma once
// The OpenGL ES render target: the frame, blocks, matrices, globals, batched
// and shader-instance draws and blits of the shader render target, with
// clearing and colour read-back on the device. It owns its
// viewport stack (GLES::CViewportStack) and state manager
// (GLES::CStateManager_GLES20).

#include "gal/ShaderRenderTarget.h"

namespace qor::gal::GLES {

class CViewportStack;
class CStateManager_GLES20;

class CRenderTarget : public CShaderRenderTarget {
public:
    // Builds the viewport stack and the state manager, the base over them,
    // then initialises the state manager with this target (the device is in
    // the default state from then on). Needs the graphics context current.
    explicit CRenderTarget(CRenderAPI* api);
    // Destroys the viewport stack, then the state manager, then the base.
    ~CRenderTarget() override;

    // Clears the selected buffers of the bound framebuffer (glClear also with
    // no flag). The colour and depth write masks stay as the last pixel mode
    // set them.
    void Clear(const TColor& color, float depth, unsigned int stencil, unsigned int flags) override;
    // glReadPixels(0, 0, width, height, RGBA bytes) into the dump's buffer;
    // nothing for a dump without a buffer or with a negative size.
    void DumpColorBuffer(TDump& dump) override;
    void _eWrld2View() override;

    CViewportStack* GetGLViewportStack() const;
    CStateManager_GLES20* GetGLStateManager() const;
    // The state manager of the render API's render target; null without an
    // API or while it has no target (the context is given up). Every render
    // target is this back end's (CRenderTargetBase::Create makes them).
    static CStateManager_GLES20* GetGLStateManager(const CRenderAPI* api);

private:
    // Made before the base is constructed; the base gets them as arguments.
    struct TCompanions {
        CViewportStack* mStack;
        CStateManager_GLES20* mStates;
    };
    CRenderTarget(CRenderAPI* api, TCompanions companions);
    static TCompanions _MakeCompanions(CRenderAPI* api);
};

} // namespace qor::gal::GLES
