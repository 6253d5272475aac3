#pragma once
// Rasterises a TrueType face with FreeType into a font source.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gui/base/FontWriter.h"

namespace qor::tools {

// The face a font is made from when none is named.
extern const char* const kDefaultFace;

using TCodeRanges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Parses "20-7E,A0-FF" (hexadecimal, inclusive; a single code stands for
// itself); false for anything else or codes beyond U+FFFF.
bool ParseCodeRanges(const std::string& text, TCodeRanges& out);

// Renders every code of `ranges` the face has at `pixelSize` pixels into
// `font` (metrics, anti-aliased coverage, kerning pairs among the first 256
// glyphs). False, with the error reported, when the face cannot be read, or
// a glyph does not fit the format (boxes up to 255 x 255, offsets and
// advances within -128..127).
bool RasteriseFace(const std::string& face, int pixelSize, const TCodeRanges& ranges, gui::TFontSource& font);

} // namespace qor::tools
