#pragma once
// The public handle on a GUI sprite: one pointer holding one reference (the
// handle pattern of gfxHandle.h). When the last reference goes, the sprite
// returns to its batch for reuse. Every operation does nothing on an empty
// handle. The position, pivot, size-factor, angle and flip setters skip the
// work when the value is unchanged; SetColor and SetSpriteDesc always apply.

#include "gfx/api/gfxHandle.h"
#include "gfx/gui/CGuiSprite.h"
#include "gfx/gui/gfxGuiSpriteDesc.h"
#include "numeric/vector.h"

namespace qor {

class gfxGuiSprite : public gfxHandle<gfx::CGuiSprite> {
public:
    gfxGuiSprite() = default;
    explicit gfxGuiSprite(gfx::CGuiSprite* sprite) : gfxHandle(sprite) {}

    // The descriptor's picture at (0, 0), white, unscaled, unturned. False
    // for an empty handle or a descriptor without texture.
    [[nodiscard]] bool Init(const gfxGuiSpriteDesc& desc) const;
    // CGuiSprite::Set with these arguments.
    [[nodiscard]] bool Init(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, float angle, GVec4<float> color,
                            const GVec2<float>& size) const;
    // The clipping CGuiSprite::Set; clip is (x0, y0, x1, y1).
    [[nodiscard]] bool Init(const GVec2<float>& position, const gfxGuiSpriteDesc& desc, const GVec4<float>& clip,
                            GVec4<float> color, const GVec2<float>& size) const;

    void SetSpriteDesc(const gfxGuiSpriteDesc& desc) const;
    void SetColor(GVec4<float> color) const;
    void SetAngle(float angle) const;
    void SetFlippingFlags(bool flipVertical, bool flipHorizontal) const;
    void SetCenter(const GVec2<float>& center) const;
    void SetPosition(float x, float y) const;
    // The size factor per axis, or one factor for both.
    void SetSize(float x, float y) const;
    void SetSize(float factor) const;
    // The pivot; (0, 0) for an empty handle.
    GVec2<float> GetCenter() const;
};

} // namespace qor
