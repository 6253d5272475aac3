#pragma once
// The render target that draws shader instances: the base's blocks,
// matrices and viewports, with the frame (begun, ended and presented through
// the render API's display), the global shader parameters of the render
// manager (the camera matrices and the frame counter are published there),
// the geometry batcher that queued draws wait in until their block ends, the
// draws of shader instances (at once or queued) and the blits, which copy a
// texture, or draw a quad covering the target, through a shader.
//
// Abstract like its base: the platform render target derives from it and
// supplies Clear and DumpColorBuffer. The batcher is made with the target and
// lives as long as it.
//
// Main thread only (the thread that owns the graphics context).

#include <cstdint>

#include "dtl/refcount.h"
#include "dtl/stride_iterator.h"
#include "dtl/typed_buffer.h"
#include "gal/base/RenderTargetBase.h"
#include "gal/base/galPass.h"

namespace qor {
class ptable;
} // namespace qor

namespace qor::gal {

class CGeometry;
class CResource;
class CVariation;

// Flags shared by all render targets (this system has one at a time).
// bDelaySwap and bRender2Texture are the hints as read for the current frame;
// bSwap: a begun frame still waits to be presented.
extern bool bDelaySwap;
extern bool bRender2Texture;
extern bool bSwap;

class CShaderRenderTarget : public CRenderTargetBase {
public:
    // The base over the render API, its render manager and the companions
    // (not owned); publishes "Cam2View", "World2View" (pointers to the
    // matrices) and "Frame" in the render manager's globals; then the
    // batcher. A null render API is accepted (no globals, no display): the
    // target then draws to whatever framebuffer is bound.
    CShaderRenderTarget(CRenderAPI* api, CViewportStackBase* stack, CStateManagerBase* states);
    // Destroys the batcher, lets the blit's quad and instance go and clears
    // the matrix globals that still point into this target.
    ~CShaderRenderTarget() override;

    // The frame: the hints "DelaySwap" and "Render2Texture" are read at its
    // begin; with "Render2Texture" it is drawn into a pooled texture (scaled
    // down by "Render2Texture_Scale") that is copied to the screen when the
    // frame is presented.
    [[nodiscard]] bool BeginRender() override;
    void EndRender(TDump* dump) override;
    [[nodiscard]] bool MaySkipDraws() const override;
    [[nodiscard]] bool SetVideoMode(unsigned int mode) override;
    std::uint32_t GetFrame() const override;
    void SetGlobalParam(const galGlobal& global, const void* value) override;

    // Draws primitives range.x to range.y (end exclusive) of the primitive at
    // once: binds it, then draws. Outside a block nothing happens.
    void Commit(const CRenderPrimitive& primitive, const GVec2<unsigned int>& range) override;
    // Queues the primitive in the batcher under the batch id and order key;
    // drawn when the block ends. Outside a block nothing happens.
    void Commit(const CRenderPrimitive& primitive, const TBatchID& id, std::uint32_t order) override;
    // Draws primitives range.x to range.y (end exclusive) of the instance at
    // once with the variation it uses in the open block's pass, its
    // parameter data, the object matrix (may be null) and the current camera
    // matrices. Nothing outside a block or when the instance is not drawn in
    // the pass.
    void Commit(const CShaderInstance& instance, const GVec2<unsigned int>& range,
                const GMat3x4<float>* object) override;
    // Queues a draw of geometry subset `subset` of the instance (its
    // variation and parameter data for the open block's pass) in the batcher
    // under the instance's batch id for that pass and the order key: the
    // object matrix (may be null), the camera matrices and skin matrices
    // given, the subset's bone palette and `data` (a name kept with the
    // draw). Everything pointed at must outlive the block, which draws it.
    // Nothing outside a block or when the instance is not drawn in the pass.
    void Commit(const CShaderInstance& instance, unsigned int subset, const GMat3x4<float>* object,
                const GMat3x4<float>* world2cam, const GMat4x4<float>* cam2view, const dtl::TBaseStrideIterator& skin,
                const char* data, unsigned int order) override;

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
    [[nodiscard]] bool Blit(const CShaderInstance& instance, const galPass& pass, const CTextureBase* target,
                            bool clear, const GMat3x4<float>& world2cam) override;
    // Copies the texture, opaque, to the current viewport through the shader
    // "Simple" in the pass "DiffuseOpaque". False, nothing drawn, for a null
    // texture or when no "Simple" shader (or instance of it) can be had.
    [[nodiscard]] bool Blit(const CTextureBase* texture) override;

    CGeometryBatcher* GetBatcher() const override { return mBatcher; }

    CGeometryBatcher* mBatcher = nullptr;
    dtl::CRefPtr<CGeometry> mBlitGeometry;            // the quad; made by the first blit
    galPass mBlitPass;                                // "DiffuseOpaque", found by the first texture blit
    dtl::CRefPtrConst<CShaderInstance> mBlitInstance; // "Simple" for texture blits, own clone
    std::int32_t mBlitTextureSlot = -1;               // its "Texture" parameter
    std::int32_t mFrameGlobal = -1;                   // the slot of "Frame"

protected:
    // The pooled texture this frame is drawn into while "Render2Texture" is
    // on; null otherwise. Only a level this target pushed is popped when the
    // frame is presented.
    const CTextureBase* mFrameTexture = nullptr;

    // What a queued instance draw's template is made of. Draws of one
    // material across many objects come one after another with equal keys:
    // they share the template the first of them made, and each queues only
    // its object matrix, name and order key. The batcher's generation tells
    // a template dropped by a drawn queue.
    struct TTemplateKey {
        const ptable* mParams = nullptr;
        dtl::typed_buffer::const_iterator mData;
        const CVariation* mVariation = nullptr;
        std::uint32_t mVariationID = 0;
        std::uint32_t mParamsID = 0;
        std::uint32_t mSubset = 0;
        const GMat3x4<float>* mWorld2Cam = nullptr;
        const GMat4x4<float>* mCam2View = nullptr;
        dtl::TBaseStrideIterator mSkin;
        const CGeometry* mGeometry = nullptr;
        std::uint32_t mGeneration = ~0u;
    };
    TTemplateKey mLastTemplateKey;
    std::uint32_t mLastTemplate = ~0u;

    // Presents a begun frame (copying the render-to-texture frame first).
    void _SwapBuffers();
    GMat4x4<float> _GetRotation() const override;
    // Adds the camera matrix and frame globals and points them at this
    // target; takes the matrix ones back when they still point here.
    void _PublishGlobals();
    void _WithdrawGlobals();
    // Draws the queued draws (the batcher's Commit).
    void _DrawQueued() override;
    // The loader of the blit quad (run again after every context loss):
    // a triangle list of 4 vertices (position, colour 0, texture
    // coordinates 0) and 6 indices in a private buffer.
    [[nodiscard]] bool _CreateBlitGeo(CResource* resource, const dtl::any& argument);
};

} // namespace qor::gal
