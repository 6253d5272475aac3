// FreeType rasterisation of TrueType faces.
#include "TrueType.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <sstream>

#include "ToolIO.h"

namespace qor::tools {

// The extern declaration in the header gives this constant external linkage. Without it, a const
// at namespace scope would be private to this source.
const char* const kDefaultFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool ParseCodeRanges(const std::string& text, TCodeRanges& out)
{
    out.clear();
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        const std::size_t dash = part.find('-');
        // Without a dash the whole part serves as both ends, so "41" gives {0x41, 0x41}. With a
        // second dash, as in "20-30-40", the rest "30-40" is not a plain number and is refused
        // below.
        const std::string a = part.substr(0, dash), b = dash == std::string::npos ? a : part.substr(dash + 1);
        char* end = nullptr;
        const unsigned long first = std::strtoul(a.c_str(), &end, 16);
        if (a.empty() || *end) return false;
        const unsigned long last = std::strtoul(b.c_str(), &end, 16);
        // As first may not exceed last, the one upper bound on last covers both ends.
        if (b.empty() || *end || last < first || last > 0xFFFF) return false;
        out.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last)});
    }
    return !out.empty();
}

bool RasteriseFace(const std::string& path, int pixelSize, const TCodeRanges& ranges, gui::TFontSource& font)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) {
        Error("FreeType could not start");
        return false;
    }
    FT_Face face = nullptr;
    bool ok = true;
    // FreeType functions return 0 on success. When the face cannot be opened, face stays null and
    // the cleanup at the end skips it.
    if (FT_New_Face(library, path.c_str(), 0, &face)) {
        Error("%s: not a font face FreeType can read", path.c_str());
        ok = false;
    } else if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize))) {
        Error("%s: no size of %d pixels", path.c_str(), pixelSize);
        ok = false;
    }
    std::vector<FT_UInt> faceGlyphs;
    if (ok) {
        const FT_Size_Metrics& m = face->size->metrics;
        // FreeType gives these metrics in 1/64 pixel, hence the shifts by 6. Its descender is
        // negative below the baseline, while the font source wants the depth as a positive number:
        // -256 becomes 4.
        font.mHeight = static_cast<int>(m.height >> 6);
        font.mAscender = static_cast<int>(m.ascender >> 6);
        font.mDescender = static_cast<int>(-(m.descender >> 6));
        for (const auto& [first, last] : ranges) {
            for (std::uint32_t code = first; code <= last && ok; ++code) {
                const FT_UInt index = FT_Get_Char_Index(face, code);
                // Index 0 is the face's missing-glyph symbol. Such codes are passed over, so a
                // range may contain characters the face lacks. FT_LOAD_RENDER draws into the slot
                // shared by the whole face, so its contents must be copied before the next load.
                if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_RENDER)) continue;
                const FT_GlyphSlot slot = face->glyph;
                const FT_Bitmap& bitmap = slot->bitmap;
                const long advance = slot->advance.x >> 6;
                // These are the ranges of the 8-bit fields filled below; a value outside them
                // would be changed by the casts.
                if (bitmap.width > 255 || bitmap.rows > 255 || slot->bitmap_left < -128 || slot->bitmap_left > 127 ||
                    slot->bitmap_top < -128 || slot->bitmap_top > 127 || advance < -128 || advance > 127) {
                    Error("%s: U+%04X does not fit the font format at %d pixels", path.c_str(), code, pixelSize);
                    ok = false;
                    break;
                }
                // The copy below reads one byte per pixel, which holds only for the grey mode. An
                // empty bitmap, as for a space, has no pixels to read and may have any mode.
                if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.width && bitmap.rows) {
                    Error("%s: U+%04X is not rendered in grey levels", path.c_str(), code);
                    ok = false;
                    break;
                }
                gui::TFontGlyphSource g;
                g.mCode = static_cast<std::uint16_t>(code);
                g.mOffsetX = static_cast<std::int8_t>(slot->bitmap_left);
                g.mOffsetY = static_cast<std::int8_t>(slot->bitmap_top);
                g.mWidth = static_cast<std::uint8_t>(bitmap.width);
                g.mHeight = static_cast<std::uint8_t>(bitmap.rows);
                g.mAdvance = static_cast<std::int8_t>(advance);
                // Rows are stepped by pitch, the bytes from one row to the next, because it may be
                // larger than the width.
                for (unsigned y = 0; y < bitmap.rows; ++y)
                    for (unsigned x = 0; x < bitmap.width; ++x)
                        g.mCoverage.push_back(bitmap.buffer[static_cast<long>(y) * bitmap.pitch + x]);
                font.mGlyphs.push_back(g);
                // Kept in step with font.mGlyphs, so that one position names the same glyph in
                // both. This relies on the caller passing a font without glyphs.
                faceGlyphs.push_back(index);
            }
        }
    }
    if (ok && FT_HAS_KERNING(face)) {
        // Kerning applies among the first 256 glyphs only.
        const std::size_t n = faceGlyphs.size() < 256 ? faceGlyphs.size() : 256;
        // FreeType is asked with its own glyph indices, while the stored pair holds positions in
        // font.mGlyphs. Pairs with no whole-pixel adjustment are left out.
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = 0; b < n; ++b) {
                FT_Vector k{};
                if (FT_Get_Kerning(face, faceGlyphs[a], faceGlyphs[b], FT_KERNING_DEFAULT, &k)) continue;
                const long amount = k.x >> 6;
                if (amount)
                    font.mKerning.push_back({static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b),
                                             static_cast<std::int16_t>(amount)});
            }
    }
    // The face belongs to the library, so it is released first.
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

} // namespace qor::tools
