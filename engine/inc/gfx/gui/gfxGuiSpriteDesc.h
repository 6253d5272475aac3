#pragma once
// A sprite descriptor: which picture a GUI sprite shows. A texture (it may be
// empty), the picture's size in pixels, its pivot in pixels from its
// top-left corner (the point a sprite's position places and its rotation
// turns about) and its rectangle in the texture (u0, v0 of the top-left
// corner, u1, v1 of the bottom-right corner). A value: copies share the
// texture.

#include "gal/api/galTexture.h"

namespace qor {

class gfxGuiSpriteDesc {
public:
    // No texture; every number 0.
    gfxGuiSpriteDesc() = default;
    // The whole texture at its own size in texels; pivot (0, 0), rectangle
    // (0, 0)-(1, 1). An empty texture gives size 0 and the same rectangle.
    explicit gfxGuiSpriteDesc(const galTexture& texture);
    // The whole texture shown at the given size (the texture is not asked
    // for its own); pivot (0, 0), rectangle (0, 0)-(1, 1).
    gfxGuiSpriteDesc(const galTexture& texture, float width, float height);
    // The rectangle (x, y, width, height) of the texture in texels: size
    // (width, height), pivot (0, 0), rectangle x / W, y / H to (x + width) / W,
    // (y + height) / H with W x H the texture's size. An empty texture gives
    // every number 0; a texture of width (height) 0 gives u (v) coordinates 0
    // instead of dividing by 0.
    gfxGuiSpriteDesc(const galTexture& texture, float x, float y, float width, float height);
    // The same with the pivot (centerX, centerY).
    gfxGuiSpriteDesc(const galTexture& texture, float x, float y, float width, float height, float centerX,
                     float centerY);

    // The same texture object and bit-identical numbers.
    bool operator==(const gfxGuiSpriteDesc& other) const;

    galTexture mTexture;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    float mCenterX = 0.0f;
    float mCenterY = 0.0f;
    float mU0 = 0.0f;
    float mV0 = 0.0f;
    float mU1 = 0.0f;
    float mV1 = 0.0f;
};

} // namespace qor
