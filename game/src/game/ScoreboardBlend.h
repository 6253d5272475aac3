#pragma once
// Text drawn into the rink scoreboard's bitmap: 3 bytes a pixel (red, green,
// blue), rows without padding, row 0 first in memory.
//
// A text block is the text generator's pixel block: tw x th texels of 32
// bits, red in bits 0-7, green 8-15, blue 16-23 and the glyph coverage a in
// 24-31. Each channel d under a texel channel s becomes
//     floor(s * a / 256) + floor(d * (255 - a) / 256)
// over the whole rectangle of the block, transparent texels included (so a
// background of 255 under a = 0 drops to 254); the part outside the bitmap
// is clipped.
#include <cstdint>

#include "gui/base/CTextGen.h"

namespace qor {

// Blends the block with its top-left texel at (x, y) of a W x H bitmap.
// Nothing happens for a null pointer or an empty block.
void BlendTextBlock(const std::uint32_t* texels, unsigned tw, unsigned th, unsigned char* pixels, unsigned x,
                    unsigned y, unsigned width, unsigned height);

// The generator's pixel block blended at (x, y); a generator that yields no
// block (no font) draws nothing.
void DrawTextGenToBinArray(gui::CTextGen gen, unsigned char* pixels, unsigned x, unsigned y, unsigned width,
                           unsigned height);

} // namespace qor
