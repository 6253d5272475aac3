/*
 * Blends generated text into a packed bitmap of 3 bytes a pixel. DrawTextGenToBinArray obtains a
 * texel block from the generator, passes it to BlendTextBlock and frees it; BlendTextBlock clips
 * the block and mixes each channel by the texel's coverage.
 */
#include "game/ScoreboardBlend.h"

#include "vyn/mem/memory.h"

namespace qor {

void BlendTextBlock(const std::uint32_t* texels, unsigned tw, unsigned th, unsigned char* pixels, unsigned x,
                    unsigned y, unsigned width, unsigned height)
{
    // Rejecting an origin outside the bitmap also keeps the unsigned width - x and height - y
    // below from wrapping.
    if (!texels || !pixels || x >= width || y >= height) return;
    // Clip once, so the loops run over what lands inside the bitmap only.
    const unsigned columns = tw < width - x ? tw : width - x;
    const unsigned rows = th < height - y ? th : height - y;
    for (unsigned i = 0; i < rows; ++i) {
        // Source rows advance by the full tw even when fewer columns are drawn, which skips the
        // clipped texels.
        const std::uint32_t* s = texels + std::size_t(i) * tw;
        unsigned char* d = pixels + (std::size_t(y + i) * width + x) * 3u;
        for (unsigned j = 0; j < columns; ++j, d += 3) {
            const std::uint32_t t = s[j];
            const std::uint32_t a = t >> 24, keep = 255u - a;
            d[0] = static_cast<unsigned char>((((t & 0xffu) * a) >> 8) + ((d[0] * keep) >> 8));
            d[1] = static_cast<unsigned char>(((((t >> 8) & 0xffu) * a) >> 8) + ((d[1] * keep) >> 8));
            d[2] = static_cast<unsigned char>(((((t >> 16) & 0xffu) * a) >> 8) + ((d[2] * keep) >> 8));
        }
    }
}

void DrawTextGenToBinArray(gui::CTextGen gen, unsigned char* pixels, unsigned x, unsigned y, unsigned width,
                           unsigned height)
{
    std::uint32_t* texels = nullptr;
    GVec2<int> size(0, 0);
    if (!gen.CreateTextureData(texels, size)) return;
    if (size.x > 0 && size.y > 0)
        BlendTextBlock(texels, static_cast<unsigned>(size.x), static_cast<unsigned>(size.y), pixels, x, y, width,
                       height);
    // Reached for an empty size too, so a block from a successful call is released either way.
    vyn::mem::Free(texels);
}

} // namespace qor
