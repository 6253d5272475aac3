/*
 * Turns one text into a block of pixels owned by the result. Font and colour go onto the shared
 * provider first, the provider then makes a text generator for the box, and the generator's pixels
 * are copied out.
 */
#include "game/JerseyLettering.h"

#include "gui/base/CTextGen.h"
#include "gui/base/CTextProvider.h"
#include "vyn/mem/memory.h"

namespace qor {

bool CJerseyLettering::RenderText(const char* text, std::int32_t font, std::uint32_t color, std::int32_t boxWidth,
                                  std::int32_t boxHeight, TJerseyText& out)
{
    // Cleared before the checks, so a false return leaves no earlier text behind.
    out = TJerseyText();
    if (!mProvider || !text || font < 0) return false;
    mProvider->SetFont(static_cast<std::uint32_t>(font));
    // Unpacks red, green and blue from the low 24 bits: 0xFF8000 gives 1.0, about 0.5 and 0.0. The
    // top byte is ignored and alpha is fixed at 1.
    mProvider->mColor =
        gal::TColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                    static_cast<float>(color & 0xFF) / 255.0f, 1.0f);
    const gui::CTextGen gen =
        mProvider->CreateTextGen(reinterpret_cast<const unsigned char*>(text), GVec2<int>(boxWidth, boxHeight),
                                 gui::eTextAlignCenter, gui::eTextEffectNone, nullptr, false);
    std::uint32_t* pixels = nullptr;
    GVec2<int> size(0, 0);
    if (gen.IsEmpty() || !gen.CreateTextureData(pixels, size)) return false;
    if (size.x > 0 && size.y > 0) {
        // Copied because the generator's buffer is freed below.
        out.mPixels.assign(pixels, pixels + std::size_t(size.x) * std::size_t(size.y));
        out.mWidth = size.x;
        out.mHeight = size.y;
    }
    vyn::mem::Free(pixels);
    return !out.IsEmpty();
}

} // namespace qor
