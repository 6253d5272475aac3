#pragma once
// The render target: where every frame is drawn.
//
// It begins and ends the frame and presents it through the display; it opens
// and closes pass blocks, inside which draws are either made at once or
// queued in the geometry batcher that draws them when the block closes; it
// keeps the camera matrices (world to camera, camera to view and their
// product) and publishes them, with a frame counter, as global shader
// parameters; it writes global shader parameters; and it forwards viewport
// and target changes to its viewport stack. It also copies a texture, or a
// quad covering the whole target, through a shader (blits).
//
// Abstract: the platform render target creates the viewport stack and the
// state manager, hands them to this base (which does not own them) and
// supplies Clear and DumpColorBuffer. Create() makes the platform one.
//
// Matrices are row-major and act on column vectors; a GMat3x4 is read as a
// 4x4 matrix with the last row (0, 0, 0, 1).
//
// Main thread only (the thread that owns the graphics context).

#include <cstdint>

#include "dtl/refcount.h"
#include "gal/Color.h"
#include "gal/galGlobal.h"
#include "gal/galPass.h"
#include "numeric/matrix.h"
#include "numeric/vector.h"

namespace qor::dtl {
class any;
struct TBaseStrideIterator;
} // namespace qor::dtl

namespace qor::gal {

class CRenderAPI;
class CResource;
class CGeometry;
class CShaderInstance;
class CRenderManager;
class CViewportStackBase;
class CStateManagerBase;
class CGeometryBatcher;
class CTextureBase;
class CRenderPrimitive;
struct TBatchID;

// Flags shared by all render targets (this system has one at a time).
// bDelaySwap and bRender2Texture are the hints as read for the current frame;
// bSwap: a begun frame still waits to be presented.
extern bool bDelaySwap;
extern bool bRender2Texture;
extern bool bSwap;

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

    // Stores the companions (not owned), makes the batcher, and publishes
    // "Cam2View", "World2View" (pointers to the matrices) and "Frame" in the
    // render manager's globals. A null render API is accepted (no globals,
    // no display): the target then draws to whatever framebuffer is bound.
    CRenderTargetBase(CRenderAPI* api, CViewportStackBase* stack, CStateManagerBase* states);
    virtual ~CRenderTargetBase();
    CRenderTargetBase(const CRenderTargetBase&) = delete;
    CRenderTargetBase& operator=(const CRenderTargetBase&) = delete;

    // Clears the bound targets. flags: bit 0 colour, bit 1 depth, bit 2
    // stencil; other bits are ignored.
    virtual void Clear(const TColor& color, float depth, unsigned int stencil, unsigned int flags) = 0;
    // Begins a frame; true when the current targets are usable. On false the
    // frame still counts as waiting and is presented at the next begin.
    [[nodiscard]] virtual bool BeginRender();
    // Ends the frame (dump may be null) and presents it, unless "DelaySwap".
    virtual void EndRender(TDump* dump);
    // Sizes the viewport stack to the display's mode and clears; true.
    [[nodiscard]] virtual bool SetVideoMode(unsigned int mode);
    // Reads the bound colour buffer into the dump.
    virtual void DumpColorBuffer(TDump& dump) = 0;
    // mWorld2View = mCam2View x mWorld2Cam.
    virtual void _eWrld2View();

    // The number of frames begun (the global "Frame").
    std::uint32_t GetFrame() const;

    // Opens a pass block: false, nothing changed, for a pass of index -1, when
    // no viewport level is left, or when the targets cannot be bound.
    [[nodiscard]] bool BeginBlock(const galPass& pass);
    // Draws the queued draws, restores the default pixel mode, pops the level
    // of the block. Nothing when no block is open.
    void EndBlock();
    bool IsInBlock() const { return mPass.mIndex != -1; }
    const galPass& GetPass() const { return mPass; }

    // Draws primitives range.x to range.y (end exclusive) of the primitive at
    // once: binds it, then draws. Outside a block nothing happens.
    void Commit(const CRenderPrimitive& primitive, const GVec2<unsigned int>& range);
    // Queues the primitive in the batcher under the batch id and order key;
    // drawn when the block ends. Outside a block nothing happens.
    void Commit(const CRenderPrimitive& primitive, const TBatchID& id, std::uint32_t order);
    // Draws primitives range.x to range.y of the instance at once with the
    // variation it uses in the open block's pass, its parameter data, the
    // object matrix (may be null) and the current camera matrices. Nothing
    // outside a block or when the instance is not drawn in the pass.
    void Commit(const CShaderInstance& instance, const GVec2<unsigned int>& range, const GMat3x4<float>* object);
    // Queues a draw of geometry subset `subset` of the instance (its
    // variation and parameter data for the open block's pass) in the batcher
    // under the instance's batch id for that pass and the order key: the
    // object matrix (may be null), the camera matrices and skin matrices
    // given, the subset's bone palette and `data` (a name kept with the
    // draw). Everything pointed at must outlive the block, which draws it.
    // Nothing outside a block or when the instance is not drawn in the pass.
    void Commit(const CShaderInstance& instance, unsigned int subset, const GMat3x4<float>* object,
                const GMat3x4<float>* world2cam, const GMat4x4<float>* cam2view, const dtl::TBaseStrideIterator& skin,
                const char* data, unsigned int order);

    // Draws the quad that covers the current viewport with the instance's
    // variation for `pass`, in a block and viewport level of its own, the
    // quad moved by `world2cam` (identity: corners (-1, -1) to (1, 1) fill
    // the viewport). With a `target` texture it draws into that texture,
    // cleared first when `clear` is set; without one into the current
    // targets (and `clear` has no effect). Leaves the camera matrices as the
    // blit set them. The instance's "Geometry" parameter is set to the quad:
    // the blit changes the instance although it is passed as constant, so
    // pass an instance of your own (a clone), not a shared one. False,
    // nothing drawn and the viewport stack as it was, when the block cannot
    // begin or the quad cannot be made.
    [[nodiscard]] bool Blit(const CShaderInstance& instance, const galPass& pass, const CTextureBase* target, bool clear,
              const GMat3x4<float>& world2cam);
    // Copies the texture, opaque, to the current viewport through the shader
    // "Simple" in the pass "DiffuseOpaque". False, nothing drawn, for a null
    // texture or when no "Simple" shader (or instance of it) can be had.
    [[nodiscard]] bool Blit(const CTextureBase* texture);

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
    void SetGlobalParam(const galGlobal& global, const void* value);

    // Forwarded to the viewport stack.
    void SetViewport(int x, int y, unsigned int width, unsigned int height, float minDepth, float maxDepth);
    void GetViewport(int& x, int& y, unsigned int& width, unsigned int& height, float& minDepth,
                     float& maxDepth) const;
    [[nodiscard]] bool PushViewport();
    bool PopViewport();
    void ResetViewport(bool resetStack);
    void SetColorTarget(const CTextureBase* texture);
    void SetDepthTarget(const CTextureBase* texture);
    // True when the stack's targets are bound, else its Validate and then
    // whether they are bound.
    bool Validate();

    CRenderAPI* GetRenderAPI() const { return mRenderAPI; }
    CRenderManager* GetRenderManager() const { return mRenderManager; }
    CViewportStackBase* GetViewportStack() const { return mViewportStack; }
    CStateManagerBase* GetStateManager() const { return mStateManager; }
    CGeometryBatcher* GetBatcher() const { return mBatcher; }

    CViewportStackBase* mViewportStack = nullptr;
    CRenderAPI* mRenderAPI = nullptr;
    CRenderManager* mRenderManager = nullptr;
    CStateManagerBase* mStateManager = nullptr;
    CGeometryBatcher* mBatcher = nullptr;
    GMat3x4<float> mWorld2Cam;
    GMat4x4<float> mCam2View;
    GMat4x4<float> mWorld2View;
    galPass mPass;
    std::int32_t mFrameGlobal = -1;
    dtl::CRefPtr<CGeometry> mBlitGeometry;          // the quad; made by the first blit
    galPass mBlitPass;                              // "DiffuseOpaque", found by the first texture blit
    dtl::CRefPtrConst<CShaderInstance> mBlitInstance; // "Simple" for texture blits, own clone
    std::int32_t mBlitTextureSlot = -1;             // its "Texture" parameter

protected:
    // The pooled texture this frame is drawn into while "Render2Texture" is
    // on; null otherwise. Only a level this target pushed is popped when the
    // frame is presented.
    const CTextureBase* mFrameTexture = nullptr;

    // Presents a begun frame (copying the render-to-texture frame first).
    void _SwapBuffers();
    // True when the current level draws into a texture.
    bool _HasTextureTarget() const;
    // The display's rotation, identity without a display.
    GMat4x4<float> _GetRotation() const;
    // The loader of the blit quad (run again after every context loss):
    // a triangle list of 4 vertices (position, colour 0, texture
    // coordinates 0) and 6 indices in a private buffer.
    bool _CreateBlitGeo(CResource* resource, const dtl::any& argument);
};

} // namespace qor::gal
