#pragma once
// The render target: where every frame is drawn.
//
// It opens and closes pass blocks, inside which draws are either made at
// once or queued to be drawn when the block closes; it keeps the camera
// matrices (world to camera, camera to view and their product); and it
// forwards viewport and target changes to its viewport stack.
//
// Abstract: the frame (begin, end, presenting through the display), the
// global shader parameters (the camera matrices and a frame counter among
// them), the draws of shader instances, queued draws and copies of textures
// (blits) are built on this base (gal/ShaderRenderTarget.h), which only names
// those operations. The platform render target creates the viewport stack
// and the state manager, hands them to this base (which does not own them)
// and supplies Clear and DumpColorBuffer. Create() makes the platform one.
//
// Matrices are row-major and act on column vectors; a GMat3x4 is read as a
// 4x4 matrix with the last row (0, 0, 0, 1).
//
// Main thread only (the thread that owns the graphics context).

#include <cstdint>

#include "dtl/refcount.h"
#include "gal/base/Color.h"
#include "gal/base/galGlobal.h"
#include "gal/base/galPass.h"
#include "numeric/matrix.h"
#include "numeric/vector.h"

namespace qor::dtl {
class any;
struct TBaseStrideIterator;
} // namespace qor::dtl

namespace qor::gal {

class CRenderAPI;
class CShaderInstance;
class CRenderManager;
class CViewportStackBase;
class CStateManagerBase;
class CGeometryBatcher;
class CTextureBase;
class CRenderPrimitive;
struct TBatchID;

class CRenderTargetBase {
public:
    // A read-back request: mWidth x mHeight pixels from the bottom-left corner
    // into mPixels (four bytes a pixel, R, G, B, A; the caller owns the buffer,
    // which must hold mWidth * mHeight * 4 bytes). No destination, no read.
    struct TDump {
        std::int32_t mWidth = 0;
        std::int32_t mHeight = 0;
        unsigned char* mPixels = nullptr;
    };

    // The platform render target (never null unless memory runs out); the
    // caller destroys it with vyn::mem::Delete.
    [[nodiscard]] static CRenderTargetBase* Create(CRenderAPI* api);

    // Stores the render API, its render manager and the companions (none
    // owned; any may be null).
    CRenderTargetBase(CRenderAPI* api, CRenderManager* manager, CViewportStackBase* stack, CStateManagerBase* states);
    virtual ~CRenderTargetBase();
    CRenderTargetBase(const CRenderTargetBase&) = delete;
    CRenderTargetBase& operator=(const CRenderTargetBase&) = delete;

    // Clears the bound targets. flags: bit 0 colour, bit 1 depth, bit 2
    // stencil; other bits are ignored.
    virtual void Clear(const TColor& color, float depth, unsigned int stencil, unsigned int flags) = 0;
    // Begins a frame; true when the current targets are usable. On false the
    // frame still counts as waiting and is presented at the next begin.
    [[nodiscard]] virtual bool BeginRender() = 0;
    // Ends the frame (dump may be null) and presents it, unless "DelaySwap".
    virtual void EndRender(TDump* dump) = 0;
    // Whether the coming frame may be made without its draw calls reaching
    // the library: false when the picture shown after a later frame would
    // be this one's (a delayed swap, a frame drawn to a texture first).
    [[nodiscard]] virtual bool MaySkipDraws() const { return false; }
    // Sizes the viewport stack to the display's mode and clears; true.
    [[nodiscard]] virtual bool SetVideoMode(unsigned int mode) = 0;
    // Reads the bound colour buffer into the dump.
    virtual void DumpColorBuffer(TDump& dump) = 0;
    // mWorld2View = mCam2View x mWorld2Cam.
    virtual void _eWrld2View();

    // The number of frames begun (the global "Frame").
    virtual std::uint32_t GetFrame() const = 0;

    // Opens a pass block: false, nothing changed, for a pass of index -1, when
    // no viewport level is left, or when the targets cannot be bound.
    [[nodiscard]] bool BeginBlock(const galPass& pass);
    // Draws the queued draws (_DrawQueued), restores the default pixel mode,
    // pops the level of the block. Nothing when no block is open.
    void EndBlock();
    bool IsInBlock() const { return mPass.mIndex != -1; }
    const galPass& GetPass() const { return mPass; }

    // The draws built on this base (see gal/ShaderRenderTarget.h): primitives
    // drawn at once or queued, shader instances drawn at once or queued, and
    // blits.
    virtual void Commit(const CRenderPrimitive& primitive, const GVec2<unsigned int>& range) = 0;
    virtual void Commit(const CRenderPrimitive& primitive, const TBatchID& id, std::uint32_t order) = 0;
    virtual void Commit(const CShaderInstance& instance, const GVec2<unsigned int>& range,
                        const GMat3x4<float>* object) = 0;
    virtual void Commit(const CShaderInstance& instance, unsigned int subset, const GMat3x4<float>* object,
                        const GMat3x4<float>* world2cam, const GMat4x4<float>* cam2view,
                        const dtl::TBaseStrideIterator& skin, const char* data, unsigned int order) = 0;
    [[nodiscard]] virtual bool Blit(const CShaderInstance& instance, const galPass& pass, const CTextureBase* target,
                                    bool clear, const GMat3x4<float>& world2cam) = 0;
    [[nodiscard]] virtual bool Blit(const CTextureBase* texture) = 0;
    // Where queued draws wait for the end of their block.
    virtual CGeometryBatcher* GetBatcher() const = 0;

    void SetWorld2Cam(const GMat3x4<float>& world2cam);
    // On a texture target the projection is stored as given; on the screen it
    // is turned with the display's rotation.
    void SetCam2View(const GMat4x4<float>& cam2view);
    const GMat3x4<float>& GetWorld2Cam() const { return mWorld2Cam; }
    const GMat4x4<float>& GetCam2View() const { return mCam2View; }
    const GMat4x4<float>& GetWorld2View() const { return mWorld2View; }

    // Copies the value (which must point at a value of the global's property
    // type) into the global's entry and marks it modified. A global of slot -1
    // (never added) is ignored.
    virtual void SetGlobalParam(const galGlobal& global, const void* value) = 0;

    // Forwarded to the viewport stack.
    void SetViewport(int x, int y, unsigned int width, unsigned int height, float minDepth, float maxDepth);
    void GetViewport(int& x, int& y, unsigned int& width, unsigned int& height, float& minDepth, float& maxDepth) const;
    [[nodiscard]] bool PushViewport();
    [[nodiscard]] bool PopViewport();
    void ResetViewport(bool resetStack);
    void SetColorTarget(const CTextureBase* texture);
    void SetDepthTarget(const CTextureBase* texture);
    // True when the stack's targets are bound, else its Validate and then
    // whether they are bound.
    [[nodiscard]] bool Validate();

    CRenderAPI* GetRenderAPI() const { return mRenderAPI; }
    CRenderManager* GetRenderManager() const { return mRenderManager; }
    CViewportStackBase* GetViewportStack() const { return mViewportStack; }
    CStateManagerBase* GetStateManager() const { return mStateManager; }

    CViewportStackBase* mViewportStack = nullptr;
    CRenderAPI* mRenderAPI = nullptr;
    CRenderManager* mRenderManager = nullptr;
    CStateManagerBase* mStateManager = nullptr;
    GMat3x4<float> mWorld2Cam;
    GMat4x4<float> mCam2View;
    GMat4x4<float> mWorld2View;
    galPass mPass;

protected:
    // True when the current level draws into a texture.
    bool _HasTextureTarget() const;
    // The display's rotation, identity without a display.
    virtual GMat4x4<float> _GetRotation() const = 0;
    // Draws what was queued in the block that ends.
    virtual void _DrawQueued() = 0;

    static GMat4x4<float> _Identity4();
    static GMat3x4<float> _Identity3x4();
};

} // namespace qor::gal
