#pragma once
// A GUI sprite: one textured, coloured quad of a sprite batch. The batch owns
// the vertex array; the sprite owns four consecutive vertices of it, from
// mFirstVertex on, and writes them whenever its placement, picture or colour
// changes (the batch draws whatever they hold). It also owns a clone of the
// batch's shader instance that carries its texture and drawing mode.
//
// Sprites are made and recycled by their batch (CreateSprite, FreeSprite):
// they live in the batch's pool, so none may outlive its batch. Game code
// drives them through the handle gfxGuiSprite. Main thread only.

#include <cstdint>

#include "dtl/refcount.h"
#include "gal/ShaderInstance.h"
#include "gfx/gui/GuiSpriteQuad.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "numeric/vector.h"

namespace qor::gal {
class CGeometry;
class CTextureBase;
} // namespace qor::gal

namespace qor::gfx {

class CGuiSpriteBatchObj;

class CGuiSprite : public dtl::CRefCount {
public:
    using TVertex = TGuiSpriteVertex;

    // Every field zero or empty; on no batch.
    CGuiSprite();
    // Releases the shader instance.
    ~CGuiSprite() override;
    CGuiSprite(const CGuiSprite&) = delete;
    CGuiSprite& operator=(const CGuiSprite&) = delete;

    // The last reference went: the sprite goes back to its batch for reuse
    // (FreeSprite), keeping its vertices and settings. A sprite whose batch
    // went first (Orphan) frees itself; any other sprite on no batch is left
    // to whoever made it.
    void DeleteMe() override;
    // Its batch is going while the sprite is still held: it lets go of the
    // batch and its shader instance, and frees itself at its last release.
    void Orphan();

    // Attaches the sprite to `batch` at vertex `firstVertex`, its shader
    // instance a clone of `shader` with `geometry` as its "Geometry". The
    // first sprite to find them stores the slots of the GUI shader's
    // parameters in the five statics below. False when no clone can be made
    // (the sprite is then attached but draws nothing).
    [[nodiscard]] bool Init(CGuiSpriteBatchObj* batch, const dtl::CRefPtr<gal::CGeometry>& geometry,
                            const dtl::CRefPtrConst<gal::CShaderInstance>& shader, unsigned int firstVertex);

    // Shows the descriptor's picture with its pivot at `position`, in
    // `color`, scaled by `size`, turned by `angle` (radians); clears both
    // flips and refreshes the shader parameters. False, nothing changed,
    // when the descriptor has no texture.
    [[nodiscard]] bool Set(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, GVec4<float> color,
                           const GVec2<float>& size, float angle);
    // The same cut to the clip rectangle (x0, y0, x1, y1): the pivot places
    // the picture, the result has pivot (0, 0) and angle 0. False, nothing
    // changed, when no texture or nothing of the picture is inside.
    [[nodiscard]] bool Set(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, GVec4<float> color,
                           const GVec2<float>& size, const GVec4<float>& clip);
    // Takes size, pivot, rectangle and texture from `desc` (an empty texture
    // too); flips, colour, angle and size factor stay.
    void SetSpriteDesc(const gfxGuiSpriteDesc& desc);
    // The drawing mode, written into the shader instance; nothing when blend
    // mode, modulate flag and filter already hold these values.
    void SetMode(unsigned int blend, bool modulate, bool filter);

    // Each stores a changed value and rewrites the positions; an unchanged
    // value does nothing. They do not refresh "FastPath".
    void SetPosition(const GVec2<float>& position);
    void SetCenter(const GVec2<float>& center);
    void SetSize(const GVec2<float>& factor);
    void SetAngle(float angle);
    // Stores the colour and rewrites the colours, changed or not.
    void SetColor(GVec4<float> color);
    // Stores both and rewrites the texture coordinates when either changed.
    void SetFlippingFlags(bool flipVertical, bool flipHorizontal);

    // Write the sprite's four vertices into its batch's array; nothing when
    // the sprite is on no batch or its vertices are not in the array.
    void __UpdateVertexPositions();
    void __UpdateVertexUVs();
    void __UpdateVertexColors();
    // "Modulate" and "FastPath" from the sprite's state, then the instance
    // is updated when a parameter changed.
    void __UpdateShaderInstance();

    CGuiSpriteBatchObj* GetBatch() const { return mBatch; }
    unsigned int GetFirstVertex() const { return mFirstVertex; }
    const gal::CShaderInstance* GetShaderInstance() const { return mShader.get(); }
    const GVec2<float>& GetPosition() const { return mPosition; }
    const GVec2<float>& GetCenter() const { return mCenter; }
    const GVec4<float>& GetColor() const { return mColor; }
    float GetAngle() const { return mAngle; }

    // ---- fields, in order ----
    GVec2<float> mPosition;
    GVec2<float> mSize;
    GVec2<float> mCenter;
    GVec4<float> mColor;
    float mAngle = 0.0f;
    GVec2<float> mSizeFactor;
    bool mFlipVertical = false;
    bool mFlipHorizontal = false;
    float mUV[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // u0, v0, u1, v1
    bool mModulate = false;
    CGuiSpriteBatchObj* mBatch = nullptr;
    bool mOrphan = false;
    dtl::CRefPtr<gal::CShaderInstance> mShader;
    std::uint32_t mFirstVertex = 0;

    // Slots of the GUI shader's parameters in every sprite's instance; -1
    // (INVALID_PROPERTY) until the first Init finds them.
    static std::int32_t mTexture_c;
    static std::int32_t mBlend_c;
    static std::int32_t mModulate_c;
    static std::int32_t mFastPath_c;
    static std::int32_t mFilter_c;

private:
    // The sprite's four vertices in its batch's array, or null.
    TVertex* _Quad() const;
    bool _FastPath() const;
    // Writes one parameter at a cached slot; false when the slot is unknown
    // or holds another type.
    template <class T> bool _SetParam(std::int32_t slot, const T& value);
    // The value at a cached slot, null when unknown or of another type.
    template <class T> const T* _GetParam(std::int32_t slot) const;
    // _SetParam for a parameter whose value this sprite remembers (`bit` of
    // mKnown, value `shown`): a value equal to the remembered one needs no
    // look-up in the instance. `key` is the value as remembered.
    template <class T, class TKey>
    bool _SetKnownParam(std::int32_t slot, std::uint8_t bit, TKey& shown, TKey key, const T& value);
    // The "Texture" parameter, through the remembered value.
    void _SetTexture(const gal::CTextureBase* texture);
    // Updates the instance when a write marked it.
    void _Commit();

    // What the sprite last wrote into (or found equal in) its own instance's
    // drawing parameters. Nothing else writes that instance, so a value held
    // here is the instance's own until the instance changes (Init, Orphan),
    // which forgets them all. A sprite recycled by its batch keeps them: the
    // redraw of an unchanged screen then finds every parameter unchanged
    // without a look-up.
    enum : std::uint8_t {
        kKnownTexture = 1u << 0,
        kKnownBlend = 1u << 1,
        kKnownModulate = 1u << 2,
        kKnownFastPath = 1u << 3,
        kKnownFilter = 1u << 4,
    };
    std::uint8_t mKnown = 0;
    bool mShownModulate = false;
    bool mShownFastPath = false;
    bool mShownFilter = false;
    unsigned int mShownBlend = 0;
    const gal::CTextureBase* mShownTexture = nullptr;
};

} // namespace qor::gfx
