#pragma once
// The arithmetic of a GUI sprite's quad, as jobs over caller-owned vertices:
// where the four corners go, which texture coordinates and colour bytes they
// carry, how a picture is cut to a clip rectangle, and the six indices that
// draw a quad as two triangles. The sprite (CGuiSprite) and its batch call
// these; they touch nothing but their arguments.
//
// The four vertices of a quad are, in order, top-left, top-right,
// bottom-right and bottom-left of the unrotated picture; y grows downwards.

#include <cstdint>

#include "numeric/vector.h"

namespace qor::gfx {

// One vertex of a sprite batch, 24 bytes: position x, y, z; texture
// coordinates u, v; colour bytes red, green, blue, alpha.
struct TGuiSpriteVertex {
    // Every field zero.
    TGuiSpriteVertex() : mPosition(0.0f, 0.0f, 0.0f), mUV(0.0f, 0.0f), mColor(0, 0, 0, 0) {}
    // The colour channels go through GuiColorByte.
    TGuiSpriteVertex(const GVec3<float>& position, const GVec2<float>& uv, const GVec4<float>& color);

    GVec3<float> mPosition;
    GVec2<float> mUV;
    GVec4<std::uint8_t> mColor;
};
static_assert(sizeof(TGuiSpriteVertex) == 24, "a batch vertex is 24 bytes");

// What places a picture: the pivot's position, the picture's pixel size, the
// pivot in pixels from the picture's top-left corner, the scale on each axis
// and the rotation about the pivot in radians.
struct TGuiQuadShape {
    GVec2<float> mPosition;
    GVec2<float> mSize;
    GVec2<float> mCenter;
    GVec2<float> mFactor;
    float mAngle;
};

// The picture's rectangle in the texture: u0, v0 of its top-left corner and
// u1, v1 of its bottom-right corner.
struct TGuiQuadUV {
    float mU0, mV0, mU1, mV1;
};

// A channel in 0..1 as a colour byte: channel x 255 truncated toward zero.
// Out of range, a channel at or below 0 (and NaN) gives 0 and one above 1
// gives 255: a colour a little over white (an animation overshooting) stays
// white instead of wrapping round to black.
std::uint8_t GuiColorByte(float channel);

// Writes the positions of quad[0..3] (z 0). An angle of exactly 0 takes no
// trigonometry.
void GuiQuadPositions(TGuiSpriteVertex* quad, const TGuiQuadShape& shape);
// Writes the texture coordinates of quad[0..3]; the horizontal flip exchanges
// u0 and u1, the vertical flip v0 and v1.
void GuiQuadUVs(TGuiSpriteVertex* quad, const TGuiQuadUV& uv, bool flipVertical, bool flipHorizontal);
// Writes the same four colour bytes into quad[0..3].
void GuiQuadColors(TGuiSpriteVertex* quad, const GVec4<float>& color);

// Cuts a picture to a clip rectangle (x0, y0, x1, y1). In: the shape (its
// angle is ignored: a clipped picture is never turned) and its texture
// rectangle. Out, on true: the top-left corner of what shows (`topLeft`),
// its remaining pixel size before scaling (`size`) and its cut texture
// rectangle (`uv`). False (outputs untouched) when the picture lies wholly
// outside the rectangle, when nothing of it remains, or when its size or
// scale is 0 on an axis (no area to cut).
[[nodiscard]] bool GuiClipQuad(const TGuiQuadShape& shape, const TGuiQuadUV& uv, const GVec4<float>& clip,
                               GVec2<float>& topLeft, GVec2<float>& size, TGuiQuadUV& cut);

// The six indices of the quad whose first vertex is `first`: two triangles,
// first+2, first+1, first and first, first+3, first+2.
inline void GuiQuadIndices(std::uint16_t* six, std::uint16_t first)
{
    six[0] = static_cast<std::uint16_t>(first + 2);
    six[1] = static_cast<std::uint16_t>(first + 1);
    six[2] = first;
    six[3] = first;
    six[4] = static_cast<std::uint16_t>(first + 3);
    six[5] = static_cast<std::uint16_t>(first + 2);
}

} // namespace qor::gfx
