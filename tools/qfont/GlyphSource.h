#pragma once
// Fonts authored as text: metrics, glyphs drawn as rows of characters,
// kerning pairs and icons.
//
//   # a comment
//   font height 10 ascender 8 descender 2
//   glyph A advance 4 offset 0 5      # the character itself, or U+0041
//   .#.                               # '.' empty, '#' opaque,
//   #.#                               # 'a' 'b' 'c' 'd' coverage 0x40 0x70 0xA0 0xD0
//   end
//   kern A V -1                       # first, second, amount
//   icon U+E000                       # rows of 4-hex-digit pixels: R | G<<4 | B<<8 | A<<12
//   F00F F0F0
//   end
//
// Glyph boxes are as wide as their rows (every row the same width) and as
// high as the row count; "offset X Y" places the box's left edge X pixels
// right of the pen and its top row Y pixels above the baseline. Icons are
// numbered in the order they appear from U+E000 and must name their code
// point in that order.
#include <string>
#include <vector>

#include "gui/base/FontWriter.h"

namespace qor::tools {

// Reads `text` (from `path`, for messages) into `font`. False, with every
// error reported with the file and line, when anything is malformed.
bool ReadGlyphSource(const std::string& path, const std::vector<unsigned char>& text, gui::TFontSource& font);

} // namespace qor::tools
