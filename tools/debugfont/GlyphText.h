#pragma once
// The glyph texts of the built-in debug fonts, read into 256 glyph records.
// The glyphs are written as qfont glyphs writes them (see tools/qfont), with
// a font line that bounds them and accents that letters share:
//
//   # a comment
//   font width 8 height 13 advance 8 originx -3 0 originy -8 2 above 11
//   glyph A advance 8 offset 1 9     # the character itself, or U+0041
//   ..##..                           # rows top first: '.' empty, '#' inked
//   end
//   accent grave offset 2 11         # a shared mark, placed like a glyph
//   #.
//   .#
//   end
//   compose U+00C0 A grave           # code, base glyph, accent
//
// "offset X Y" puts the box's left edge X pixels right of the pen and its top
// row Y pixels above the baseline, so a glyph's origin is (-X, height - Y)
// (origin y counts upwards from the box's bottom row to the baseline). A
// composed letter is the union of its base's and its accent's boxes, both
// as placed. Every code 0 to 127 and 160 to 255 is given once, codes 128 to
// 159 never; every glyph's advance is the font's; every box lies within the
// font line's bounds (width, height, origin ranges and rows above the
// baseline), and the widest and tallest glyphs and the lowest origin reach
// the bounds, since the text handler sizes its cells and places its
// baseline by them.
#include <cstdint>
#include <string>
#include <vector>

namespace qor::tools::debugfont {

struct TGlyph {
    int mWidth = 0;
    int mHeight = 0;
    int mOriginX = 0;
    int mOriginY = 0;
    int mAdvance = 0;
    bool mDefined = false;
    // Rows bottom first, (width + 7) / 8 bytes a row, leftmost pixel in the
    // top bit of a row's first byte.
    std::vector<std::uint8_t> mRows;
};

struct TFont {
    TGlyph mGlyphs[256];
};

// Reads `text` (from `path`, for messages). False with `error` naming the
// file, the line and the fault when anything is malformed or out of bounds.
bool ReadGlyphText(const std::string& path, const std::string& text, TFont& font, std::string& error);

// The C++ definition of `name`, an array of 256 glyph records of the
// engine's built-in font table type, over its own row bytes.
std::string WriteTable(const std::string& name, const TFont& font);

} // namespace qor::tools::debugfont
