#pragma once
// The sprite batch GUI object (kind 1) and its handle: draws 2D sprites,
// textured and coloured quads in screen coordinates (y downwards).
//
// A batch owns the sprites it made, one dynamic geometry ("GuiSpriteBatchObj",
// position + colour + texture coordinates, drawn from client memory) that
// holds the vertices of every sprite it ever made and the indices of the
// sprites in its draw list, and a template instance of the shader
// "GuiShader" that every sprite clones. Callers take a sprite (CreateSprite),
// set it up, and Add it to the draw list; Render uploads the vertices and
// indices and draws each run of consecutive sprites that share their shader
// state (same program, same parameter values: in practice the same texture
// and modes) with one draw call, in the order of Add. Clear empties the draw
// list, usually once a frame.
//
// A sprite that goes back is reused by the next CreateSprite. One still held
// when its batch goes keeps no pointer to it and frees itself at its last
// release. Batches come from gfxGui::CreateSpriteBatchObj, on no layer. Main
// thread only.

#include <cstdint>

#include "dtl/any.h"
#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "gal/base/galPass.h"
#include "gfx/gui/CGuiObj.h"
#include "gfx/gui/CGuiSprite.h"
#include "gfx/gui/gfxGuiObj.h"
#include "gfx/gui/gfxGuiSprite.h"

namespace qor::gal {
class CGeometry;
class CRenderManager;
class CResource;
class CShaderInstance;
} // namespace qor::gal

namespace qor::gfx {

class CGui;

class CGuiSpriteBatchObj : public CGuiObj {
public:
    // The value handed to each added sprite's "BlendMode" shader parameter;
    // what each value looks like is up to the GUI shader (0 opaque,
    // 1 blended, 2 additive for the built-in one).
    using EBlendMode = std::uint32_t;
    using TVertex = CGuiSprite::TVertex;

    // Vertex format of the geometry: position, colour 0, texture
    // coordinates 0.
    static constexpr std::uint32_t kVertexFormat = 0x62;
    // Vertices are numbered in 16 bits, four a sprite: the most sprites one
    // batch can make.
    static constexpr std::uint32_t kMaxSprites = 16383;

    // Enabled, on no layer, modes (0, false), empty draw list. Takes the
    // shader "GuiShader" of the render manager behind the GUI's graphics
    // root and creates the geometry. Without either (no render API, no such
    // shader) the batch still takes sprites but Render draws nothing and
    // answers false.
    CGuiSpriteBatchObj(CGui* gui, const HStr& name);
    // Clear; destroys the sprites it took back. A sprite still held
    // elsewhere (which breaks the rule above) is cut loose from the batch
    // rather than left pointing at it.
    ~CGuiSpriteBatchObj() override;
    CGuiSpriteBatchObj(const CGuiSpriteBatchObj&) = delete;
    CGuiSpriteBatchObj& operator=(const CGuiSpriteBatchObj&) = delete;

    // Draws the draw list into target in the pass "DiffuseOpaque", mapping
    // screen (0, 0) to the target's top-left corner and (W, H) to its
    // bottom-right (see SetUseDisplayResolution). True without drawing when
    // sprite rendering is off (mRenderEnabled) or the list is empty. False,
    // nothing drawn and the list kept, when the target is null, the pass is
    // unknown or cannot begin, the batch has no geometry or shader, the
    // geometry cannot be sized, or the screen size has no area.
    bool Render(gal::CRenderTargetBase* target) override;

    CGui* GetGui() const { return mGui; }

    // A sprite of this batch: the last one it took back, unchanged, or a new
    // one with four zeroed vertices of its own. Null (with a notice) once
    // kMaxSprites have been made, or when memory runs out. The caller holds
    // it through a handle; it returns when the last reference goes.
    [[nodiscard]] CGuiSprite* CreateSprite();
    // Appends the sprite to the draw list (one reference) and gives it the
    // batch's current modes and `filter`. Nothing for null, for a sprite of
    // another batch (its vertex numbers index another array) or when memory
    // runs out.
    void Add(CGuiSprite* sprite, bool filter);
    // Empties the draw list and returns the modes to (0, false); vertices,
    // taken-back sprites and capacities stay.
    void Clear();
    // Clear, for a list about to be filled again the same way (a canvas
    // redrawing): a list of one sprite keeps the sprite's entry and indices
    // where they are. When nothing else holds the sprite it is what the next
    // CreateSprite hands back, as after Clear; Added back as the first
    // sprite of the list, it takes its entry again without the list being
    // rebuilt. Anything else first finishes what Clear would have done, so
    // every answer and draw is Clear's; only the sprite's reference count
    // reads one more until then.
    void Rewind();
    // The modes of sprites added from now on; sprites already added keep
    // theirs.
    void SetMode(EBlendMode mode, bool modulate);
    // Screen size from the main display (true) or from the reference
    // resolution service (false, the default).
    void SetUseDisplayResolution(bool use) { mUseDisplayResolution = use; }
    // Called by a sprite whose last reference went: kept for reuse.
    void FreeSprite(CGuiSprite* sprite);
    // The loader of the batch's geometry (argument: the batch); refuses any
    // resource but the batch's own geometry once it has one.
    bool _CreateGeometry(gal::CResource* resource, const dtl::any& argument);

    EBlendMode GetBlendMode() const { return mBlendMode; }
    bool GetModulate() const { return mModulate; }
    bool GetUseDisplayResolution() const { return mUseDisplayResolution; }
    // Four vertices per sprite ever made, in order of creation.
    dtl::svector<TVertex>& GetVertices() { return mVertices; }
    const dtl::svector<TVertex>& GetVertices() const { return mVertices; }
    // Six indices per sprite of the draw list.
    const dtl::svector<std::uint16_t>& GetIndices() const
    {
        _Settled();
        return mIndices;
    }
    std::uint32_t GetSpriteCount() const
    {
        _Settled();
        return mSprites.size();
    }
    CGuiSprite* GetSprite(std::uint32_t i) const
    {
        _Settled();
        return mSprites[i].get();
    }
    std::uint32_t GetFreeSpriteCount() const
    {
        _Settled();
        return mFreeSprites.size();
    }
    gal::CGeometry* GetGeometry() const { return mGeometry.get(); }
    const gal::CShaderInstance* GetShaderInstance() const { return mShaderInstance.get(); }
    const galPass& GetPass() const { return mPass; }

    // Sprite rendering of every batch; off, Render draws nothing.
    static bool mRenderEnabled;

private:
    // What Clear would have done at the Rewind that left mPending: the list
    // lets go of the sprite (which goes to the free list when that was its
    // last reference) and of its indices.
    void _Settle();
    // _Settle when a Rewind is pending; answers read the list as Clear left
    // it.
    void _Settled() const
    {
        if (mPending) const_cast<CGuiSpriteBatchObj*>(this)->_Settle();
    }

    // The render manager of the GUI's graphics root, or null.
    gal::CRenderManager* _RenderManager() const;
    // Screen size for the camera; false when it has no area.
    bool _ScreenSize(gal::CRenderTargetBase* target, float& width, float& height) const;
    // Sizes the geometry and copies the vertices and indices into it; false
    // when the geometry cannot take them.
    bool _Upload();
    // Draws the runs of the draw list; the target's block is open.
    // Empties mSprites, releasing the last sprite first.
    void ReleaseSprites();
    void _DrawRuns(gal::CRenderTargetBase* target);

    CGui* mGui;
    bool mUseDisplayResolution = false;
    galPass mPass;
    dtl::CRefPtr<gal::CGeometry> mGeometry;
    dtl::CRefPtrConst<gal::CShaderInstance> mShaderInstance;
    EBlendMode mBlendMode = 0;
    bool mModulate = false;
    dtl::svector<TVertex> mVertices;
    dtl::svector<std::uint16_t> mIndices;
    dtl::svector<dtl::CRefPtr<CGuiSprite>> mSprites;
    dtl::svector<CGuiSprite*> mFreeSprites;
    // Every sprite the batch made, each allocated on its own so that one
    // held past the batch can free itself (a pooled one would keep its
    // whole page alive with no owner).
    dtl::svector<CGuiSprite*> mMade;
    // The sprite a Rewind kept in place (the list's only entry, which is
    // empty until the sprite is Added back), or null.
    CGuiSprite* mPending = nullptr;
};

} // namespace qor::gfx

namespace qor {

// The handle on a sprite batch; on an empty handle the operations do nothing
// and answer an empty sprite.
class gfxGuiSpriteBatchObj : public gfxHandle<gfx::CGuiSpriteBatchObj> {
public:
    using EBlendMode = gfx::CGuiSpriteBatchObj::EBlendMode;

    gfxGuiSpriteBatchObj() = default;
    explicit gfxGuiSpriteBatchObj(gfx::CGuiSpriteBatchObj* batch) : gfxHandle(batch) {}

    operator gfxGuiObj() const { return gfxGuiObj(mObject); }

    gfxGuiSprite CreateSprite() const { return gfxGuiSprite(mObject ? mObject->CreateSprite() : nullptr); }
    // An empty sprite handle adds nothing.
    void Add(const gfxGuiSprite& sprite, bool filter) const
    {
        if (mObject) mObject->Add(sprite.Get(), filter);
    }
    void Clear() const
    {
        if (mObject) mObject->Clear();
    }
    void Rewind() const
    {
        if (mObject) mObject->Rewind();
    }
    void SetMode(EBlendMode mode, bool modulate) const
    {
        if (mObject) mObject->SetMode(mode, modulate);
    }
    void SetUseDisplayResolution(bool use) const
    {
        if (mObject) mObject->SetUseDisplayResolution(use);
    }
};

} // namespace qor
