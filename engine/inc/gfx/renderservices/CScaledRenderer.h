#pragma once
// The scaled renderer: lets an inner renderer draw into a pooled texture at
// a fraction of the viewport's size, then copies the picture onto the whole
// viewport, opaque and without touching the depth buffer. The picture has
// each side the viewport's times the scale, rounded down to even. Where the
// context takes textures whose sides are not powers of two, the texture is
// the picture's size; otherwise (or when such a texture cannot be had) it
// has power-of-two sides (the viewport's, rounded up), the picture sits
// centred in it, and the copy stretches exactly that part over the
// viewport. The picture is cleared (colour to transparent black, depth to
// 1) before it is drawn; a default renderer does that itself, after its
// shadow maps and reflections. With a scale of 1 (within 1e-6) the inner
// renderer draws straight into the target.
//
// Main thread only.

#include <cstdint>

#include "dtl/refcount.h"
#include "gal/ShaderInstance.h"
#include "gfx/api/CRenderer.h"

namespace qor::gfx {

class CScaledRenderer : public CRenderer {
public:
    // The inner renderer is held; the copy uses a shader of its own (see
    // OpaqueCopy.h).
    CScaledRenderer(IGraphicsRoot* api, const dtl::CRefPtr<CRenderer>& inner);
    ~CScaledRenderer() override;

    // False without an inner renderer; otherwise what the inner renderer
    // answers.
    bool Render(const TRenderData& data) override;

    float GetScale() const { return mScale; }
    void SetScale(float scale) { mScale = scale; }

    // The figures of one frame, from the viewport's size and the scale: the
    // power-of-two texture's sides, the picture's size and its place in
    // that texture.
    struct TLayout {
        std::uint32_t mTexW = 0, mTexH = 0, mPicW = 0, mPicH = 0;
        int mPicX = 0, mPicY = 0;
    };
    static TLayout Layout(std::uint32_t width, std::uint32_t height, float scale);

private:
    float mScale = 1.0f;
    dtl::CRefPtr<CRenderer> mInner;
    dtl::CRefPtr<gal::CShaderInstance> mCopy;
    std::int32_t mTextureSlot = -1;
    // The size of the picture-sized texture last asked for: when the
    // picture's size changes, the pool's free one of the old size is ended,
    // so a viewport or scale that keeps changing does not fill the pool.
    std::uint32_t mExactW = 0, mExactH = 0;
};

} // namespace qor::gfx
